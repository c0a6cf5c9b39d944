// Host oracles of the GPU scan: the best ungapped diagonal and the affine-gap
// Smith-Waterman score of a query profile (21 rows of query-length int8 scores)
// against one subject of a padded database, and the top list the engine must
// return (higher score first, lower subject index on ties).
#ifndef PENDRA_SCAN_ORACLE_H
#define PENDRA_SCAN_ORACLE_H

#include "PendraTestUtil.h"
#include "emu_half.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace pendratest {

// Row 20 (X) never scores positive, as in a substitution matrix: the
// Smith-Waterman kernels rely on it for cells outside the subject.
inline std::vector<int8_t> randomProfile(int q, unsigned seed, int low = -6, int high = 5) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> score(low, high);
    std::vector<int8_t> p(static_cast<size_t>(21) * static_cast<size_t>(q));
    for (size_t k = 0; k < p.size(); k++) {
        const int v = score(gen);
        p[k] = static_cast<int8_t>(k >= static_cast<size_t>(20) * q ? std::min(v, 0) : v);
    }
    return p;
}

// The gapless kernels score every code from 20 up (pads, masked residues) as X.
inline int rowOf(char code) {
    const unsigned char c = static_cast<unsigned char>(code);
    return c < 20 ? c : 20;
}

// The Smith-Waterman kernels read the low five bits: a masked residue scores as itself.
inline int swRowOf(char code) {
    return std::min(static_cast<unsigned char>(code) & 31, 20);
}

// halfSteps: every partial sum is rounded to half precision, as the __half2 kernels do.
inline float ungappedScore(const std::vector<int8_t> &profile, int q, const char *subject, int L, bool halfSteps) {
    float best = 0;
    for (int d = -(L - 1); d < q; d++) {
        float h = 0;
        for (int i = std::max(d, 0); i < q && i - d < L; i++) {
            h += profile[static_cast<size_t>(rowOf(subject[i - d])) * q + i];
            if (halfSteps) {
                h = __half2float(__float2half(h));
            }
            h = std::max(h, 0.0f);
            best = std::max(best, h);
        }
    }
    return best;
}

// A gap of length n scores gapOpen + (n - 1) x gapExtend.
inline int swScore(const std::vector<int8_t> &profile, int q, const char *subject, int L, int gapOpen = -11,
                   int gapExtend = -1) {
    const int minusInf = -1000000;
    std::vector<int> H(q + 1, 0), E(q + 1, minusInf);
    int best = 0;
    for (int j = 0; j < L; j++) {
        int diag = 0;
        int F = minusInf;
        for (int i = 1; i <= q; i++) {
            E[i] = std::max(E[i] + gapExtend, H[i] + gapOpen);
            F = std::max(F + gapExtend, H[i - 1] + gapOpen);
            const int h = std::max({0, diag + profile[static_cast<size_t>(swRowOf(subject[j])) * q + i - 1], E[i], F});
            diag = H[i];
            H[i] = h;
            best = std::max(best, h);
        }
    }
    return best;
}

struct Hit {
    int score;
    int id;
    bool operator==(const Hit &o) const { return score == o.score && id == o.id; }
};

inline std::vector<Hit> topHits(std::vector<Hit> hits, size_t r) {
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        return a.score != b.score ? a.score > b.score : a.id < b.id;
    });
    hits.resize(std::min(r, hits.size()));
    return hits;
}

inline const char *subjectOf(const PaddedDb &db, size_t s) {
    return db.chars.data() + db.offsets[s];
}

inline std::vector<Hit> expectedGapless(const PaddedDb &db, const std::vector<int8_t> &profile, int q, size_t r,
                                        bool halfSteps) {
    std::vector<Hit> hits;
    for (size_t s = 0; s < db.lengths.size(); s++) {
        hits.push_back({static_cast<int>(ungappedScore(profile, q, subjectOf(db, s), db.lengths[s], halfSteps)),
                        static_cast<int>(s)});
    }
    return topHits(hits, r);
}

// Scan type 2: Smith-Waterman over the gapless top list only.
inline std::vector<Hit> expectedTwoStage(const PaddedDb &db, const std::vector<int8_t> &profile, int q, size_t r,
                                         bool halfSteps) {
    std::vector<Hit> hits;
    for (const Hit &g : expectedGapless(db, profile, q, r, halfSteps)) {
        hits.push_back({swScore(profile, q, subjectOf(db, g.id), db.lengths[g.id]), g.id});
    }
    return topHits(hits, r);
}

} // namespace pendratest

#endif
