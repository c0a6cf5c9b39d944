// Builds the sorted 2-mer/3-mer score lists in parallel, one row per k-mer.
// The rows are stably sorted by descending score, so ties keep the
// lexicographic enumeration order and the lists are identical for any
// thread count.
#include "ExtendedSubstitutionMatrix.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "BaseMatrix.h"
#include "Indexer.h"
#include "Util.h"

// Enumerates all k-mers over the alphabet, scores each against all others and stores every row
// sorted by score next to the matching k-mer indices. buildInput and createCartesianProduct supply
// the enumeration, which calcScoreMatrix flattens into one code array shared read-only by the
// threads. Rows are placed by the Indexer's value for the k-mer, not by enumeration position. The
// two result arrays belong to the returned ScoreMatrix until freeScoreMatrix releases them.
std::vector<std::vector<unsigned char>> ExtendedSubstitutionMatrix::buildInput(size_t dimension, size_t range) {
    std::vector<std::vector<unsigned char>> dimensions;
    std::vector<unsigned char> codes;
    for (size_t i = 0; i < range; i++) {
        codes.push_back(static_cast<unsigned char>(i));
    }
    for (size_t i = 0; i < dimension; i++) {
        dimensions.push_back(codes);
    }
    return dimensions;
}

// Recurses one list per level, with current as the shared prefix; the pop after each call restores
// it for the next code. Two lists {0, 1} give 00, 01, 10, 11. An empty range appends the prefix
// itself, which ends the recursion.
void ExtendedSubstitutionMatrix::createCartesianProduct(std::vector<std::vector<unsigned char>> &output,
                                                        std::vector<unsigned char> &current,
                                                        std::vector<std::vector<unsigned char>>::const_iterator first,
                                                        std::vector<std::vector<unsigned char>>::const_iterator last) {
    if (first == last) {
        output.push_back(current);
        return;
    }
    for (unsigned char code : *first) {
        current.push_back(code);
        createCartesianProduct(output, current, first + 1, last);
        current.pop_back();
    }
}

short ExtendedSubstitutionMatrix::calcScore(const unsigned char *x, const unsigned char *y, size_t length,
                                            short **scores) {
    short sum = 0;
    for (size_t i = 0; i < length; i++) {
        sum = static_cast<short>(sum + scores[x[i]][y[i]]);
    }
    return sum;
}

ScoreMatrix ExtendedSubstitutionMatrix::calcScoreMatrix(const BaseMatrix &matrix, size_t kmerSize) {
    const size_t alphabetSize = static_cast<size_t>(matrix.alphabetSize);
    const size_t elementSize =
        static_cast<size_t>(std::pow(static_cast<double>(alphabetSize), static_cast<double>(kmerSize)));
    // Rounds up to a multiple of 64 and always leaves at least one padding entry: 441 k-mers give
    // rows of 448, and 64 give 128. Since the arrays start on a 64-byte boundary, every row does
    // too.
    const size_t rowSize = (elementSize & ~static_cast<size_t>(63)) + 64;
    short *score = static_cast<short *>(mem_align(64, elementSize * rowSize * sizeof(short)));
    unsigned int *index = static_cast<unsigned int *>(mem_align(64, elementSize * rowSize * sizeof(unsigned int)));

    std::vector<std::vector<unsigned char>> input = buildInput(kmerSize, alphabetSize);
    std::vector<std::vector<unsigned char>> kmers;
    kmers.reserve(elementSize);
    std::vector<unsigned char> current;
    createCartesianProduct(kmers, current, input.cbegin(), input.cend());

    // The k-mers in enumeration order as one flat code array, and each one's
    // index: the same for every row, so computed once.
    const size_t k = kmerSize;
    std::vector<unsigned char> codes(kmers.size() * k);
    std::vector<unsigned int> columnIndex(kmers.size());
    {
        Indexer indexer(alphabetSize, static_cast<int>(kmerSize));
        for (size_t j = 0; j < kmers.size(); j++) {
            std::copy(kmers[j].begin(), kmers[j].end(), codes.begin() + static_cast<std::ptrdiff_t>(j * k));
            columnIndex[j] = static_cast<unsigned int>(indexer.int2index(kmers[j].data(), 0, static_cast<int>(k)));
        }
    }

    short **scores = matrix.scoreMatrix;
#pragma omp parallel
    {
        // The Indexer and the scratch buffers are private to each thread. The result arrays are
        // shared without locking, which relies on int2index giving each k-mer a row of its own.
        Indexer indexer(alphabetSize, static_cast<int>(kmerSize));
        std::vector<std::pair<short, unsigned int>> pairs(elementSize);
        std::vector<unsigned int> bucketStart;
        std::vector<const short *> rows(k);
#pragma omp for schedule(static)
        for (size_t i = 0; i < kmers.size(); i++) {
            const unsigned char *x = codes.data() + i * k;
            const size_t row = indexer.int2index(x, 0, static_cast<int>(kmerSize));
            for (size_t d = 0; d < k; d++) {
                // Looks up the substitution rows of x once, so the inner loop only has to index
                // them by the codes of y.
                rows[d] = scores[x[d]];
            }
            short lowest = SHRT_MAX, highest = SHRT_MIN;
            for (size_t j = 0; j < kmers.size(); j++) {
                const unsigned char *y = codes.data() + j * k;
                short sum = 0;
                for (size_t d = 0; d < k; d++) {
                    sum = static_cast<short>(sum + rows[d][y[d]]);
                }
                pairs[j].first = sum;
                pairs[j].second = columnIndex[j];
                lowest = std::min(lowest, sum);
                highest = std::max(highest, sum);
            }
            // Stable sort by descending score as a counting sort over the
            // score range: the same order std::stable_sort with sort_by_score
            // gives, in linear time.
            short *scoreRow = score + row * rowSize;
            unsigned int *indexRow = index + row * rowSize;
            // Number of distinct values between the two extremes: scores from 2 to 5 need 4
            // buckets. Bucket 0 belongs to the highest score, which makes the order descending.
            const size_t range = elementSize == 0 ? 0 : static_cast<size_t>(highest - lowest) + 1;
            bucketStart.assign(range + 1, 0);
            for (size_t j = 0; j < elementSize; j++) {
                // Counts go one place further up, so that after the prefix sum bucketStart[b] is
                // the first slot of bucket b. Scores 5, 3, 5, 2 give counts 0, 2, 0, 1, 1 and
                // starts 0, 2, 2, 3, 4.
                bucketStart[static_cast<size_t>(highest - pairs[j].first) + 1]++;
            }
            for (size_t b = 1; b <= range; b++) {
                bucketStart[b] += bucketStart[b - 1];
            }
            for (size_t j = 0; j < elementSize; j++) {
                // The increment moves the bucket on to its next free slot. Going through j in
                // ascending order is what keeps equal scores in enumeration order.
                const size_t slot = bucketStart[static_cast<size_t>(highest - pairs[j].first)]++;
                scoreRow[slot] = pairs[j].first;
                indexRow[slot] = pairs[j].second;
            }
            // Fills the tail, which the sort does not write, so that no entry of the row stays
            // uninitialised.
            for (size_t j = elementSize; j < rowSize; j++) {
                scoreRow[j] = -255;
                indexRow[j] = 0;
            }
        }
    }
    return ScoreMatrix(score, index, elementSize, rowSize);
}

// Clears the pointers in the caller's object, so a second call on it only frees null, which does
// nothing.
void ExtendedSubstitutionMatrix::freeScoreMatrix(ScoreMatrix &matrix) {
    free(matrix.score);
    free(matrix.index);
    matrix.score = nullptr;
    matrix.index = nullptr;
}
