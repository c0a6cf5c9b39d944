// Chains of piece hits: the hits of one query, target and strand that
// continue one another within the aligner's band (one alignment cut at piece
// ends, or parts of one), and their alignment on the whole sequences. A step
// of the piece join (PieceJoin.h).
#ifndef QUELMO_PIECECHAINS_H
#define QUELMO_PIECECHAINS_H

#include <cstddef>
#include <vector>

#include "Matcher.h"
#include "result/JoinSettings.h"
#include "result/PieceSpans.h"

template <typename T> class DBReader;

namespace piecejoin {
struct QueryStrands;
class PieceRealigner;

// Hits (indices into the placed hits, in query order) that continue one
// another within the band: one alignment cut at piece ends, or parts of one.
struct Chain {
    std::vector<size_t> parts;
    size_t best; // the part of the best score
    Placed span;
    bool backtraceWanted;

    // Whether p (placed after the parts, on their target and strand)
    // continues the last part's diagonal within the band, where the span ends.
    bool continuedBy(const Placed &p, const std::vector<Placed> &placed) const;
};

// The chains of placed hits sorted by target, strand, query start and target
// start: each hit continues the open chain of its target and strand whose
// last part lies nearest its diagonal (the first made of equals), so that
// hits on other diagonals in between (repeats) do not cut an alignment
// apart; a chain whose span ends before the hit's start is closed.
std::vector<Chain> chainHits(const std::vector<Placed> &placed, const std::vector<Matcher::result_t> &hits);

// A part the aligner cannot place again, kept as found, but with its
// coverage on the whole sequences and the e-value of the whole target
// database (from its score).
Matcher::result_t asFound(const Matcher::result_t &h, const Placed &p, int queryLength, int targetLength,
                          const JoinSettings &s);

// The alignments of one chain on the whole sequences: the chain aligned as
// one, seeded as the search seeds it. Parts it does not hold (it scores below
// the chain's best part, or the parts drift apart by more than the band) are
// aligned on their own, in query order and passing by parts an alignment made
// before holds: a part with its path is extended from both its ends over the
// whole sequences, one without from its end; so no alignment stops where a
// piece stopped it. wanted[k]: whether out[k] keeps its backtrace.
void alignChain(const Chain &chain, const std::vector<Placed> &placed, const std::vector<Matcher::result_t> &hits,
                const QueryStrands &query, PieceRealigner &realigner, DBReader<unsigned int> &targets, int thread,
                const JoinSettings &settings, std::vector<Matcher::result_t> &out, std::vector<char> &wanted);
} // namespace piecejoin

#endif
