// Banded affine-gap extension with z-drop, scalar: the reference that the
// vector kernel of BandedExtension.cpp is tested against, and its path walk.
//
// Rows are target positions i, columns query positions j, the band holds
// |i - j| <= w. With gap cost q + k*e:
//   E(i,j) = max(H(i-1,j) - q - e, E(i-1,j) - e)    (target residue vs gap: D)
//   F(i,j) = max(H(i,j-1) - q - e, F(i,j-1) - e)    (query residue vs gap: I)
//   H(i,j) = max(H(i-1,j-1) + s(t_i, q_j), E(i,j), F(i,j))
// with H(-1,-1) = 0 and leading gaps allowed; on ties H takes the diagonal,
// then E. After each row the z-drop test stops the extension when the row's
// best lies more than zdrop (plus the gap cost of the diagonal shift) below
// the best so far.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BandedExtension.h"

using namespace banded;

namespace {
void pushRun(std::vector<uint32_t> &runs, uint32_t op, uint32_t len) {
    if (len == 0) return;
    if (!runs.empty() && (runs.back() & 0xf) == op) {
        runs.back() += len << 4;
    } else {
        runs.push_back(len << 4 | op);
    }
}
} // namespace

void banded::tracePath(const uint8_t *dir, int w, int bestI, int bestJ, ksw_extz_t *ez) {
    const int width = 2 * w + 1;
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

bool banded::start(ksw_extz_t *ez, int qlen, int tlen, int &w) {
    std::memset(ez, 0, sizeof(*ez));
    ez->max_q = ez->max_t = -1;
    ez->cigar = nullptr;
    if (w < 0) {
        w = std::max(qlen, tlen);
    }
    return qlen > 0 && tlen > 0;
}

void banded::finish(ksw_extz_t *ez, int32_t best, int bestI, int bestJ, int32_t endScore, const uint8_t *dir, int w) {
    ez->max = (uint32_t)best & 0x7fffffffu;
    ez->max_q = bestJ;
    ez->max_t = bestI;
    ez->score = endScore != NEG_INF ? endScore : best;
    if (dir != nullptr && bestI >= 0) {
        tracePath(dir, w, bestI, bestJ, ez);
    }
}

void ksw_extz2_reference(void *, int qlen, const uint8_t *query, int tlen, const uint8_t *target, int8_t m,
                         const int8_t *mat, int8_t q, int8_t e, int w, int zdrop, int flag, ksw_extz_t *ez) {
    if (!start(ez, qlen, tlen, w)) {
        return;
    }
    const bool withPath = !(flag & KSW_EZ_SCORE_ONLY);
    const int32_t gapOE = q + e;
    const int width = 2 * w + 1;
    const int32_t mm = m;
    auto code = [mm](uint8_t c) -> int32_t { return c < mm ? (int32_t)c : (int32_t)(mm - 1); };

    // rows indexed by query position j + 1 (index 0 is the column before the query)
    const int cols = qlen + 1;
    std::vector<int32_t> hPrev(cols + 1, NEG_INF), hCur(cols + 1, NEG_INF), eRow(cols + 1, NEG_INF);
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
    int32_t endScore = NEG_INF;
    for (int i = 0; i < tlen; ++i) {
        const int jlo = std::max(0, i - w);
        const int jhi = std::min(qlen - 1, i + w);
        if (jlo > jhi) {
            break;
        }
        const int8_t *row = mat + code(target[i]) * mm;
        // H(i,-1): a leading gap in the query
        hCur[jlo] = (jlo == 0 && i <= w) ? -(q + (i + 1) * e) : NEG_INF;
        int32_t f = NEG_INF;
        int32_t rowMax = NEG_INF;
        int rowArg = jlo;
        for (int j = jlo; j <= jhi; ++j) {
            const int32_t mv = hPrev[j] + row[code(query[j])];
            const int32_t eo = hPrev[j + 1] - gapOE;
            const int32_t ex = eRow[j + 1] - e;
            const int32_t ev = std::max(eo, ex);
            const int32_t fo = hCur[j] - gapOE;
            const int32_t fx = f - e;
            f = std::max(fo, fx);
            int32_t h = mv;
            uint8_t d = FROM_M;
            if (ev > h) {
                h = ev;
                d = FROM_E;
            }
            if (f > h) {
                h = f;
                d = FROM_F;
            }
            if (withPath) {
                dir[(size_t)i * width + (j - (i - w))] = d | ((ex > eo) ? E_EXT : 0) | ((fx > fo) ? F_EXT : 0);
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
        if (jhi + 2 <= cols) {
            hCur[jhi + 2] = NEG_INF;
            eRow[jhi + 2] = NEG_INF;
        }
        if (jlo > 0) {
            hCur[jlo] = NEG_INF;
            eRow[jlo] = NEG_INF;
        }
        if (i == tlen - 1 && jhi == qlen - 1) {
            endScore = hCur[qlen];
        }
        std::swap(hPrev, hCur);
        if (zdropStops(best, bestI, bestJ, rowMax, i, rowArg, zdrop, e)) {
            ez->zdropped = 1;
            break;
        }
    }
    finish(ez, best, bestI, bestJ, endScore, withPath ? dir.data() : nullptr, w);
}
