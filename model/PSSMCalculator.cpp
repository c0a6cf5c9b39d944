// Profile computation from an MSA. Steps, for N rows and L query columns:
//   1. global weights w(k) (computeSequenceWeights), normalised to sum 1;
//   2. frequencies f(i,a) and Neff(i): with global weighting from w and the
//      entropy-based Neff estimate; otherwise position-specific weights recomputed
//      for the block of rows present at each column where a row enters or leaves;
//   3. consensus: the residue most enriched over the background;
//   4. pseudo counts: p = (1 - tau) f + tau g, with g from the conditional
//      substitution probabilities (mode 0) or from the context library (mode 1);
//   5. 8-bit log-odds scores 8 * log2(p / background), rounded half away from zero.
#include "PSSMCalculator.h"

#include "CSProfile.h"
#include "Debug.h"
#include "FastMath.h"
#include "MultipleAlignment.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"
#include "Util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Turns aligned rows of residue codes into column frequencies, a consensus and 8-bit scores, and
// serialises or prints them. computePSSMFromMSA drives the steps over buffers the calculator owns:
// row weights lead to matchWeight and neffM, these to profile, and profile to pssm. Its result is
// a view of those buffers, to be used before the next computation and while the calculator lives.
// Frequency and score arrays hold 20 values per column, count arrays ROW; 24 floats are 96 bytes,
// which keeps every row on a 32-byte boundary.
const size_t ROW = 24;

// Returns zeroed, 32-byte aligned memory that is released with free. A count of 0 still gets one
// element, and T must be a plain type since no constructor runs.
template <typename T> T *alignedArray(size_t count) {
    T *block = static_cast<T *>(mem_align(32, std::max<size_t>(count, 1) * sizeof(T)));
    memset(block, 0, std::max<size_t>(count, 1) * sizeof(T));
    return block;
}

} // namespace

// Column buffers are sized here for good, while row buffers are left to increaseSetSize. Their
// pointers start as NULL and maxSetSize as 0 because that call frees the old buffers first.
PSSMCalculator::PSSMCalculator(SubstitutionMatrix *matrix, size_t maxSeqLength, size_t maxSetSz, int mode,
                               MultiParam<PseudoCounts> pcaParam, MultiParam<PseudoCounts> pcbParam)
    : subMat(matrix), csProfile(NULL), seqWeight(NULL), blockWeight(NULL), blockRows(NULL), inBlock(NULL),
      rowStart(NULL), rowEnd(NULL), maxSeqLen(maxSeqLength), maxSetSize(0), pseudoCountMode(mode), pca(pcaParam.values),
      pcb(pcbParam.values) {
    const size_t columns = maxSeqLen + 1;
    matchWeight = alignedArray<float>(20 * columns);
    counts = alignedArray<float>(ROW * columns);
    pseudocounts = alignedArray<float>(20 * columns);
    neffM = alignedArray<float>(columns);
    profile = alignedArray<float>(20 * columns);
    pssm = alignedArray<char>(20 * columns);
    consensus = alignedArray<char>(columns);
    blockSeqCount = alignedArray<int>(columns);
    residueContribution = alignedArray<float>(ROW * columns);
    distinctResidues = alignedArray<int>(columns);
    blockFrequency = alignedArray<float>(ROW * columns);
    blockCounts = alignedArray<int>(ROW * (columns + 1));
    endGapDiff = alignedArray<int>(columns + 1);
    for (size_t a = 0; a < 20; a++) {
        background[a] = static_cast<float>(subMat->backgroundProbabilities[a]);
    }
    increaseSetSize(std::max<size_t>(maxSetSz, 1));
    // csProfile exists only in mode 1 and stays NULL otherwise, which delete accepts.
    if (pseudoCountMode == 1) {
        csProfile = new CSProfile(maxSeqLen + 1);
    }
}

