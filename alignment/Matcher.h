#ifndef QUELMO_MATCHER_H
#define QUELMO_MATCHER_H
// Pairwise aligner of one query against one target at a time, and the
// alignment result record with its text line. The record and line functions
// are the exchange format between every aligning module and every module that
// reads alignment results (conversion, clustering, MSA, taxonomy), so they are
// static members that need no engine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BaseMatrix;
class Sequence;
class SmithWaterman;
class BandedNucleotideAligner;
class EvalueComputation;

class Matcher {
  public:
    // Depth of the alignment the engine computes.
    static const unsigned int SW_SCORE_END = 0;       // score and end positions
    static const unsigned int SW_SCORE_START_COV = 1; // also starts and coverages
    static const unsigned int SW_BACKTRACE = 2;       // also path and identities

    // One pairwise local alignment. A start above its end marks the reverse
    // strand of that sequence. Positions are 0-based and inclusive.
    struct result_t {
        unsigned int dbKey;
        int score; // bit score
        float qcov;
        float dbcov;
        float seqId;
        double eval;
        int alnLength;
        int qStartPos; // -1 when only end positions were computed
        int qEndPos;
        int qLen;
        int dbStartPos; // -1 when only end positions were computed
        int dbEndPos;
        int dbLen;
        int queryOrfStartPos;
        int queryOrfEndPos;
        int dbOrfStartPos;
        int dbOrfEndPos;
        std::string backtrace;

        result_t(unsigned int dbkey, int score, float qcov, float dbcov, float seqId, double eval, int alnLength,
                 int qStartPos, int qEndPos, int qLen, int dbStartPos, int dbEndPos, int dbLen, int queryOrfStartPos,
                 int queryOrfEndPos, int dbOrfStartPos, int dbOrfEndPos, const std::string &backtrace)
            : dbKey(dbkey), score(score), qcov(qcov), dbcov(dbcov), seqId(seqId), eval(eval), alnLength(alnLength),
              qStartPos(qStartPos), qEndPos(qEndPos), qLen(qLen), dbStartPos(dbStartPos), dbEndPos(dbEndPos),
              dbLen(dbLen), queryOrfStartPos(queryOrfStartPos), queryOrfEndPos(queryOrfEndPos),
              dbOrfStartPos(dbOrfStartPos), dbOrfEndPos(dbOrfEndPos), backtrace(backtrace) {}

        // Record without ORF information: the four ORF fields are -1.
        result_t(unsigned int dbkey, int score, float qcov, float dbcov, float seqId, double eval, int alnLength,
                 int qStartPos, int qEndPos, int qLen, int dbStartPos, int dbEndPos, int dbLen,
                 const std::string &backtrace)
            : result_t(dbkey, score, qcov, dbcov, seqId, eval, alnLength, qStartPos, qEndPos, qLen, dbStartPos,
                       dbEndPos, dbLen, -1, -1, -1, -1, backtrace) {}

        result_t()
            : dbKey(0), score(0), qcov(0), dbcov(0), seqId(0), eval(0), alnLength(0), qStartPos(0), qEndPos(0), qLen(0),
              dbStartPos(0), dbEndPos(0), dbLen(0), queryOrfStartPos(-1), queryOrfEndPos(-1), dbOrfStartPos(-1),
              dbOrfEndPos(-1) {}
    };

    Matcher(int querySeqType, int targetSeqType, int maxSeqLen, BaseMatrix *m, EvalueComputation *evaluer,
            bool aaBiasCorrection, float aaBiasCorrectionScale, int gapOpen, int gapExtend,
            float correlationScoreWeight, int zdrop);
    ~Matcher();
    Matcher(const Matcher &) = delete;
    Matcher &operator=(const Matcher &) = delete;

    // Replaces the byte copy of the matrix handed to the striped engine.
    void setSubstitutionMatrix(BaseMatrix *m);

    // Loads a query into the engine; call again for every new query.
    void initQuery(Sequence *query);

    // Aligns the current query with one mapped target. diagonal 2147483647
    // means "no diagonal"; the nucleotide engine needs one.
    result_t getSWResult(Sequence *dbSeq, int diagonal, bool isReverse, int covMode, float covThr, double evalThr,
                         unsigned int alignmentMode, unsigned int seqIdMode, bool isIdentical,
                         bool wrappedScoring = false);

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

    // Writes one result line plus a NUL (not counted); returns the line length
    // including its newline. Buffer: < 200 bytes plus the backtrace.
    static size_t resultToBuffer(char *buffer, const result_t &result, bool addBacktrace, bool compress = true,
                                 bool addOrfPosition = false);

    static std::string compressAlignment(const std::string &bt);
    static std::string uncompressAlignment(const std::string &cbt);

    // Parses one line (ending with newline or NUL). Fatal on malformed lines.
    static result_t parseAlignmentRecord(const char *data, bool readCompressed = false);

    // Appends every line of one database entry; a null entry appends nothing.
    static void readAlignmentResults(std::vector<result_t> &result, const char *data, bool readCompressed = false);

    static int computeAlnLength(int qStart, int qEnd, int dbStart, int dbEnd);

    // Hit order within an alignment entry: e-value, score, target length, key.
    static bool compareHits(const result_t &first, const result_t &second);
    // Per target, strand pair and diagonal (chaining).
    static bool compareHitsByPosAndStrand(const result_t &first, const result_t &second);
    // Along the query.
    static bool compareHitByPos(const result_t &first, const result_t &second);

  private:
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
