// Banded affine-gap extension with z-drop (our own, in the role of ksw2).
//
// Rows are target positions i, columns query positions j, the band holds
// |i - j| <= w. With gap cost q + k*e:
//   E(i,j) = max(H(i-1,j) - q - e, E(i-1,j) - e)    (target residue vs gap: D)
//   F(i,j) = max(H(i,j-1) - q - e, F(i,j-1) - e)    (query residue vs gap: I)
//   H(i,j) = max(H(i-1,j-1) + s(t_i, q_j), E(i,j), F(i,j))
// with H(-1,-1) = 0 and leading gaps allowed. The diagonal and E terms of a
// row are computed 16 cells at a time with AVX2; the F chain runs scalar.
// After each row the z-drop test stops the extension when the row's best lies
// more than zdrop (plus the gap cost of the diagonal shift) below the best.
#include "BandedExtension.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
const int32_t NEG_INF = INT32_MIN / 4;

enum : uint8_t { FROM_M = 0, FROM_E = 1, FROM_F = 2, E_EXT = 4, F_EXT = 8 };

void pushRun(std::vector<uint32_t> &runs, uint32_t op, uint32_t len) {
    if (len == 0) return;
    if (!runs.empty() && (runs.back() & 0xf) == op) {
        runs.back() += len << 4;
    } else {
        runs.push_back(len << 4 | op);
    }
}
} // namespace

