// Score lists of short k-mers (k = 2 and 3): for every k-mer x, all k-mers y
// of the alphabet in descending order of the summed substitution score of x
// against y. The similar-k-mer generator walks these rows from the top and
// stops at the first score that can no longer reach its threshold.
#ifndef QUELMO_EXTENDEDSUBSTITUTIONMATRIX_H
#define QUELMO_EXTENDEDSUBSTITUTIONMATRIX_H

#include <cstddef>
#include <vector>

#include "ScoreMatrix.h"

class BaseMatrix;

class ExtendedSubstitutionMatrix {
  public:
    // Rows over the matrix's first alphabetSize codes; the caller frees the
    // result with freeScoreMatrix.
    static ScoreMatrix calcScoreMatrix(const BaseMatrix &matrix, size_t kmerSize);
    static void freeScoreMatrix(ScoreMatrix &matrix);

    static short calcScore(const unsigned char *x, const unsigned char *y, size_t length, short **scores);

    static std::vector<std::vector<unsigned char>> buildInput(size_t dimension, size_t range);
    // Appends every combination of one code from each list in [first, last),
    // the first list varying slowest.
    static void createCartesianProduct(std::vector<std::vector<unsigned char>> &output,
                                       std::vector<unsigned char> &current,
                                       std::vector<std::vector<unsigned char>>::const_iterator first,
                                       std::vector<std::vector<unsigned char>>::const_iterator last);
};

#endif