PSSMCalculator::~PSSMCalculator() {
    free(matchWeight);
    free(counts);
    free(pseudocounts);
    free(neffM);
    free(profile);
    free(pssm);
    free(consensus);
    free(blockSeqCount);
    free(residueContribution);
    free(distinctResidues);
    free(blockFrequency);
    free(blockCounts);
    free(endGapDiff);
    free(seqWeight);
    free(blockWeight);
    free(blockRows);
    free(inBlock);
    free(rowStart);
    free(rowEnd);
    delete csProfile;
}

// Grows the per-row buffers and never shrinks them. Half as much again is reserved, so a request
// for 10 rows gives room for 15. Old contents are discarded, so weights have to be computed after
// this call.
void PSSMCalculator::increaseSetSize(size_t n) {
    if (maxSetSize >= n) {
        return;
    }
    maxSetSize = static_cast<size_t>(n * 1.5);
    free(seqWeight);
    free(blockWeight);
    free(blockRows);
    free(inBlock);
    free(rowStart);
    free(rowEnd);
    seqWeight = alignedArray<float>(maxSetSize);
    blockWeight = alignedArray<float>(maxSetSize);
    blockRows = alignedArray<unsigned int>(maxSetSize);
    inBlock = alignedArray<unsigned char>(maxSetSize);
    rowStart = alignedArray<int>(maxSetSize);
    rowEnd = alignedArray<int>(maxSetSize);
}

// The order matters: weights need the enlarged buffers, and column frequencies need normalised
// weights. Both weighting branches have to leave matchWeight and neffM filled, since the later
// steps read them. The consensus comes from matchWeight, that is, from frequencies without pseudo
// counts.
PSSMCalculator::Profile PSSMCalculator::computePSSMFromMSA(size_t setSize, size_t queryLength, const char **msaSeqs,
                                                           bool wg, float scoreBias) {
    if (queryLength > maxSeqLen) {
        // The column buffers are sized at construction; a longer query would overrun them.
        Debug(Debug::ERROR) << "Query of length " << queryLength << " exceeds the profile buffers of length "
                            << maxSeqLen << "\n";
        EXIT(EXIT_FAILURE);
    }
    increaseSetSize(setSize);
    computeSequenceWeights(seqWeight, queryLength, setSize, msaSeqs);
    float sum = 0.0f;
    for (size_t k = 0; k < setSize; k++) {
        sum += seqWeight[k];
    }
    // All-zero weights are left as they are; scaling them by 1 / 0 would give NaN.
    if (sum != 0.0f) {
        const float inverse = 1.0f / sum;
        for (size_t k = 0; k < setSize; k++) {
            seqWeight[k] *= inverse;
        }
    }
    if (wg) {
        computeMatchWeights(seqWeight, setSize, queryLength, msaSeqs);
        computeNeff_M(matchWeight, seqWeight, setSize, queryLength, msaSeqs);
    } else {
        computeContextSpecificWeights(seqWeight, setSize, queryLength, msaSeqs);
    }
    computeConsensusSequence(consensus, matchWeight, queryLength, subMat->backgroundProbabilities,
                             subMat->codeToLetter);

    // pca and pcb hold one value per mode, first for the matrix and second for the context
    // library. A pca of 0 or less switches pseudo counts off, and the plain frequencies are used.
    if (pseudoCountMode == 0 && pca.first > 0.0f) {
        preparePseudoCounts(matchWeight, pseudocounts, queryLength);
        computePseudoCounts(profile, matchWeight, pseudocounts, 20, neffM, queryLength, pca.first, pcb.first);
    } else if (pseudoCountMode == 1 && pca.second > 0.0f) {
        fillCounteProfile(counts, matchWeight, neffM, queryLength);
        const float *mixed =
            csProfile->computeProfileCs(static_cast<int>(queryLength), counts, neffM, pca.second, pcb.second);
        for (size_t i = 0; i < queryLength; i++) {
            memcpy(profile + i * 20, mixed + i * ROW, 20 * sizeof(float));
        }
    } else {
        memcpy(profile, matchWeight, queryLength * 20 * sizeof(float));
    }
    computeLogPSSM(subMat, pssm, profile, 8.0f, queryLength, scoreBias);
    return Profile(pssm, profile, neffM, consensus);
}

