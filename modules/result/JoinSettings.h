// What a nucleotide search aligned with and accepted, as the piece join
// (PieceJoin.h) aligns again and holds its records to: the scoring, the
// statistics over the whole target database and the search's thresholds.
#ifndef QUELMO_JOINSETTINGS_H
#define QUELMO_JOINSETTINGS_H

#include <cstddef>
#include <memory>

#include "Matcher.h"

class BaseMatrix;
class EvalueComputation;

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
    JoinEvaluer evaluer;        // over the whole target database
    BaseMatrix *ungappedMatrix; // the ungapped scores: no score bias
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

// The search's thresholds on one record (the ungapped rescoring allows float
// rounding on the identity).
bool accepted(Matcher::result_t &r, const JoinSettings &s);

#endif
