// Where the hits of a nucleotide search's pieces lie on the whole sequences,
// and how near two of them must lie to be parts of one alignment: the
// geometry the piece join (PieceJoin.h) chains, aligns again and compares
// hits by.
#ifndef QUELMO_PIECESPANS_H
#define QUELMO_PIECESPANS_H

#include <cstddef>

#include "Matcher.h"

namespace piecejoin {
// How far apart two hits' diagonals and spans may lie and still be parts of
// one alignment: the aligner's band.
const int kNear = 64;
// Context aligned beyond the joined span, so that the extension stops where
// it stops on the whole sequences (far more than the columns of unrelated
// sequence that take an extension below --zdrop); grown when the alignment
// reaches it. The extension's cost grows with the window.
const int kMargin = 256;
// The aligner's band (BandedNucleotideAligner's extensions).
const int kBand = 64;

// Whether an alignment [s, e] of a window [w0, w1] of a sequence of `length`
// letters may have been stopped by the window: an extension runs on past its
// best cell until the score falls more than the z-drop below it, and its band
// reads kBand letters ahead, so an end that close to an edge beyond which the
// sequence goes on may be the edge's doing (a mismatch in the edge column
// ends a local alignment just inside it).
bool nearEdge(long s, long e, long w0, long w1, long length, int zdrop);

// A hit in the query's search orientation: the minus strand counts on the
// reverse complement of the query, where the search aligned it.
struct Placed {
    size_t hit;
    unsigned int target;
    bool minus;
    int qa, qb, ta, tb;
    int diagonal() const { return qa - ta; }
};

Placed place(const Matcher::result_t &h, size_t index, unsigned int queryLength);

// Hits that the aligner can place again: computed starts, a forward target
// and positions on the query's single copy.
bool placeable(const Matcher::result_t &h, unsigned int queryLength, int targetLength);

// Whether a's spans hold b's (give or take the band), on one target and
// strand, with b's ends on the diagonals a's path runs between (give or take
// the band): a repeat on another path inside a's spans is another alignment.
bool contains(const Placed &a, const Placed &b);

// Whether b is an alignment a holds already (a found from another piece, or
// from another part of one chain): b lies within a on its path, or shares with a, on a
// near diagonal, all but a tenth of its query span. Alignments that only
// overlap (one ends where the band ends it, the next goes on) are aligned as
// one where they cross (PieceCrossing.h).
bool duplicateOf(const Placed &b, const Placed &a);
} // namespace piecejoin

#endif
