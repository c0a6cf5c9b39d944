#ifndef QUELMO_BANDED_NUCLEOTIDE_ALIGNER_H
#define QUELMO_BANDED_NUCLEOTIDE_ALIGNER_H
// Aligner for nucleotide pairs around the prefilter diagonal: the best
// ungapped segment among the diagonals the 16-bit prefilter diagonal can stand
// for, then (unless it already spans both sequences without falling deeper
// than the z-drop) a banded affine-gap extension towards the start on
// reversed sequences and one towards the ends for the path. Where the
// segment's score falls deeper than the z-drop before its best, an
// extension that scores below the segment's best stretch between such falls
// gives way to the better of the extension from that stretch's end and the
// stretch itself. Every path written is cut to its best stretch between
// falls deeper than the z-drop (keepBestStretch): no alignment holds what
// an extension stops at, and none has a prefix or suffix of score 0 or
// less. The seeds of a pair's other alignments are the gapless stretches
// about the k-mers the pair shares outside the alignments found
// (otherSeeds), each extended as the seed segment is (alignFrom). Forward
// strand or reverse complement of the query; wrapped scoring of a doubled
// (circular) query.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DiagonalSegmentScan.h"
#include "PairKmerSeeds.h"

#include "StripedSmithWaterman.h"

class BaseMatrix;
class Sequence;
class EvalueComputation;

class BandedNucleotideAligner {
  public:
    BandedNucleotideAligner(BaseMatrix *subMat, size_t maxSequenceLength, int gapOpen, int gapExtend, int zdrop);
    ~BandedNucleotideAligner();
    BandedNucleotideAligner(const BandedNucleotideAligner &) = delete;
    BandedNucleotideAligner &operator=(const BandedNucleotideAligner &) = delete;

    void initQuery(Sequence *q);

    // Names the target of the calls that follow (0: none, the default).
    // While calls name one target, what the aligner derives from its codes
    // (their reversal, the index of its sampled k-mers) is kept for the next
    // pair instead of derived again; the caller names a target only where
    // the codes under that name never change.
    void nameTarget(uint64_t name) { targetName = name; }

    s_align align(Sequence *targetSeqObj, int diagonal, bool reverse, std::string &backtrace,
                  EvalueComputation *evaluer, bool wrappedScoring = false);

    // The unwrapped alignment whose start-side extension starts from
    // (qEnd, tEnd), as align() extends from the end of its seed segment: for
    // a seed known to lie on the alignment. reverse: on the query's reverse
    // complement, in its positions.
    s_align alignFrom(Sequence *targetSeqObj, int qEnd, int tEnd, std::string &backtrace, EvalueComputation *evaluer,
                      bool reverse = false);

    // Where an alignment of a pair lies, in the aligner's positions (on the
    // query's reverse complement for the minus strand): its spans, the
    // lowest and highest diagonal (query minus target position) its path
    // runs on, and the path's runs of aligned pairs.
    struct Region {
        int qStart, qEnd, tStart, tEnd;
        int lowDiagonal, highDiagonal;
        struct Run {
            int q, t, length;
        };
        std::vector<Run> runs; // in path order: ascending in q and in t
        mutable size_t lastRun; // the run holds() found a cell on last
        // the cell lies on the alignment's stretch of the pair, within a few
        // diagonals of its path
        bool holds(int q, int t) const;
        // the cell lies within the spans and within the band of the path
        bool nearPath(int q, int t) const;
        // the other region lies within this one's spans and on its path:
        // every aligned pair of it within the band of the diagonal this path
        // takes at its query or target position (a repeat on another path
        // inside the spans is another alignment)
        bool covers(const Region &other) const;
        // the other region starts or ends in the same cell (one stretch)
        bool sharesAnEnd(const Region &other) const;
        // The alignments of a pair to write, as indices, best (highest
        // score) first, ties in the order given: each that lies on the path
        // of no better one kept (covers) and neither starts nor ends in the
        // cell where one does (one stretch written twice).
        static std::vector<size_t> distinct(const std::vector<Region> &regions, const std::vector<int> &scores);
        // from an alignment's start and its path ('M', 'I', 'D')
        static Region of(int qStart, int tStart, const std::string &path);
        // the extensions' band: paths closer than this are one path
        static constexpr int kBand = 64;

