#ifndef QUELMO_SUBSTITUTION_MATRIX_H
#define QUELMO_SUBSTITUTION_MATRIX_H
// A substitution matrix read from a ".out" text: the header letters give the residue
// codes, the Background and Lambda lines with the score rows give the joint
// probabilities, and the integer scores are recomputed from them at the requested
// resolution (bitFactor score units per bit, plus scoreBias). The matrix option value
// is either a file path ending in ".out" or the serialised form "name.out:text".
//
// The composition-bias corrections (CompositionBias.cpp) are static members here
// because every caller already holds a SubstitutionMatrix.
#include "BaseMatrix.h"

#include <cstdint>
#include <string>
#include <utility>

class SubstitutionMatrix : public BaseMatrix {
  public:
    SubstitutionMatrix(const char *matrix, float bitFactor, float scoreBias);
    ~SubstitutionMatrix() override = default;

    double getBackgroundProb(size_t code) override { return backgroundProbabilities[code]; }
    void setupLetterMapping() override;
    float getBitFactor() override { return bitFactor; }

    // Finds the header line and assigns codes; returns (alphabet size, contains X),
    // (-1, false) when there is no header.
    std::pair<int, bool> setAaMappingDetectAlphSize(std::string &text);
    void readProbMatrix(const std::string &text, bool containsX);
    bool mappingHasAminoAcidLetters();
    static bool estimateLambdaAndBackground(const double **scores, int size, double *background, double &lambda);

    // correction[j] = scale * (background-expected score of codes[j] minus its mean
    // score against the other residues of a window of up to 40 positions).
    static void calcLocalAaBiasCorrection(const BaseMatrix *matrix, const unsigned char *codes, int length,
                                          float *correction, float scale);
    // Same idea on an 8-bit profile (20 scores per position, given stride), in place;
    // nullScores receives the background-expected score of every position.
    static void calcGlobalAaBiasCorrection(const BaseMatrix *matrix, char *profile, float *nullScores, size_t stride,
                                           int length);
    static void calcProfileProfileLocalAaBiasCorrection(int16_t *profile, size_t stride, int length, size_t columns);
    static void calcProfileProfileLocalAaBiasCorrectionAln(int8_t *profile, unsigned length, size_t columns,
                                                           BaseMatrix *matrix);

    // Amino-acid folding of a letter table: B->D, J->L, Z->E, O, U and non-letters
    // ->X, lower case like upper case. Shared with ReducedMatrix.
    static void foldAminoAcids(unsigned char *table);

    float bitFactor;
};

#endif
