#ifndef QUELMO_STRIPED_SMITH_WATERMAN_H
#define QUELMO_STRIPED_SMITH_WATERMAN_H
// Striped Smith-Waterman engine for amino-acid sequences and profiles: one
// instance per worker thread loads a query (ssw_init, which stripes the query
// profile once) and then aligns many targets against it (ssw_align). The
// forward scoring passes run over 256-bit vectors, 32 unsigned 8-bit lanes
// first and 16 signed 16-bit lanes only when the 8-bit pass saturates; a
// 16-bit pass that saturates in turn is rescored by a scalar 32-bit pass.
// Start positions come from a reverse pass, the path from a banded dynamic
// program over the start-end rectangle.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "simd256.h"

class BaseMatrix;
class Sequence;
class EvalueComputation;

// Result of one pairwise alignment of the engines.
struct s_align {
    uint32_t score;
    uint32_t secondScore;
    int32_t dbStartPos;
    int32_t dbEndPos;
    int32_t qStartPos;
    int32_t qEndPos;
    int32_t secondDbEndPos;
    float qCov;
    float tCov;
    uint32_t *cigar; // (length << 4 | op), released by the caller with delete[]
    int32_t cigarLen;
    double evalue;
    int32_t identicalCount;

    s_align()
        : score(0), secondScore(0), dbStartPos(-1), dbEndPos(-1), qStartPos(-1), qEndPos(-1), secondDbEndPos(-1),
          qCov(0), tCov(0), cigar(nullptr), cigarLen(0), evalue(0), identicalCount(0) {}
};

// Writes one row of a striped query profile: vector s, lane k holds query
// position s + k * segLen (Farrar's layout); positions past the query length
// get the padding value. Used for every score and consensus row of the
// forward and reverse profiles.
template <typename T, int Lanes, typename ValueAt>
inline T *stripeRow(T *out, int32_t segLen, int32_t len, T pad, ValueAt valueAt) {
    for (int32_t s = 0; s < segLen; ++s) {
        for (int k = 0; k < Lanes; ++k) {
            const int32_t pos = s + k * segLen;
            *out++ = pos < len ? valueAt(pos) : pad;
        }
    }
    return out;
}

class SmithWaterman {
  public:
    struct s_profile {
        simd::vec *byteProfile;
        simd::vec *wordProfile;
        simd::vec *byteProfileRev;
        simd::vec *wordProfileRev;
        simd::vec *consensusByte;
        simd::vec *consensusWord;
        simd::vec *consensusByteRev;
        simd::vec *consensusWordRev;
        uint8_t *querySequence;
        uint8_t *queryRevSequence;
        uint8_t *queryConsensus;
        uint8_t *queryConsensusRev;
        int8_t *compositionBias;
        int8_t *compositionBiasRev;
        int8_t *scores;
        int8_t *scoresRev;
        int32_t queryLength;
        int32_t sequenceType;
        int32_t alphabetSize;
        uint8_t bias;
        int16_t **wordScoreRows;
    };

    struct alignment_end {
        uint16_t score;
        int32_t dbPos;
        int32_t qPos;
    };

    struct cigar {
        uint32_t *runs;
        int32_t length;
    };

    SmithWaterman(size_t maxSequenceLength, int alphabetSize, bool compBiasCorrection, float compBiasCorrectionScale,
                  int targetSeqType);
    ~SmithWaterman();
    SmithWaterman(const SmithWaterman &) = delete;
    SmithWaterman &operator=(const SmithWaterman &) = delete;

    // Loads a query. scores: the A x A byte matrix (sequence query) or the
    // query's alignment profile, A rows of L bytes (profile query).
    void ssw_init(const Sequence *q, const int8_t *scores, const BaseMatrix *m);

    // The same from plain arrays: codes (and consensus codes for a profile),
    // the per-position composition bias (null for none). Used by ssw_init and
    // by tests without a Sequence.
    void initQueryProfile(const uint8_t *codes, const uint8_t *consensus, int length, int seqType, int64_t id,
                          const int8_t *scores, const int8_t *compBias);

    s_align ssw_align(const unsigned char *dbSeq, const unsigned char *dbConsensus, const int8_t *dbProfile, int dbLen,
                      std::string &backtrace, uint8_t gapOpen, uint8_t gapExtend, uint8_t alignmentMode,
                      double evalueThr, EvalueComputation *evaluer, int covMode, float covThr,
                      float correlationScoreWeight, int maskLen, size_t id = 0);

    // Best ungapped local score of the query against the target, 0 to 255.
    int ungapped_alignment(const unsigned char *dbSeq, int dbLen);

    // Alignment of the loaded query with itself.
    s_align scoreIdentical(const unsigned char *dbSeq, int L, EvalueComputation *evaluer, int alignmentMode,
                           std::string &backtrace);

    // One forward/backward scoring pass (see the .cpp for the recurrence).
    template <unsigned int type>
    std::pair<alignment_end, alignment_end>
    sw_sse2_byte(const unsigned char *dbSeq, const simd::vec *dbProfile, int8_t reverse, int32_t dbLen,
                 int32_t queryLength, uint8_t gapOpen, uint8_t gapExtend, const simd::vec *queryProfileByte,
                 const simd::vec *qConsensus, uint8_t terminate, uint8_t bias, int32_t maskLen);
    template <unsigned int type>
    std::pair<alignment_end, alignment_end>
    sw_sse2_word(const unsigned char *dbSeq, const simd::vec *dbProfile, int8_t reverse, int32_t dbLen,
                 int32_t queryLength, uint8_t gapOpen, uint8_t gapExtend, const simd::vec *queryProfileWord,
                 const simd::vec *qConsensus, uint16_t terminate, uint8_t bias, int32_t maskLen);

