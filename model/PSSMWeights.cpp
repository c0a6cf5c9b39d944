// Sequence weights, weighted frequencies and Neff of the PSSM calculation: global
// (Henikoff-style) weights with the entropy-based Neff estimate, and position-
// specific weights recomputed for the block of rows present at each column where a
// row enters or leaves (rows with residues at the column; "end gaps" before a row's
// first and after its last residue tell the block's columns apart).
#include "PSSMCalculator.h"

#include "FastMath.h"
#include "MultipleAlignment.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Stride of the per-column tables below. Cell codes index rows of this length directly, so every
// code in the alignment, GAP and ENDGAP included, must be below 24. matchWeight and the frequency
// input use a stride of 20 instead.
const size_t ROW = 24;
const unsigned char GAP = MultipleAlignment::GAP;
const unsigned char ENDGAP = MultipleAlignment::ENDGAP;

// Codes from 20 up fail this test, so they neither earn weight nor make a row a member of a block.
inline bool isResidue(unsigned char code) {
    return code < 20;
}

// The cast keeps the code a non-negative index even where plain char is signed.
inline unsigned char cell(const char **rows, size_t k, size_t i) {
    return static_cast<unsigned char>(rows[k][i]);
}
} // namespace

// A residue type held by c rows of a column earns each of them 1 / (c * distinct), divided by the
// row's length plus 30. With A, A, C in a column and 70 non-gap cells per row, an A row gains
// 1/(2*2*100) = 0.0025 and the C row 1/(1*2*100) = 0.005. The sums are not scaled to a total of 1
// here.
void PSSMCalculator::computeSequenceWeights(float *weights, size_t queryLength, size_t setSize, const char **msaSeqs) {
    std::vector<unsigned int> residues(setSize, 0);
    for (size_t k = 0; k < setSize; k++) {
        // The tiny start value keeps the weight of a row without residues above zero.
        weights[k] = 1e-6f;
        unsigned int count = 0;
        for (size_t i = 0; i < queryLength; i++) {
            // Any code other than GAP counts towards the length, even a non-residue code that
            // earns no weight below.
            count += cell(msaSeqs, k, i) != GAP;
        }
        residues[k] = count;
    }
    for (size_t i = 0; i < queryLength; i++) {
        unsigned int perResidue[ROW] = {0};
        for (size_t k = 0; k < setSize; k++) {
            perResidue[cell(msaSeqs, k, i)]++;
        }
        unsigned int distinct = 0;
        for (size_t a = 0; a < 20; a++) {
            distinct += perResidue[a] > 0;
        }
        if (distinct == 0) {
            continue;
        }
        for (size_t k = 0; k < setSize; k++) {
            const unsigned char code = cell(msaSeqs, k, i);
            if (isResidue(code)) {
                weights[k] += 1.0f / (static_cast<float>(perResidue[code]) * static_cast<float>(distinct) *
                                      static_cast<float>(residues[k] + 30));
            }
        }
    }
}

// The local column has a slot for every code, but just the first 20 are copied out, so weight on
// gaps and other codes is dropped before the row is normalised.
void PSSMCalculator::computeMatchWeights(const float *weights, size_t setSize, size_t queryLength,
                                         const char **msaSeqs) {
    for (size_t i = 0; i < queryLength; i++) {
        float column[ROW] = {0.0f};
        for (size_t k = 0; k < setSize; k++) {
            column[cell(msaSeqs, k, i)] += weights[k];
        }
        float *row = matchWeight + i * 20;
        memcpy(row, column, 20 * sizeof(float));
        normalizeFrequencies(row);
    }
}

