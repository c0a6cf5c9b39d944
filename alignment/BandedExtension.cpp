// Banded affine-gap extension with z-drop (our own, in the role of ksw2): the
// entry point and the rows in 32-bit lanes, eight cells of a band row at a
// time. Most rows run in 16-bit lanes (BandedExtension16.cpp) and come here
// only where 16 bits could not hold their scores exactly. The recurrences, tie
// rules and z-drop test are those of ksw_extz2_reference
// (BandedExtensionReference.cpp); this kernel gives the same result bits for
// every input, and falls back to the reference where its shortcuts do not
// hold (negative gap costs, more than 16 residue codes).
//
// A row i is kept band-relative (BandedExtensionRows.h): the diagonal
// neighbour (i-1, j-1) sits in the same slot of the previous row and the
// upper one (i-1, j) in slot k + 1. Each row takes three passes over its
// slots klo..khi:
//   1. M = H(i-1,j-1) + s(t_i, q_j), E = max(H(i-1,j) - q - e, E(i-1,j) - e)
//   2. F as a prefix scan: with q >= 0 an opening from a cell whose H came
//      from F never beats extending that F, so
//      F(j) = max(max(M, E)(j-1) - q - e, F(j-1) - e), a max-plus scan that
//      runs in log steps inside the vector and carries across vectors;
//      then H = max(M, E, F)
//   3. direction bytes, the row's best cell
// Work and memory per call follow the rows actually scored, not the lengths.
#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BandedExtension.h"
#include "BandedExtensionRows.h"

using namespace banded;

