// Masking steps and the likelihood-ratio table handed to the repeat model.
#include "Masker.h"

#include "BaseMatrix.h"
#include "Sequence.h"
#include "TantanMasker.h"
#include "Util.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The matrix is held by reference and must outlive the masker. Its alphabet size is copied here
// and fixes the size of both tables.
Masker::Masker(BaseMatrix &subMat) : matrix(subMat) {
    alphabetSize = subMat.alphabetSize;
    likelihoodRatios = new double *[alphabetSize];
    ratioRows = new const double *[alphabetSize];
    for (int a = 0; a < alphabetSize; ++a) {
        likelihoodRatios[a] = new double[alphabetSize];
        for (int b = 0; b < alphabetSize; ++b) {
            // Observed pair probability over the one expected by chance: above 1 for letters that
            // pair more often than their backgrounds predict. The background probabilities must
            // not be zero.
            likelihoodRatios[a][b] = subMat.pairProbabilities[a][b] /
                                     (subMat.backgroundProbabilities[a] * subMat.backgroundProbabilities[b]);
        }
        // Same rows seen through const pointers, the form passed to tantan. Only likelihoodRatios
        // owns them, so the destructor frees each row once and then both pointer arrays.
        ratioRows[a] = likelihoodRatios[a];
    }
    maskLetter = subMat.letterToCode[static_cast<unsigned char>('X')];
    // All 256 entries hold X, so a masked position becomes X whatever code stood there.
    memset(maskTable, maskLetter, sizeof(maskTable));
    workCodes = static_cast<unsigned char *>(malloc(1));
    workCapacity = 1;
}

Masker::~Masker() {
    free(workCodes);
    for (int a = 0; a < alphabetSize; ++a) {
        delete[] likelihoodRatios[a];
    }
    delete[] likelihoodRatios;
    delete[] ratioRows;
}

// Works in place and returns the count reported by tantan. A code changed to X in the loop here is
// not added to that count by this method.
int Masker::maskTandemRepeats(unsigned char *codes, size_t length, double maskProb) {
    // Codes outside the alphabet would index past the ratio rows; the mapping never
    // produces them, but raw code arrays might, so read them as X.
    for (size_t i = 0; i < length; ++i) {
        if (codes[i] >= alphabetSize) {
            codes[i] = maskLetter;
        }
    }
    return tantan::maskSequences(codes, codes + length, MAX_REPEAT_OFFSET, ratioRows, REPEAT_PROB, REPEAT_END_PROB,
                                 REPEAT_OFFSET_PROB_DECAY, 0.0, 0.0, maskProb, maskTable);
}

// Changes seq.codes in place. The steps run one after another on the same codes, so a position hit
// by two of them is counted twice, and a long run of X left by the tandem-repeat step is counted
// again by the run step.
int Masker::maskSequence(Sequence &seq, bool maskLowComplexity, double maskProb, bool maskLowerCaseLetter,
                         int maskNrepeating) {
    const unsigned int length = seq.length > 0 ? static_cast<unsigned int>(seq.length) : 0;
    if (length == 0) {
        return 0;
    }
    int count = 0;
    bool ran = false;
    if (maskLowComplexity) {
        count += maskTandemRepeats(seq.codes, length, maskProb);
        ran = true;
    }
    if (maskNrepeating > 0) {
        count += maskRepeats(seq.codes, length, maskNrepeating, static_cast<char>(maskLetter));
        ran = true;
    }
    // Only the low 16 bits select the type. Lower-case masking needs the source text, whose
    // letters must line up with the codes index by index.
    const int type = seq.seqType & 0xFFFF;
    if (maskLowerCaseLetter && (type == 0 || type == 1) && seq.sourceText != nullptr) {
        const char *letters = seq.sourceText;
        for (unsigned int i = 0; i < length; ++i) {
            if (islower(static_cast<unsigned char>(letters[i]))) {
                seq.codes[i] = maskLetter;
                ++count;
            }
        }
        ran = true;
    }
    if (ran) {
        finalizeMasking(seq.codes, length);
    }
    return count;
}

// A run equal to the limit stays. With limit 3, the codes 5 5 5 5 7 become four mask codes and a
// 7, and the result is 4. A limit of 0 or less masks every position, which is why maskSequence
// calls this for positive limits only.
int Masker::maskRepeats(unsigned char *codes, unsigned int length, int maskNrepeating, char maskChar) {
    if (length == 0) {
        return 0;
    }
    const unsigned int limit = maskNrepeating > 0 ? static_cast<unsigned int>(maskNrepeating) : 0;
    int masked = 0;
    unsigned char current = codes[0];
    unsigned int start = 0;
    unsigned int run = 1;
    auto close = [&]() {
        if (run > limit) {
            memset(codes + start, static_cast<unsigned char>(maskChar), run);
            masked += static_cast<int>(run);
        }
    };
    for (unsigned int i = 1; i < length; ++i) {
        if (codes[i] != current) {
            close();
            current = codes[i];
            start = i;
            run = 1;
        } else {
            ++run;
        }
    }
    // The last run ends with the sequence and not with a change of code, so the loop has not
    // closed it.
    close();
    return masked;
}

void Masker::finalizeMasking(unsigned char *codes, unsigned int length) {
    const unsigned char first = maskTable[0];
    for (unsigned int i = 0; i < length; ++i) {
        const unsigned char c = codes[i];
        codes[i] = (c == first || c == maskLetter) ? maskLetter : c;
    }
}

// The decision rests on the code alone, so a letter that was X before masking also turns lower
// case.
void Masker::applySoftmasking(unsigned char *letters, const unsigned char *codes, unsigned int length) {
    for (unsigned int i = 0; i < length; ++i) {
        letters[i] = static_cast<unsigned char>((codes[i] == maskLetter) ? tolower(letters[i]) : toupper(letters[i]));
    }
}

void Masker::maskPssm(Sequence &centerSequence, float maskProb, PSSMCalculator::Profile &pssmRes) {
    const size_t length = centerSequence.length > 0 ? static_cast<size_t>(centerSequence.length) : 0;
    // The buffer grows by half beyond the need, so 400 residues reserve 600 bytes. Old contents
    // are dropped, not copied, because each call refills the buffer below.
    if (workCapacity < length) {
        workCapacity = static_cast<size_t>(length * 1.5);
        free(workCodes);
        workCodes = static_cast<unsigned char *>(malloc(workCapacity));
        Util::checkAllocation(workCodes, "Could not allocate the masking buffer");
    }
    if (length == 0) {
        return;
    }
    memcpy(workCodes, centerSequence.codes, length);
    maskTandemRepeats(workCodes, length, static_cast<double>(maskProb));
    for (size_t i = 0; i < length; ++i) {
        // A query position that was X from the start is blanked as well. Each column takes 20
        // consecutive bytes, and 0xFF in all of them reads as -1 in signed bytes.
        if (workCodes[i] == maskLetter) {
            memset(pssmRes.pssm + 20 * i, 0xFF, 20);
        }
    }
}
