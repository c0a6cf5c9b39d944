// Small deterministic substitution matrices for the prefilter unit tests:
// symmetric scores with a strict diagonal maximum, built directly into a
// BaseMatrix so the kernels can be tested without matrix files.
#ifndef QUELMO_TEST_PREFILTER_MATRIX_H
#define QUELMO_TEST_PREFILTER_MATRIX_H

#include <random>

#include "BaseMatrix.h"

inline void fillTestMatrix(BaseMatrix &m, int alphabetSize, unsigned int seed) {
    m.initMatrixMemory(alphabetSize);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> off(-4, 3);
    for (int a = 0; a < alphabetSize; a++) {
        m.codeToLetter[a] = static_cast<char>('A' + a);
        for (int b = 0; b <= a; b++) {
            const short s = static_cast<short>(a == b ? 5 + (a % 4) : off(rng));
            m.scoreMatrix[a][b] = s;
            m.scoreMatrix[b][a] = s;
        }
    }
}

#endif
