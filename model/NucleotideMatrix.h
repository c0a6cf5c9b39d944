#ifndef QUELMO_NUCLEOTIDE_MATRIX_H
#define QUELMO_NUCLEOTIDE_MATRIX_H
// The matrix of nucleotide runs: a SubstitutionMatrix (normally nucleotide.out,
// alphabet A C T G X) whose letter table folds the IUPAC letters onto the four bases
// or X, plus the complement code of every base for reverse-complement work.
#include "SubstitutionMatrix.h"

class NucleotideMatrix : public SubstitutionMatrix {
  public:
    NucleotideMatrix(const char *matrix, float bitFactor, float scoreBias);
    ~NucleotideMatrix() override;

    void setupLetterMapping() override;
    int reverseResidue(int code) const { return complementCodes[code]; }

    int *complementCodes;
};

#endif
