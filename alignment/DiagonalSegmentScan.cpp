// Diagonal segment scan of the banded nucleotide aligner: the letter loop and
// its vector twin; see the header.
#include "DiagonalSegmentScan.h"

#include <algorithm>
#include <cstring>

#include "BaseMatrix.h"
#include "simd256.h"

namespace {
using simd::vec;

inline vec loadu(const void *p) {
    return _mm256_loadu_si256((const vec *)p);
}
inline vec add_i16(vec a, vec b) {
    return _mm256_add_epi16(a, b);
}
inline vec min_i16(vec a, vec b) {
    return _mm256_min_epi16(a, b);
}
// x[k] = x[0] op ... op x[k] for the 16 words, in three in-lane shift steps
// and one from word 7 to the upper half; the words shifted in are 0, so
// prefix<min_i16> and prefix<max_i16> take 0 in as well.
template <vec (*op)(vec, vec)> inline vec prefix(vec x) {
    x = op(x, _mm256_bslli_epi128(x, 2));
    x = op(x, _mm256_bslli_epi128(x, 4));
    x = op(x, _mm256_bslli_epi128(x, 8));
    const vec word7 = _mm256_shuffle_epi8(x, _mm256_set1_epi16(0x0F0E));
    return op(x, _mm256_permute2x128_si256(word7, word7, 0x08));
}
inline int16_t last_i16(vec v) {
    return (int16_t)_mm256_extract_epi16(v, 15);
}
// A block of 16 scores (|score| <= 128) moves a sum by at most 2048: values
// this far beyond its reach are held as kBlockReach plus an excess.
constexpr int32_t kBlockReach = 4096;

// The pair scores of 32 positions: letters to scan codes (per group of 16
// letters, a byte lookup of the low nibble; the query's times A + 1), then a
// byte lookup of query + target code in rows of 16.
template <class Tables> inline vec codes32(const Tables &t, int side, const char *letters) {
    const vec x = loadu(letters);
    const vec high = _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
    vec code = _mm256_set1_epi8((char)t.highCode[side]);
    for (int g = 0; g < t.letterGroupCount; ++g) {
        const vec in = _mm256_cmpeq_epi8(high, _mm256_set1_epi8((char)t.letterGroups[g]));
        code = _mm256_blendv_epi8(code, _mm256_shuffle_epi8(loadu(t.letterGroupCodes[side][g]), x), in);
    }
    return code;
}
template <class Tables> inline vec pairScores32(const Tables &t, const char *ql, const char *tl) {
    // row r takes the pair indices 16r .. 16r + 15: index - 16r + 0x70 keeps
    // the low nibble below 0x80 for them and saturates to the zero lookup
    // (bit 7 set) for every other
    const vec into16 = _mm256_set1_epi8(0x70);
    const vec index = _mm256_add_epi8(codes32(t, 1, ql), codes32(t, 0, tl));
    vec scores = _mm256_shuffle_epi8(loadu(t.pairScoreRows[0]), _mm256_adds_epu8(index, into16));
    for (int r = 1; r < t.scoreRows; ++r) {
        const vec rowIndex = _mm256_sub_epi8(index, _mm256_set1_epi8((char)(16 * r)));
        scores = _mm256_or_si256(scores,
                                 _mm256_shuffle_epi8(loadu(t.pairScoreRows[r]), _mm256_adds_epu8(rowIndex, into16)));
    }
    return scores;
}
} // namespace

