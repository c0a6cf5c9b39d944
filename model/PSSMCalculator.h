// Turns a multiple sequence alignment in residue codes (row 0 the query) into a
// profile: sequence weights, Neff per column, weighted residue frequencies,
// pseudo counts from the substitution matrix or from the context library, a
// consensus letter and 8-bit log-odds scores per column. One calculator per
// worker thread; all buffers are allocated once for the largest query, and the
// returned Profile points into them until the next computation.
#ifndef QUELMO_PSSM_CALCULATOR_H
#define QUELMO_PSSM_CALCULATOR_H

#include "MultiParam.h"

#include <cstddef>
#include <string>

class BaseMatrix;
class CSProfile;
class Sequence;
class SubstitutionMatrix;

class PSSMCalculator {
  public:
    struct Profile {
        char *pssm;
        float *prob;
        const float *neffM;
        const char *consensus;

        Profile(char *pssm, float *prob, const float *neffM, const char *consensus)
            : pssm(pssm), prob(prob), neffM(neffM), consensus(consensus) {}

        // Appends one 25-byte record per position: 20 scores, the residue code, the
        // consensus code, the Neff byte and two zero bytes.
        void toBuffer(const unsigned char *sequence, size_t length, BaseMatrix &subMat, std::string &out);
        void toBuffer(Sequence &seq, BaseMatrix &subMat, std::string &out);
    };

    PSSMCalculator(SubstitutionMatrix *subMat, size_t maxSeqLen, size_t maxSetSize, int pseudoCountMode,
                   MultiParam<PseudoCounts> pca, MultiParam<PseudoCounts> pcb);
    ~PSSMCalculator();

    // msaSeqs: setSize rows of at least queryLength residue codes (21 gap), row 0
    // the query without gaps. Rows are unchanged on return.
    Profile computePSSMFromMSA(size_t setSize, size_t queryLength, const char **msaSeqs, bool wg, float scoreBias);

    void increaseSetSize(size_t n);

    // Henikoff-style global weights: each row gains, per column, 1 / (n(a) * distinct * (nres + 30)).
    static void computeSequenceWeights(float *weights, size_t queryLength, size_t setSize, const char **msaSeqs);

    // score = round(bitFactor * log2(p / background) + bitFactor * scoreBias), saturated to int8.
    static void computeLogPSSM(BaseMatrix *subMat, char *pssm, const float *profile, float bitFactor,
                               size_t queryLength, float scoreBias);

    // Neff byte of a profile record: round(64 log2(Neff) + 1), 1 to 255.
    static unsigned char neffToByte(float neff);

    void profileToString(std::string &out, size_t queryLength);
    void printProfile(size_t queryLength);
    void printPSSM(size_t queryLength);

    // Free-standing forms of the pseudo-count and consensus steps.
    void computePseudoCounts(float *profile, const float *frequency, const float *pseudocounts, size_t Nalph,
                             const float *Neff_M, size_t length, float pca, float pcb);
    void fillCounteProfile(float *counts, const float *matchWeight, const float *Neff_M, size_t queryLength);
    void computeConsensusSequence(char *consensus, const float *frequency, size_t queryLength, const double *pBack,
                                  const char *codeToLetter);

  private:
    PSSMCalculator(const PSSMCalculator &) = delete;
    PSSMCalculator &operator=(const PSSMCalculator &) = delete;

    void computeMatchWeights(const float *weights, size_t setSize, size_t queryLength, const char **msaSeqs);
    void computeNeff_M(const float *frequency, const float *weights, size_t setSize, size_t queryLength,
                       const char **msaSeqs);
    void computeContextSpecificWeights(const float *weights, size_t setSize, size_t queryLength, const char **msaSeqs);
    void accumulateBlockWeights(const char **msaSeqs, size_t blockSize, long jmin, long jmax);
    void preparePseudoCounts(const float *frequency, float *pseudocounts, size_t queryLength);
    void normalizeFrequencies(float *row);

    SubstitutionMatrix *subMat;
    CSProfile *csProfile;
    float *seqWeight;
    float *matchWeight;
    float *counts;
    float *pseudocounts;
    float *neffM;
    float *profile;
    char *pssm;
    char *consensus;
    int *blockSeqCount;
    float *residueContribution;
    float *blockWeight;
    int *distinctResidues;
    float *blockFrequency;
    int *blockCounts;
    // Changes of the end-gap count of the block, by column (prefix sums give C(j, 22)).
    int *endGapDiff;
    // Rows holding a residue at the current column, ascending; scratch of the
    // position-specific weighting.
    unsigned int *blockRows;
    unsigned char *inBlock;
    // Per row, the first and last column that is not a leading or trailing gap.
    int *rowStart;
    int *rowEnd;
    size_t maxSeqLen;
    size_t maxSetSize;
    int pseudoCountMode;
    PseudoCounts pca;
    PseudoCounts pcb;
    float background[20];
};

#endif
