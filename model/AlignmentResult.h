#ifndef QUELMO_ALIGNMENT_RESULT_H
#define QUELMO_ALIGNMENT_RESULT_H
// The alignment result record and its text line. The record and line functions
// are the exchange format between every aligning module and every module that
// reads alignment results (conversion, clustering, MSA, taxonomy), so they sit
// below the aligner and need no engine; Matcher inherits them, so callers say
// Matcher::result_t and Matcher::readAlignmentResults.
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

// One pairwise local alignment. A start above its end marks the reverse
// strand of that sequence. Positions are 0-based and inclusive.
struct AlignmentResult {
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
    // A score column written as a real number, as read (besthitperset writes
    // a natural-log p-value there); NaN for the integer bit score. `score`
    // then holds its leading integer digits. Writers print it back as
    // written, "%.3E".
    double realScore = std::numeric_limits<double>::quiet_NaN();

    // A score computed anew replaces whatever the score column held.
    void setScore(int value) {
        score = value;
        realScore = std::numeric_limits<double>::quiet_NaN();
    }

    AlignmentResult(unsigned int dbkey, int score, float qcov, float dbcov, float seqId, double eval, int alnLength,
                    int qStartPos, int qEndPos, int qLen, int dbStartPos, int dbEndPos, int dbLen, int queryOrfStartPos,
                    int queryOrfEndPos, int dbOrfStartPos, int dbOrfEndPos, const std::string &backtrace)
        : dbKey(dbkey), score(score), qcov(qcov), dbcov(dbcov), seqId(seqId), eval(eval), alnLength(alnLength),
          qStartPos(qStartPos), qEndPos(qEndPos), qLen(qLen), dbStartPos(dbStartPos), dbEndPos(dbEndPos), dbLen(dbLen),
          queryOrfStartPos(queryOrfStartPos), queryOrfEndPos(queryOrfEndPos), dbOrfStartPos(dbOrfStartPos),
          dbOrfEndPos(dbOrfEndPos), backtrace(backtrace) {}

    // Record without ORF information: the four ORF fields are -1.
    AlignmentResult(unsigned int dbkey, int score, float qcov, float dbcov, float seqId, double eval, int alnLength,
                    int qStartPos, int qEndPos, int qLen, int dbStartPos, int dbEndPos, int dbLen,
                    const std::string &backtrace)
        : AlignmentResult(dbkey, score, qcov, dbcov, seqId, eval, alnLength, qStartPos, qEndPos, qLen, dbStartPos,
                          dbEndPos, dbLen, -1, -1, -1, -1, backtrace) {}

    AlignmentResult()
        : dbKey(0), score(0), qcov(0), dbcov(0), seqId(0), eval(0), alnLength(0), qStartPos(0), qEndPos(0), qLen(0),
          dbStartPos(0), dbEndPos(0), dbLen(0), queryOrfStartPos(-1), queryOrfEndPos(-1), dbOrfStartPos(-1),
          dbOrfEndPos(-1) {}
};

class AlignmentResultIO {
  public:
    typedef AlignmentResult result_t;

    // Writes one result line plus a NUL (not counted); returns the line length
    // including its newline. Buffer: < 200 bytes plus the backtrace.
    static size_t resultToBuffer(char *buffer, const result_t &result, bool addBacktrace, bool compress = true,
                                 bool addOrfPosition = false);

    static std::string compressAlignment(const std::string &bt);
    static std::string uncompressAlignment(const std::string &cbt);

    // Parses one line (ending with newline or NUL). Fatal on malformed lines.
    static result_t parseAlignmentRecord(const char *data, bool readCompressed = false);

    // The target key that starts a prefilter or alignment line: decimal digits
    // up to a TAB, space, LF or NUL. A blank line, a key that is not a number
    // or does not fit 32 bits ends the process with the corrupt-result error
    // naming entry entryKey of database dbName; keyName says what the key is.
    static unsigned int parseTargetKey(const char *line, unsigned int entryKey, const char *dbName,
                                       const char *keyName = "a target key");

    // Appends every line of one database entry; a null entry appends nothing.
    static void readAlignmentResults(std::vector<result_t> &result, const char *data, bool readCompressed = false);

    static int computeAlnLength(int qStart, int qEnd, int dbStart, int dbEnd);

    // Hit order within an alignment entry: e-value, score, target length, key.
    static bool compareHits(const result_t &first, const result_t &second);
    // Per target, strand pair and diagonal (chaining).
    static bool compareHitsByPosAndStrand(const result_t &first, const result_t &second);
    // Along the query.
    static bool compareHitByPos(const result_t &first, const result_t &second);

    // Fraction of a sequence of length len covered by [start, end] (either order).
    static float computeCov(unsigned int startPos, unsigned int endPos, unsigned int len);
};

#endif