DiagonalSegmentScan::DiagonalSegmentScan(const BaseMatrix &m) : letterScores(123 * 123) {
    const int A = m.alphabetSize;
    auto codeOf = [&](int letter) -> int {
        const unsigned int c = m.letterToCode[letterIndex((unsigned char)letter)];
        return c < (unsigned int)A ? (int)c : A;
    };
    // code A (outside the alphabet) scores as X against X
    auto codeScore = [&](int a, int b) -> int8_t {
        return (a < A && b < A) ? (int8_t)m.scoreMatrix[a][b] : (int8_t)m.scoreMatrix[A - 1][A - 1];
    };
    for (int a = 0; a < 123; ++a) {
        for (int b = 0; b < 123; ++b) {
            letterScores[a * 123 + b] = codeScore(codeOf(a), codeOf(b));
        }
    }
    codeCount = A + 1;
    // past 15 letters the codes are the letter indices and the pairs the
    // letter table
    const bool codes = codeCount <= 16;
    const int rowLength = codes ? codeCount : 123;
    for (int c = 0; c < 256; ++c) {
        targetCodes[c] = (uint8_t)(codes ? codeOf(c) : (int)letterIndex((unsigned char)c));
        queryRows[c] = (uint16_t)(targetCodes[c] * rowLength);
    }
    if (codes) {
        pairScores.resize((size_t)(codeCount * codeCount));
        for (int a = 0; a < codeCount; ++a) {
            for (int b = 0; b < codeCount; ++b) {
                pairScores[(size_t)(a * codeCount + b)] = codeScore(a, b);
            }
        }
    } else {
        pairScores = letterScores;
    }

    vectorPass = codes && codeCount * codeCount <= 64;
    Tables &t = tables;
    std::memset(&t, 0, sizeof(t));
    t.scoreRows = (codeCount * codeCount + 15) / 16;
    for (int r = 0; r < t.scoreRows && vectorPass; ++r) {
        for (int k = 0; k < 16 && 16 * r + k < codeCount * codeCount; ++k) {
            t.pairScoreRows[r][k] = t.pairScoreRows[r][k + 16] = (uint8_t)pairScores[(size_t)(16 * r + k)];
        }
    }
    for (int side = 0; side < 2 && vectorPass; ++side) {
        t.highCode[side] = (uint8_t)(side == 1 ? queryRows[128] : targetCodes[128]);
    }
    for (int h = 0; h < 8 && vectorPass; ++h) {
        bool uniform = true;
        for (int k = 0; k < 16; ++k) {
            const int c = 16 * h + k;
            uint8_t(&target)[32] = t.letterGroupCodes[0][t.letterGroupCount];
            uint8_t(&query)[32] = t.letterGroupCodes[1][t.letterGroupCount];
            target[k] = target[k + 16] = targetCodes[c];
            query[k] = query[k + 16] = (uint8_t)queryRows[c];
            uniform = uniform && targetCodes[c] == targetCodes[128];
        }
        if (!uniform) {
            t.letterGroups[t.letterGroupCount++] = (uint8_t)h;
        }
    }
}

// Best run with reset at 0 along one diagonal of n positions, with the
// deepest fall of the running score below its peak inside that run.
DiagonalSegmentScan::Segment DiagonalSegmentScan::scanLetters(const char *ql, const char *tl, int n) const {
    Segment s = {0, -1, -1, 0};
    int32_t running = 0;
    int32_t reset = -1;
    int32_t peak = 0;
    int32_t drop = 0;
    for (int l = 0; l < n; ++l) {
        const int32_t x = running + letterScore(ql[l], tl[l]);
        running = std::max(x, 0);
        if (x <= 0) {
            reset = l;
            peak = 0;
            drop = 0;
        }
        peak = std::max(peak, running);
        drop = std::max(drop, peak - running);
        // a new best is the peak of its run, so `drop` is the fall inside it
        if (running > s.best) {
            s.best = running;
            s.end = l;
            s.start = reset + 1;
            s.drop = drop;
        }
    }
    return s;
}

// The first best with the start of its run; its fall follows after the scan
// from the run's letters alone.
DiagonalSegmentScan::Segment DiagonalSegmentScan::scan(const char *ql, const char *tl, int n) const {
    Run run;
    const int done = vectorPass ? scanVector(ql, tl, n, run) : 0;
    scanScalar(ql, tl, done, n, run);
    if (run.end < 0) {
        return Segment{0, -1, -1, 0};
    }
    return Segment{run.best, run.start, run.end,
                   fallInside(ql + run.start, tl + run.start, run.end - run.start + 1)};
}

void DiagonalSegmentScan::scanScalar(const char *ql, const char *tl, int from, int n, Run &run) const {
    int32_t running = run.running;
    for (int l = from; l < n; ++l) {
        running = std::max(running + pairScore(ql[l], tl[l]), 0);
        if (running == 0) {
            run.lastReset = l;
        } else if (running > run.best) {
            run.best = running;
            run.start = run.lastReset + 1;
            run.end = l;
        }
    }
    run.running = running;
}

