// Storage, probability-to-score conversion and the serialised form shared by every
// substitution matrix class.
#include "BaseMatrix.h"

#include "Debug.h"
#include "MatrixText.h"
#include "Util.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

// Turns joint residue probabilities into conditional probabilities and 16-bit scores, and owns the
// tables that hold them. A matrix needs initMatrixMemory before its tables are written, because
// the constructor leaves them null. The instance generateSubMatrix calls the static one for
// log-odds, which takes its marginals from computeBackground, and then scales, shifts and rounds
// each value. The serialisation calls pass straight through to MatrixText.
const double BaseMatrix::ANY_BACK = 1e-5;

BaseMatrix::BaseMatrix()
    : letterToCode(new unsigned char[256]), codeToLetter(new char[256]), alphabetSize(0), scoreMatrix(nullptr),
      conditionalProbabilities(nullptr), pairProbabilities(nullptr), lambda(0.0), backgroundProbabilities(nullptr),
      scoreBias(0.0f) {
    // Until a mapping is filled in, every byte has no code and every code maps to a NUL letter.
    memset(letterToCode, 255, 256);
    memset(codeToLetter, 0, 256);
}

BaseMatrix::~BaseMatrix() {
    delete[] letterToCode;
    delete[] codeToLetter;
    freeMatrixMemory();
}

// Can be called repeatedly: each pointer is nulled after release, and pairProbabilities stands for
// all three row tables, which are allocated and freed together.
void BaseMatrix::freeMatrixMemory() {
    delete[] backgroundProbabilities;
    backgroundProbabilities = nullptr;
    if (pairProbabilities == nullptr) {
        return;
    }
    // The loop counts allocatedRows because alphabetSize is public and may have shrunk since
    // allocation, which would leak the remaining rows.
    for (int i = 0; i < allocatedRows; ++i) {
        delete[] pairProbabilities[i];
        delete[] scoreMatrix[i];
        free(conditionalProbabilities[i]);
    }
    delete[] pairProbabilities;
    delete[] scoreMatrix;
    delete[] conditionalProbabilities;
    pairProbabilities = nullptr;
    scoreMatrix = nullptr;
    conditionalProbabilities = nullptr;
}

// Discards any earlier tables and their contents. The release has to come first, while
// allocatedRows still describes the old tables.
void BaseMatrix::initMatrixMemory(int size) {
    freeMatrixMemory();
    alphabetSize = size;
    allocatedRows = size;
    backgroundProbabilities = new double[size]();
    pairProbabilities = new double *[size];
    scoreMatrix = new short *[size];
    conditionalProbabilities = new float *[size];
    for (int i = 0; i < size; ++i) {
        pairProbabilities[i] = new double[size]();
        scoreMatrix[i] = new short[size]();
        // These rows come from mem_align, so they are released with free, not delete[]. The memset
        // gives them the same zero start as the other tables.
        conditionalProbabilities[i] = static_cast<float *>(mem_align(32, size * sizeof(float)));
        memset(conditionalProbabilities[i], 0, size * sizeof(float));
    }
}

double BaseMatrix::getBackgroundProb(size_t) {
    Debug(Debug::ERROR) << "getBackground is not Impl. for this type of Matrix \n";
    EXIT(EXIT_FAILURE);
}

void BaseMatrix::computeBackground(double **probabilities, double *background, int size, bool containsX) {
    for (int a = 0; a < size; ++a) {
        background[a] = 0.0;
        for (int b = 0; b < size; ++b) {
            background[a] += probabilities[a][b];
        }
    }
    // The summed marginal of the last code is overwritten, not added to. The other marginals keep
    // their share from the X column.
    if (containsX) {
        background[size - 1] = ANY_BACK;
    }
}

// Joint probability 0.02 with marginals 0.1 and 0.1 gives a conditional of 0.2 and log-odds of
// log2(0.02 / 0.01) = 1. The conditional is divided by the column's marginal, so conditional[a][b]
// is the probability of a given b.
void BaseMatrix::generateSubMatrix(double **probabilities, double **logOdds, float **conditional, int size,
                                   bool containsX) {
    double *marginal = new double[size];
    computeBackground(probabilities, marginal, size, containsX);
    for (int a = 0; a < size; ++a) {
        for (int b = 0; b < size; ++b) {
            conditional[a][b] = static_cast<float>(probabilities[a][b] / marginal[b]);
        }
    }
    for (int a = 0; a < size; ++a) {
        for (int b = 0; b < size; ++b) {
            logOdds[a][b] = std::log2(probabilities[a][b] / (marginal[a] * marginal[b]));
        }
    }
    delete[] marginal;
}