void ksw_extz2_sse(void *, int qlen, const uint8_t *query, int tlen, const uint8_t *target, int8_t m, const int8_t *mat,
                   int8_t q, int8_t e, int w, int zdrop, int flag, ksw_extz_t *ez) {
    std::memset(ez, 0, sizeof(*ez));
    ez->max_q = ez->max_t = -1;
    ez->cigar = nullptr;
    if (qlen <= 0 || tlen <= 0) {
        return;
    }
    if (w < 0) {
        w = std::max(qlen, tlen);
    }
    const bool withPath = !(flag & KSW_EZ_SCORE_ONLY);
    const int32_t gapOE = q + e;
    const int width = 2 * w + 1;
    const int32_t mm = m;
    auto code = [mm](uint8_t c) -> int32_t { return c < mm ? (int32_t)c : (int32_t)(mm - 1); };

    // rows indexed by query position j + 1 (index 0 is the column before the query)
    const int cols = qlen + 1;
    std::vector<int32_t> hPrev(cols + 16, NEG_INF), hCur(cols + 16, NEG_INF), eRow(cols + 16, NEG_INF);
    std::vector<int32_t> diagScore(cols + 16, 0), eCand(cols + 16, NEG_INF);
    std::vector<uint8_t> dir;
    if (withPath) {
        dir.assign((size_t)tlen * width, 0);
    }
    hPrev[0] = 0;
    for (int j = 0; j < qlen && j <= w; ++j) {
        hPrev[j + 1] = -(q + (j + 1) * e);
    }

    int32_t best = 0;
    int bestI = -1, bestJ = -1;
    int lastRow = -1;
    int32_t endScore = NEG_INF;
    const __m256i vGapOE = _mm256_set1_epi32(gapOE);
    const __m256i vE = _mm256_set1_epi32(e);
    for (int i = 0; i < tlen; ++i) {
        const int jlo = std::max(0, i - w);
        const int jhi = std::min(qlen - 1, i + w);
        if (jlo > jhi) {
            break;
        }
        const int8_t *row = mat + code(target[i]) * mm;
        for (int j = jlo; j <= jhi; ++j) {
            diagScore[j + 1] = row[code(query[j])];
        }
        // H(i,-1): a leading gap in the query
        hCur[jlo] = (jlo == 0 && i <= w) ? -(q + (i + 1) * e) : NEG_INF;
        // vector part: M = H(i-1,j-1) + s, E = max(H(i-1,j) - q - e, E(i-1,j) - e)
        int j = jlo;
        for (; j + 8 <= jhi + 1; j += 8) {
            __m256i hd = _mm256_loadu_si256((const __m256i *)&hPrev[j]);
            __m256i s = _mm256_loadu_si256((const __m256i *)&diagScore[j + 1]);
            __m256i hu = _mm256_loadu_si256((const __m256i *)&hPrev[j + 1]);
            __m256i eu = _mm256_loadu_si256((const __m256i *)&eRow[j + 1]);
            __m256i mv = _mm256_add_epi32(hd, s);
            __m256i eo = _mm256_sub_epi32(hu, vGapOE);
            __m256i ex = _mm256_sub_epi32(eu, vE);
            _mm256_storeu_si256((__m256i *)&diagScore[j + 1], mv);
            _mm256_storeu_si256((__m256i *)&eCand[j + 1], _mm256_max_epi32(eo, ex));
            // mark where the E extension won (strictly)
            __m256i ext = _mm256_cmpgt_epi32(ex, eo);
            int bits = _mm256_movemask_ps(_mm256_castsi256_ps(ext));
            for (int k = 0; k < 8; ++k) {
                if (withPath) {
                    dir[(size_t)i * width + (j + k - (i - w))] = (bits >> k & 1) ? E_EXT : 0;
                }
            }
        }
        for (; j <= jhi; ++j) {
            const int32_t mv = hPrev[j] + diagScore[j + 1];
            const int32_t eo = hPrev[j + 1] - gapOE;
            const int32_t ex = eRow[j + 1] - e;
            diagScore[j + 1] = mv;
            eCand[j + 1] = std::max(eo, ex);
            if (withPath) {
                dir[(size_t)i * width + (j - (i - w))] = (ex > eo) ? E_EXT : 0;
            }
        }
        // scalar F chain and the cell maxima
        int32_t f = NEG_INF;
        int32_t rowMax = NEG_INF;
        int rowArg = jlo;
        for (j = jlo; j <= jhi; ++j) {
            const int32_t fo = hCur[j] - gapOE;
            const int32_t fx = f - e;
            f = std::max(fo, fx);
            const int32_t mv = diagScore[j + 1];
            const int32_t ev = eCand[j + 1];
            int32_t h = mv;
            uint8_t d = 0;
            if (ev > h) {
                h = ev;
                d = FROM_E;
            }
            if (f > h) {
                h = f;
                d = FROM_F;
            }
            if (withPath) {
                uint8_t &cell = dir[(size_t)i * width + (j - (i - w))];
                cell |= d | ((fx > fo) ? F_EXT : 0);
            }
            hCur[j + 1] = h;
            eRow[j + 1] = ev;
            if (h > rowMax) {
                rowMax = h;
                rowArg = j;
            }
            if (h > best) {
                best = h;
                bestI = i;
                bestJ = j;
            }
        }
        // cells beyond the band read as -inf by the next row
        if (jhi + 2 < (int)hCur.size()) {
            hCur[jhi + 2] = NEG_INF;
            eRow[jhi + 2] = NEG_INF;
        }
        if (jlo > 0) {
            hCur[jlo] = NEG_INF;
            eRow[jlo] = NEG_INF;
        }
        lastRow = i;
        if (i == tlen - 1 && jhi == qlen - 1) {
            endScore = hCur[qlen];
        }
        std::swap(hPrev, hCur);
        if (zdrop >= 0 && bestI >= 0) {
            const int shift = std::abs((i - bestI) - (rowArg - bestJ));
            if ((int64_t)best - rowMax > (int64_t)zdrop + (int64_t)shift * e) {
                ez->zdropped = 1;
                break;
            }
        }
    }
    (void)lastRow;
    ez->max = (uint32_t)best & 0x7fffffffu;
    ez->max_q = bestJ;
    ez->max_t = bestI;
    ez->score = endScore != NEG_INF ? endScore : best;
    if (!withPath || bestI < 0) {
        return;
    }

    // walk back from the best cell to the origin
    std::vector<uint32_t> rev;
    int i = bestI, jj = bestJ, state = 0;
    while (i >= 0 && jj >= 0) {
        const uint8_t d = dir[(size_t)i * width + (jj - (i - w))];
        if (state == 0) {
            const int from = d & 3;
            if (from == FROM_M) {
                pushRun(rev, 0, 1);
                --i;
                --jj;
                continue;
            }
            state = from;
        }
        if (state == FROM_E) {
            pushRun(rev, 2, 1);
            state = (d & E_EXT) ? FROM_E : 0;
            --i;
        } else {
            pushRun(rev, 1, 1);
            state = (d & F_EXT) ? FROM_F : 0;
            --jj;
        }
    }
    if (i >= 0) pushRun(rev, 2, (uint32_t)(i + 1));
    if (jj >= 0) pushRun(rev, 1, (uint32_t)(jj + 1));
    ez->n_cigar = ez->m_cigar = (int32_t)rev.size();
    ez->cigar = (uint32_t *)malloc(std::max<size_t>(rev.size(), 1) * sizeof(uint32_t));
    for (size_t k = 0; k < rev.size(); ++k) {
        ez->cigar[k] = rev[rev.size() - 1 - k];
    }
}