// Estimates one Neff for the alignment from the column entropies, then lowers it per column
// according to how much sequence weight is present there.
void PSSMCalculator::computeNeff_M(const float *frequency, const float *weights, size_t setSize, size_t queryLength,
                                   const char **msaSeqs) {
    if (queryLength == 0) {
        return;
    }
    float entropySum = 0.0f;
    for (size_t i = 0; i < queryLength; i++) {
        const float *row = frequency + i * 20;
        float entropy = 0.0f;
        for (size_t a = 0; a < 20; a++) {
            if (row[a] > 1e-10f) {
                entropy -= row[a] * fastLog2(row[a]);
            }
        }
        // 2^entropy is the number of equally frequent residues that would give this entropy: four
        // residues at 0.25 have 2 bits and count as 4. The mean is taken over these numbers, not
        // over the entropies.
        entropySum += fastPow2(entropy);
    }
    const float meanNeff = entropySum / static_cast<float>(queryLength);
    // The ceiling stays at least 1 above the mean, so x is positive and its logarithm is defined.
    // A mean of 4 gives maxNeff 10 and x = 6/9; a mean of 12 gives 13 and x = 1/12.
    const float maxNeff = std::max(10.0f, meanNeff + 1.0f);
    const float x = (maxNeff - meanNeff) / (maxNeff - 1.0f);
    const float logX = fastLog2(x);
    for (size_t i = 0; i < queryLength; i++) {
        // Starting below zero by an average row's share makes a column with very little weight
        // fall into the s < 0 case, where Neff is 1.
        float s = -1.0f / static_cast<float>(setSize);
        for (size_t k = 0; k < setSize; k++) {
            if (cell(msaSeqs, k, i) != GAP) {
                s += weights[k];
            }
        }
        // The curve runs from 1 at s = 0 to meanNeff at s = 1. With meanNeff 4, s = 0.5 gives 10 -
        // 9 * sqrt(6/9), about 2.65.
        neffM[i] = s < 0.0f ? 1.0f : maxNeff - (maxNeff - 1.0f) * fastPow2(s * logX);
    }
}

