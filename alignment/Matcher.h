#ifndef QUELMO_MATCHER_H
#define QUELMO_MATCHER_H
// Pairwise aligner of one query against one target at a time. The result
// record and its line functions (Matcher::result_t, Matcher::readAlignmentResults,
// ...) are inherited from AlignmentResultIO, which needs no engine.
#include "AlignmentResult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BaseMatrix;
class Sequence;
class SmithWaterman;
class BandedNucleotideAligner;
class EvalueComputation;
struct s_align;

class Matcher : public AlignmentResultIO {
  public:
    // Depth of the alignment the engine computes.
    static const unsigned int SW_SCORE_END = 0;       // score and end positions
    static const unsigned int SW_SCORE_START_COV = 1; // also starts and coverages
    static const unsigned int SW_BACKTRACE = 2;       // also path and identities

    Matcher(int querySeqType, int targetSeqType, int maxSeqLen, BaseMatrix *m, EvalueComputation *evaluer,
            bool aaBiasCorrection, float aaBiasCorrectionScale, int gapOpen, int gapExtend,
            float correlationScoreWeight, int zdrop);
    ~Matcher();
    Matcher(const Matcher &) = delete;
    Matcher &operator=(const Matcher &) = delete;

    // Replaces the byte copy of the matrix handed to the striped engine.
    void setSubstitutionMatrix(BaseMatrix *m);
    // The A x A byte copy of a matrix the striped engine takes as a sequence
    // query's score profile: element [a * A + b] is the low byte of the score.
    static int8_t *makeByteMatrix(const BaseMatrix &m);

    // Loads a query into the engine; call again for every new query.
    void initQuery(Sequence *query);

    // Names the nucleotide target of the calls that follow (0: none): the
    // nucleotide engine then keeps what it derives from that target's codes
    // across pairs; name a target only where its codes never change under
    // its name.
    void nameTarget(uint64_t name);

    // Aligns the current query with one mapped target. diagonal 2147483647
    // means "no diagonal"; the nucleotide engine needs one.
    result_t getSWResult(Sequence *dbSeq, int diagonal, bool isReverse, int covMode, float covThr, double evalThr,
                         unsigned int alignmentMode, unsigned int seqIdMode, bool isIdentical,
                         bool wrappedScoring = false);

    // The alignments of a nucleotide pair beside `first`, the one
    // getSWResult() found for this query and target on this strand (not
    // wrapped): every alignment seeded on a k-mer the pair shares outside
    // those found that accept() passes and that lies on the path of no
    // better one (within its spans and band), with `first` (unless it lies
    // on a better one's), best first.
    void otherNucleotideResults(Sequence *dbSeq, bool isReverse, unsigned int seqIdMode, const result_t &first,
                                const std::function<bool(result_t &)> &accept, std::vector<result_t> &out);

    // Identity estimated from the raw score per column: 0.1656 * x + 0.1141.
    // The striped engine's gap walk assumes that opening a gap costs at least
    // as much as extending one; other costs are refused before any work starts.
    static void checkStripedGapCosts(int gapOpen, int gapExtend);

    static float estimateSeqIdByScorePerCol(uint16_t score, unsigned int qLen, unsigned int tLen);

    // Shrinks a record with a backtrace to its best-scoring local stretch.
    // Residues and score rows may be codes with a code table or letters with a
    // letter table (fastMatrix).
    static void updateResultByRescoringBacktrace(const char *querySeq, const char *targetSeq, const char *const *subMat,
                                                 EvalueComputation &evaluer, int gapOpen, int gapExtend,
                                                 result_t &result);

  private:
    // The record of an engine result (consumes its cigar); isReverse: a
    // nucleotide alignment of the query's reverse complement.
    result_t toResult(s_align &a, std::string &backtrace, const Sequence *dbSeq, bool isReverse,
                      unsigned int alignmentMode, unsigned int seqIdMode, int qLen) const;

    int gapOpen;
    int gapExtend;
    float corrScoreWeight;
    Sequence *query;
    SmithWaterman *swAligner;
    BandedNucleotideAligner *nucleotideAligner;
    BaseMatrix *matrix;
    EvalueComputation *evalueComputation;
    int8_t *byteMatrix;
};

#endif