// Rounds half away from zero and saturates: a score outside the 16-bit range (or an
// undefined one from a zero probability) must not wrap into a large opposite value.
static short roundScore(double x) {
    // NaN fails both range checks below and would reach the cast, whose result is then undefined.
    if (std::isnan(x)) {
        return std::numeric_limits<short>::min();
    }
    // The two branches keep rounding symmetric: 2.5 becomes 3 and -2.5 becomes -3, where floor(x +
    // 0.5) alone would give -2.
    double r = (x >= 0.0) ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    // The limits are compared as doubles before the cast. Minus infinity, the log of a zero
    // probability, ends at the lower limit this way.
    if (r > std::numeric_limits<short>::max()) {
        return std::numeric_limits<short>::max();
    }
    if (r < std::numeric_limits<short>::min()) {
        return std::numeric_limits<short>::min();
    }
    return static_cast<short>(r);
}

void BaseMatrix::generateSubMatrix(double **probabilities, float **conditional, short **scores, int size,
                                   bool containsX, double bitFactor, double bias) {
    double **logOdds = new double *[size];
    for (int i = 0; i < size; ++i) {
        logOdds[i] = new double[size];
    }
    generateSubMatrix(probabilities, logOdds, conditional, size, containsX);
    for (int a = 0; a < size; ++a) {
        for (int b = 0; b < size; ++b) {
            // The bias is added before rounding, so a fractional bias counts: 1.4 + 0.2 rounds to
            // 2, while rounding first would leave 1.2.
            scores[a][b] = roundScore(bitFactor * logOdds[a][b] + bias);
        }
    }
    for (int i = 0; i < size; ++i) {
        delete[] logOdds[i];
    }
    delete[] logOdds;
    // Kept so that users of the scores can tell which offset they already contain.
    scoreBias = static_cast<float>(bias);
}

char *BaseMatrix::serialize(const std::string &name, const std::string &text) {
    return MatrixText::serialize(name, text);
}

size_t BaseMatrix::memorySize(const std::string &name, const std::string &text) {
    return MatrixText::memorySize(name, text);
}

std::pair<std::string, std::string> BaseMatrix::unserialize(const char *serialized) {
    return MatrixText::unserialize(serialized);
}

std::string BaseMatrix::unserializeName(const char *serialized) {
    return MatrixText::unserializeName(serialized);
}

void BaseMatrix::print(short **scores, char *letters, int size) {
    std::cout << "\n";
    short sum = 0;
    printf("     ");
    for (int i = 0; i < size; ++i) {
        printf("%4c ", letters[i]);
    }
    printf("\n");
    for (int i = 0; i < size; ++i) {
        printf("%4c ", letters[i]);
        for (int j = 0; j < size; ++j) {
            printf("%4d ", scores[i][j]);
            sum = static_cast<short>(sum + scores[i][j]);
        }
        printf("\n");
    }
    // Pushes out the printf text before the average goes through std::cout, so the two stay in
    // order even if the streams are not synchronised.
    fflush(stdout);
    std::cout << (static_cast<double>(sum) / static_cast<double>(size * size)) << "\n";
}

void BaseMatrix::print(double **values, char *letters, int size) {
    std::cout << "\n";
    double sum = 0.0;
    printf("%7c ", ' ');
    for (int i = 0; i < size; ++i) {
        printf("%7c ", letters[i]);
    }
    printf("\n");
    for (int i = 0; i < size; ++i) {
        printf("%7c ", letters[i]);
        for (int j = 0; j < size; ++j) {
            printf("%7.4f ", values[i][j]);
            sum += values[i][j];
        }
        printf("\n");
    }
    fflush(stdout);
    // The mean runs over all size * size cells, so the diagonal counts once and each off-diagonal
    // pair twice.
    std::cout << (sum / static_cast<double>(size * size)) << "\n";
}
