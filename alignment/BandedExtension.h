#ifndef QUELMO_BANDED_EXTENSION_H
#define QUELMO_BANDED_EXTENSION_H
// Affine-gap extension alignment in a diagonal band with z-drop, in the role
// of ksw2's extz2: the alignment starts at the first residue of both
// sequences and ends at the best-scoring cell. A gap of length k costs
// q + k * e. ksw_extz2_sse scores each row of the band sixteen cells at a
// time in 16-bit lanes while the scores fit them exactly, eight in 32-bit
// lanes from there on; ksw_extz2_reference is its plain scalar twin and test
// oracle: both give the same scores, cells, flags and paths for every input.
#include <cstdint>
#include <cstdlib>

struct ksw_extz_t {
    uint32_t max;     // best score (low 31 bits)
    int32_t max_q;    // query offset of the best cell, -1 when nothing scored
    int32_t max_t;    // target offset of the best cell, -1 when nothing scored
    int32_t score;    // score at the end of both sequences when reached, else the best
    int32_t zdropped; // set when the z-drop stopped the extension
    int32_t m_cigar;
    int32_t n_cigar;
    uint32_t *cigar; // (length << 4 | op), op 0 M, 1 I (query), 2 D (target); free() it
};

const int KSW_EZ_SCORE_ONLY = 0x01;
const int KSW_EZ_EXTZ_ONLY = 0x40;

void ksw_extz2_sse(void *km, int qlen, const uint8_t *query, int tlen, const uint8_t *target, int8_t m,
                   const int8_t *mat, int8_t q, int8_t e, int w, int zdrop, int flag, ksw_extz_t *ez);
void ksw_extz2_reference(void *km, int qlen, const uint8_t *query, int tlen, const uint8_t *target, int8_t m,
                         const int8_t *mat, int8_t q, int8_t e, int w, int zdrop, int flag, ksw_extz_t *ez);

namespace banded {
// Direction byte of a cell: where H came from (low two bits) and whether E
// and F extended a gap rather than opened one.
enum : uint8_t { FROM_M = 0, FROM_E = 1, FROM_F = 2, E_EXT = 4, F_EXT = 8 };
const int32_t NEG_INF = INT32_MIN / 4;
// Clears the result (no best cell) and widens a negative band to the whole
// matrix; false when there is nothing to align.
bool start(ksw_extz_t *ez, int qlen, int tlen, int &w);
// The path from the best cell (bestI, bestJ) back to the origin, read from
// the direction bytes of row i at dir[i * (2w + 1) + j - (i - w)], into
// ez->cigar.
void tracePath(const uint8_t *dir, int w, int bestI, int bestJ, ksw_extz_t *ez);
// The z-drop test after row i: the row's best (first at column rowArg) lies
// more than zdrop, plus the gap cost of the diagonal shift, below the best
// cell so far. Never with zdrop < 0. Before a cell scored above 0 the best
// is the origin (score 0 at (-1, -1)): an extension that opens in unrelated
// sequence (after a known path, beyond a rearrangement) stops there, rather
// than run through it below 0 until it meets a homology on some diagonal of
// the band and climbs back, holding kilobases of chance.
inline bool zdropStops(int32_t best, int bestI, int bestJ, int32_t rowMax, int i, int rowArg, int zdrop, int e) {
    if (zdrop < 0) {
        return false;
    }
    const int shift = std::abs((i - bestI) - (rowArg - bestJ));
    return (int64_t)best - rowMax > (int64_t)zdrop + (int64_t)shift * e;
}
// The result fields from the best cell, and its path when dir is not null.
void finish(ksw_extz_t *ez, int32_t best, int bestI, int bestJ, int32_t endScore, const uint8_t *dir, int w);
} // namespace banded

#endif
