/*
 * Declares a class that is configured once and then run: the constructor fills the members, and
 * the threads started by a run read them without locks. What changes per query lives in each
 * thread's own Sequence and Matcher objects, so a member modified during a run would be a data
 * race. The static functions need no instance.
 */
#ifndef QUELMO_ALIGNMENT_H
#define QUELMO_ALIGNMENT_H
// The alignment module behind `align` and `lcaalign`: reads the options,
// resolves how deep alignments are computed, opens query, target and
// prefilter databases and aligns every prefilter entry on all threads into an
// alignment result database. Also the two static tests other modules reuse:
// the engine mode from the options and the acceptance test of one record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Matcher.h"

class BaseMatrix;
class EvalueComputation;
class IndexReader;
class Parameters;
class Sequence;
class TargetMapper;
class DBWriter;
template <typename T> class DBReader;

class Alignment {
  public:
    Alignment(const std::string &querySeqDB, const std::string &targetSeqDB, const std::string &prefDB,
              const std::string &prefDBIndex, const std::string &outDB, const std::string &outDBIndex,
              const Parameters &par, bool lcaAlign);
    ~Alignment();
    // The destructor deletes raw pointers, so a copy would free the matrices and readers twice.
    Alignment(const Alignment &) = delete;
    Alignment &operator=(const Alignment &) = delete;

    void run();
    void run(unsigned int mpiRank, unsigned int mpiNumProc);

    static unsigned int initSWMode(unsigned int alignmentMode, float covThr, float seqIdThr);

    static bool checkCriteria(Matcher::result_t &res, bool isIdentity, double evalThr, double seqIdThr, int alnLenThr,
                              int covMode, float covThr);

    static uint64_t estimateHDDMemoryConsumption(int dbSize, int maxSeqs);

    // Tries up to altAlignments further alignments for each non-identity hit present on entry and
    // appends those that pass, so swResults is unsorted afterwards. dbSeq is left masked and must
    // be mapped again before reuse.
    void computeAlternativeAlignment(const TargetMapper &targets, unsigned int queryDbKey, Sequence &dbSeq,
                                     std::vector<Matcher::result_t> &swResults, Matcher &matcher, float covThr,
                                     float evalThr, int swMode, int thread_idx);

  private:
    void run(const std::string &outDB, const std::string &outDBIndex, size_t dbFrom, size_t dbSize, bool merge);
    // Adds to both counters, so the caller sets them to 0 once before the first batch.
    void alignEntries(DBWriter &dbw, EvalueComputation &evaluer, size_t first, size_t count, size_t &alignmentsNum,
                      size_t &totalPassedNum);

    // Set to 0 when realigning, while lengthCoverageThreshold keeps the user's value for the
    // length check made before aligning.
    double coverageThreshold;
    double lengthCoverageThreshold;
    int coverageMode;
    int seqIdMode;
    double evalueThreshold;
    double seqIdThreshold;
    int minAlnLength;
    // Lets equal keys count as an identity even when the two database names differ.
    bool addSelfMatches;
    bool addBacktrace;
    bool realign;
    float realignCoverageThreshold;
    bool sameQueryTargetDb;
    float scoreBias;
    float realignScoreBias;
    int realignMaxSeqs;
    int engineMode;
    int realignEngineMode;
    int lcaEngineMode;
    int threads;
    int compressed;
    std::string outputDb;
    std::string outputDbIndex;
    size_t maxSeqLen;
    int querySeqType;
    int targetSeqType;
    bool compBiasCorrection;
    float compBiasCorrectionScale;
    int altAlignments;
    int alignmentOutputMode;
    int maxAccept;
    // Counts rejections in a row: an accepted hit resets the count.
    int maxReject;
    bool wrappedScoring;
    BaseMatrix *matrix;
    int gapOpen;
    int gapExtend;
    float corrScoreWeight;
    int zdrop;
    bool lcaAlign;
    // Null unless realignment has a score bias of its own.
    BaseMatrix *realignMatrix;
    DBReader<unsigned int> *queryReader;
    IndexReader *queryIndexReader;
    DBReader<unsigned int> *targetReader;
    IndexReader *targetIndexReader;
    DBReader<unsigned int> *prefilterReader;
    bool bidirectionalPrefilter;
};

#endif
