// Nucleotide hits found on pieces of long sequences, turned into the
// alignments a search of the whole sequences finds: the hits of one query
// and target on one strand and (nearly) one diagonal whose spans meet or
// overlap are joined, the joined span is aligned again on the whole
// sequences (so score, e-value, identity and backtrace are those of one
// alignment, against the search space of the unsplit databases), and an
// alignment found in two overlapping pieces is kept once. Parts the joined
// alignment does not hold (their diagonals drift apart by more than the
// aligner's band) are extended over the whole sequences on their own, so no
// alignment ends where a piece ended; two alignments that cross over one
// stretch of the query on one diagonal are aligned as one. Ungapped hits are
// joined into the best ungapped segment of their diagonal.
#ifndef QUELMO_PIECEJOIN_H
#define QUELMO_PIECEJOIN_H

#include <vector>

#include "Matcher.h"
#include "result/JoinSettings.h"

class Parameters;
template <typename T> class DBReader;

// Whether offsetalignment joins the hits of a nucleotide search's pieces and
// holds them to the coverage and length thresholds (so that the search
// relaxes those for the pieces): per query, not chained as found, no
// wrapped scoring.
bool joinsPieceHits(const Parameters &par);

namespace piecejoin {
class PieceRealigner;
struct QueryStrands;
struct Placed;
} // namespace piecejoin

// One for all threads: holds an aligner with its buffers per thread (the
// OpenMP thread number; `threads` of them). The chains of one query are
// aligned as OpenMP tasks, so that threads without queries of their own
// help with a query of many long chains (a genome); a caller outside any
// team of several threads has them aligned by a team of `threads`.
class PieceJoiner {
  public:
    explicit PieceJoiner(const JoinSettings &settings, int threads = 1);
    ~PieceJoiner();
    PieceJoiner(const PieceJoiner &) = delete;
    PieceJoiner &operator=(const PieceJoiner &) = delete;

    // Joins the hits of one query contig (mapped onto the contigs, lengths
    // set). joinable[i] tells whether hits[i] can be aligned again: records
    // that are no alignment of the query's own span (the LCA search's second
    // pass) stay as they are, and so do records that run into the second
    // copy of a wrapped query. query is the contig's letters; targets the
    // target contigs (with data). A joined alignment that the search's
    // thresholds reject is dropped, as the search drops it; so is any other
    // record this writes: every one is held to the thresholds on the whole
    // sequences, with the e-value of the whole target database. thread: the
    // caller's OpenMP thread number; targets serve `threads` threads.
    void join(std::vector<Matcher::result_t> &hits, const std::vector<char> &joinable, const char *query,
              unsigned int queryLength, DBReader<unsigned int> &targets, int thread);

    // Without pieces, hits are their alignments already: only held to the
    // coverage and length thresholds.
    void keepCovered(std::vector<Matcher::result_t> &hits, const std::vector<char> &joinable) const;

  private:
    // The other alignments of each pair and strand among the records from
    // `first` (taken: their places, takenWanted: whether their paths are
    // written), searched over the whole sequences and appended.
    void addOthers(piecejoin::PieceRealigner &realigner, const piecejoin::QueryStrands &strands,
                   DBReader<unsigned int> &targets, int thread, size_t first, std::vector<Matcher::result_t> &hits,
                   std::vector<piecejoin::Placed> &taken, std::vector<char> &takenWanted) const;

    const JoinSettings &settings;
    std::vector<piecejoin::PieceRealigner *> realigners;
};

#endif
