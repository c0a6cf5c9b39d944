// Alignments of one query, target and strand that overlap: whether two
// written by the join are one alignment written twice, and the path of the
// two aligned as one through the column where they cross. A step of the
// piece join (PieceJoin.h).
#ifndef QUELMO_PIECECROSSING_H
#define QUELMO_PIECECROSSING_H

#include <string>

#include "Matcher.h"
#include "result/JoinSettings.h"
#include "result/PieceSpans.h"

namespace piecejoin {
// How alignment b (placed, with its record) stands to a, on one target and
// strand: apart (on other diagonals, sharing no more query letters than the
// band is wide, or crossing nowhere: repeats); over one stretch of the query
// within the band of each other (or from one start or to one end cell) and
// crossing in a column both align, so one alignment written twice (Twice); or so, and where `path` (from first's
// start, `span`) follows the one that starts first up to that column and the
// other after it, the two aligned as one (Crossing).
enum class Overlap { Apart, Twice, Crossing };

Overlap overlap(const Placed &a, const Matcher::result_t &ra, const Placed &b, const Matcher::result_t &rb,
                std::string &path, Placed &span);
struct QueryStrands;
class PieceRealigner;

// Two alignments that cross, aligned as one along `path` from span's start
// and extended at both ends (joined): it takes the place of `better`, the
// better of the two, only when it scores at least as well and passes the
// search's thresholds.
bool joinAtCrossing(PieceRealigner &realigner, const QueryStrands &strands, const Placed &span, const std::string &path,
                    const Matcher::result_t &better, const char *target, int targetLength, const JoinSettings &settings,
                    Matcher::result_t &joined);
} // namespace piecejoin

#endif
