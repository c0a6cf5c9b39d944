#ifndef QUELMO_MASKER_H
#define QUELMO_MASKER_H
// Low-complexity masking of residue codes: tandem repeats (tantan model), runs of one
// residue longer than a limit, and lower-case input letters. A masked position gets
// the code of X. For profiles the tandem-repeat step runs on a copy of the query and
// the PSSM columns of masked positions are blanked (-1) instead. One Masker per thread.
#include "PSSMCalculator.h"

#include <cstddef>

class BaseMatrix;
class Sequence;

class Masker {
  public:
    explicit Masker(BaseMatrix &matrix);
    ~Masker();

    // Returns the number of positions masked, counted per step.
    int maskSequence(Sequence &seq, bool maskLowComplexity, double maskProb, bool maskLowerCaseLetter,
                     int maskNrepeating);
    void maskPssm(Sequence &centerSequence, float maskProb, PSSMCalculator::Profile &pssmRes);
    // Overwrites every run of one code longer than maskNrepeating with maskChar.
    int maskRepeats(unsigned char *codes, unsigned int length, int maskNrepeating, char maskChar);
    void finalizeMasking(unsigned char *codes, unsigned int length);
    // Masked positions lower case, all others upper case.
    void applySoftmasking(unsigned char *letters, const unsigned char *codes, unsigned int length);

    // tantan constants used for every call.
    static const int MAX_REPEAT_OFFSET = 50;
    static constexpr double REPEAT_PROB = 0.005;
    static constexpr double REPEAT_END_PROB = 0.05;
    static constexpr double REPEAT_OFFSET_PROB_DECAY = 0.9;

    unsigned char maskLetter;
    BaseMatrix &matrix;
    unsigned char maskTable[256];
    const double **ratioRows;
    int alphabetSize;
    double **likelihoodRatios;
    unsigned char *workCodes;
    size_t workCapacity;

  private:
    Masker(const Masker &) = delete;
    Masker &operator=(const Masker &) = delete;
    int maskTandemRepeats(unsigned char *codes, size_t length, double maskProb);
};

#endif