// Per 16 scores s of the run, from the running score r and peak p entering:
//   S[k] = s[0] + ... + s[k],  fall[k] = max(p - r, 0, S[0], ..., S[k]) - S[k].
int32_t DiagonalSegmentScan::fallInside(const char *ql, const char *tl, int n) const {
    int32_t running = 0, peak = 0, fall = 0;
    int i = 0;
    for (; vectorPass && i + 32 <= n; i += 32) {
        const vec scores = pairScores32(tables, ql + i, tl + i);
        for (const vec s : {_mm256_cvtepi8_epi16(_mm256_castsi256_si128(scores)),
                            _mm256_cvtepi8_epi16(_mm256_extracti128_si256(scores, 1))}) {
            const vec S = prefix<add_i16>(s);
            const vec high = prefix<simd::max_i16>(S);
            const int32_t below = std::min(peak - running, kBlockReach);
            const int32_t excess = peak - running - below;
            const vec falls = _mm256_sub_epi16(_mm256_max_epi16(high, _mm256_set1_epi16((int16_t)below)), S);
            fall = std::max(fall, simd::hmax_i16(falls) + excess);
            peak = std::max(peak, running + last_i16(high));
            running += last_i16(S);
        }
    }
    for (; i < n; ++i) {
        running += pairScore(ql[i], tl[i]);
        peak = std::max(peak, running);
        fall = std::max(fall, peak - running);
    }
    return fall;
}

// Blocks of 32 positions, per 16 scores s with the run r entering:
//   S[k] = s[0] + ... + s[k],  running[k] = S[k] - min(-r, 0, S[0], ..., S[k]),
// the run reset at 0 wherever it would fall to or below it.
int DiagonalSegmentScan::scanVector(const char *ql, const char *tl, int n, Run &run) const {
    int32_t carried = run.running, lastReset = run.lastReset, best = run.best, start = run.start, end = run.end;
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const vec scores = pairScores32(tables, ql + i, tl + i);
        const vec halves[2] = {_mm256_cvtepi8_epi16(_mm256_castsi256_si128(scores)),
                               _mm256_cvtepi8_epi16(_mm256_extracti128_si256(scores, 1))};
        for (int h = 0; h < 2; ++h) {
            const int base = i + 16 * h;
            const vec S = prefix<add_i16>(halves[h]);
            const vec low = prefix<min_i16>(S);
            // words hold running - excess; a run above kBlockReach meets no reset
            const int32_t entering = std::min(carried, kBlockReach);
            const int32_t excess = carried - entering;
            const vec running = _mm256_sub_epi16(S, _mm256_min_epi16(low, _mm256_set1_epi16((int16_t)-entering)));
            // the run leaving the block, from the block's own sums
            const int32_t sum = last_i16(S);
            carried = std::max(carried + sum, sum - last_i16(low));
            // two mask bits per word
            const unsigned int resets =
                (unsigned int)_mm256_movemask_epi8(_mm256_cmpeq_epi16(running, _mm256_setzero_si256()));
            const int32_t above = std::min(best - excess, (int32_t)INT16_MAX);
            if (_mm256_movemask_epi8(_mm256_cmpgt_epi16(running, _mm256_set1_epi16((int16_t)above))) != 0) {
                const int16_t top = simd::hmax_i16(running);
                const unsigned int at =
                    (unsigned int)_mm256_movemask_epi8(_mm256_cmpeq_epi16(running, _mm256_set1_epi16(top)));
                const int lane = __builtin_ctz(at) / 2;
                const unsigned int before = resets & ((1u << (2 * lane)) - 1);
                best = top + excess;
                end = base + lane;
                start = before != 0 ? base + (31 - __builtin_clz(before)) / 2 + 1 : lastReset + 1;
            }
            if (resets != 0) {
                lastReset = base + (31 - __builtin_clz(resets)) / 2;
            }
        }
    }
    run = Run{carried, lastReset, best, start, end};
    return i;
}
