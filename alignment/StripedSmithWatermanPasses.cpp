// The striped scoring passes of the Smith-Waterman engine (Farrar's layout;
// vertical gaps that cross lane boundaries come from a prefix maximum over
// the lanes, applied in one walk down the segments, with the round by round
// lazy-F loop kept for gapOpen < gapExtend), on 32 unsigned 8-bit lanes or
// 16 signed 16-bit lanes, and an exact 32-bit scalar pass for the rare pairs whose score
// does not fit 16 bits. The three vector passes share one column loop
// (stripedColumn) and the gap carries, templated on their lane arithmetic. A pass returns the best end cell (first
// target column that reaches the maximum, smallest query position of that column) and the second-best column outside a
// mask around it.
#include "StripedSmithWaterman.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace simd;

namespace {
// A target code outside the profile would read past its rows.
inline unsigned int clampCode(unsigned char c, int alphabetSize) {
    return c < alphabetSize ? c : (unsigned int)(alphabetSize - 1);
}
// Smallest query position of a cell equal to `value` in the striped column
// (position s + k * segLen for vector s, lane k): the lowest lane with a
// match holds it, at its first vector. Returns `limit` when no cell below it matches.
template <int laneBytes> inline int32_t firstPositionOf(const vec *column, int32_t segLen, vec value, int32_t limit) {
    uint32_t lanes = 0;
    for (int32_t s = 0; s < segLen; ++s) {
        const vec eq =
            laneBytes == 1 ? _mm256_cmpeq_epi8(load(column + s), value) : _mm256_cmpeq_epi16(load(column + s), value);
        lanes |= (uint32_t)_mm256_movemask_epi8(eq);
    }
    if (lanes == 0) return limit;
    const int k = __builtin_ctz(lanes) / laneBytes;
    const uint32_t bit = 1u << (k * laneBytes);
    for (int32_t s = 0; s < segLen; ++s) {
        if ((uint32_t)_mm256_movemask_epi8(laneBytes == 1 ? _mm256_cmpeq_epi8(load(column + s), value)
                                                          : _mm256_cmpeq_epi16(load(column + s), value)) &
            bit) {
            return std::min(limit, s + k * segLen);
        }
    }
    return limit;
}

// First position of the largest value in a[from, to) that beats `best`
// (strictly), 32 columns at a time.
inline void firstMaxAbove(const uint8_t *a, int32_t from, int32_t to, uint16_t &best, int32_t &pos) {
    if (from >= to) return;
    int32_t i = from;
    vec vm = zero();
    for (; i + 32 <= to; i += 32)
        vm = max_u8(vm, _mm256_loadu_si256((const vec *)(a + i)));
    uint8_t m = hmax_u8(vm);
    for (; i < to; ++i)
        m = std::max(m, a[i]);
    if (m <= best) return;
    for (i = from; a[i] != m; ++i) {
    }
    best = m;
    pos = i;
}

// Horizontal maxima of 16 half-reduced column vectors at once:
// out[c] = max over the 16 bytes of in[c], by a tree of unpack/max steps.
inline void columnMaxima16(const __m128i *in, uint8_t *out) {
    __m128i w[8], x[4], y[2];
    for (int k = 0; k < 8; ++k) {
        w[k] = _mm_max_epu8(_mm_unpacklo_epi8(in[2 * k], in[2 * k + 1]), _mm_unpackhi_epi8(in[2 * k], in[2 * k + 1]));
    }
    for (int k = 0; k < 4; ++k) {
        x[k] = _mm_max_epu8(_mm_unpacklo_epi16(w[2 * k], w[2 * k + 1]), _mm_unpackhi_epi16(w[2 * k], w[2 * k + 1]));
    }
    for (int k = 0; k < 2; ++k) {
        y[k] = _mm_max_epu8(_mm_unpacklo_epi32(x[2 * k], x[2 * k + 1]), _mm_unpackhi_epi32(x[2 * k], x[2 * k + 1]));
    }
    _mm_storeu_si128((__m128i *)out, _mm_max_epu8(_mm_unpacklo_epi64(y[0], y[1]), _mm_unpackhi_epi64(y[0], y[1])));
}

// Lane arithmetic of the three striped passes. shiftIn moves lane k - 1 of
// the last segment to lane k and gives lane 0 the H of row -1 (0).
struct BiasedBytes { // 32 unsigned bytes, profile scores biased by `bias`
    static vec zeroH() { return zero(); }
    static vec shiftIn(vec v) { return shift_u8(v); }
    static vec max(vec a, vec b) { return max_u8(a, b); }
    static vec subs(vec a, vec b) { return subs_u8(a, b); }
    static bool anyGt(vec a, vec b) { return any_gt_u8(a, b); }
};
struct OffsetBytes { // 32 signed bytes holding H - 128
    static vec zeroH() { return set1_u8(0x80); }
    static vec shiftIn(vec v) {
        return _mm256_or_si256(shift_u8(v), _mm256_setr_epi8((char)0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    }
    static vec max(vec a, vec b) { return max_i8(a, b); }
    static vec subs(vec a, vec b) { return subs_i8(a, b); }
    static bool anyGt(vec a, vec b) { return any_gt_i8(a, b); }
    static vec prefixGap(vec f, const vec *decay) {
        const vec flip = set1_u8(0x80);
        return _mm256_xor_si256(prefix_gap_u8(_mm256_xor_si256(f, flip), decay), flip);
    }
};
struct Words { // 16 signed 16-bit lanes; gap subtractions saturate at 0
    static vec zeroH() { return zero(); }
    static vec shiftIn(vec v) { return shift_i16(v); }
    static vec max(vec a, vec b) { return max_i16(a, b); }
    static vec subs(vec a, vec b) { return subs_u16(a, b); }
    static bool anyGt(vec a, vec b) { return any_gt_i16(a, b); }
    static vec prefixGap(vec f, const vec *decay) { return prefix_gap_u16(f, decay); }
};

// The column loop shared by the striped passes: H, E and F of every query
// position of one target column from the previous column's H (load) into
// store, E updated in place; returns the per-lane column maximum and the F
// that leaves the last segment. addCell(vH, s) adds the profile scores of
// segment s to the diagonal H.
//
// openCoversExtend (gapOpen >= gapExtend) shortens the F chain from segment to
// segment: the saturating subtraction is monotone, so
//   max(F - gapExtend, max(H', F) - gapOpen) = max(F - gapExtend, H' - gapOpen)
// with H' the cell before F is applied; F no longer waits for its own max
// with H. Same values, one subtraction more per segment.
template <typename Lanes, bool openCoversExtend, typename AddCell>
inline vec stripedColumn(const vec *pvHLoad, vec *pvHStore, vec *pvE, int32_t segLen, vec vGapO, vec vGapE,
                         AddCell addCell, vec &vMaxColumn) {
    vec vF = Lanes::zeroH();
    vMaxColumn = Lanes::zeroH();
    vec vH = Lanes::shiftIn(load(pvHLoad + segLen - 1));
    for (int32_t s = 0; s < segLen; ++s) {
        vH = addCell(vH, s);
        vec e = load(pvE + s);
        vH = Lanes::max(vH, e);
        if (openCoversExtend) {
            const vec hOpen = Lanes::subs(vH, vGapO);
            vH = Lanes::max(vH, vF);
            vF = Lanes::max(Lanes::subs(vF, vGapE), hOpen);
            vMaxColumn = Lanes::max(vMaxColumn, vH);
            store(pvHStore + s, vH);
            store(pvE + s, Lanes::max(Lanes::subs(e, vGapE), Lanes::subs(vH, vGapO)));
        } else {
            vH = Lanes::max(vH, vF);
            vMaxColumn = Lanes::max(vMaxColumn, vH);
            store(pvHStore + s, vH);
            vec h = Lanes::subs(vH, vGapO);
            store(pvE + s, Lanes::max(Lanes::subs(e, vGapE), h));
            vF = Lanes::max(Lanes::subs(vF, vGapE), h);
        }
        vH = load(pvHLoad + s);
    }
    return vF;
}

// Vertical gaps across the lane boundaries, exact when gapOpen >= gapExtend
// (a gap value raised into H then opens nothing new): nothing to carry
// unless some lane's incoming gap beats what its own first H opens;
// otherwise the incoming gaps of all lanes at once by a prefix maximum over
// the lanes, applied in one walk down the segments.
//
// Most carries die inside the next lane, so the neighbour lane's gap is
// walked down first, without a stop test for the first segments (a gap that
// has died raises nothing: the recurrence already holds every later cell at or
// above it; the test's branch costs more than the few segments). The prefix
// maximum is needed only when a gap survives a whole lane and may reach the
// lanes beyond; walking again from segment 0 is exact (the prefix value is at
// least the neighbour's and max is idempotent).
template <typename Lanes>
inline void carryGapsByPrefix(vec vF, vec *pvHStore, int32_t segLen, vec vGapO, vec vGapE, const vec *vDecay,
                              vec &vMaxColumn) {
    const int32_t untestedSegments = 8;
    vec vNext = Lanes::shiftIn(vF);
    if (!Lanes::anyGt(vNext, Lanes::subs(load(pvHStore), vGapO))) return;
    for (int32_t s = 0; s < segLen; ++s) {
        vec vH = load(pvHStore + s);
        if (s >= untestedSegments && !Lanes::anyGt(vNext, Lanes::subs(vH, vGapO))) return;
        vH = Lanes::max(vH, vNext);
        vMaxColumn = Lanes::max(vMaxColumn, vH);
        store(pvHStore + s, vH);
        vNext = Lanes::subs(vNext, vGapE);
    }
    if (!Lanes::anyGt(Lanes::shiftIn(vNext), Lanes::subs(load(pvHStore), vGapO))) return;
    vF = Lanes::prefixGap(vF, vDecay);
    for (int32_t s = 0; s < segLen; ++s) {
        vec vH = load(pvHStore + s);
        if (!Lanes::anyGt(vF, Lanes::subs(vH, vGapO))) break;
        vH = Lanes::max(vH, vF);
        vMaxColumn = Lanes::max(vMaxColumn, vH);
        store(pvHStore + s, vH);
        vF = Lanes::subs(vF, vGapE);
    }
}

// Lazy F: carry F across the segment boundaries, round by round, until it
// can no longer raise any H.
template <typename Lanes>
inline void carryGapsLazily(vec vF, vec *pvHStore, int32_t segLen, vec vGapO, vec vGapE, vec &vMaxColumn) {
    vF = Lanes::shiftIn(vF);
    int32_t s = 0;
    vec vH = load(pvHStore);
    while (Lanes::anyGt(vF, Lanes::subs(vH, vGapO))) {
        vH = Lanes::max(vH, vF);
        vMaxColumn = Lanes::max(vMaxColumn, vH);
        store(pvHStore + s, vH);
        vF = Lanes::subs(vF, vGapE);
        if (++s >= segLen) {
            s = 0;
            vF = Lanes::shiftIn(vF);
        }
        vH = load(pvHStore + s);
    }
}
} // namespace

// Recurrence per target column i, for the query positions p of all lanes:
//   H[p] = max(H_prev[p-1] + s(p, t[i]), E[p], F[p], 0)
//   E[p] = max(E[p] - gapExtend, H[p] - gapOpen)   (carried to column i+1)
//   F[p+1] = max(F[p] - gapExtend, H[p] - gapOpen)  (within the column)
// all in unsigned saturating bytes with the profile biased by `bias`.
template <unsigned int type>
std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_byte(const unsigned char *dbSeq, const vec *dbProfile, int8_t reverse, int32_t dbLen,
                            int32_t queryLength, uint8_t gapOpen, uint8_t gapExtend, const vec *queryProfileByte,
                            const vec *qConsensus, uint8_t terminate, uint8_t bias, int32_t maskLen) {
    const int32_t segLen = (queryLength + 31) / 32;
    uint8_t maxScore = 0;
    int32_t endDb = -1;
    int32_t endQ = queryLength - 1;
    bool saturated = false;

    // The forward pass keeps per column a half-reduced maximum and reduces
    // 16 columns at once afterwards; the reverse pass needs each column's
    // maximum at once for its stop test.
    const bool batchedColumns = !reverse;
    if (!batchedColumns) {
        std::memset(maxColumn, 0, (size_t)std::max(dbLen, 0) * sizeof(uint8_t));
    }
    // Three H buffers rotate: the previous column, the current one and the
    // best column so far, which stays where it was computed instead of being copied.
    vec *const bufs[3] = {hLoad, hStore, hMax};
    vec *pvHLoad = bufs[0];
    vec *pvHStore = bufs[1];
    vec *pvHmax = bufs[2];
    vec *pvE = eRow;
    for (int32_t s = 0; s < segLen; ++s) {
        store(pvHStore + s, zero());
        store(pvHLoad + s, zero());
        store(pvE + s, zero());
        store(pvHmax + s, zero());
    }
    int32_t columnsDone = 0;

    const vec vGapO = set1_u8(gapOpen);
    const vec vGapE = set1_u8(gapExtend);
    const vec vBias = set1_u8(bias);
    vec vMaxScore = zero();
    vec vMaxMark = zero();

    const int32_t begin = reverse ? dbLen - 1 : 0;
    const int32_t end = reverse ? -1 : dbLen;
    const int32_t step = reverse ? -1 : 1;
    for (int32_t i = begin; i != end; i += step) {
        const vec *vP = queryProfileByte + clampCode(dbSeq[i], alphabetSize) * segLen;
        vec vTarget = zero();
        if (type == 6) {
            vTarget = load(dbProfile + i);
        }
        vec vMaxColumn;
        const vec vF = stripedColumn<BiasedBytes, false>(
            pvHLoad, pvHStore, pvE, segLen, vGapO, vGapE,
            [&](vec vH, int32_t s) {
                vec cell = load(vP + s);
                if (type == 6) {
                    // average of query and target profile scores, both biased
                    cell = avg_u8(cell, lookup32(vTarget, load(qConsensus + s)));
                }
                return subs_u8(adds_u8(vH, cell), vBias);
            },
            vMaxColumn);
        carryGapsLazily<BiasedBytes>(vF, pvHStore, segLen, vGapO, vGapE, vMaxColumn);

        vMaxScore = max_u8(vMaxScore, vMaxColumn);
        if (any_ne(vMaxMark, vMaxScore)) {
            vMaxMark = vMaxScore;
            uint8_t m = hmax_u8(vMaxScore);
            if (m > maxScore) {
                if ((int)m + (int)bias >= 255) {
                    saturated = true;
                    break;
                }
                maxScore = m;
                endDb = i;
                pvHmax = pvHStore;
            }
        }
        if (batchedColumns) {
            _mm_store_si128(columnMaxVec + columnsDone,
                            _mm_max_epu8(_mm256_castsi256_si128(vMaxColumn), _mm256_extracti128_si256(vMaxColumn, 1)));
            ++columnsDone;
        } else {
            maxColumn[i] = hmax_u8(vMaxColumn);
            if (maxColumn[i] == terminate) {
                break;
            }
        }
        // next store buffer: one that is neither the new load nor the best column
        pvHLoad = pvHStore;
        pvHStore = (bufs[0] != pvHLoad && bufs[0] != pvHmax)   ? bufs[0]
                   : (bufs[1] != pvHLoad && bufs[1] != pvHmax) ? bufs[1]
                                                               : bufs[2];
    }
    if (batchedColumns) {
        // forward columns run 0 .. columnsDone - 1
        for (int32_t c = columnsDone; c < ((columnsDone + 15) & ~15); ++c) {
            _mm_store_si128(columnMaxVec + c, _mm_setzero_si128());
        }
        for (int32_t c = 0; c < columnsDone; c += 16) {
            columnMaxima16(columnMaxVec + c, maxColumn + c);
        }
        std::memset(maxColumn + columnsDone, 0, (size_t)std::max(dbLen - columnsDone, 0));
    }

    std::pair<alignment_end, alignment_end> result;
    result.first.score = saturated ? 255 : maxScore;
    if (!saturated) {
        endQ = firstPositionOf<1>(pvHmax, segLen, set1_u8(maxScore), endQ);
    }
    result.first.dbPos = endDb;
    result.first.qPos = endQ;

    result.second.score = 0;
    result.second.dbPos = 0;
    result.second.qPos = 0;
    firstMaxAbove(maxColumn, 0, std::max(endDb - maskLen, 0), result.second.score, result.second.dbPos);
    firstMaxAbove(maxColumn, std::min(endDb + maskLen, dbLen) + 1, dbLen, result.second.score, result.second.dbPos);
    return result;
}

// The 8-bit pass on offset cells: a byte holds H - 128 as a signed value, so
// one signed saturating addition of the unbiased profile clamps H to 0..255
// (no bias to add and subtract), and signed maxima and subtractions act on H
// as the unsigned pass does. Same recurrence, tie rules and results as
// sw_sse2_byte; the score range is 0..254, 255 marks saturation.
std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_byte_offset(const unsigned char *dbSeq, int8_t reverse, int32_t dbLen, int32_t queryLength,
                                   uint8_t gapOpen, uint8_t gapExtend, const vec *queryProfileSigned, uint8_t terminate,
                                   int32_t maskLen) {
    const int32_t segLen = (queryLength + 31) / 32;
    int maxScore = 0;
    int32_t endDb = -1;
    int32_t endQ = queryLength - 1;
    bool saturated = false;
    const bool batchedColumns = !reverse;
    if (!batchedColumns) {
        std::memset(maxColumn, 0, (size_t)std::max(dbLen, 0) * sizeof(uint8_t));
    }
    const vec vZero = set1_u8(0x80); // H = 0
    const vec vFlip = set1_u8(0x80);
    vec *pvHLoad = hLoad;
    vec *pvHStore = hStore;
    vec *pvOther = hMax;
    vec *pvHmax = hMax;
    vec *pvE = eRow;
    for (int32_t s = 0; s < segLen; ++s) {
        store(pvHStore + s, vZero);
        store(pvHLoad + s, vZero);
        store(pvE + s, vZero);
        store(pvHmax + s, vZero);
    }
    int32_t columnsDone = 0;
    const vec vGapO = set1_u8(gapOpen);
    const vec vGapE = set1_u8(gapExtend);
    vec vMaxScore = vZero; // the best so far in every lane
    // A gap value raised into H opens nothing new when gapOpen >= gapExtend,
    // so the incoming gaps of all lanes follow from a prefix maximum.
    const bool prefixGaps = gapOpen >= gapExtend;
    vec vDecay[5];
    for (int m = 0; m < 5; ++m) {
        vDecay[m] = set1_u8((uint8_t)std::min<int64_t>((int64_t)segLen * gapExtend << m, 255));
    }
    const int32_t begin = reverse ? dbLen - 1 : 0;
    const int32_t end = reverse ? -1 : dbLen;
    const int32_t step = reverse ? -1 : 1;
    for (int32_t i = begin; i != end; i += step) {
        const vec *vP = queryProfileSigned + clampCode(dbSeq[i], alphabetSize) * segLen;
        vec vMaxColumn;
        auto addCell = [&](vec vH, int32_t s) { return adds_i8(vH, load(vP + s)); };
        const vec vF =
            prefixGaps
                ? stripedColumn<OffsetBytes, true>(pvHLoad, pvHStore, pvE, segLen, vGapO, vGapE, addCell, vMaxColumn)
                : stripedColumn<OffsetBytes, false>(pvHLoad, pvHStore, pvE, segLen, vGapO, vGapE, addCell, vMaxColumn);
        if (prefixGaps) {
            carryGapsByPrefix<OffsetBytes>(vF, pvHStore, segLen, vGapO, vGapE, vDecay, vMaxColumn);
        } else {
            carryGapsLazily<OffsetBytes>(vF, pvHStore, segLen, vGapO, vGapE, vMaxColumn);
        }
        // a new best only when some cell of this column beats the best so far
        if (any_gt_i8(vMaxColumn, vMaxScore)) {
            const int m = (int)hmax_i8(vMaxColumn) + 128;
            vMaxScore = set1_u8((uint8_t)(m - 128));
            {
                if (m >= 255) {
                    saturated = true;
                    break;
                }
                maxScore = m;
                endDb = i;
                pvHmax = pvHStore;
            }
        }
        if (batchedColumns) {
            // reduced after the pass, off the column's dependency chain
            store(columnMaxFull + columnsDone, vMaxColumn);
            ++columnsDone;
        } else {
            maxColumn[i] = (uint8_t)((int)hmax_i8(vMaxColumn) + 128);
            if (maxColumn[i] == terminate) {
                break;
            }
        }
        // load, store and a third buffer rotate; the best column's buffer
        // is never the next store
        vec *oldLoad = pvHLoad;
        pvHLoad = pvHStore;
        if (oldLoad != pvHmax) {
            pvHStore = oldLoad;
        } else {
            pvHStore = pvOther;
            pvOther = oldLoad;
        }
    }
    if (batchedColumns) {
        // column maxima back to unsigned H: max of the two halves, then flip the offset
        const __m128i flip = _mm256_castsi256_si128(vFlip);
        for (int32_t c = 0; c < columnsDone; ++c) {
            const vec v = load(columnMaxFull + c);
            _mm_store_si128(
                columnMaxVec + c,
                _mm_xor_si128(_mm_max_epi8(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)), flip));
        }
        for (int32_t c = columnsDone; c < ((columnsDone + 15) & ~15); ++c) {
            _mm_store_si128(columnMaxVec + c, _mm_setzero_si128());
        }
        for (int32_t c = 0; c < columnsDone; c += 16) {
            columnMaxima16(columnMaxVec + c, maxColumn + c);
        }
        std::memset(maxColumn + columnsDone, 0, (size_t)std::max(dbLen - columnsDone, 0));
    }