// Walks the columns while keeping the residue counts of the current block up to date, and
// recomputes weights and Neff just where the block changes. It writes matchWeight and neffM for
// each column, replacing what computeMatchWeights and computeNeff_M stored. The alignment is
// edited in place meanwhile, so its memory must be writable and nobody else may read it during the
// call.
void PSSMCalculator::computeContextSpecificWeights(const float *weights, size_t setSize, size_t queryLength,
                                                   const char **msaSeqs) {
    const size_t L = queryLength;
    memset(blockCounts, 0, ROW * (L + 1) * sizeof(int));
    // Slot L is needed because a row whose span reaches the last column writes its closing step at
    // rowEnd + 1 = L.
    memset(endGapDiff, 0, (L + 1) * sizeof(int));
    memset(residueContribution, 0, ROW * std::max<size_t>(L, 1) * sizeof(float));
    // Leading and trailing gaps become end gaps, so that a column tells rows that
    // have not started (or have ended) from rows with an internal gap.
    char **rows = const_cast<char **>(msaSeqs);
    // A row of gaps alone ends with rowStart = L and rowEnd = L - 1, an empty span that the loops
    // below pass over.
    for (size_t k = 0; k < setSize; k++) {
        size_t first = 0;
        for (; first < L && cell(msaSeqs, k, first) == GAP; first++) {
            rows[k][first] = static_cast<char>(ENDGAP);
        }
        size_t end = L;
        for (; end > first && cell(msaSeqs, k, end - 1) == GAP; end--) {
            rows[k][end - 1] = static_cast<char>(ENDGAP);
        }
        rowStart[k] = static_cast<int>(first);
        rowEnd[k] = static_cast<int>(end) - 1;
    }
    std::fill(inBlock, inBlock + setSize, 0);
    std::fill(blockWeight, blockWeight + setSize, 0.0f);
    int nseqs = 0;
    size_t blockSize = 0;
    for (size_t i = 0; i < L; i++) {
        bool changed = false;
        for (size_t k = 0; k < setSize; k++) {
            // A row enters at the first residue of a run and leaves at the first non-residue after
            // it, so a row with an internal gap leaves and later enters again.
            const bool here = isResidue(cell(msaSeqs, k, i));
            const bool before = i > 0 && isResidue(cell(msaSeqs, k, i - 1));
            const int delta = (here && !before) ? 1 : ((!here && before) ? -1 : 0);
            if (delta == 0) {
                continue;
            }
            changed = true;
            nseqs += delta;
            inBlock[k] = delta > 0;
            // Inside its span the row adds its codes; the end gaps around the span
            // are counted through a difference array, resolved where needed.
            const unsigned char *row = reinterpret_cast<const unsigned char *>(msaSeqs[k]);
            const int spanEnd = rowEnd[k];
            // Leaving subtracts exactly what entering added, so the counts stay exact without
            // recounting the other rows.
            for (int j = rowStart[k]; j <= spanEnd; j++) {
                blockCounts[j * ROW + row[j]] += delta;
            }
            // For L = 10 and a span of 3..6 an entering row writes +1 at 0, -1 at 3, +1 at 7 and
            // -1 at 10. The running sum is then 1 for columns 0..2 and 7..9 and 0 inside the span.
            endGapDiff[0] += delta;
            endGapDiff[rowStart[k]] -= delta;
            endGapDiff[rowEnd[k] + 1] += delta;
            endGapDiff[L] -= delta;
        }
        blockSeqCount[i] = nseqs;
        // With no row entering or leaving, blockRows and blockWeight still hold, and Neff carries
        // over. Columns before the first residue of the alignment thus get 0.
        if (changed == false) {
            neffM[i] = i == 0 ? 0.0f : neffM[i - 1];
        } else {
            blockSize = 0;
            for (size_t k = 0; k < setSize; k++) {
                if (inBlock[k]) {
                    blockRows[blockSize++] = static_cast<unsigned int>(k);
                }
            }
            int endGaps = 0;
            for (size_t j = 0; j < L; j++) {
                endGaps += endGapDiff[j];
                blockCounts[j * ROW + ENDGAP] = endGaps;
            }
            // The range runs from the first to the last column where at most a tenth of the block
            // rows have an end gap: 2 of 25 rows pass, 3 do not. Columns between the two are not
            // tested again. Column i lies within the range, because every block row has a residue
            // there.
            const float endGapLimit = 0.1f * static_cast<float>(nseqs);
            long jmin = static_cast<long>(L);
            for (size_t j = 0; j < L; j++) {
                if (static_cast<float>(blockCounts[j * ROW + ENDGAP]) <= endGapLimit) {
                    jmin = static_cast<long>(j);
                    break;
                }
            }
            long jmax = -1;
            for (size_t j = L; j > 0; j--) {
                if (static_cast<float>(blockCounts[(j - 1) * ROW + ENDGAP]) <= endGapLimit) {
                    jmax = static_cast<long>(j - 1);
                    break;
                }
            }
            const long ncol = jmax - jmin + 1;
            // A range shorter than 20 columns falls back to the global weights for the block rows
            // and 0 for the others.
            if (ncol >= 20) {
                for (long j = jmin; j <= jmax; j++) {
                    const int *count = blockCounts + j * ROW;
                    int distinct = 0;
                    for (size_t a = 0; a < 20; a++) {
                        distinct += count[a] != 0;
                    }
                    distinctResidues[j] = distinct;
                    float *contribution = residueContribution + j * ROW;
                    for (size_t a = 0; a < 20; a++) {
                        // Precomputing the share per residue leaves accumulateBlockWeights a plain
                        // table lookup. Three A and one C give 1/(2*3) = 1/6 to each A row and 1/2
                        // to the C row, so a column with residues hands out 1 in total.
                        contribution[a] =
                            count[a] != 0 ? 1.0f / (static_cast<float>(distinct) * static_cast<float>(count[a])) : 0.0f;
                    }
                    // Gaps and end gaps are looked up like residues when weights are summed, so
                    // their entries must be 0.
                    for (size_t a = 20; a < ROW; a++) {
                        contribution[a] = 0.0f;
                    }
                }
                for (size_t k = 0; k < setSize; k++) {
                    blockWeight[k] = 1e-8f;
                }
                accumulateBlockWeights(msaSeqs, blockSize, jmin, jmax);
            } else {
                for (size_t k = 0; k < setSize; k++) {
                    blockWeight[k] = inBlock[k] ? weights[k] : 0.0f;
                }
            }
            float neff = 0.0f;
            if (ncol > 0) {
                std::fill(blockFrequency + jmin * ROW, blockFrequency + (jmax + 1) * ROW, 0.0f);
                for (size_t b = 0; b < blockSize; b++) {
                    const unsigned int k = blockRows[b];
                    const unsigned char *row = reinterpret_cast<const unsigned char *>(msaSeqs[k]);
                    const float weight = blockWeight[k];
                    // Outside its span a row holds end gaps, whose entries are never read.
                    const long from = std::max<long>(jmin, rowStart[k]);
                    const long to = std::min<long>(jmax, rowEnd[k]);
                    for (long j = from; j <= to; j++) {
                        blockFrequency[j * ROW + row[j]] += weight;
                    }
                }
                // Dividing by the residue sum leaves gaps out of the frequencies. A column without
                // residue weight stays at 0 and adds no entropy, yet still counts in ncol.
                for (long j = jmin; j <= jmax; j++) {
                    float *frequency = blockFrequency + j * ROW;
                    float sum = 0.0f;
                    for (size_t a = 0; a < 20; a++) {
                        sum += frequency[a];
                    }
                    if (sum != 0.0f) {
                        const float inverse = 1.0f / sum;
                        for (size_t a = 0; a < 20; a++) {
                            frequency[a] *= inverse;
                        }
                    }
                    for (size_t a = 0; a < 20; a++) {
                        if (frequency[a] > 1e-10f) {
                            neff -= frequency[a] * fastLog2(frequency[a]);
                        }
                    }
                }
            }
            // Here the entropies are averaged before the power is taken: columns of 0 and 2 bits
            // give 2^1 = 2, where computeNeff_M would average 1 and 4 to 2.5. An empty block has
            // entropy 0 and so Neff 1.
            neffM[i] = ncol > 0 ? fastPow2(neff / static_cast<float>(ncol)) : 1.0f;
        }

        // The rows holding a residue at i are exactly the block rows (the block is
        // rebuilt at every change), so the other rows would add nothing here.
        float column[ROW] = {0.0f};
        for (size_t b = 0; b < blockSize; b++) {
            const unsigned int k = blockRows[b];
            column[cell(msaSeqs, k, i)] += blockWeight[k];
        }
        float *row = matchWeight + i * 20;
        memcpy(row, column, 20 * sizeof(float));
        normalizeFrequencies(row);
    }
    // Undoes the end-gap marking for the caller. It must come after the last
    // accumulateBlockWeights call, which relies on the marks. Any ENDGAP already in the input
    // comes back as GAP too.
    for (size_t k = 0; k < setSize; k++) {
        for (size_t i = 0; i < L; i++) {
            if (cell(msaSeqs, k, i) == ENDGAP) {
                rows[k][i] = static_cast<char>(GAP);
            }
        }
    }
}

