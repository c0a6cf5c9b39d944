// Scalar reference Smith-Waterman; see the header for the tie rules.
#include "SmithWatermanReference.h"

#include <algorithm>
#include <climits>

namespace {
// Computes local alignments with plain 64-bit dynamic programming and scores given paths. align
// runs localPass forward for the end, again on the reversed prefixes for the start, and on request
// fills a global Gotoh matrix over that rectangle and walks it back into a string. scorePath adds
// up such a string on its own, so it can check a path independently. There is no shared state, and
// sequence codes index the matrix unchecked, so they must be below A.
const int64_t NEG = INT64_MIN / 4;

// Zero-based end cell; t stays -1 when no cell scores above 0.
struct End {
    int64_t score;
    int q;
    int t;
};

// Local DP over query positions qpos(0..n-1) and target columns tpos(0..m-1)
// given by index functions; returns the best end under the column-first rule.
template <typename S> End localPass(int n, int m, S score, int gapOpen, int gapExtend) {
    // NEG marks a gap that is not open yet. A quarter of the minimum leaves room to subtract gap
    // costs column after column without overflow.
    std::vector<int64_t> h(n + 1, 0), hNew(n + 1, 0), e(n + 1, NEG);
    End best = {0, 0, -1};
    for (int j = 0; j < m; ++j) {
        int64_t f = NEG;
        int64_t colMax = 0;
        int colArg = 0;
        hNew[0] = 0;
        for (int i = 1; i <= n; ++i) {
            // E: gap along the target (query position fixed), from column j-1
            e[i] = std::max(e[i] - gapExtend, h[i] - gapOpen);
            // F: gap along the query, within column j
            f = std::max(f - gapExtend, hNew[i - 1] - gapOpen);
            // h still holds column j - 1, so h[i - 1] is the diagonal neighbour; hNew is the
            // column being filled.
            int64_t v = h[i - 1] + score(i - 1, j);
            v = std::max(v, e[i]);
            v = std::max(v, f);
            v = std::max<int64_t>(v, 0);
            hNew[i] = v;
            // The strict comparison keeps the smallest query position of a column, and the one
            // after the loop keeps the first column: maxima 5, 9, 9 leave the second column as the
            // end.
            if (v > colMax) {
                colMax = v;
                colArg = i - 1;
            }
        }
        std::swap(h, hNew);
        if (colMax > best.score) {
            best.score = colMax;
            best.q = colArg;
            best.t = j;
        }
    }
    return best;
}
} // namespace

ReferenceAlignment SmithWatermanReference::align(const uint8_t *query, int queryLen, const uint8_t *target,
                                                 int targetLen, const int8_t *matrix, int A, int gapOpen, int gapExtend,
                                                 bool withPath) {
    ReferenceAlignment r;
    auto fwd = [&](int i, int j) -> int64_t { return matrix[query[i] * A + target[j]]; };
    End end = localPass(queryLen, targetLen, fwd, gapOpen, gapExtend);
    r.score = end.score;
    // Without a positive score both starts keep their default of -1 and the path stays empty.
    if (end.t < 0) {
        r.qEnd = 0;
        r.dbEnd = -1;
        return r;
    }
    r.qEnd = end.q;
    r.dbEnd = end.t;
    // reversed prefixes: position p stands for qEnd - p, column c for dbEnd - c
    auto rev = [&](int p, int c) -> int64_t { return matrix[query[r.qEnd - p] * A + target[r.dbEnd - c]]; };
    // Both prefixes include the end cell, hence the + 1. Among equal scores the first reversed
    // column wins, which is the target start nearest to the end.
    End start = localPass(r.qEnd + 1, r.dbEnd + 1, rev, gapOpen, gapExtend);
    r.qStart = r.qEnd - start.q;
    r.dbStart = r.dbEnd - start.t;
    if (!withPath) {
        return r;
    }
    // global Gotoh over the rectangle, full matrices, then walk back
    const int n = r.qEnd - r.qStart + 1;
    const int m = r.dbEnd - r.dbStart + 1;
    // Only H(0, 0) is set to 0, so each path must begin in that corner, and border cells can be
    // reached by gaps alone. E runs along the target here, whereas in banded_sw E runs along the
    // query.
    std::vector<int64_t> H((size_t)(n + 1) * (m + 1), NEG), E(H.size(), NEG), F(H.size(), NEG);
    auto at = [&](int i, int j) { return (size_t)i * (m + 1) + j; };
    H[at(0, 0)] = 0;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= m; ++j) {
            if (i == 0 && j == 0) continue;
            if (j > 0) {
                E[at(i, j)] = std::max(E[at(i, j - 1)] - gapExtend, H[at(i, j - 1)] - gapOpen);
            }
            if (i > 0) {
                F[at(i, j)] = std::max(F[at(i - 1, j)] - gapExtend, H[at(i - 1, j)] - gapOpen);
            }
            int64_t v = std::max(E[at(i, j)], F[at(i, j)]);
            if (i > 0 && j > 0) {
                v = std::max(v, H[at(i - 1, j - 1)] + matrix[query[r.qStart + i - 1] * A + target[r.dbStart + j - 1]]);
            }
            H[at(i, j)] = v;
        }
    }
    std::string path;
    int i = n, j = m, state = 0;
    while (i > 0 || j > 0) {
        if (state == 0) {
            // A match is preferred on ties, then F, then E. Choosing a gap only changes the state;
            // the residue is consumed in the next round.
            if (i > 0 && j > 0 &&
                H[at(i, j)] == H[at(i - 1, j - 1)] + matrix[query[r.qStart + i - 1] * A + target[r.dbStart + j - 1]]) {
                path.push_back('M');
                --i;
                --j;
            } else if (H[at(i, j)] == F[at(i, j)]) {
                state = 2;
            } else {
                state = 1;
            }
        } else if (state == 1) { // E: target residue against a gap
            path.push_back('D');
            // A tie between opening and extending closes the gap, while banded_sw extends, so
            // paths of equal score can differ in their letters.
            state = (E[at(i, j)] == H[at(i, j - 1)] - gapOpen) ? 0 : 1;
            --j;
        } else { // F: query residue against a gap
            path.push_back('I');
            state = (F[at(i, j)] == H[at(i - 1, j)] - gapOpen) ? 0 : 2;
            --i;
        }
    }
    std::reverse(path.begin(), path.end());
    r.backtrace = path;
    return r;
}

// Walks the string from the given start without bounds checks, so it must not consume more
// residues than the sequences hold.
int64_t SmithWatermanReference::scorePath(const uint8_t *query, const uint8_t *target, const int8_t *matrix, int A,
                                          int gapOpen, int gapExtend, int qStart, int dbStart, const std::string &bt) {
    int64_t s = 0;
    int q = qStart, t = dbStart;
    char prev = 'M';
    for (char c : bt) {
        if (c == 'M') {
            s += matrix[query[q] * A + target[t]];
            ++q;
            ++t;
        } else {
            // Only a repeat of the same letter extends a gap: with costs 11 and 1, "II" costs 12,
            // but "ID" costs 22.
            s -= (prev == c) ? gapExtend : gapOpen;
            if (c == 'I')
                ++q;
            else
                ++t;
        }
        prev = c;
    }
    return s;
}
