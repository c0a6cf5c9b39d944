// Greedy alphabet reduction by mutual information, and the reduced letter table and
// scores.
#include "ReducedMatrix.h"

#include "Debug.h"
#include "SubstitutionMatrix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The row pointers lead into store, so store must outlive rows and must not be resized while they
// are in use.
void makeBlock(std::vector<std::vector<double>> &store, std::vector<double *> &rows, size_t n) {
    store.assign(n, std::vector<double>(n, 0.0));
    rows.resize(n);
    for (size_t i = 0; i < n; ++i) {
        rows[i] = store[i].data();
    }
}

void zeroBlock(double **block, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        memset(block[i], 0, n * sizeof(double));
    }
}

} // namespace

// Expects X as the last letter of the full alphabet. Merging runs over the n - 1 letters before
// it, and r counts X as well: n = 21 and r = 13 take 8 merges and leave 12 groups plus X.
ReducedMatrix::ReducedMatrix(double **probabilities, float **conditional, unsigned char *fullLetters, char *fullCodes,
                             size_t n, size_t r, float bitFactor)
    : fullLetterToCode(nullptr), fullCodeToLetter(nullptr), fullAlphabetSize(n) {
    if (r >= n) {
        Debug(Debug::ERROR) << "Reduced alphabet has to be smaller than the original one!";
        EXIT(EXIT_FAILURE);
    }
    if (r < 2) {
        Debug(Debug::ERROR) << "Reduced alphabet needs at least one letter besides X!\n";
        EXIT(EXIT_FAILURE);
    }
    // Memory is set up for the full alphabet because the merging starts from the full pair matrix;
    // alphabetSize is lowered to r afterwards.
    initMatrixMemory(static_cast<int>(n));
    fullLetterToCode = new unsigned char[256];
    memcpy(fullLetterToCode, fullLetters, 255);
    fullLetterToCode[255] = 255;
    fullCodeToLetter = new char[n];
    memcpy(fullCodeToLetter, fullCodes, n);
    for (size_t a = 0; a < n; ++a) {
        memcpy(pairProbabilities[a], probabilities[a], n * sizeof(double));
    }
    alphabetSize = static_cast<int>(r);
    // The working letter table is our own copy of the full table.
    memcpy(letterToCode, fullLetters, 255);
    letterToCode[255] = 255;
    for (size_t a = 0; a < n; ++a) {
        reducedAlphabet.push_back(fullCodes[a]);
    }

    const size_t m = n - 1;
    makeBlock(tempStore, temp, m);
    makeBlock(trialStore, trial, m);
    makeBlock(logOddsStore, logOdds, m);
    std::vector<std::vector<double>> workStore;
    std::vector<double *> work;
    makeBlock(workStore, work, m);

    // At the start of a round the first size rows of pairProbabilities belong to the first size
    // letters of reducedAlphabet, in the same order. Erasing the dropped letter mirrors the shift
    // that coupleBases makes in the matrix, which keeps the two in step.
    for (size_t size = n - 1; size >= r; --size) {
        zeroBlock(work.data(), m);
        std::pair<size_t, size_t> merged = coupleWithBestInfo(pairProbabilities, work.data(), conditional, size);
        for (size_t a = 0; a < m; ++a) {
            memcpy(pairProbabilities[a], work[a], m * sizeof(double));
        }
        const char keep = reducedAlphabet[merged.first];
        const char drop = reducedAlphabet[merged.second];
        reducedAlphabet.erase(reducedAlphabet.begin() + static_cast<long>(merged.second));
        const unsigned char dropCode = letterToCode[static_cast<unsigned char>(drop)];
        const unsigned char keepCode = fullLetterToCode[static_cast<unsigned char>(keep)];
        for (int c = 0; c < 255; ++c) {
            if (letterToCode[c] == dropCode) {
                letterToCode[c] = keepCode;
            }
        }
    }

    unsigned char *newLetterToCode = new unsigned char[256];
    // 255 marks characters whose code belongs to no remaining group.
    memset(newLetterToCode, 255, 256);
    char *newCodeToLetter = new char[256];
    memset(newCodeToLetter, 0, 256);
    std::string line = "Reduced amino acid alphabet: ";
    for (size_t pos = 0; pos < reducedAlphabet.size(); ++pos) {
        const char c = reducedAlphabet[pos];
        const unsigned char groupCode = letterToCode[static_cast<unsigned char>(c)];
        line += "(";
        line += c;
        if (c != 'X') {
            for (char k = 'A'; k <= 'Z'; ++k) {
                if (k != c && letterToCode[static_cast<unsigned char>(k)] == groupCode) {
                    line += " ";
                    line += k;
                }
            }
        }
        line += ") ";
        // The position in reducedAlphabet becomes the new code, so codes run from 0 to r - 1 with
        // X last. The lookup still needs the old letterToCode, which is why the tables are swapped
        // later.
        for (int b = 0; b < 255; ++b) {
            if (letterToCode[b] == groupCode) {
                newLetterToCode[b] = static_cast<unsigned char>(pos);
            }
        }
        newCodeToLetter[pos] = c;
    }
    line += "\n";
    Debug(Debug::INFO) << line;

    // Reduced background: row sums of the merged block, X at ANY_BACK.
    double *bg = backgroundProbabilities;
    for (size_t a = 0; a < n; ++a) {
        bg[a] = 0.0;
    }
    computeBackground(work.data(), bg, static_cast<int>(r), true);

    // X row and column: the normalised X affinity of each group's representative in
    // the full matrix, scaled by the reduced backgrounds.
    std::vector<double> q(n, 0.0);
    // Row sums of the full matrix give the background of each original letter; the entry for X is
    // then replaced by the fixed ANY_BACK.
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            q[a] += probabilities[a][b];
        }
    }
    q[n - 1] = ANY_BACK;
    // The last merge left r - 1 groups, so row and column r - 1 of work are free for X. A ratio of
    // 1 means that the letter pairs with X as often as chance predicts, and the cell becomes the
    // product of the two reduced backgrounds.
    for (size_t g = 0; g < r; ++g) {
        const size_t a = (g == r - 1) ? n - 1 : fullLetterToCode[static_cast<unsigned char>(reducedAlphabet[g])];
        const double ratio = probabilities[a][n - 1] / (q[a] * q[n - 1]);
        work[r - 1][g] = (ratio * bg[g]) * bg[r - 1];
        work[g][r - 1] = (ratio * bg[r - 1]) * bg[g];
    }

    // Has to follow the X entries, since the scores are made from all r rows and columns of work.
    generateSubMatrix(work.data(), conditional, scoreMatrix, static_cast<int>(r), true, bitFactor, 0.0);

    delete[] letterToCode;
    delete[] codeToLetter;
    letterToCode = newLetterToCode;
    codeToLetter = newCodeToLetter;
    // Works on letterToCode, so it must come after the new table has been installed.
    ReducedMatrix::setupLetterMapping();
}