    // The 8-bit pass on offset cells (signed bytes holding H - 128), used for
    // every kind but profile-against-profile; see the .cpp.
    std::pair<alignment_end, alignment_end> sw_sse2_byte_offset(const unsigned char *dbSeq, int8_t reverse,
                                                                int32_t dbLen, int32_t queryLength, uint8_t gapOpen,
                                                                uint8_t gapExtend, const simd::vec *queryProfileSigned,
                                                                uint8_t terminate, int32_t maskLen);

    static float computeCov(unsigned int startPos, unsigned int endPos, unsigned int len);
    static int computeCorrelationScore(const int8_t *scores, size_t n);
    static char cigar_int_to_op(uint32_t cigar_int);
    static uint32_t cigar_int_to_len(uint32_t cigar_int);
    // Walks a CIGAR path from (qStart, tStart): appends one 'M', 'I' or 'D'
    // per column to backtrace and calls onMatch(q, t) on every match column.
    template <typename OnMatch>
    static void expandCigar(const uint32_t *cigar, int32_t cigarLen, int32_t qStart, int32_t tStart,
                            std::string &backtrace, OnMatch onMatch) {
        int32_t q = qStart;
        int32_t t = tStart;
        for (int32_t c = 0; c < cigarLen; ++c) {
            const char op = cigar_int_to_op(cigar[c]);
            const uint32_t n = cigar_int_to_len(cigar[c]);
            for (uint32_t k = 0; k < n; ++k) {
                if (op == 'M') {
                    onMatch(q, t);
                    backtrace.push_back('M');
                    ++q;
                    ++t;
                } else if (op == 'I') {
                    backtrace.push_back('I');
                    ++q;
                } else {
                    backtrace.push_back('D');
                    ++t;
                }
            }
        }
    }
    static int16_t sse2_extract_epi16(__m128i v, int pos);
    static void printVector(__m128i v);
    static void printVectorUS(__m128i v);

    static void createTargetProfile(simd::vec *out, const int8_t *profile, int dbLen, int lanes, uint8_t bias);
    static int computeBias(int dbLen, const int8_t *profile, int alphabetSize);
    static void reverseMat(int8_t *out, const int8_t *rows, int rowCount, int rowLength);

    // Set when the last forward pass could only be scored exactly in 32 bits.
    bool lastPassWasWide() const { return usedWidePass; }

    size_t capacity() const { return maxSeqLen; }

  private:
    template <unsigned int type, bool profileQuery>
    s_align ssw_align_private(const unsigned char *dbSeq, const int8_t *dbProfile, int dbLen, std::string &backtrace,
                              uint8_t gapOpen, uint8_t gapExtend, uint8_t alignmentMode, double evalueThr,
                              EvalueComputation *evaluer, int covMode, float covThr, float correlationScoreWeight,
                              int maskLen);

    template <unsigned int type, bool profileQuery>
    cigar *banded_sw(const unsigned char *dbSeq, const uint8_t *query, const uint8_t *queryConsensus,
                     const int8_t *compositionBias, int32_t refLen, int32_t readLen, int32_t queryStart,
                     int32_t targetStart, int32_t score, uint32_t gapOpen, uint32_t gapExtend, int32_t band_width,
                     const int8_t *queryScores, const int8_t *targetScores, int32_t queryRowLen, int32_t targetRowLen);

    void computerBacktrace(const s_profile *query, const unsigned char *dbSeq, s_align &result, std::string &backtrace,
                           uint32_t &aaIds, int8_t *scorePerCol, size_t &mStatesCnt);

    // Exact forward/backward pass in 32-bit integers for pairs whose score
    // does not fit 16 bits. Same tie rules as the vector passes.
    template <unsigned int type, bool profileQuery>
    alignment_end sw_scalar_wide(const unsigned char *dbSeq, const int8_t *dbProfile, bool reverse, int32_t dbLen,
                                 int32_t queryLength, int32_t qOffset, uint8_t gapOpen, uint8_t gapExtend,
                                 int64_t terminate);

    void allocate(size_t maxLen);
    void release();
    void ensureQueryCapacity(size_t len);
    void ensureTargetCapacity(size_t len);
    int cellScore(int qPos, unsigned char tCode, int64_t tPos, const int8_t *dbProfile, int dbLen) const;
    int queryScoreAt(int r, int pos) const;
    void ensureBiasedByteProfile();
    void ensureWordProfile();

    simd::vec *hLoad;
    simd::vec *hStore;
    simd::vec *eRow;
    simd::vec *hMax;
    uint8_t *maxColumn;
    simd::vec *byteProfileSigned; // 8-bit profile without bias for the offset-cell passes
    __m128i *columnMaxVec;
    simd::vec *columnMaxFull; // per column the whole column-maximum vector (offset pass) // per column the 16-byte
                              // half-reduced column maximum (8-bit forward pass)
    simd::vec *targetProfile;
    int32_t segSize;
    bool targetIsProfile;
    bool queryIsProfile;
    s_profile *profile;
    int64_t queryId;
    uint64_t targetId;
    float *biasWork;
    int8_t *scorePerColumn;
    int16_t *wordScoreData;
    bool compBiasCorr;
    float compBiasCorrScale;

    size_t maxSeqLen;
    size_t targetCapacity;
    int alphabetSize;
    bool usedWidePass;
    bool queryLoaded;
    bool biasedBytesStriped; // byteProfile and consensusByte hold the loaded query
    bool wordsStriped;       // wordProfile and consensusWord hold the loaded query
    int32_t *wideRows;       // scratch of sw_scalar_wide: 3 * (maxSeqLen + 1)
    int64_t wideScore;       // full score of the last sw_scalar_wide
};

#endif
