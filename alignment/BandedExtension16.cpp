// The rows of the banded extension in 16-bit lanes, sixteen cells of a band
// row per step, with the recurrences and tie rules of the 32-bit rows
// (BandedExtension.cpp) in one pass per row. They run every row whose scores
// 16 bits hold exactly and hand the rest to the 32-bit rows, so the result
// bits never depend on the lane width.
//
// Why the scores stay exact. Cells hold H - base in saturating lanes, and
// SENT = -32768 stands for -inf. Every in-band H comes from a real cell (its
// diagonal neighbour is always in the band). If each H of row i - 1 lies in
// [lo, hi], lo = -32767 + q + e, hi = 32767 - the largest score, then in row
// i M cannot overflow, every opening H - q - e is exact and above SENT, and
// every other candidate is exact or clamped at SENT with a true value below
// that of the winner; saturation only clamps down, so a computed H above
// SENT is exact. Row i is therefore exact when its H (and the leading-gap
// border) lie in [lo, hi], which is tested after every row; a row that fails
// is scored again in 32-bit lanes from row i - 1, which passed. An E of a
// cell inside the band is at least H - q - e of the cell above, so only E at
// -inf and E far below the row after a base move are clamped, and those lose
// to the opening in every comparison; the direction bits of -inf cells are
// never on a path. So every direction byte agrees too.
//
// The base follows the scores: when a row nears either end of the range and
// its spread leaves room, the base moves to the middle of the row's values,
// which keeps long high-identity extensions (H grows with every match) and
// long falls in 16-bit lanes.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "BandedExtensionRows.h"
#include "simd256.h"

using namespace banded;

namespace {
using namespace simd;

const int16_t SENT = INT16_MIN;
// a row with values outside [-REBASE_AT, REBASE_AT] and a spread below
// REBASE_AT moves the base; half the range leaves the next rows a wide margin
const int32_t REBASE_AT = 16384;

inline vec loadu16(const int16_t *p) {
    return _mm256_loadu_si256((const vec *)p);
}
inline void storeu16(int16_t *p, vec v) {
    _mm256_storeu_si256((vec *)p, v);
}
// lane l takes lane l - n, lanes below n take SENT
template <int n> inline vec shiftUp(vec a) {
    const vec low = _mm256_permute2x128_si256(a, set1_i16(SENT), 0x02); // [SENT lanes, a's low half]
    if (n == 8) {
        return low;
    }
    return _mm256_alignr_epi8(a, low, 16 - 2 * (n & 7));
}
// lane l takes lane l - 1, lane 0 takes the last lane of prev
inline vec shiftIn(vec a, vec prev) {
    return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(prev, a, 0x21), 14);
}
// every lane takes the last lane
inline vec broadcastLast(vec a) {
    const vec top = _mm256_shufflehi_epi16(_mm256_permute4x64_epi64(a, 0xff), 0xff);
    return _mm256_unpackhi_epi64(top, top);
}
// F[l] = max over m <= l of (A[m] - (l - m) e), in four steps
inline vec scanGap(vec a, vec e1, vec e2, vec e4, vec e8) {
    a = max_i16(a, subs_i16(shiftUp<1>(a), e1));
    a = max_i16(a, subs_i16(shiftUp<2>(a), e2));
    a = max_i16(a, subs_i16(shiftUp<4>(a), e4));
    return max_i16(a, subs_i16(shiftUp<8>(a), e8));
}
// the low byte of each lane, sixteen bytes to dst
inline void storeBytes(uint8_t *dst, vec v) {
    const vec packed = _mm256_packus_epi16(v, v);
    _mm_storeu_si128((__m128i *)dst, _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
}

// Band rows of 16-bit cells, one allocation for all of them.
struct BandRows16 {
    std::vector<int16_t> cells;
    size_t stride;
    BandRows16(int w, int rows) : cells(), stride((size_t)2 * w + 1 + BAND_BEFORE + BAND_AFTER) {
        cells.assign(stride * rows, SENT);
    }
    int16_t *row(int r) { return cells.data() + (size_t)r * stride + BAND_BEFORE; }
};

// a 16-bit band row as true 32-bit scores, SENT as -inf
void widen(const int16_t *from, int32_t *to, int w, int32_t base) {
    for (int k = -BAND_BEFORE; k < 2 * w + 1 + BAND_AFTER; ++k) {
        to[k] = from[k] == SENT ? NEG_INF : from[k] + base;
    }
}

// v - delta in slots lo..hi, SENT staying SENT
void moveBase(int16_t *row, int lo, int hi, int32_t delta) {
    for (int k = lo; k <= hi; ++k) {
        if (row[k] != SENT) {
            row[k] = (int16_t)std::max<int32_t>(row[k] - delta, SENT);
        }
    }
}
} // namespace