      private:
        // How many diagonals the cell lies off the path where the path passes
        // its query or its target position (the nearer).
        int offPath(int q, int t) const;
        // Whether the run of `length` pairs from (q, t) lies within kBand of
        // every run of this path beside it, with one at least beside it.
        bool runOnPath(int q, int t, int length) const;
    };
    // A gapless stretch of the pair about a shared k-mer, with its score.
    struct OtherSeed {
        int32_t score;
        int qStart, qEnd, tStart, tEnd;
    };
    // The seeds of the pair's other alignments (after align() of this query
    // and target on this strand): the gapless stretch about every k-mer the
    // query strand shares with the target (as PairKmerSeeds samples them: any
    // exact match of 15 letters has one) outside the taken regions (its
    // score falling nowhere more than the z-drop below its best), scoring at
    // least kOtherSeedScore, best first (ties in target, then query order).
    void otherSeeds(const Sequence *targetSeqObj, bool reverse, const std::vector<Region> &taken,
                    std::vector<OtherSeed> &out);
    // The least gapless score of such a seed: about twenty net matches.
    static constexpr int32_t kOtherSeedScore = 40;

    // The pair's other alignments beside the `taken` regions (those found,
    // to which each one tried is added): each seed of otherSeeds on no path
    // taken is extended (alignFrom), and one on the path of none taken is
    // handed to accept(), which owns its cigar and tells whether it passes.
    // Seeds that give nothing new kOtherMisses times in a row end the
    // search: a repeat of many copies costs no more than a few extensions
    // past the last one kept.
    void otherAlignments(Sequence *targetSeqObj, bool reverse, std::vector<Region> &taken, EvalueComputation *evaluer,
                         const std::function<bool(s_align &, std::string &, const Region &)> &accept);
    static constexpr int kOtherMisses = 8;

    // A known forward alignment `path` ('M', 'I' query letter, 'D' target
    // letter) from (qStart, tStart), extended with the two banded extensions
    // from its ends: towards the start from the column before its first, on
    // the reversed prefixes, and towards the ends from the column after its
    // last. Each band lies about the diagonal of its own end, so the path in
    // between may drift by any number of diagonals. Score 0 when the path
    // leaves the sequences.
    s_align alignAround(Sequence *targetSeqObj, const std::string &path, int qStart, int tStart, std::string &backtrace,
                        EvalueComputation *evaluer);

    // For a forward, unwrapped alignment: the end of the seed segment and the
    // start the start-side extension picks from it, as align() finds them;
    // false when align() needs no extension (no segment, or one that spans
    // both sequences as it stands) or may take another alignment than this
    // extension's (the segment falls deeper than the z-drop).
    bool extensionStart(Sequence *targetSeqObj, int diagonal, int &qStart, int &tStart, int &qEnd, int &tEnd);

    // Walks an alignment path ('M', 'I' query letter, 'D' target letter) from
    // (qStart, tStart) of the sequences given to initQuery and targetSeqObj,
    // scored as the extension scores it (a gap of k letters costs
    // gapOpen + k * gapExtend); counts the identical match columns as align()
    // does. False when the path leaves the sequences.
    bool scorePath(const Sequence *targetSeqObj, const std::string &path, int qStart, int tStart, int32_t &score,
                   int &identical) const;

  private:
    // An identical column: one base on both sides, as the score takes the
    // letters (an ambiguity letter folded to a base it may stand for counts
    // as that base); the unknown code (N, X: scored as a mismatch even
    // against itself) is never one.
    bool sameBase(unsigned int q, unsigned int t) const {
        return q == t && q + 1 < static_cast<unsigned int>(alphabetSize);
    }
    struct Seed {
        int32_t score = 0;
        int qStart = -1, qEnd = -1, tStart = -1, tEnd = -1;
        int32_t drop = 0;
    };
    Seed chooseSeed(const char *queryLetters, const char *targetLetters, int Lt, int diagonal,
                    bool wrappedScoring) const;
    // The best stretch of the seed's segment that falls nowhere deeper than
    // the z-drop below its own peak (the part an extension from its end
    // holds), with its gapless score.
    Seed bestStretch(const char *queryLetters, const char *targetLetters, const Seed &seed) const;
    // The seed needs no extension: it spans F query letters and the whole
    // target, with no fall deeper than the z-drop.
    bool isWholeAlignment(const Seed &seed, int F, int Lt) const;