// blockWeight[k] += sum over j in [jmin, jmax] of contribution(j, code of row k at j),
// added in column order. Eight rows are summed side by side so that the additions
// of different rows overlap; each row still adds its terms in column order. Columns
// outside a row's span hold end gaps, whose contribution is exactly 0, so a group
// runs over the union of its rows' spans without changing any sum.
void PSSMCalculator::accumulateBlockWeights(const char **msaSeqs, size_t blockSize, long jmin, long jmax) {
    const size_t GROUP = 8;
    size_t b = 0;
    for (; b + GROUP <= blockSize; b += GROUP) {
        const unsigned char *row[GROUP];
        float weight[GROUP];
        // Starting from an empty range lets min and max build the union of the spans, which is
        // then cut to jmin..jmax.
        long from = jmax + 1;
        long to = jmin - 1;
        for (size_t t = 0; t < GROUP; t++) {
            const unsigned int k = blockRows[b + t];
            row[t] = reinterpret_cast<const unsigned char *>(msaSeqs[k]);
            weight[t] = blockWeight[k];
            from = std::min<long>(from, rowStart[k]);
            to = std::max<long>(to, rowEnd[k]);
        }
        from = std::max(from, jmin);
        to = std::min(to, jmax);
        for (long j = from; j <= to; j++) {
            const float *contribution = residueContribution + j * ROW;
            for (size_t t = 0; t < GROUP; t++) {
                weight[t] += contribution[row[t][j]];
            }
        }
        for (size_t t = 0; t < GROUP; t++) {
            blockWeight[blockRows[b + t]] = weight[t];
        }
    }
    // Takes the rows left over from the groups, at most seven, each over its own span: 19 rows
    // make two groups and three single rows.
    for (; b < blockSize; b++) {
        const unsigned int k = blockRows[b];
        const unsigned char *row = reinterpret_cast<const unsigned char *>(msaSeqs[k]);
        const long from = std::max<long>(jmin, rowStart[k]);
        const long to = std::min<long>(jmax, rowEnd[k]);
        float weight = blockWeight[k];
        for (long j = from; j <= to; j++) {
            weight += residueContribution[j * ROW + row[j]];
        }
        blockWeight[k] = weight;
    }
}