    std::pair<alignment_end, alignment_end> result;
    result.first.score = saturated ? 255 : (uint16_t)maxScore;
    if (!saturated) {
        endQ = firstPositionOf<1>(pvHmax, segLen, set1_u8((uint8_t)(maxScore - 128)), endQ);
    }
    result.first.dbPos = endDb;
    result.first.qPos = endQ;
    result.second.score = 0;
    result.second.dbPos = 0;
    result.second.qPos = 0;
    firstMaxAbove(maxColumn, 0, std::max(endDb - maskLen, 0), result.second.score, result.second.dbPos);
    firstMaxAbove(maxColumn, std::min(endDb + maskLen, dbLen) + 1, dbLen, result.second.score, result.second.dbPos);
    return result;
}

// The same recurrence on signed 16-bit lanes with an unbiased profile; the
// gap subtractions saturate at 0, so all cells stay in 0..32767.
template <unsigned int type>
std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_word(const unsigned char *dbSeq, const vec *dbProfile, int8_t reverse, int32_t dbLen,
                            int32_t queryLength, uint8_t gapOpen, uint8_t gapExtend, const vec *queryProfileWord,
                            const vec *qConsensus, uint16_t terminate, uint8_t bias, int32_t maskLen) {
    const int32_t segLen = (queryLength + 15) / 16;
    int16_t maxScore = 0;
    int32_t endDb = -1;
    int32_t endQ = queryLength - 1;
    uint16_t *maxColumnWord = (uint16_t *)maxColumn;

    std::memset(maxColumnWord, 0, (size_t)std::max(dbLen, 0) * sizeof(uint16_t));
    // three H buffers rotate; the best column stays where it was computed
    vec *pvHStore = hStore;
    vec *pvHLoad = hLoad;
    vec *pvOther = hMax;
    vec *pvHmax = hMax;
    vec *pvE = eRow;
    for (int32_t s = 0; s < segLen; ++s) {
        store(pvHStore + s, zero());
        store(pvHLoad + s, zero());
        store(pvE + s, zero());
        store(pvHmax + s, zero());
    }

    const vec vGapO = set1_i16(gapOpen);
    const vec vGapE = set1_i16(gapExtend);
    const vec vBias16 = set1_i16(bias);
    const vec vLowByte = set1_i16(0x00FF);
    vec vMaxScore = zero(); // the best so far in every lane
    // Incoming gaps of all lanes by a prefix maximum, see carryGapsByPrefix.
    // Its walk tests each cell before raising it; the round by round loop
    // below tests after the raise, which stops a gap too early when
    // gapOpen == gapExtend.
    const bool prefixGaps = gapOpen >= gapExtend;
    vec vDecay[4];
    for (int m = 0; m < 4; ++m) {
        vDecay[m] = set1_i16((int16_t)(uint16_t)std::min<int64_t>((int64_t)segLen * gapExtend << m, 65535));
    }

    const int32_t begin = reverse ? dbLen - 1 : 0;
    const int32_t end = reverse ? -1 : dbLen;
    const int32_t step = reverse ? -1 : 1;
    for (int32_t i = begin; i != end; i += step) {
        const vec *vP = queryProfileWord + clampCode(dbSeq[i], alphabetSize) * segLen;
        vec vTarget = zero();
        if (type == 6) {
            vTarget = load(dbProfile + i);
        }
        vec vMaxColumn;
        auto addCell = [&](vec vH, int32_t s) {
            vec cell = load(vP + s);
            if (type == 6) {
                vec t = _mm256_and_si256(lookup32(vTarget, load(qConsensus + s)), vLowByte);
                cell = _mm256_sub_epi16(_mm256_avg_epu16(_mm256_add_epi16(cell, vBias16), t), vBias16);
            }
            return adds_i16(vH, cell);
        };
        vec vF = prefixGaps
                     ? stripedColumn<Words, true>(pvHLoad, pvHStore, pvE, segLen, vGapO, vGapE, addCell, vMaxColumn)
                     : stripedColumn<Words, false>(pvHLoad, pvHStore, pvE, segLen, vGapO, vGapE, addCell, vMaxColumn);

        if (prefixGaps) {
            carryGapsByPrefix<Words>(vF, pvHStore, segLen, vGapO, vGapE, vDecay, vMaxColumn);
        } else {
            // Lazy F: at most one round per lane.
            for (int k = 0; k < 16; ++k) {
                vF = shift_i16(vF);
                bool done = false;
                for (int32_t s = 0; s < segLen; ++s) {
                    const vec vH = max_i16(load(pvHStore + s), vF);
                    vMaxColumn = max_i16(vMaxColumn, vH);
                    store(pvHStore + s, vH);
                    vF = subs_u16(vF, vGapE);
                    if (!any_gt_i16(vF, subs_u16(vH, vGapO))) {
                        done = true;
                        break;
                    }
                }
                if (done) {
                    break;
                }
            }
        }

        // a new best only when some cell of this column beats the best so far
        const int16_t columnMax = hmax_i16(vMaxColumn);
        if (any_gt_i16(vMaxColumn, vMaxScore)) {
            const int16_t m = columnMax;
            vMaxScore = set1_i16(m);
            {
                maxScore = m;
                endDb = i;
                pvHmax = pvHStore;
            }
        }
        maxColumnWord[i] = (uint16_t)columnMax;
        if (maxColumnWord[i] == terminate) {
            break;
        }
        vec *oldLoad = pvHLoad;
        pvHLoad = pvHStore;
        if (oldLoad != pvHmax) {
            pvHStore = oldLoad;
        } else {
            pvHStore = pvOther;
            pvOther = oldLoad;
        }
    }

    std::pair<alignment_end, alignment_end> result;
    result.first.score = (uint16_t)maxScore;
    endQ = firstPositionOf<2>(pvHmax, segLen, set1_i16(maxScore), endQ);
    result.first.dbPos = endDb;
    result.first.qPos = endQ;

    result.second.score = 0;
    result.second.dbPos = 0;
    result.second.qPos = 0;
    const int32_t edge = std::max(endDb - maskLen, 0);
    for (int32_t i = 0; i < edge; ++i) {
        if (maxColumnWord[i] > result.second.score) {
            result.second.score = maxColumnWord[i];
            result.second.dbPos = i;
        }
    }
    for (int32_t i = std::min(endDb + maskLen, dbLen); i < dbLen; ++i) {
        if (maxColumnWord[i] > result.second.score) {
            result.second.score = maxColumnWord[i];
            result.second.dbPos = i;
        }
    }
    return result;
}

// Score of query position p against target column j for the scalar passes,
// the same values the vector profiles hold.
int SmithWaterman::cellScore(int qPos, unsigned char tCode, int64_t tPos, const int8_t *dbProfile, int dbLen) const {
    const int A = profile->alphabetSize;
    const int L = profile->queryLength;
    const unsigned int t = clampCode(tCode, A);
    if (!queryIsProfile) {
        return profile->scores[t * A + profile->querySequence[qPos]] + profile->compositionBias[qPos];
    }
    const int q = profile->scores[t * L + qPos];
    if (targetIsProfile && dbProfile != nullptr) {
        const unsigned int qc = profile->queryConsensus[qPos];
        const int ts = (qc < (unsigned int)(A - 1)) ? dbProfile[qc * dbLen + tPos] : 0;
        const int sum = q + ts + 1;
        return sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
    }
    return q;
}

// Exact pass in 32-bit integers (no saturation), same recurrence and tie rules
// as the vector passes. In reverse, reversed query position p stands for query
// position qOffset - p and the columns run from dbLen - 1 down to 0.
template <unsigned int type, bool profileQuery>
SmithWaterman::alignment_end SmithWaterman::sw_scalar_wide(const unsigned char *dbSeq, const int8_t *dbProfile,
                                                           bool reverse, int32_t dbLen, int32_t queryLength,
                                                           int32_t qOffset, uint8_t gapOpen, uint8_t gapExtend,
                                                           int64_t terminate) {
    int32_t *hPrev = wideRows;
    int32_t *hCur = wideRows + (maxSeqLen + 1);
    int32_t *e = wideRows + 2 * (maxSeqLen + 1);
    std::fill(hPrev, hPrev + queryLength, 0);
    std::fill(e, e + queryLength, 0);
    int64_t best = 0;
    alignment_end end;
    end.dbPos = -1;
    end.qPos = queryLength - 1;
    int32_t bestQ = 0;
    const int32_t begin = reverse ? dbLen - 1 : 0;
    const int32_t stop = reverse ? -1 : dbLen;
    const int32_t step = reverse ? -1 : 1;
    for (int32_t i = begin; i != stop; i += step) {
        int32_t f = 0;
        int32_t diag = 0;
        int32_t colMax = 0;
        int32_t colArg = 0;
        for (int32_t p = 0; p < queryLength; ++p) {
            const int qPos = reverse ? qOffset - p : p;
            int32_t h = diag + cellScore(qPos, dbSeq[i], i, dbProfile, dbLen);
            h = std::max(h, e[p]);
            h = std::max(h, f);
            h = std::max(h, 0);
            diag = hPrev[p];
            hCur[p] = h;
            e[p] = std::max(e[p] - gapExtend, h - gapOpen);
            e[p] = std::max(e[p], 0);
            f = std::max(std::max(f - gapExtend, h - gapOpen), 0);
            if (h > colMax) {
                colMax = h;
                colArg = p;
            }
        }
        if (colMax > best) {
            best = colMax;
            end.dbPos = i;
            bestQ = colArg;
        }
        std::swap(hPrev, hCur);
        if (colMax == terminate) {
            break;
        }
    }
    end.qPos = (end.dbPos == -1) ? 0 : bestQ;
    end.score = (uint16_t)std::min<int64_t>(best, UINT16_MAX);
    wideScore = best;
    return end;
}

template std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_byte<3>(const unsigned char *, const vec *, int8_t, int32_t, int32_t, uint8_t, uint8_t,
                               const vec *, const vec *, uint8_t, uint8_t, int32_t);
template std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_byte<6>(const unsigned char *, const vec *, int8_t, int32_t, int32_t, uint8_t, uint8_t,
                               const vec *, const vec *, uint8_t, uint8_t, int32_t);
template std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_word<3>(const unsigned char *, const vec *, int8_t, int32_t, int32_t, uint8_t, uint8_t,
                               const vec *, const vec *, uint16_t, uint8_t, int32_t);
template std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_word<6>(const unsigned char *, const vec *, int8_t, int32_t, int32_t, uint8_t, uint8_t,
                               const vec *, const vec *, uint16_t, uint8_t, int32_t);
template SmithWaterman::alignment_end SmithWaterman::sw_scalar_wide<3, false>(const unsigned char *, const int8_t *,
                                                                              bool, int32_t, int32_t, int32_t, uint8_t,
                                                                              uint8_t, int64_t);
template SmithWaterman::alignment_end SmithWaterman::sw_scalar_wide<5, true>(const unsigned char *, const int8_t *,
                                                                             bool, int32_t, int32_t, int32_t, uint8_t,
                                                                             uint8_t, int64_t);
template SmithWaterman::alignment_end SmithWaterman::sw_scalar_wide<6, true>(const unsigned char *, const int8_t *,
                                                                             bool, int32_t, int32_t, int32_t, uint8_t,
                                                                             uint8_t, int64_t);