    // targetRev[Lt - 1 - i] = the code of target letter i for i < n (the
    // reversed prefix of n letters, in the last n bytes), grown to the target;
    // for a named target only the letters not reversed before.
    void reverseTargetPrefix(const Sequence *targetSeqObj, int n);

    // The index of a named target's sampled k-mers, or null where the pass
    // over the target is to be taken (see keptTargets).
    const SampledTargetKmers *keptKmers(const Sequence *targetSeqObj);

    // The seed as a gapless alignment of its own score, its path appended to
    // backtrace.
    s_align gapless(const Seed &seed, const uint8_t *qCodes, const uint8_t *tCodes, int Lt, int F, bool wrappedScoring,
                    std::string &backtrace, EvalueComputation *evaluer) const;

    // The two extensions from (qEnd, tEnd) on the query codes (qRevCodes
    // reversed) and the target; targetRev holds the reversed target prefix
    // up to tEnd. F: the query length aligned (half a wrapped query).
    s_align extend(const uint8_t *qCodes, const uint8_t *qRevCodes, const uint8_t *tCodes, int Lt, int F,
                   bool wrappedScoring, int qEnd, int tEnd, std::string &backtrace, EvalueComputation *evaluer);

    // The path (cigar words from (qStart, tStart) of qCodes and tCodes) cut
    // to its best stretch between falls deeper than the z-drop, its ends and
    // score set to that stretch's (no columns and score 0 when none scores).
    void keepBestStretch(const uint8_t *qCodes, const uint8_t *tCodes, std::vector<uint32_t> &runs, int &qStart,
                         int &tStart, int &qEnd, int &tEnd, int32_t &score) const;

    // the k-mers of the loaded query's two strands, indexed when first asked for
    PairKmerSeeds strandSeeds[2];
    bool strandIndexed[2] = {false, false};
    std::vector<int32_t> diagonalEnd;
    std::vector<int32_t> touchedDiagonals;

    // The targets named lately, each indexed from its second pair on (a
    // target met once costs no index), only where it has kMinIndexedLength
    // letters or more (a shorter one costs a pass of under a millisecond, and
    // a search's target pieces do not fill the cache) and at least
    // kIndexedLengthRatio times the query's length (else the query's lookups
    // cost about what the pass does). At most kKeptTargets, least recently
    // used replaced, and kKeptLetters target letters indexed: at 1.25 bytes a
    // letter and 256 kB a target at most 41 MB, the index of a few bacterial
    // genomes, while the longer targets are read as before.
    struct KeptTarget {
        uint64_t name = 0;
        const char *text = nullptr;
        int length = 0;
        uint64_t lastUse = 0;
        bool indexed = false;
        SampledTargetKmers kmers;
    };
    static constexpr size_t kKeptTargets = 4;
    static constexpr int64_t kKeptLetters = (int64_t)32 << 20;
    static constexpr int kIndexedLengthRatio = 8;
    static constexpr int kMinIndexedLength = 1 << 18;
    std::vector<KeptTarget> keptTargets;
    uint64_t useClock = 0;
    std::vector<uint64_t> matchScratch;
    static constexpr uint64_t kNoDiagonal = ~(uint64_t)0;
    std::vector<uint64_t> diagonalSlots;
    uint64_t targetName = 0;
    // the target whose reversed prefix of reversedLetters letters targetRev holds
    uint64_t reversedName = 0;
    const char *reversedText = nullptr;
    int reversedTargetLength = -1;
    int reversedLetters = 0;

    DiagonalSegmentScan segmentScan;
    uint8_t *targetRev;
    int32_t targetCapacity;
    const unsigned char *queryCodes;
    uint8_t *queryRev;
    int32_t queryCapacity;
    uint8_t *queryRevCompCodes;
    char *queryRevCompLetters;
    uint8_t *queryCompCodes;
    Sequence *query;
    int8_t *codeScores;
    BaseMatrix *matrix;
    int32_t gapOpen;
    int32_t gapExtend;
    int32_t zdrop;
    int alphabetSize;
};

#endif
