#ifndef QUELMO_BANDED_EXTENSION_ROWS_H
#define QUELMO_BANDED_EXTENSION_ROWS_H
// The state that the two lane widths of ksw_extz2_sse share: the inputs, the
// direction bytes and the best cell so far. The 16-bit rows run first while
// their scores are provably exact and hand the previous row over to the
// 32-bit rows where they no longer are (BandedExtension16.cpp).
//
// A row i is kept band-relative: slot k holds column j = i - w + k; slot -1
// holds H(i, jlo - 1) and slot 2w + 1 reads as -inf. Band rows have
// BAND_BEFORE slots before slot 0 and BAND_AFTER after slot 2w so that whole
// vectors can be read and written around the band.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "BandedExtension.h"

namespace banded {
const int BAND_BEFORE = 16;
const int BAND_AFTER = 40;

struct Extension {
    int qlen, tlen;
    const uint8_t *query, *target;
    int m;
    alignas(16) int8_t table[16][16]; // table[c][x]: target code c against query code x
    int8_t maxScore;                  // the largest entry of table
    int32_t q, e;
    int w, width, zdrop;
    bool withPath;
    std::unique_ptr<uint8_t[]> dir; // row i at dir[i * width], allocated with the first row
    int32_t best = 0;
    int bestI = -1, bestJ = -1;
    int32_t endScore = NEG_INF;
    bool zdropped = false;

    uint8_t *dirRow(int i) {
        if (!withPath) {
            return nullptr;
        }
        if (!dir) {
            // left uninitialised: the pages are touched as rows are written,
            // and the path walk reads only cells that were; the slack takes
            // the whole vectors written past the last row's band. Rows from
            // qlen + w on have no band cells, so a short query against a
            // genome asks for its own rows only (a request of the target's
            // length is mapped and unmapped afresh at every call).
            const size_t rows = std::min<size_t>((size_t)tlen, (size_t)qlen + (size_t)w);
            dir.reset(new uint8_t[rows * width + BAND_AFTER]);
        }
        return dir.get() + (size_t)i * width;
    }
    // The row's best value (first at column rowArg) enters the best cell;
    // true when the z-drop test stops the extension after row i.
    bool rowDone(int i, int32_t rowMax, int rowArg) {
        if (rowMax > best) {
            best = rowMax;
            bestI = i;
            bestJ = rowArg;
        }
        zdropped = zdropStops(best, bestI, bestJ, rowMax, i, rowArg, zdrop, e);
        return zdropped;
    }
};

// Row i of the band: columns jlo..jhi in slots klo..khi (slot k holds
// column j0 + k), empty past the end of the query; the score row of its
// target code; H(i, jlo - 1), a leading gap in the query when hasBorder.
struct RowSpan {
    int jlo, jhi, j0, klo, khi;
    bool hasBorder;
    int32_t border;
    __m128i scores;
    RowSpan(const Extension &x, int i)
        : jlo(std::max(0, i - x.w)), jhi(std::min(x.qlen - 1, i + x.w)), j0(i - x.w), klo(jlo - j0), khi(jhi - j0),
          hasBorder(jlo == 0 && i <= x.w), border(hasBorder ? -(x.q + (i + 1) * x.e) : NEG_INF),
          scores(_mm_load_si128((const __m128i *)x.table[x.target[i] < x.m ? x.target[i] : x.m - 1])) {}
    bool empty() const { return jlo > jhi; }
};

// Band rows of 32-bit cells.
struct BandRows32 {
    std::vector<int32_t> cells;
    explicit BandRows32(int w, int rows) : cells((size_t)rows * (2 * w + 1 + BAND_BEFORE + BAND_AFTER), NEG_INF) {}
    int32_t *row(int w, int r) {
        return cells.data() + (size_t)r * (2 * w + 1 + BAND_BEFORE + BAND_AFTER) + BAND_BEFORE;
    }
};

// The codes query[j .. j + n) (n of 8 or 16) as bytes, zeros past qlen.
inline __m128i queryCodes(const uint8_t *query, int j, int qlen, int n) {
    if (j + n <= qlen) {
        return n == 16 ? _mm_loadu_si128((const __m128i *)(query + j)) : _mm_loadl_epi64((const __m128i *)(query + j));
    }
    alignas(16) uint8_t tail[16] = {};
    std::memcpy(tail, query + j, (size_t)(qlen - j));
    return _mm_load_si128((const __m128i *)tail);
}

// Row -1 in a 32-bit band row: H(-1,-1) = 0 and the leading gaps of the query.
void startRow32(const Extension &x, int32_t *hp);
// Rows first..tlen-1 in 32-bit lanes; hp and ep hold H and E of row first - 1
// in band rows of a BandRows32.
void scoreRows32(Extension &x, int first, int32_t *hp, int32_t *ep);
// Every row: in 16-bit lanes for as long as each score is provably exact,
// the rest by scoreRows32 from the row where that stops.
void scoreRows16(Extension &x);
} // namespace banded

#endif