// Scales one column to sum 1. A column without any residue weight takes the background instead, so
// that it is still a distribution.
void PSSMCalculator::normalizeFrequencies(float *row) {
    float sum = 0.0f;
    for (size_t a = 0; a < 20; a++) {
        sum += row[a];
    }
    if (sum != 0.0f) {
        const float inverse = 1.0f / sum;
        for (size_t a = 0; a < 20; a++) {
            row[a] *= inverse;
        }
    } else {
        for (size_t a = 0; a < 20; a++) {
            row[a] = background[a];
        }
    }
}

void PSSMCalculator::computeConsensusSequence(char *out, const float *frequency, size_t queryLength,
                                              const double *pBack, const char *codeToLetter) {
    for (size_t i = 0; i < queryLength; i++) {
        const float *row = frequency + i * 20;
        float best = 0.0f;
        int bestCode = 20;
        for (int a = 0; a < 20; a++) {
            // Enrichment is a difference, not a ratio: 0.30 over a background of 0.05 beats 0.32
            // over 0.10. If no residue exceeds its background, code 20 remains and its letter is
            // written.
            const double enrichment = static_cast<double>(row[a]) - pBack[a];
            if (enrichment > 1e-8 && (bestCode == 20 || enrichment > best)) {
                best = static_cast<float>(enrichment);
                bestCode = a;
            }
        }
        out[i] = codeToLetter[bestCode];
    }
}

void PSSMCalculator::preparePseudoCounts(const float *frequency, float *out, size_t queryLength) {
    float **conditional = subMat->conditionalProbabilities;
    for (size_t i = 0; i < queryLength; i++) {
        const float *f = frequency + i * 20;
        float *g = out + i * 20;
        for (size_t a = 0; a < 20; a++) {
            float sum = 0.0f;
            for (size_t b = 0; b < 20; b++) {
                // conditional[a][b] weighs how much of b goes to a, so a query column holding only
                // b receives column b of the matrix.
                sum += f[b] * conditional[a][b];
            }
            g[a] = sum;
        }
    }
}

void PSSMCalculator::computePseudoCounts(float *out, const float *frequency, const float *pseudo, size_t Nalph,
                                         const float *Neff_M, size_t length, float pcaValue, float pcbValue) {
    for (size_t i = 0; i < length; i++) {
        const float ratio = Neff_M[i] / pcbValue;
        // The higher the Neff of a column, the smaller the share of pseudo counts. With pca 1.1
        // and pcb 4, Neff 4 gives 1.1 / 2 = 0.55 and Neff 12 gives 1.1 / 4 = 0.275. The cap at 1
        // keeps the weight of the observed frequencies from turning negative.
        const float tau =
            static_cast<float>(std::min(1.0, static_cast<double>(pcaValue) / (1.0 + static_cast<double>(ratio))));
        for (size_t a = 0; a < Nalph; a++) {
            out[i * Nalph + a] = (1.0f - tau) * frequency[i * Nalph + a] + tau * pseudo[i * Nalph + a];
        }
    }
}

// Widens the rows from 20 to ROW values and leaves the last four untouched. A frequency of 0.5 at
// Neff 6 counts as 3.
void PSSMCalculator::fillCounteProfile(float *out, const float *frequency, const float *Neff_M, size_t queryLength) {
    for (size_t i = 0; i < queryLength; i++) {
        for (size_t a = 0; a < 20; a++) {
            out[i * ROW + a] = frequency[i * 20 + a] * Neff_M[i];
        }
    }
}

