#ifndef QUELMO_REDUCED_MATRIX_H
#define QUELMO_REDUCED_MATRIX_H
// A smaller amino-acid alphabet for k-mer matching. Starting from a full matrix it
// merges letters pairwise, each time the pair whose merge keeps the most mutual
// information of the joint probabilities, until the wanted size is left; X never
// merges. Every byte then gets a reduced code and the scores are recomputed for the
// reduced alphabet. Callers build a temporary SubstitutionMatrix, construct this from
// its tables and may then delete the temporary matrix.
#include "BaseMatrix.h"

#include <cstddef>
#include <utility>
#include <vector>

class ReducedMatrix : public BaseMatrix {
  public:
    ReducedMatrix(double **probabilities, float **conditional, unsigned char *letterToCode, char *codeToLetter,
                  size_t alphabetSize, size_t reducedAlphabetSize, float bitFactor);
    ~ReducedMatrix() override;

    void setupLetterMapping() override;

    unsigned char *fullLetterToCode;
    char *fullCodeToLetter;
    size_t fullAlphabetSize;
    std::vector<char> reducedAlphabet;

  private:
    std::pair<size_t, size_t> coupleWithBestInfo(double **probabilities, double **out, float **conditional,
                                                 size_t size);
    void coupleBases(double **in, double **out, size_t size, size_t i, size_t j);
    void addTwoColumns(double **in, double **out, size_t size, size_t i, size_t j);
    void addTwoRows(double **in, double **out, size_t size, size_t i, size_t j);
    static double calculateMutualInformation(double **p, double **logOdds, size_t n);
    static void copyMatrix(double **src, double **dst, size_t n);

    // Scratch blocks of (fullAlphabetSize-1)^2 used by the merge trials.
    std::vector<std::vector<double>> tempStore;
    std::vector<double *> temp;
    std::vector<std::vector<double>> trialStore;
    std::vector<double *> trial;
    std::vector<std::vector<double>> logOddsStore;
    std::vector<double *> logOdds;
};

#endif