ReducedMatrix::~ReducedMatrix() {
    delete[] fullLetterToCode;
    delete[] fullCodeToLetter;
}

void ReducedMatrix::setupLetterMapping() {
    SubstitutionMatrix::foldAminoAcids(letterToCode);
}

// Tries every pair of the first size letters, 190 pairs for 20 letters, and writes the merge that
// keeps the most mutual information to out. The returned positions are ordered, first below
// second, as the merge helpers require.
std::pair<size_t, size_t> ReducedMatrix::coupleWithBestInfo(double **probabilities, double **out, float **conditional,
                                                            size_t size) {
    double best = 0.0;
    size_t bestI = 0;
    size_t bestJ = 0;
    const size_t m = fullAlphabetSize - 1;
    for (size_t i = 0; i + 1 < size; ++i) {
        for (size_t j = i + 1; j < size; ++j) {
            zeroBlock(trial.data(), m);
            coupleBases(probabilities, trial.data(), size, i, j);
            // The log-odds have to be rebuilt for each trial, because a merge changes the
            // backgrounds as well as the pair probabilities.
            BaseMatrix::generateSubMatrix(trial.data(), logOdds.data(), conditional, static_cast<int>(size - 1), false);
            const double info = calculateMutualInformation(trial.data(), logOdds.data(), size - 1);
            // On a tie the pair found first stays.
            if (info > best) {
                best = info;
                bestI = i;
                bestJ = j;
            }
        }
    }
    // The winner is merged once more because trial holds the last pair tried, not the best one.
    coupleBases(probabilities, out, size, bestI, bestJ);
    return std::make_pair(bestI, bestJ);
}

// Adding columns first and rows second collects four cells on the diagonal: 0.2, 0.05, 0.05 and
// 0.1 become 0.4. The total probability does not change. The member temp holds the half-finished
// matrix, so neither argument may be temp.
void ReducedMatrix::coupleBases(double **in, double **out, size_t size, size_t i, size_t j) {
    zeroBlock(temp.data(), fullAlphabetSize - 1);
    addTwoColumns(in, temp.data(), size, i, j);
    addTwoRows(temp.data(), out, size, i, j);
}

// Column j is added into column i, the columns behind j move one place left and the
// last column becomes 0.
void ReducedMatrix::addTwoColumns(double **in, double **out, size_t size, size_t i, size_t j) {
    for (size_t row = 0; row < size; ++row) {
        for (size_t col = 0; col < j; ++col) {
            out[row][col] = in[row][col];
        }
        // Must follow the copy loop, which with i < j has just written the unmerged value into
        // this cell.
        out[row][i] = in[row][i] + in[row][j];
        for (size_t col = j + 1; col < size; ++col) {
            out[row][col - 1] = in[row][col];
        }
        out[row][size - 1] = 0.0;
    }
}

// The same step for rows: with size 4, i = 0 and j = 2, row 0 becomes the sum of rows 0 and 2, row
// 3 moves to row 2, and row 3 becomes 0.
void ReducedMatrix::addTwoRows(double **in, double **out, size_t size, size_t i, size_t j) {
    for (size_t col = 0; col < size; ++col) {
        for (size_t row = 0; row < j; ++row) {
            out[row][col] = in[row][col];
        }
        out[i][col] = in[i][col] + in[j][col];
        for (size_t row = j + 1; row < size; ++row) {
            out[row - 1][col] = in[row][col];
        }
        out[size - 1][col] = 0.0;
    }
}

// The expected log-odds score over letter pairs. A higher value means that the merged alphabet
// still tells more about which letters pair.
double ReducedMatrix::calculateMutualInformation(double **p, double **lo, size_t n) {
    double info = 0.0;
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            info += p[a][b] * lo[a][b];
        }
    }
    return info;
}

void ReducedMatrix::copyMatrix(double **src, double **dst, size_t n) {
    for (size_t a = 0; a < n; ++a) {
        memcpy(dst[a], src[a], n * sizeof(double));
    }
}