void PSSMCalculator::computeLogPSSM(BaseMatrix *matrix, char *out, const float *probabilities, float bitFactor,
                                    size_t queryLength, float scoreBias) {
    double pBack[20];
    for (size_t a = 0; a < 20; a++) {
        pBack[a] = matrix->backgroundProbabilities[a];
    }
    for (size_t i = 0; i < queryLength; i++) {
        for (size_t a = 0; a < 20; a++) {
            const float ratio = static_cast<float>(static_cast<double>(probabilities[i * 20 + a]) / pBack[a]);
            const float value = bitFactor * fastLog2(ratio) + bitFactor * scoreBias;
            // The cast truncates towards zero, so 0.5 is added or subtracted by sign: 2.5 gives 3
            // and -2.5 gives -3.
            const int rounded = value >= 0.0f ? static_cast<int>(static_cast<double>(value) + 0.5)
                                              : static_cast<int>(static_cast<double>(value) - 0.5);
            // Saturates because narrowing would wrap: 130 would end up as -126. With bitFactor 8
            // and no bias, twice the background scores about 8 and half of it about -8.
            out[i * 20 + a] = static_cast<char>(std::max(-128, std::min(127, rounded)));
        }
    }
}

// Neff 1 gives 1, 2 gives 65, 8 gives 193, and from 16 on the byte stays at 255. It is never 0.
unsigned char PSSMCalculator::neffToByte(float neff) {
    // Written as a negation so that NaN also ends here instead of reaching the integer cast.
    if (!(neff > 0.0f)) {
        return 1;
    }
    const float x = 64.0f * fastLog2(neff) + 1.0f;
    if (x >= 255.0f) {
        return 255;
    }
    const int value = static_cast<int>(static_cast<double>(x) + 0.5);
    return static_cast<unsigned char>(value < 1 ? 1 : value);
}

void PSSMCalculator::Profile::toBuffer(const unsigned char *sequence, size_t length, BaseMatrix &matrix,
                                       std::string &out) {
    for (size_t i = 0; i < length; i++) {
        // The length is passed because a score of 0 is a NUL byte and would end a C string.
        out.append(pssm + i * 20, 20);
        out.push_back(static_cast<char>(sequence[i]));
        out.push_back(static_cast<char>(matrix.letterToCode[static_cast<unsigned char>(consensus[i])]));
        out.push_back(static_cast<char>(neffToByte(neffM[i])));
        out.push_back('\0');
        out.push_back('\0');
    }
}

// The sequence has to be the query this profile was computed for; its length is not compared with
// that of the result.
void PSSMCalculator::Profile::toBuffer(Sequence &seq, BaseMatrix &matrix, std::string &out) {
    toBuffer(seq.codes, static_cast<size_t>(seq.length), matrix, out);
}

// Appends the probabilities of the latest computation, so queryLength must not exceed the one used
// there. A cell takes 7 characters, like a heading letter with its spaces, and the 5 leading
// spaces put each letter above the last digit.
void PSSMCalculator::profileToString(std::string &out, size_t queryLength) {
    char buffer[32];
    out.append("     ");
    for (size_t a = 0; a < 20; a++) {
        out.push_back(subMat->codeToLetter[a]);
        out.append("      ");
    }
    out.push_back('\n');
    for (size_t i = 0; i < queryLength; i++) {
        for (size_t a = 0; a < 20; a++) {
            snprintf(buffer, sizeof(buffer), "%.4f ", static_cast<double>(profile[i * 20 + a]));
            out.append(buffer);
        }
        out.push_back('\n');
    }
    out.push_back('\n');
}

void PSSMCalculator::printProfile(size_t queryLength) {
    printf("Pos");
    for (size_t a = 0; a < 20; a++) {
        printf(" %6c", subMat->codeToLetter[a]);
    }
    printf("\n");
    for (size_t i = 0; i < queryLength; i++) {
        printf("%3zu", i);
        for (size_t a = 0; a < 20; a++) {
            printf(" %.4f", static_cast<double>(profile[i * 20 + a]));
        }
        printf("\n");
    }
}

// Shows the scores after rounding and saturation, so 127 or -128 may stand for a value beyond the
// range.
void PSSMCalculator::printPSSM(size_t queryLength) {
    printf("Pos ");
    for (size_t a = 0; a < 20; a++) {
        printf("%3c ", subMat->codeToLetter[a]);
    }
    printf("\n");
    for (size_t i = 0; i < queryLength; i++) {
        printf("%3zu ", i);
        for (size_t a = 0; a < 20; a++) {
            printf("%3d ", static_cast<int>(pssm[i * 20 + a]));
        }
        printf("\n");
    }
}
