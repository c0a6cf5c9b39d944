// Duplicate finder of the query matcher. K-mer hits of one query are first
// scattered into BINS bins by the low bits of the target id; each bin is then
// processed with a one-byte-per-target slot array indexed by the remaining
// high bits, small enough to stay in the level-2 cache. It finds the hits that
// repeat the diagonal of the same target's previous hit and merges or reduces
// lists of (target, diagonal, score) records.
#ifndef QUELMO_CACHEFRIENDLYOPERATIONS_H
#define QUELMO_CACHEFRIENDLYOPERATIONS_H

#include <cstddef>
#include <cstdint>

#include "IndexTable.h"

struct __attribute__((__packed__)) CounterResult {
    unsigned int targetId;
    unsigned short diagonal;
    unsigned char score;

    static bool sortById(const CounterResult &a, const CounterResult &b) { return a.targetId < b.targetId; }
    static bool sortScore(const CounterResult &a, const CounterResult &b) { return a.score > b.score; }
};
static_assert(sizeof(CounterResult) == 7, "CounterResult must be packed to 7 bytes");

template <unsigned int BINS> class CacheFriendlyOperations {
  public:
    CacheFriendlyOperations(size_t maxElement, size_t initBinSize);
    ~CacheFriendlyOperations();
    CacheFriendlyOperations(const CacheFriendlyOperations &) = delete;
    CacheFriendlyOperations &operator=(const CacheFriendlyOperations &) = delete;

    // Hashes the index entries of query positions first..last (inclusive) and
    // extracts the repeated hits into output (at most outputCapacity records).
    // Positions are taken modulo 65536 only for the diagonal, so queries of any
    // length keep all their hits.
    size_t findDuplicates(IndexEntryLocal **input, CounterResult *output, size_t outputCapacity, size_t indexFrom,
                          size_t indexTo, bool computeTotalScore);
    // One record per target with the saturated sum of its scores.
    size_t mergeElementsByScore(CounterResult *inputOutputArray, size_t N);
    // Collapses repeated (target, diagonal) records.
    size_t mergeElementsByDiagonal(CounterResult *inputOutputArray, size_t N, bool keepScoredHits);
    // One record per target: its first record with the highest score.
    size_t keepMaxScoreElementOnly(CounterResult *inputOutputArray, size_t N);

    // Hits that findDuplicates left unexamined because the output was full;
    // cumulative over the life of the instance.
    size_t getDroppedRecords() const { return droppedRecords; }
    size_t getBinSize() const { return binSize; }

    void setupBinPointer();
    void hashIndexEntry(unsigned short position, IndexEntryLocal *input, size_t count, CounterResult *lastPosition);
    void hashElements(CounterResult *inputArray, size_t N);
    // Distributes the elements into the bins, growing the bins until they fit.
    void binElements(CounterResult *inputArray, size_t N);
    bool checkForOverflowAndResizeArray(bool includeTmpResult);
    size_t findDuplicates(CounterResult *output, size_t outputCapacity, bool computeTotalScore);
    size_t mergeScoreDuplicates(CounterResult *output);
    size_t mergeDiagonalDuplicates(CounterResult *output);
    size_t mergeDiagonalKeepScoredHitsDuplicates(CounterResult *output);
    size_t keepMaxElement(CounterResult *output);

  private:
    struct __attribute__((__packed__)) TmpResult {
        unsigned int targetId;
        unsigned short diagonal;
    };
    static constexpr unsigned int binShift() {
        unsigned int s = 0;
        while ((1u << s) < BINS)
            s++;
        return s;
    }
    static const unsigned int MASK_0_5 = BINS - 1;
    static const unsigned int SHIFT = binShift();

    size_t binCount(size_t bin) const { return static_cast<size_t>(bins[bin] - (binDataFrame + bin * binSize)); }
    void clearSlots(const CounterResult *start, size_t n);

    size_t duplicateBitArraySize;
    unsigned char *duplicateBitArray;
    size_t binSize;
    CounterResult **bins;
    CounterResult *binDataFrame;
    TmpResult *tmpElementBuffer;
    size_t droppedRecords;
};

#endif
