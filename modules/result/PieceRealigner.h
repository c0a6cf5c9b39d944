// Aligning again, on the whole sequences, what a nucleotide search found on
// pieces of them: a span seeded as the search seeds it, extended from its end
// or from both ends of a known path, with a window about the span grown until
// the alignment does not reach its edge; the best ungapped segment of a
// diagonal; and the test that a hit found whole on its piece is the
// realignment as it stands. One per thread (its buffers).
#ifndef QUELMO_PIECEREALIGNER_H
#define QUELMO_PIECEREALIGNER_H

#include <cstdint>
#include <string>
#include <vector>

#include "BandedNucleotideAligner.h"
#include "Matcher.h"
#include "Sequence.h"
#include "result/JoinSettings.h"
#include "result/PieceSpans.h"

class BaseMatrix;

namespace piecejoin {
// The query contig as the search aligned it: forward letters and the
// reverse complement of the minus strand.
struct QueryStrands {
    std::string forward;
    std::string reverse;
    // whether the frames the search cut read the reverse complement as
    // `reverse` does (IUPAC complements): else no minus-strand hit is taken
    // as found
    bool reverseAsSearched = true;

    QueryStrands(const char *letters, unsigned int length, const BaseMatrix *matrix);
    const std::string &strand(bool minus) const { return minus ? reverse : forward; }
};

// Where the aligner starts: as the search seeds it, on a diagonal; extended
// from the end of a span that is one alignment (fromEnd); or extended from
// both ends of a known alignment path of the span.
struct Seed {
    int diagonal;
    bool fromEnd;
    const std::string *path;
};

class PieceRealigner {
  public:
    explicit PieceRealigner(const JoinSettings &s);
    PieceRealigner(const PieceRealigner &) = delete;
    PieceRealigner &operator=(const PieceRealigner &) = delete;

    // The alignment of the span of `part` (its template for key and ORF
    // columns) on the whole sequences, with the window about the span grown
    // until the alignment does not reach its edge; false when there is none.
    bool align(const QueryStrands &query, const Placed &span, const Seed &seed, const Matcher::result_t &part,
               const char *target, int targetLength, bool backtraceWanted, Matcher::result_t &out);

    // The best ungapped segment of the diagonal about the span (the best local run
    // of letter scores, reset at 0), as the ungapped rescoring finds it on
    // the whole sequences; false when there is none.
    bool alignUngapped(const QueryStrands &query, const Placed &span, int diagonal, const Matcher::result_t &part,
                       const char *target, int targetLength, bool backtraceWanted, Matcher::result_t &out) const;

    // A hit that the aligner on the whole sequences finds as it stands: the
    // hit was aligned whole on its pieces (the query not cut, the target
    // piece reaching as far as both extensions read), and on the window the
    // realignment opens first, the seed segment ends where the hit ends and
    // the start-side extension picks the hit's start. The end-side extension
    // from that start then reads the same letters as on the piece, and so
    // finds the hit again (or, had it fallen short of the segment end on the
    // piece, falls short here too and the start side's path is taken, which
    // reads the same letters on both); only score and e-value change, to
    // those of the whole target database. False when that cannot be shown:
    // the hit is aligned again.
    bool unchanged(const QueryStrands &query, const Placed &span, const Matcher::result_t &hit, const char *target,
                   int targetLength, Matcher::result_t &out);

    // A hit of a query and target that the search aligned whole (neither
    // was cut into pieces): the search's alignment of the whole sequences,
    // as it stands, with the statistics of the whole target database (as
    // unchanged() gives them); false for a hit on pieces or without its path.
    bool wholePair(const QueryStrands &query, const Placed &span, const Matcher::result_t &hit, const char *target,
                   int targetLength, Matcher::result_t &out);

    // The pair's other alignments on one strand of the whole sequences, as
    // the search finds them on a pair it aligns whole: seeded from the
    // k-mers the two share outside `found` (the pair's alignments made so
    // far, every one of that strand and target), each extended as the
    // search extends such a seed, held to the thresholds, best first; none
    // on the path of a better one. For a search whose k-mer step seeds a
    // pair once (a copy of a repeat whose k-mers are kept elsewhere has
    // none of its own).
    void others(const QueryStrands &query, bool minus, const std::vector<const Matcher::result_t *> &found,
                const char *target, int targetLength, std::vector<Matcher::result_t> &out);

  private:
    // The aligner's alignment `a` of the windows from q0 and t0 (its path in
    // `backtrace`) as the record of the whole sequences, `part` its template.
    void record(const s_align &a, int q0, int t0, bool minus, int queryLength, int targetLength,
                const Matcher::result_t &part, bool backtraceWanted, Matcher::result_t &out) const;

    // The hit's own path scored on the mapped sequences (the target window
    // from t0): the record with the whole sequences' statistics; false when
    // this scoring does not give the path the hit's score (a record written
    // with other options or by hand) or the path does not lead from the
    // hit's start to its end.
    bool asItStands(const Placed &span, const Matcher::result_t &hit, int queryLength, int t0, int targetLength,
                    Matcher::result_t &out);

    static unsigned int letter(char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 123 ? u : static_cast<unsigned int>('X');
    }

    const JoinSettings &settings;
    BandedNucleotideAligner aligner;
    Sequence querySeq;
    Sequence targetSeq;
    std::string backtrace;
    std::vector<int8_t> letterScores;
};
} // namespace piecejoin

#endif
