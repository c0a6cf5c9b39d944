#ifndef QUELMO_SMITH_WATERMAN_REFERENCE_H
#define QUELMO_SMITH_WATERMAN_REFERENCE_H
// Plain scalar Smith-Waterman (Gotoh, affine gaps, full matrices) with the
// tie rules of the striped engine: the end is the first target column that
// reaches the best score, at the smallest query position of that column; the
// start is found the same way on the reversed prefixes. The test oracle of
// the striped engine and the baseline of its benchmark.
#include <cstdint>
#include <string>
#include <vector>

struct ReferenceAlignment {
    int64_t score = 0;
    int qStart = -1;
    int qEnd = -1;
    int dbStart = -1;
    int dbEnd = -1;
    std::string backtrace; // M, I (query residue only), D (target residue only)
};

// scoreAt(q, t): score of query position q against target position t.
// A gap of length g costs gapOpen + (g - 1) * gapExtend.
class SmithWatermanReference {
  public:
    // Sequence against sequence with an A x A table indexed [queryCode * A + targetCode].
    static ReferenceAlignment align(const uint8_t *query, int queryLen, const uint8_t *target, int targetLen,
                                    const int8_t *matrix, int alphabetSize, int gapOpen, int gapExtend, bool withPath);

    // Score of a path from (qStart, dbStart) under the same scoring.
    static int64_t scorePath(const uint8_t *query, const uint8_t *target, const int8_t *matrix, int alphabetSize,
                             int gapOpen, int gapExtend, int qStart, int dbStart, const std::string &backtrace);
};

#endif
