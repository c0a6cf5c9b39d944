#ifndef QUELMO_SCORE_MATRIX_H
#define QUELMO_SCORE_MATRIX_H
// Scores of the similar k-mers of one k-mer, sorted by score: the row of an
// extended substitution matrix, or the profile columns of one k-mer position.
// A profile Sequence points one of these at its rows for every k-mer slot.
#include <cstddef>
#include <cstdint>

struct ScoreMatrix {
    size_t elementSize;
    size_t rowSize;
    short *score;
    unsigned int *index;

    ScoreMatrix(short *scoreMatrix, unsigned int *indexMatrix, size_t elementSize, size_t rowSize)
        : elementSize(elementSize), rowSize(rowSize), score(scoreMatrix), index(indexMatrix) {}
    ScoreMatrix() : elementSize(0), rowSize(0), score(nullptr), index(nullptr) {}
};

#endif
