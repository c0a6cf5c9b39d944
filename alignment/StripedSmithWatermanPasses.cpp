// The striped scoring passes of the Smith-Waterman engine (Farrar's layout
// with the lazy-F correction loop), on 32 unsigned 8-bit lanes or 16 signed
// 16-bit lanes, and an exact 32-bit scalar pass for the rare pairs whose score
// does not fit 16 bits. A pass returns the best end cell (first target column
// that reaches the maximum, smallest query position of that column) and the
// second-best column outside a mask around it.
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
} // namespace

// Recurrence per target column i, for the query positions p of all lanes:
//   H[p] = max(H_prev[p-1] + s(p, t[i]), E[p], F[p], 0)
//   E[p] = max(E[p] - gapExtend, H[p] - gapOpen)   (carried to column i+1)
//   F[p+1] = max(F[p] - gapExtend, H[p] - gapOpen)  (within the column)
// all in unsigned saturating bytes with the profile biased by `bias`.
template <unsigned int type>
std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_byte(const unsigned char *dbSeq, const vec *dbProfile, int8_t reverse,
                            int32_t dbLen, int32_t queryLength, uint8_t gapOpen,
                            uint8_t gapExtend, const vec *queryProfileByte, const vec *qConsensus,
                            uint8_t terminate, uint8_t bias, int32_t maskLen) {
    const int32_t segLen = (queryLength + 31) / 32;
    uint8_t maxScore = 0;
    int32_t endDb = -1;
    int32_t endQ = queryLength - 1;
    bool saturated = false;

    std::memset(maxColumn, 0, (size_t)std::max(dbLen, 0) * sizeof(uint8_t));
    vec *pvHStore = hStore;
    vec *pvHLoad = hLoad;
    vec *pvE = eRow;
    vec *pvHmax = hMax;
    for (int32_t s = 0; s < segLen; ++s) {
        store(pvHStore + s, zero());
        store(pvHLoad + s, zero());
        store(pvE + s, zero());
        store(pvHmax + s, zero());
    }

    const vec vGapO = set1_u8(gapOpen);
    const vec vGapE = set1_u8(gapExtend);
    const vec vBias = set1_u8(bias);
    vec vMaxScore = zero();
    vec vMaxMark = zero();

    const int32_t begin = reverse ? dbLen - 1 : 0;
    const int32_t end = reverse ? -1 : dbLen;
    const int32_t step = reverse ? -1 : 1;
    for (int32_t i = begin; i != end; i += step) {
        vec vF = zero();
        vec vMaxColumn = zero();
        vec vH = shift_u8(load(pvHLoad + segLen - 1));
        const vec *vP = queryProfileByte + clampCode(dbSeq[i], alphabetSize) * segLen;
        vec vTarget = zero();
        if (type == 6) {
            vTarget = load(dbProfile + i);
        }
        for (int32_t s = 0; s < segLen; ++s) {
            vec cell = load(vP + s);
            if (type == 6) {
                // average of query and target profile scores, both biased
                cell = avg_u8(cell, lookup32(vTarget, load(qConsensus + s)));
            }
            vH = subs_u8(adds_u8(vH, cell), vBias);
            vec e = load(pvE + s);
            vH = max_u8(vH, e);
            vH = max_u8(vH, vF);
            vMaxColumn = max_u8(vMaxColumn, vH);
            store(pvHStore + s, vH);
            vec h = subs_u8(vH, vGapO);
            store(pvE + s, max_u8(subs_u8(e, vGapE), h));
            vF = max_u8(subs_u8(vF, vGapE), h);
            vH = load(pvHLoad + s);
        }

        // Lazy F: carry F across the segment boundaries until it can no
        // longer raise any H.
        vF = shift_u8(vF);
        int32_t s = 0;
        vH = load(pvHStore);
        while (any_gt_u8(vF, subs_u8(vH, vGapO))) {
            vH = max_u8(vH, vF);
            vMaxColumn = max_u8(vMaxColumn, vH);
            store(pvHStore + s, vH);
            vF = subs_u8(vF, vGapE);
            if (++s >= segLen) {
                s = 0;
                vF = shift_u8(vF);
            }
            vH = load(pvHStore + s);
        }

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
                for (int32_t j = 0; j < segLen; ++j) {
                    store(pvHmax + j, load(pvHStore + j));
                }
            }
        }
        maxColumn[i] = hmax_u8(vMaxColumn);
        if (maxColumn[i] == terminate) {
            break;
        }
        std::swap(pvHLoad, pvHStore);
    }

    std::pair<alignment_end, alignment_end> result;
    result.first.score = saturated ? 255 : maxScore;
    if (!saturated) {
        const uint8_t *t = (const uint8_t *)pvHmax;
        const int32_t cells = segLen * 32;
        for (int32_t j = 0; j < cells; ++j) {
            if (t[j] == maxScore) {
                int32_t pos = (j / 32) + (j % 32) * segLen;
                if (pos < endQ) {
                    endQ = pos;
                }
            }
        }
    }
    result.first.dbPos = endDb;
    result.first.qPos = endQ;

    result.second.score = 0;
    result.second.dbPos = 0;
    result.second.qPos = 0;
    const int32_t edge = std::max(endDb - maskLen, 0);
    for (int32_t i = 0; i < edge; ++i) {
        if (maxColumn[i] > result.second.score) {
            result.second.score = maxColumn[i];
            result.second.dbPos = i;
        }
    }
    for (int32_t i = std::min(endDb + maskLen, dbLen) + 1; i < dbLen; ++i) {
        if (maxColumn[i] > result.second.score) {
            result.second.score = maxColumn[i];
            result.second.dbPos = i;
        }
    }
    return result;
}

