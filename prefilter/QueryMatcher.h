// Turns one query into its candidate target list. For every k-mer position
// the similar k-mers are looked up in the target index, the index entries are
// gathered in one flat hit buffer, and the duplicate finder reduces them to
// (target, diagonal, score) records; these are then scored by ungapped
// alignment (or by their repeated k-mer count), cut to the allowed number of
// hits with a 256-bin score histogram and sorted into hit_t records. All
// working memory is allocated once per matcher and reused for every query.
#ifndef QUELMO_QUERYMATCHER_H
#define QUELMO_QUERYMATCHER_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "CacheFriendlyOperations.h"
#include "ExactKmerBatch.h"
#include "IndexTable.h"
#include "Indexer.h"
#include "KmerGenerator.h"

class BaseMatrix;
class Sequence;
class SequenceLookup;
class UngappedAlignment;

// One accepted target of one query; targetId is the index within the current
// target split while matching and the target's key in a written line.
struct hit_t {
    unsigned int targetId;
    int score;
    short diagonal;

    // Larger absolute score first, ties by smaller target id.
    static bool compareHitsByScoreAndId(const hit_t &a, const hit_t &b) {
        const unsigned int sa =
            a.score < 0 ? 0u - static_cast<unsigned int>(a.score) : static_cast<unsigned int>(a.score);
        const unsigned int sb =
            b.score < 0 ? 0u - static_cast<unsigned int>(b.score) : static_cast<unsigned int>(b.score);
        if (sa != sb) {
            return sa > sb;
        }
        return a.targetId < b.targetId;
    }
};

struct statistics_t {
    double kmersPerPosition;
    size_t indexMatches;
    size_t repeatedDiagonalHits;
    size_t queryLength;
    size_t overflow;
    size_t passedTargets;
    // Index hits that could not be reduced because the record buffer was full.
    size_t droppedRecords;

    statistics_t()
        : kmersPerPosition(0.0), indexMatches(0), repeatedDiagonalHits(0), queryLength(0), overflow(0),
          passedTargets(0), droppedRecords(0) {}
};

class QueryMatcher;

// Extension point called after diagonal matching; may drop records, keeping
// the others in order at the front of foundDiagonals.
class QueryMatcherHook {
  public:
    virtual ~QueryMatcherHook() {}
    virtual size_t afterDiagonalMatchingHook(QueryMatcher &matcher, size_t resultSize) = 0;
};

class QueryMatcher {
  public:
    static const unsigned int NO_IDENTITY = 4294967295u;

    QueryMatcher(IndexTable *indexTable, SequenceLookup *sequenceLookup, BaseMatrix *kmerMatrix,
                 BaseMatrix *ungappedMatrix, short kmerThreshold, int kmerSize, size_t targetCount,
                 unsigned int maxSeqLen, size_t maxHitsArg, bool compBiasCorrection, float compBiasCorrectionScale,
                 bool diagonalScoring, unsigned int minDiagonalScore, bool exactKmerOnly);
    ~QueryMatcher();
    QueryMatcher(const QueryMatcher &) = delete;
    QueryMatcher &operator=(const QueryMatcher &) = delete;

    std::pair<hit_t *, size_t> matchQuery(Sequence *query, unsigned int identityId, bool targetsAreNucleotide);

    void setProfileMatrix(ScoreMatrix **matrices) { kmerGenerator->setDivideStrategy(matrices); }
    void setSubstitutionMatrix(ScoreMatrix *threeMer, ScoreMatrix *twoMer) {
        kmerGenerator->setDivideStrategy(threeMer, twoMer);
    }
    void setQueryMatcherHook(QueryMatcherHook *h) { hook = h; }
    // Exact k-mers over an occupancy table are looked up in batches (on by
    // default); off, one position after the other, which is the reference.
    void setBatchedLookup(bool on) { batchedLookup = on; }

    const statistics_t *getStatistics() const { return statistics; }

    // Writes "key TAB score TAB diagonal LF" and a NUL; returns the length
    // without the NUL. buffer must hold at least 31 bytes.
    static size_t prefilterHitToBuffer(char *buffer, const hit_t &hit);

    CounterResult *getFoundDiagonals() { return foundDiagonals; }

    size_t match(Sequence *query, float *bias);
    size_t radixSortByScoreSize(const unsigned int *histogram, CounterResult *output, unsigned int threshold,
                                const CounterResult *input, size_t n);
    std::pair<size_t, int> rescoreHits(Sequence *query, unsigned int *histogram, CounterResult *records, size_t count,
                                       UngappedAlignment *aligner, int lowerBound);
    template <int TYPE>
    std::pair<hit_t *, size_t> getResult(CounterResult *records, size_t count, unsigned int identityId,
                                         unsigned short threshold, UngappedAlignment *aligner, int scaleScore);

    void updateScoreBins(const CounterResult *records, size_t count);
    size_t getDoubleDiagonalMatches() const;
    // The score at which the histogram, summed from 255 down, reaches maxHits
    // (at least minDiagonalScore).
    unsigned int selectThreshold(const unsigned int *histogram) const;

    void initDiagonalMatcher(size_t numberOfTargets, unsigned int capacity);
    void deleteDiagonalMatcher(unsigned int bins);
    size_t findDuplicates(IndexEntryLocal **positionPointers, CounterResult *output, size_t capacity,
                          size_t firstPosition, size_t lastPosition, bool countMode);
    size_t mergeElements(CounterResult *records, size_t count, bool keepScored);
    size_t keepMaxScoreElementOnly(CounterResult *records, size_t count);
    unsigned int getActiveBins() const { return activeBins; }

  private:
    template <typename F> size_t dispatch(F f);
    size_t droppedRecordsSoFar();
    std::pair<hit_t *, size_t> selectCandidates(Sequence *query, size_t n, unsigned int identityId,
                                                bool targetsAreNucleotide);

    statistics_t *statistics;
    BaseMatrix *kmerMatrix;
    BaseMatrix *ungappedMatrix;
    KmerGenerator *kmerGenerator;
    IndexTable *indexTable;
    int kmerSize;
    bool compBiasCorrection;
    float compBiasCorrectionScale;
    bool exactKmerOnly;
    short kmerThreshold;
    unsigned int hitBufferCapacity;
    unsigned int targetCount;
    unsigned int activeBins;
    UngappedAlignment *ungappedAligner;
    unsigned int *scoreHistogram;
    hit_t *resultList;
    IndexEntryLocal **indexPointer;
    IndexEntryLocal *databaseHits;
    CounterResult *foundDiagonals;
    size_t foundDiagonalsCapacity;
    IndexEntryLocal *databaseHitsEnd;
    size_t maxHits;
    float *positionBias;
    bool diagonalScoring;
    unsigned int minDiagonalScore;
    Indexer indexer;
    QueryMatcherHook *hook;
    void *diagonalCounter;
    size_t maxLength;
    // Ranks of one position's similar k-mers that have a list in the index.
    std::vector<uint32_t> occupiedKmers;
    ExactKmerBatch *exactBatch;
    bool batchedLookup;
};

#endif