namespace {
typedef __m256i vec;

// a vector below every score, that stays so after a few gap costs
const int32_t BELOW = INT32_MIN / 2;

inline vec set1(int32_t x) {
    return _mm256_set1_epi32(x);
}
inline vec loadu(const int32_t *p) {
    return _mm256_loadu_si256((const vec *)p);
}
inline void storeu(int32_t *p, vec v) {
    _mm256_storeu_si256((vec *)p, v);
}
// lane l takes lane l - n, lanes below n take BELOW
template <int n> inline vec shiftUp(vec a) {
    const vec idx = _mm256_setr_epi32(0, 1 - n, 2 - n, 3 - n, 4 - n, 5 - n, 6 - n, 7 - n);
    const vec moved = _mm256_permutevar8x32_epi32(a, _mm256_max_epi32(idx, _mm256_setzero_si256()));
    return _mm256_blend_epi32(moved, set1(BELOW), (1 << n) - 1);
}
// F[l] = max over m <= l of (A[m] - (l - m) e), in three steps
inline vec scanGap(vec a, vec e1, vec e2, vec e4) {
    a = _mm256_max_epi32(a, _mm256_sub_epi32(shiftUp<1>(a), e1));
    a = _mm256_max_epi32(a, _mm256_sub_epi32(shiftUp<2>(a), e2));
    return _mm256_max_epi32(a, _mm256_sub_epi32(shiftUp<4>(a), e4));
}
inline int32_t hmax(vec v) {
    __m128i x = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_max_epi32(x, _mm_shuffle_epi32(x, 0x4e));
    x = _mm_max_epi32(x, _mm_shuffle_epi32(x, 0xb1));
    return _mm_cvtsi128_si32(x);
}
// the low byte of each lane, eight bytes to dst
inline void storeBytes(uint8_t *dst, vec v) {
    const vec p16 = _mm256_packus_epi32(v, v);
    const vec p8 = _mm256_packus_epi16(p16, p16);
    const vec both = _mm256_permutevar8x32_epi32(p8, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
    _mm_storel_epi64((__m128i *)dst, _mm256_castsi256_si128(both));
}

} // namespace

void banded::startRow32(const Extension &x, int32_t *hp) {
    hp[x.w] = 0;
    for (int j = 0; j < x.qlen && j <= x.w; ++j) {
        hp[x.w + 1 + j] = -(x.q + (j + 1) * x.e);
    }
}

void banded::scoreRows32(Extension &x, int first, int32_t *hp, int32_t *ep) {
    const int w = x.w, qlen = x.qlen, m = x.m;
    const uint8_t *query = x.query;
    const int32_t q = x.q, e = x.e, gapOE = q + e;
    const __m128i lastCode = _mm_set1_epi8((char)(m - 1));
    BandRows32 rows(w, 6);
    int32_t *hc = rows.row(w, 0), *ec = rows.row(w, 1);
    int32_t *mRow = rows.row(w, 2), *fRow = rows.row(w, 3), *dRow = rows.row(w, 4), *open = rows.row(w, 5);

    const vec vGapOE = set1(gapOE), vE = set1(e), vE2 = set1(2 * e), vE4 = set1(4 * e);
    const vec lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const vec carrySteps = _mm256_mullo_epi32(_mm256_add_epi32(lane, set1(1)), vE);
    const vec one = set1(1), two = set1(FROM_F), eExt = set1(E_EXT), fExt = set1(F_EXT), negInf = set1(NEG_INF);

    for (int i = first; i < x.tlen; ++i) {
        const RowSpan row(x, i);
        if (row.empty()) {
            break;
        }
        const int jlo = row.jlo, jhi = row.jhi, j0 = row.j0, klo = row.klo, khi = row.khi;
        const __m128i scores = row.scores;
        const int32_t border = row.border;
        hc[klo - 1] = border;
        fRow[klo - 1] = NEG_INF;
        open[klo] = border - gapOE;
        const vec beyond = set1(khi);
        // pass 1: M and E, and the opening candidates max(M, E) - q - e one slot on
        for (int k = klo; k <= khi; k += 8) {
            const __m128i qc = queryCodes(query, j0 + k, qlen, 8);
            const vec s = _mm256_cvtepi8_epi32(_mm_shuffle_epi8(scores, _mm_min_epu8(qc, lastCode)));
            const vec mv = _mm256_add_epi32(loadu(hp + k), s);
            const vec eo = _mm256_sub_epi32(loadu(hp + k + 1), vGapOE);
            const vec ex = _mm256_sub_epi32(loadu(ep + k + 1), vE);
            const vec ev = _mm256_max_epi32(eo, ex);
            storeu(mRow + k, mv);
            storeu(ec + k, ev);
            storeu(open + k + 1, _mm256_sub_epi32(_mm256_max_epi32(mv, ev), vGapOE));
            // FROM_E where E beats M, E_EXT where extending E beats opening it
            const vec d = _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi32(ev, mv), one),
                                          _mm256_and_si256(_mm256_cmpgt_epi32(ex, eo), eExt));
            storeu(dRow + k, d);
        }
        // pass 2: F(k) = max(open(k), F(k-1) - e), then H; slots past khi get -inf
        int32_t carry = NEG_INF;
        for (int k = klo; k <= khi; k += 8) {
            vec f = scanGap(loadu(open + k), vE, vE2, vE4);
            f = _mm256_max_epi32(f, _mm256_sub_epi32(set1(carry), carrySteps));
            carry = _mm256_extract_epi32(f, 7);
            const vec hnf = _mm256_max_epi32(loadu(mRow + k), loadu(ec + k));
            const vec past = _mm256_cmpgt_epi32(_mm256_add_epi32(lane, set1(k)), beyond);
            storeu(fRow + k, f);
            storeu(hc + k, _mm256_blendv_epi8(_mm256_max_epi32(hnf, f), negInf, past));
        }
        // pass 3: direction bytes and the row's best value
        vec rowBest = negInf;
        uint8_t *dirRow = x.dirRow(i);
        for (int k = klo; k <= khi; k += 8) {
            const vec h = loadu(hc + k);
            rowBest = _mm256_max_epi32(rowBest, h);
            if (dirRow) {
                const vec f = loadu(fRow + k);
                const vec hnf = _mm256_max_epi32(loadu(mRow + k), loadu(ec + k));
                // F(j) - e extends, H(j-1) - q - e opens: F_EXT where extending wins
                const vec fx = _mm256_sub_epi32(loadu(fRow + k - 1), vE);
                const vec fo = _mm256_sub_epi32(loadu(hc + k - 1), vGapOE);
                vec d = loadu(dRow + k);
                // FROM_F replaces FROM_E where F beats max(M, E)
                d = _mm256_blendv_epi8(d, _mm256_or_si256(_mm256_and_si256(d, eExt), two), _mm256_cmpgt_epi32(f, hnf));
                d = _mm256_or_si256(d, _mm256_and_si256(_mm256_cmpgt_epi32(fx, fo), fExt));
                storeBytes(dirRow + k, d);
            }
        }
        // the first column of the row's best value
        const int32_t rowMax = hmax(rowBest);
        int rowArg = jlo;
        for (int k = klo; k <= khi; k += 8) {
            const int hits = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(loadu(hc + k), set1(rowMax))));
            if (hits != 0) {
                rowArg = j0 + k + __builtin_ctz((unsigned)hits);
                break;
            }
        }
        // the slot after the row reads as -inf in the next row
        hc[khi + 1] = NEG_INF;
        ec[khi + 1] = NEG_INF;
        if (i == x.tlen - 1 && jhi == qlen - 1) {
            x.endScore = hc[khi];
        }
        std::swap(hp, hc);
        std::swap(ep, ec);
        if (x.rowDone(i, rowMax, rowArg)) {
            break;
        }
    }
}

void ksw_extz2_sse(void *km, int qlen, const uint8_t *query, int tlen, const uint8_t *target, int8_t m,
                   const int8_t *mat, int8_t q, int8_t e, int w, int zdrop, int flag, ksw_extz_t *ez) {
    if (q < 0 || e < 0 || m < 1 || m > 16) {
        ksw_extz2_reference(km, qlen, query, tlen, target, m, mat, q, e, w, zdrop, flag, ez);
        return;
    }
    if (!start(ez, qlen, tlen, w)) {
        return;
    }
    Extension x;
    x.qlen = qlen;
    x.tlen = tlen;
    x.query = query;
    x.target = target;
    x.m = m;
    std::memset(x.table, 0, sizeof(x.table));
    x.maxScore = mat[0];
    for (int c = 0; c < m; ++c) {
        for (int k = 0; k < m; ++k) {
            x.table[c][k] = mat[c * m + k];
            x.maxScore = std::max(x.maxScore, mat[c * m + k]);
        }
    }
    x.q = q;
    x.e = e;
    x.w = w;
    x.width = 2 * w + 1;
    x.zdrop = zdrop;
    x.withPath = !(flag & KSW_EZ_SCORE_ONLY);
    scoreRows16(x);
    ez->zdropped = x.zdropped ? 1 : 0;
    finish(ez, x.best, x.bestI, x.bestJ, x.endScore, x.dir.get(), w);

}
