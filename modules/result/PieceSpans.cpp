// Placement of piece hits on the whole sequences and the tests of nearness
// the join uses (see PieceSpans.h).
#include "result/PieceSpans.h"

#include <algorithm>
#include <cstdlib>

namespace piecejoin {

// A negative zdrop counts as 0. With zdrop 40 the reach is 104, so a start 56 letters into the
// window is near its edge, unless the window begins at position 0.
bool nearEdge(long s, long e, long w0, long w1, long length, int zdrop) {
    const long reach = kBand + std::max(zdrop, 0);
    return (s - w0 < reach && w0 > 0) || (w1 - e < reach && w1 < length - 1);
}

// The strand is read from the order of the query positions: with 1000 letters, 899 to 700 is minus
// and becomes 100 to 299.
Placed place(const Matcher::result_t &h, size_t index, unsigned int queryLength) {
    const bool minus = h.qStartPos > h.qEndPos;
    const int last = static_cast<int>(queryLength) - 1;
    return Placed{
        index,        h.dbKey,   minus, minus ? last - h.qStartPos : h.qStartPos, minus ? last - h.qEndPos : h.qEndPos,
        h.dbStartPos, h.dbEndPos};
}

bool placeable(const Matcher::result_t &h, unsigned int queryLength, int targetLength) {
    return h.qStartPos >= 0 && h.qEndPos >= 0 && h.dbStartPos >= 0 && h.dbStartPos <= h.dbEndPos &&
           std::max(h.qStartPos, h.qEndPos) < static_cast<int>(queryLength) && h.dbEndPos < targetLength;
}

// The test is one-way: b must lie within a, with both of its ends on a's diagonals.
bool contains(const Placed &a, const Placed &b) {
    // a's path runs between the diagonals of its two ends
    const int low = std::min(a.diagonal(), a.qb - a.tb) - kNear;
    const int high = std::max(a.diagonal(), a.qb - a.tb) + kNear;
    const auto onPath = [&](int d) { return d >= low && d <= high; };
    return a.target == b.target && a.minus == b.minus && b.qa >= a.qa - kNear && b.qb <= a.qb + kNear &&
           b.ta >= a.ta - kNear && b.tb <= a.tb + kNear && onPath(b.diagonal()) && onPath(b.qb - b.tb);
}

bool duplicateOf(const Placed &b, const Placed &a) {
    if (contains(a, b)) {
        return true;
    }
    // Zero or negative when the query spans are disjoint, which fails the last test. A b of 100
    // letters needs 90 shared.
    const int shared = std::min(a.qb, b.qb) - std::max(a.qa, b.qa) + 1;
    return a.target == b.target && a.minus == b.minus && std::abs(a.diagonal() - b.diagonal()) <= kNear &&
           a.ta <= b.tb && b.ta <= a.tb && 10 * static_cast<long>(shared) >= 9L * (b.qb - b.qa + 1);
}

} // namespace piecejoin