// The same recurrence on signed 16-bit lanes with an unbiased profile; the
// gap subtractions saturate at 0, so all cells stay in 0..32767.
template <unsigned int type>
std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_word(const unsigned char *dbSeq, const vec *dbProfile, int8_t reverse,
                            int32_t dbLen, int32_t queryLength, uint8_t gapOpen,
                            uint8_t gapExtend, const vec *queryProfileWord, const vec *qConsensus,
                            uint16_t terminate, uint8_t bias, int32_t maskLen) {
    const int32_t segLen = (queryLength + 15) / 16;
    int16_t maxScore = 0;
    int32_t endDb = -1;
    int32_t endQ = queryLength - 1;
    uint16_t *maxColumnWord = (uint16_t *)maxColumn;

    std::memset(maxColumnWord, 0, (size_t)std::max(dbLen, 0) * sizeof(uint16_t));
    vec *pvHStore = hStore;
    vec *pvHLoad = hLoad;
    vec *pvE = eRow;
    vec *pvHmax = hMax;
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
    vec vMaxScore = zero();
    vec vMaxMark = zero();

    const int32_t begin = reverse ? dbLen - 1 : 0;
    const int32_t end = reverse ? -1 : dbLen;
    const int32_t step = reverse ? -1 : 1;
    for (int32_t i = begin; i != end; i += step) {
        vec vF = zero();
        vec vMaxColumn = zero();
        vec vH = shift_i16(load(pvHLoad + segLen - 1));
        const vec *vP = queryProfileWord + clampCode(dbSeq[i], alphabetSize) * segLen;
        vec vTarget = zero();
        if (type == 6) {
            vTarget = load(dbProfile + i);
        }
        for (int32_t s = 0; s < segLen; ++s) {
            vec cell = load(vP + s);
            if (type == 6) {
                vec t = _mm256_and_si256(lookup32(vTarget, load(qConsensus + s)), vLowByte);
                cell = _mm256_sub_epi16(_mm256_avg_epu16(_mm256_add_epi16(cell, vBias16), t),
                                        vBias16);
            }
            vH = adds_i16(vH, cell);
            vec e = load(pvE + s);
            vH = max_i16(vH, e);
            vH = max_i16(vH, vF);
            vMaxColumn = max_i16(vMaxColumn, vH);
            store(pvHStore + s, vH);
            vec h = subs_u16(vH, vGapO);
            store(pvE + s, max_i16(subs_u16(e, vGapE), h));
            vF = max_i16(subs_u16(vF, vGapE), h);
            vH = load(pvHLoad + s);
        }

        // Lazy F: at most one round per lane.
        for (int k = 0; k < 16; ++k) {
            vF = shift_i16(vF);
            bool done = false;
            for (int32_t s = 0; s < segLen; ++s) {
                vH = max_i16(load(pvHStore + s), vF);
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

        vMaxScore = max_i16(vMaxScore, vMaxColumn);
        if (any_ne(vMaxMark, vMaxScore)) {
            vMaxMark = vMaxScore;
            int16_t m = hmax_i16(vMaxScore);
            if (m > maxScore) {
                maxScore = m;
                endDb = i;
                for (int32_t j = 0; j < segLen; ++j) {
                    store(pvHmax + j, load(pvHStore + j));
                }
            }
        }
        maxColumnWord[i] = (uint16_t)hmax_i16(vMaxColumn);
        if (maxColumnWord[i] == terminate) {
            break;
        }
        std::swap(pvHLoad, pvHStore);
    }

    std::pair<alignment_end, alignment_end> result;
    result.first.score = (uint16_t)maxScore;
    const int16_t *t = (const int16_t *)pvHmax;
    const int32_t cells = segLen * 16;
    for (int32_t j = 0; j < cells; ++j) {
        if (t[j] == maxScore) {
            int32_t pos = (j / 16) + (j % 16) * segLen;
            if (pos < endQ) {
                endQ = pos;
            }
        }
    }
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
int SmithWaterman::cellScore(int qPos, unsigned char tCode, int64_t tPos, const int8_t *dbProfile,
                             int dbLen) const {
    const int A = profile->alphabetSize;
    const int L = profile->queryLength;
    const unsigned int t = clampCode(tCode, A);
    if (!queryIsProfile) {
        return profile->scores[t * A + profile->querySequence[qPos]] +
               profile->compositionBias[qPos];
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
SmithWaterman::alignment_end
SmithWaterman::sw_scalar_wide(const unsigned char *dbSeq, const int8_t *dbProfile, bool reverse,
                              int32_t dbLen, int32_t queryLength, int32_t qOffset,
                              uint8_t gapOpen, uint8_t gapExtend, int64_t terminate) {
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
SmithWaterman::sw_sse2_byte<3>(const unsigned char *, const vec *, int8_t, int32_t, int32_t,
                               uint8_t, uint8_t, const vec *, const vec *, uint8_t, uint8_t,
                               int32_t);
template std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_byte<6>(const unsigned char *, const vec *, int8_t, int32_t, int32_t,
                               uint8_t, uint8_t, const vec *, const vec *, uint8_t, uint8_t,
                               int32_t);
template std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_word<3>(const unsigned char *, const vec *, int8_t, int32_t, int32_t,
                               uint8_t, uint8_t, const vec *, const vec *, uint16_t, uint8_t,
                               int32_t);
template std::pair<SmithWaterman::alignment_end, SmithWaterman::alignment_end>
SmithWaterman::sw_sse2_word<6>(const unsigned char *, const vec *, int8_t, int32_t, int32_t,
                               uint8_t, uint8_t, const vec *, const vec *, uint16_t, uint8_t,
                               int32_t);
template SmithWaterman::alignment_end
SmithWaterman::sw_scalar_wide<3, false>(const unsigned char *, const int8_t *, bool, int32_t,
                                        int32_t, int32_t, uint8_t, uint8_t, int64_t);
template SmithWaterman::alignment_end
SmithWaterman::sw_scalar_wide<5, true>(const unsigned char *, const int8_t *, bool, int32_t,
                                       int32_t, int32_t, uint8_t, uint8_t, int64_t);
template SmithWaterman::alignment_end
SmithWaterman::sw_scalar_wide<6, true>(const unsigned char *, const int8_t *, bool, int32_t,
                                       int32_t, int32_t, uint8_t, uint8_t, int64_t);
