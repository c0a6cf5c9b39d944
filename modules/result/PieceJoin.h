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

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Matcher.h"

class BaseMatrix;
class Parameters;
class EvalueComputation;
template <typename T> class DBReader;

// Whether offsetalignment joins the hits of a nucleotide search's pieces and
// holds them to the coverage and length thresholds (so that the search
// relaxes those for the pieces): per query, not chained as found, no
// wrapped scoring.
bool joinsPieceHits(const Parameters &par);

// The gapped statistics over the whole target database: given ready, or
// fitted on first use (a scoring without a built-in row is fitted by
// simulated alignments, which costs far more than a join with nothing to
// align again). Copies share one fit; safe to use from all threads.
class JoinEvaluer {
  public:
    JoinEvaluer(const EvalueComputation *ready = nullptr);
    JoinEvaluer(size_t targetResidues, BaseMatrix *matrix, int gapOpen, int gapExtend);
    const EvalueComputation *get() const;
    const EvalueComputation *operator->() const { return get(); }

  private:
    struct Fit;
    const EvalueComputation *ready;
    std::shared_ptr<Fit> fit;
};

// What the search aligned with and accepted.
struct JoinSettings {
    bool gapped; // false: ungapped hits (--alignment-mode 4), local segments of a diagonal as map
                 // and linsearch rescore them
    BaseMatrix *matrix;
    JoinEvaluer evaluer;              // over the whole target database
    BaseMatrix *ungappedMatrix;       // the ungapped scores: no score bias
    const EvalueComputation *ungappedEvaluer;
    int gapOpen;
    int gapExtend;
    int zdrop;
    int seqIdMode;
    double evalThr;
    double seqIdThr;
    int alnLenThr;
    int covMode;
    float covThr;
    // The hits are seeds, not the search's alignments (linsearch: scored
    // without gaps, or aligned the other way round): each is aligned again,
    // cut or not, and kept whatever its record scored.
    bool realignAll;
};

class PieceRealigner;

// One for all threads: holds an aligner with its buffers per thread (the
// OpenMP thread number; `threads` of them). The chains of one query are
// aligned as OpenMP tasks, so that threads without queries of their own
// help with a query of many long chains (a genome).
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
    // caller's OpenMP thread number.
    void join(std::vector<Matcher::result_t> &hits, const std::vector<char> &joinable, const char *query,
              unsigned int queryLength, DBReader<unsigned int> &targets, int thread);

    // Without pieces, hits are their alignments already: only held to the
    // coverage and length thresholds.
    void keepCovered(std::vector<Matcher::result_t> &hits, const std::vector<char> &joinable) const;

  private:
    const JoinSettings &settings;
    std::vector<PieceRealigner *> realigners;
};

#endif