void banded::scoreRows16(Extension &x) {
    const int w = x.w, qlen = x.qlen, m = x.m;
    const uint8_t *query = x.query;
    const int32_t q = x.q, e = x.e, gapOE = q + e;
    const int32_t lo = -32767 + gapOE, hi = 32767 - std::max<int32_t>(0, x.maxScore);
    // the leading query gaps of row -1 must fit as well
    if (-(q + std::min(qlen, w + 1) * (int64_t)e) < lo) {
        BandRows32 wide(w, 2);
        startRow32(x, wide.row(w, 0));
        scoreRows32(x, 0, wide.row(w, 0), wide.row(w, 1));
        return;
    }
    BandRows16 rows(w, 4);
    int16_t *hp = rows.row(0), *hc = rows.row(1), *ep = rows.row(2), *ec = rows.row(3);
    hp[w] = 0;
    for (int j = 0; j < qlen && j <= w; ++j) {
        hp[w + 1 + j] = (int16_t)(-(q + (j + 1) * e));
    }
    int32_t base = 0;
    // rows i.. in 32-bit lanes from row i - 1 in hp and ep
    auto handOver = [&](int i) {
        BandRows32 wide(w, 2);
        widen(hp, wide.row(w, 0), w, base);
        widen(ep, wide.row(w, 1), w, base);
        scoreRows32(x, i, wide.row(w, 0), wide.row(w, 1));
    };
    const __m128i lastCode = _mm_set1_epi8((char)(m - 1));
    const vec vGapOE = set1_i16((int16_t)gapOE), vE = set1_i16((int16_t)e);
    const vec vE2 = set1_i16((int16_t)(2 * e)), vE4 = set1_i16((int16_t)(4 * e)), vE8 = set1_i16((int16_t)(8 * e));
    const vec lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const vec carrySteps = _mm256_mullo_epi16(_mm256_add_epi16(lane, set1_i16(1)), vE);
    const vec sent = set1_i16(SENT);
    static_assert(FROM_E == 1 && FROM_F == 2 && E_EXT == 4 && F_EXT == 8, "the direction bits as summed below");

    for (int i = 0; i < x.tlen; ++i) {
        const RowSpan row(x, i);
        if (row.empty()) {
            return;
        }
        const int jlo = row.jlo, jhi = row.jhi, j0 = row.j0, klo = row.klo, khi = row.khi;
        const __m128i scores = row.scores;
        const bool hasBorder = row.hasBorder;
        const int32_t border = hasBorder ? row.border - base : SENT;
        int32_t rowLow = border, rowHigh = border;
        if (hasBorder && (border < lo || border > hi)) {
            handOver(i);
            return;
        }
        hc[klo - 1] = (int16_t)border;
        uint8_t *dirRow = x.dirRow(i);

        // One pass over the row, sixteen slots at a time:
        //   M = H(i-1,j-1) + s(t_i, q_j), E = max(H(i-1,j) - q - e, E(i-1,j) - e)
        //   F(j) = max(max(M, E)(j-1) - q - e, F(j-1) - e): with q >= 0 an
        //   opening from a cell whose H came from F never beats extending
        //   that F, so F is a max-plus prefix scan inside the vector, carried
        //   across vectors; H = max(M, E, F); then the direction byte.
        // The last lanes of the previous vector (slot k - 1) enter lane 0 of
        // the shifted values; before slot klo they are the border and -inf.
        vec lastHnf = set1_i16((int16_t)border), lastF = sent, lastH = set1_i16((int16_t)border), carry = sent;
        vec rowBest = sent, rowLeast = set1_i16(INT16_MAX);
        for (int k = klo; k <= khi; k += 16) {
            // only the last vector has lanes past khi
            const bool partial = k + 15 > khi;
            const __m128i qc = queryCodes(query, j0 + k, qlen, 16);
            const vec s = _mm256_cvtepi8_epi16(_mm_shuffle_epi8(scores, _mm_min_epu8(qc, lastCode)));
            const vec mv = adds_i16(loadu16(hp + k), s);
            const vec eo = subs_i16(loadu16(hp + k + 1), vGapOE);
            const vec ex = subs_i16(loadu16(ep + k + 1), vE);
            const vec ev = max_i16(eo, ex);
            storeu16(ec + k, ev);
            const vec hnf = max_i16(mv, ev);
            vec f = scanGap(subs_i16(shiftIn(hnf, lastHnf), vGapOE), vE, vE2, vE4, vE8);
            f = max_i16(f, subs_i16(carry, carrySteps));
            carry = broadcastLast(f);
            vec h = max_i16(hnf, f), least = h;
            if (partial) {
                const vec past = gt_i16(lane, set1_i16((int16_t)(khi - k)));
                h = _mm256_blendv_epi8(h, sent, past);
                // SENT reads as INT16_MAX here
                least = _mm256_xor_si256(h, past);
            }
            storeu16(hc + k, h);
            rowBest = max_i16(rowBest, h);
            rowLeast = min_i16(rowLeast, least);
            if (dirRow) {
                // FROM_E where E beats M, FROM_F (in its place) where F beats
                // max(M, E); E_EXT where extending E beats opening it, F_EXT
                // where F(j-1) - e beats H(j-1) - q - e. Each mask is -1 or 0,
                // so the masks times their bits sum to minus the byte (no
                // constants to keep in registers)
                const vec fromF = gt_i16(f, hnf);
                const vec fromE = _mm256_andnot_si256(fromF, gt_i16(ev, mv));
                const vec fx = subs_i16(shiftIn(f, lastF), vE), fo = subs_i16(shiftIn(h, lastH), vGapOE);
                const vec eBit = _mm256_slli_epi16(gt_i16(ex, eo), 2), fBit = _mm256_slli_epi16(gt_i16(fx, fo), 3);
                const vec negative = _mm256_add_epi16(_mm256_add_epi16(fromE, _mm256_add_epi16(fromF, fromF)),
                                                      _mm256_add_epi16(eBit, fBit));
                const vec d = _mm256_sub_epi16(_mm256_setzero_si256(), negative);
                storeBytes(dirRow + k, d);
            }
            lastHnf = hnf;
            lastF = f;
            lastH = h;
        }
        const int16_t rowMax = hmax_i16(rowBest);
        rowHigh = std::max<int32_t>(rowHigh, rowMax);
        rowLow = hasBorder ? std::min<int32_t>(rowLow, hmin_i16(rowLeast)) : hmin_i16(rowLeast);
        if (rowLow < lo || rowHigh > hi) {
            handOver(i);
            return;
        }
        // the first column of the row's best value
        int rowArg = jlo;
        for (int k = klo; k <= khi; k += 16) {
            const unsigned hits = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi16(loadu16(hc + k), set1_i16(rowMax)));
            if (hits != 0) {
                rowArg = j0 + k + __builtin_ctz(hits) / 2;
                break;
            }
        }
        // the slot after the row reads as -inf in the next row
        hc[khi + 1] = SENT;
        ec[khi + 1] = SENT;
        if (i == x.tlen - 1 && jhi == qlen - 1) {
            x.endScore = hc[khi] + base;
        }
        std::swap(hp, hc);
        std::swap(ep, ec);
        if (x.rowDone(i, rowMax + base, rowArg)) {
            return;
        }
        if ((rowHigh > REBASE_AT || rowLow < -REBASE_AT) && rowHigh - rowLow < REBASE_AT) {
            const int32_t delta = (rowHigh + rowLow) / 2;
            moveBase(hp, klo - 1, khi, delta);
            moveBase(ep, klo, khi, delta);
            base += delta;
        }
    }
}
