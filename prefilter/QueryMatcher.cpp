// Matching of one query against the target k-mer index: k-mer lookups into
// the hit buffer, batched duplicate finding, and the hit line writer.
#include "QueryMatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Dbtype.h"
#include "Itoa.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"
#include "UngappedAlignment.h"
#include "Util.h"

// Sizes the buffers from the number of targets once, so that matching a query needs no allocation
// per hit. The order matters: the duplicate finder and the pointer array depend on capacities set
// further up, and kmerGenerator is built from the alphabet size of the given index. exactBatch
// exists just for exact k-mers, so a null pointer there switches the batched path of match off.
QueryMatcher::QueryMatcher(IndexTable *indexTable, SequenceLookup *sequenceLookup, BaseMatrix *kmerMatrix,
                           BaseMatrix *ungappedMatrix, short kmerThreshold, int kmerSize, size_t numberOfTargets,
                           unsigned int maxSeqLen, size_t maxHitsArg, bool compBiasCorrection,
                           float compBiasCorrectionScale, bool diagonalScoring, unsigned int minDiagonalScore,
                           bool exactKmerOnly)
    : kmerMatrix(kmerMatrix), ungappedMatrix(ungappedMatrix), indexTable(indexTable), kmerSize(kmerSize),
      compBiasCorrection(compBiasCorrection), compBiasCorrectionScale(compBiasCorrectionScale),
      exactKmerOnly(exactKmerOnly), kmerThreshold(kmerThreshold), ungappedAligner(nullptr),
      diagonalScoring(diagonalScoring), minDiagonalScore(minDiagonalScore),
      indexer(static_cast<size_t>(indexTable->getAlphabetSize()), kmerSize), hook(nullptr), diagonalCounter(nullptr),
      maxLength(maxSeqLen), exactBatch(exactKmerOnly ? new ExactKmerBatch(indexTable) : nullptr), batchedLookup(true) {
    kmerGenerator = new KmerGenerator(static_cast<size_t>(kmerSize), static_cast<size_t>(indexTable->getAlphabetSize()),
                                      kmerThreshold);
    statistics = new statistics_t();
    // Up to 1000000 targets the buffers keep a fixed minimum size. Above that they grow with the
    // targets: 3000000 targets give room for 3000000 records and 6000000 hits, while 3000000000
    // targets would need 6000000000 hits and are held at 4294967295.
    if (numberOfTargets > 1000000) {
        foundDiagonalsCapacity = numberOfTargets;
        // Twice the targets would not fit the 32-bit capacity for very large
        // splits; saturate instead of wrapping to a tiny buffer.
        const size_t twice = 2 * numberOfTargets;
        hitBufferCapacity =
            static_cast<unsigned int>(std::min<size_t>(twice, std::numeric_limits<unsigned int>::max()));
    } else {
        foundDiagonalsCapacity = 1000000;
        hitBufferCapacity = 2000000;
    }
    targetCount = static_cast<unsigned int>(numberOfTargets);
    maxHits = std::min(maxHitsArg, numberOfTargets);

    resultList = static_cast<hit_t *>(mem_align(32, std::max<size_t>(1, maxHitsArg + 1) * sizeof(hit_t)));
    databaseHits =
        static_cast<IndexEntryLocal *>(malloc(static_cast<size_t>(hitBufferCapacity) * sizeof(IndexEntryLocal)));
    Util::checkAllocation(databaseHits, "Can not allocate databaseHits memory in QueryMatcher");
    databaseHitsEnd = databaseHits + hitBufferCapacity;
    foundDiagonals = static_cast<CounterResult *>(calloc(foundDiagonalsCapacity, sizeof(CounterResult)));
    Util::checkAllocation(foundDiagonals, "Can not allocate foundDiagonals memory in QueryMatcher");
    // match stores a start pointer per k-mer position plus an end pointer behind the last one, so
    // queries must not be longer than maxLength.
    indexPointer = static_cast<IndexEntryLocal **>(malloc((maxLength + 2) * sizeof(IndexEntryLocal *)));
    Util::checkAllocation(indexPointer, "Can not allocate indexPointer memory in QueryMatcher");
    scoreHistogram = new unsigned int[256];
    memset(scoreHistogram, 0, 256 * sizeof(unsigned int));

    // Needs hitBufferCapacity, which is split among the bins, and sets activeBins, on which each
    // later dispatch call relies.
    initDiagonalMatcher(numberOfTargets, hitBufferCapacity);
    // Without diagonal scoring the aligner stays null. match and matchQuery therefore test
    // diagonalScoring before they use it.
    if (diagonalScoring) {
        ungappedAligner = new UngappedAlignment(maxSeqLen, ungappedMatrix, sequenceLookup);
    }
    positionBias = new float[maxLength + 1];
}

// The duplicate finder is reached through a void pointer and must be deleted by its real type,
// which deleteDiagonalMatcher recovers from activeBins. The other buffers are released by the
// counterpart of the call that made them: free for the malloc, calloc and aligned blocks, delete
// for the objects.
QueryMatcher::~QueryMatcher() {
    deleteDiagonalMatcher(activeBins);
    free(resultList);
    free(databaseHits);
    free(foundDiagonals);
    free(indexPointer);
    delete[] scoreHistogram;
    delete ungappedAligner;
    delete[] positionBias;
    delete statistics;
    delete kmerGenerator;
    delete exactBatch;
}

namespace {
// Lookahead of the index prefetches, in similar k-mers.
const size_t BOUNDS_PREFETCH_DISTANCE = 16;
// Shorter than the distance for the bounds because this hint has to read starts itself: the bounds
// it needs were requested 12 k-mers earlier.
const size_t LIST_PREFETCH_DISTANCE = 4;

// Most index lists hold a few entries; a library call per list costs more
// than the copy itself.
inline void copyEntries(IndexEntryLocal *dst, const IndexEntryLocal *src, size_t c) {
    // Enters at the highest element and falls through down to element 0, so a count of 3 copies
    // dst[2], dst[1], dst[0]. Longer lists go to memcpy, hence source and destination must not
    // overlap.
    switch (c) {
    case 4:
        dst[3] = src[3];
        // fall through
    case 3:
        dst[2] = src[2];
        // fall through
    case 2:
        dst[1] = src[1];
        // fall through
    case 1:
        dst[0] = src[0];
        break;
    default:
        memcpy(dst, src, c * sizeof(IndexEntryLocal));
        break;
    }
}
} // namespace

namespace {
// Exact k-mers look up one list per query position, and the lists lie
// scattered over the whole index: three dependent reads (occupancy word or
// offset, list bounds, list) that each miss the cache. At position p this asks
// for the occupancy word (or offset) of the k-mer STEP_AHEAD * 3 positions on,
// the list bounds of the one STEP_AHEAD * 2 on and the list of the one
// STEP_AHEAD on, so that every read of the match finds its line loaded. Hints
// only: what is matched does not depend on them.
class ExactLookahead {
  public:
    ExactLookahead(const IndexTable *table, const Sequence *query, size_t lastStart)
        : table(table), codes(query->codes), offsets(query->kmerPatternPositions),
          k(static_cast<unsigned int>(table->getKmerSize())), alphabet(table->getAlphabetSize()),
          lastStart(lastStart) {
        // advance(0) begins with position 24, so the first 24 positions have to be put into the
        // ring here. A short query stops at lastStart, the last position where a whole k-mer fits.
        for (size_t at = 0; at < 3 * STEP_AHEAD && at <= lastStart; ++at) {
            first(at);
        }
    }

    // To be called once per position in rising order, since the later stages read indexes that
    // earlier calls left in the ring. At position 0 it runs the first stage for 24, the second for
    // 16 and the third for 8; near the end of the query the stages drop out one by one as their
    // position passes lastStart.
    void advance(size_t p) {
        if (p + 3 * STEP_AHEAD <= lastStart) {
            first(p + 3 * STEP_AHEAD);
        }
        if (p + 2 * STEP_AHEAD <= lastStart) {
            second(ring[(p + 2 * STEP_AHEAD) % RING]);
        }
        if (p + STEP_AHEAD <= lastStart) {
            third(ring[(p + STEP_AHEAD) % RING]);
        }
    }

  private:
    static const size_t STEP_AHEAD = 8;
    // Must stay larger than 3 * STEP_AHEAD: an index is written 24 positions before its use, and
    // with 32 slots it is not overwritten until its last stage has read it.
    static const size_t RING = 32;
    const IndexTable *table;
    const unsigned char *codes;
    const unsigned char *offsets;
    unsigned int k;
    int alphabet;
    size_t lastStart;
    size_t ring[RING] = {};

    // the k-mer index at a position, first residue least significant; a
    // k-mer with X gets a value past the table and no hints after the first
    size_t indexAt(size_t at) const {
        size_t index = 0;
        // Runs from the last residue to the first, so the first ends up with weight 1. With
        // alphabet 20 and codes 1, 2, 3 the value goes 3, then 3 * 20 + 2 = 62, then 62 * 20 + 1 =
        // 1241.
        for (unsigned int i = k; i-- > 0;) {
            index = index * alphabet + codes[at + offsets[i]];
        }
        return index;
    }
    void first(size_t at) {
        const size_t index = indexAt(at);
        ring[at % RING] = index;
        if (table->hasOccupancy()) {
            table->prefetchOccupancy(index);
        } else {
            // The clamp keeps the address within the offsets, which have one closing entry at the
            // table size.
            __builtin_prefetch(table->getOffsets() + std::min(index, table->getTableSize()));
        }
    }
    void second(size_t index) const {
        // The calls below really read the table, unlike a prefetch, so an index outside it has to
        // be turned away first.
        if (index >= table->getTableSize()) {
            return;
        }
        if (table->hasOccupancy()) {
            if (table->isOccupied(index)) {
                __builtin_prefetch(table->getListStarts() + table->occupiedBefore(index));
            }
        } else {
            // Without occupancy words the offset leads straight to the list, so the list is
            // already requested in this stage and third has nothing left to do.
            __builtin_prefetch(table->getEntries() + table->getOffsets()[index]);
        }
    }
    void third(size_t index) const {
        // Reads the list start that second asked for 8 positions earlier; without occupancy the
        // condition fails and no hint is given.
        if (index < table->getTableSize() && table->hasOccupancy() && table->isOccupied(index)) {
            __builtin_prefetch(table->getEntries() + table->getListStarts()[table->occupiedBefore(index)]);
        }
    }
};
} // namespace

// Turns the untyped diagonalCounter back into the class it was created as and hands it to f, which
// must return size_t in each instantiation. The cast is right only while activeBins matches the
// object, so the cases here and in initDiagonalMatcher have to be changed together. An unknown bin
// count returns 0 without calling f.
template <typename F> size_t QueryMatcher::dispatch(F f) {
    switch (activeBins) {
    case 2:
        return f(static_cast<CacheFriendlyOperations<2> *>(diagonalCounter));
    case 4:
        return f(static_cast<CacheFriendlyOperations<4> *>(diagonalCounter));
    case 8:
        return f(static_cast<CacheFriendlyOperations<8> *>(diagonalCounter));
    case 16:
        return f(static_cast<CacheFriendlyOperations<16> *>(diagonalCounter));
    case 32:
        return f(static_cast<CacheFriendlyOperations<32> *>(diagonalCounter));
    case 64:
        return f(static_cast<CacheFriendlyOperations<64> *>(diagonalCounter));
    case 128:
        return f(static_cast<CacheFriendlyOperations<128> *>(diagonalCounter));
    case 256:
        return f(static_cast<CacheFriendlyOperations<256> *>(diagonalCounter));
    case 512:
        return f(static_cast<CacheFriendlyOperations<512> *>(diagonalCounter));
    case 1024:
        return f(static_cast<CacheFriendlyOperations<1024> *>(diagonalCounter));
    case 2048:
        return f(static_cast<CacheFriendlyOperations<2048> *>(diagonalCounter));
    default:
        return 0;
    }
}

// Picks the smallest power of two of bins for which the targets per bin are fewer than the bytes
// of L2 cache. With a cache of 1048576 bytes and 5000000 targets, 4 bins leave 1250000 each, 8
// bins leave 625000, so 8 is taken. If even 1024 bins are not enough, 2048 are used. An existing
// finder must be deleted before this call, as both activeBins and the pointer are overwritten.
void QueryMatcher::initDiagonalMatcher(size_t numberOfTargets, unsigned int capacity) {
    const size_t l2 = Util::getL2CacheSize();
    unsigned int bins = 2048;
    for (unsigned int b = 2; b <= 1024; b *= 2) {
        if (numberOfTargets / b < l2) {
            bins = b;
            break;
        }
    }
    activeBins = bins;
    // Each bin gets an equal share of the hit buffer size, rounded down: 10000000 hits over 8 bins
    // make 1250000 per bin.
    const size_t perBin = capacity / bins;
    switch (bins) {
    case 2:
        diagonalCounter = new CacheFriendlyOperations<2>(numberOfTargets, perBin);
        break;
    case 4:
        diagonalCounter = new CacheFriendlyOperations<4>(numberOfTargets, perBin);
        break;
    case 8:
        diagonalCounter = new CacheFriendlyOperations<8>(numberOfTargets, perBin);
        break;
    case 16:
        diagonalCounter = new CacheFriendlyOperations<16>(numberOfTargets, perBin);
        break;
    case 32:
        diagonalCounter = new CacheFriendlyOperations<32>(numberOfTargets, perBin);
        break;
    case 64:
        diagonalCounter = new CacheFriendlyOperations<64>(numberOfTargets, perBin);
        break;
    case 128:
        diagonalCounter = new CacheFriendlyOperations<128>(numberOfTargets, perBin);
        break;
    case 256:
        diagonalCounter = new CacheFriendlyOperations<256>(numberOfTargets, perBin);
        break;
    case 512:
        diagonalCounter = new CacheFriendlyOperations<512>(numberOfTargets, perBin);
        break;
    case 1024:
        diagonalCounter = new CacheFriendlyOperations<1024>(numberOfTargets, perBin);
        break;
    default:
        diagonalCounter = new CacheFriendlyOperations<2048>(numberOfTargets, perBin);
        break;
    }
}

// Goes by activeBins and ignores the argument. activeBins keeps its value afterwards while the
// pointer is null, so initDiagonalMatcher has to run before the finder is used again.
void QueryMatcher::deleteDiagonalMatcher(unsigned int bins) {
    dispatch([&](auto *m) {
        delete m;
        return static_cast<size_t>(0);
    });
    (void)bins;
    diagonalCounter = nullptr;
}

// Reduces the hits of firstPosition up to and including lastPosition. The hits of position p lie
// between positionPointers[p] and positionPointers[p + 1], so the entry behind lastPosition must
// be set too. At most capacity records may be written to output.
size_t QueryMatcher::findDuplicates(IndexEntryLocal **positionPointers, CounterResult *output, size_t capacity,
                                    size_t firstPosition, size_t lastPosition, bool countMode) {
    return dispatch([&](auto *m) {
        return m->findDuplicates(positionPointers, output, capacity, firstPosition, lastPosition, countMode);
    });
}

// Merges records that come from different batches, in place, and returns how many remain. Records
// are combined by diagonal when they will be scored by alignment and by score when k-mer counts
// are the score; keepScored matters just for the former.
size_t QueryMatcher::mergeElements(CounterResult *records, size_t count, bool keepScored) {
    return dispatch([&](auto *m) {
        return diagonalScoring ? m->mergeElementsByDiagonal(records, count, keepScored)
                               : m->mergeElementsByScore(records, count);
    });
}

size_t QueryMatcher::keepMaxScoreElementOnly(CounterResult *records, size_t count) {
    return dispatch([&](auto *m) { return m->keepMaxScoreElementOnly(records, count); });
}

// A running total of the finder over queries, which is why match takes the difference of two
// readings.
size_t QueryMatcher::droppedRecordsSoFar() {
    return dispatch([&](auto *m) { return m->getDroppedRecords(); });
}

// Adds to the bins without clearing them, so callers zero the histogram first. Scores index the
// array directly and must be below 256.
void QueryMatcher::updateScoreBins(const CounterResult *records, size_t count) {
    for (size_t i = 0; i < count; i++) {
        scoreHistogram[records[i].score]++;
    }
}

// Weights each bin by its score: three records of score 2 and one of score 5 give 11. Bin 0 would
// add nothing and is skipped.
size_t QueryMatcher::getDoubleDiagonalMatches() const {
    size_t sum = 0;
    for (size_t i = 1; i < 256; i++) {
        sum += i * scoreHistogram[i];
    }
    return sum;
}

// Collects index hits position by position and returns the number of records at the front of
// foundDiagonals. w is the write position in the hit buffer, e the hits since the last flush, r
// the records kept from earlier flushes and p0 the first position of the current batch. A query
// that fits the buffer is reduced once at the end; a larger one is reduced at each flush and its
// batches are merged.
size_t QueryMatcher::match(Sequence *query, float *bias) {
    statistics->overflow = 0;
    const size_t droppedBefore = droppedRecordsSoFar();
    IndexEntryLocal *w = databaseHits;
    size_t e = 0;
    size_t r = 0;
    size_t p0 = 0;
    size_t kmersLookedUp = 0;
    size_t indexMatches = 0;
    size_t n = 0;
    const bool countMode = !diagonalScoring;
    const unsigned int k = static_cast<unsigned int>(kmerSize);
    const unsigned char *offsets = query->kmerPatternPositions;

    const bool occupancy = indexTable->hasOccupancy();
    const IndexEntryLocal *entries = indexTable->getEntries();
    // Appends the lists starts[ids[x]] .. starts[ids[x] + 1] of one position to
    // the hit buffer, flushing it into records when it is full.
    auto copyLists = [&](const auto *ids, size_t count, const auto *starts, size_t p) {
        for (size_t x = 0; x < count; x++) {
            // The lists are scattered over the whole index: ask for their
            // bounds well ahead and for the lists themselves a little ahead.
            if (x + BOUNDS_PREFETCH_DISTANCE < count) {
                __builtin_prefetch(starts + ids[x + BOUNDS_PREFETCH_DISTANCE]);
            }
            if (x + LIST_PREFETCH_DISTANCE < count) {
                __builtin_prefetch(entries + starts[ids[x + LIST_PREFETCH_DISTANCE]]);
            }
            const size_t id = ids[x];
            const IndexEntryLocal *first = entries + starts[id];
            // The end of a list is the start of the next, so starts needs one entry more than
            // there are lists. The ids are ranks among the occupied k-mers with getListStarts and
            // plain k-mer indexes with getOffsets.
            const size_t c = static_cast<size_t>(starts[id + 1] - starts[id]);
            if (c == 0) {
                continue;
            }
            // Also flushes when the list would fill the buffer exactly, so w stays below
            // databaseHitsEnd. With 2000000 slots and 1999990 used, a list of 10 already triggers
            // it.
            if (w + c >= databaseHitsEnd) {
                // Flush: reduce what the buffer holds, then start a new batch.
                statistics->overflow = 1;
                // Closes position p at what has been copied so far, since the finder takes this
                // entry as the end of p.
                indexPointer[p + 1] = w;
                const size_t f =
                    findDuplicates(indexPointer, foundDiagonals + r, foundDiagonalsCapacity - r, p0, p, countMode);
                // The first flush has nothing to merge with and keeps its records as they are.
                // From the second on, old and new records are merged: 300 kept and 200 new are
                // handled as one run of 500. With diagonal scoring they are then aligned and cut
                // down by score, which frees room in foundDiagonals for later batches.
                if (r > 0) {
                    if (diagonalScoring) {
                        const size_t m = mergeElements(foundDiagonals, r + f, true);
                        ungappedAligner->align(foundDiagonals, m);
                        r = keepMaxScoreElementOnly(foundDiagonals, m);
                    } else {
                        r = mergeElements(foundDiagonals, r + f, false);
                    }
                } else {
                    r = f;
                }
                indexMatches += e;
                w = databaseHits;
                // Position p may have lists left, so the new batch begins with p again and not
                // with p + 1.
                indexPointer[p] = w;
                p0 = p;
                e = 0;
                // After the flush the buffer is empty, so a smaller list is sure to fit and can be
                // copied below.
                if (c >= hitBufferCapacity) {
                    // A single list larger than the whole buffer: leave it out
                    // and count it, rather than losing the query.
                    statistics->droppedRecords += c;
                    continue;
                }
            }
            copyEntries(w, first, c);
            w += c;
            e += c;
        }
    };

    // No k-mer fits, so the result is 0 records. The test also protects the unsigned subtractions
    // for lastStart below from wrapping; a query of exactly the pattern size has lastStart 0 and
    // one position.
    if (query->length < static_cast<int>(query->spacedPatternSize)) {
        indexPointer[1] = databaseHits;
    } else {
        size_t p = 0;
        bool any = false;
        if (exactBatch != nullptr && batchedLookup && occupancy && ExactKmerBatch::applies(*query)) {
            // What the loop below does for exact k-mers, a batch of positions
            // at a time; the bias only sets the threshold of similar k-mers.
            const size_t lastStart = static_cast<size_t>(query->length) - query->spacedPatternSize;
            const uint32_t *starts = indexTable->getListStarts();
            for (size_t from = 0; from <= lastStart; from += ExactKmerBatch::SIZE) {
                // The last batch takes what is left: ten start positions with a batch size of 8
                // would run as 8 and 2.
                const size_t count = std::min(ExactKmerBatch::SIZE, lastStart + 1 - from);
                exactBatch->lookUp(*query, from, count);
                for (size_t i = 0; i < count; i++) {
                    p = from + i;
                    // Set before either kind of skip, so that a position without hits gets an
                    // empty range and not a pointer left from an earlier query.
                    indexPointer[p] = w;
                    const uint32_t rank = exactBatch->rank[i];
                    // NO_LOOKUP positions are not counted, just as the k-mer loop leaves masked
                    // ones out. A k-mer with NO_LIST was looked up and counts, though it brings no
                    // hits.
                    if (rank == ExactKmerBatch::NO_LOOKUP) {
                        continue;
                    }
                    kmersLookedUp++;
                    if (rank != ExactKmerBatch::NO_LIST) {
                        copyLists(&rank, 1, starts, p);
                    }
                }
            }
            any = true;
            // Leave the query where the k-mer loop leaves it: on its last k-mer.
            query->kmerPosition = static_cast<int>(lastStart) - 1;
            query->nextKmer();
        } else {
            // Sequence k-mers read their part rows from the shared score tables:
            // hint the rows of the next position while this one is matched.
            const bool hintRows = !exactKmerOnly && (query->seqType & 0xFFFF) != Dbtype::Profile;
            const size_t lastStart = static_cast<size_t>(query->length) - query->spacedPatternSize;
            unsigned char nextKmer[32];
            ExactLookahead lookahead(indexTable, query, lastStart);
            while (const unsigned char *kmer = query->nextKmer()) {
                p = static_cast<size_t>(query->kmerPosition);
                any = true;
                if (exactKmerOnly) {
                    lookahead.advance(p);
                }
                // The next position must still hold a whole k-mer, or codes would be read past the
                // query's last start. A k-mer longer than the 32 byte buffer simply gets no hint.
                if (hintRows && p < lastStart && k <= sizeof(nextKmer)) {
                    for (unsigned int i = 0; i < k; i++) {
                        nextKmer[i] = query->codes[p + 1 + offsets[i]];
                    }
                    kmerGenerator->prefetchRows(nextKmer);
                }
                float b = 0.0f;
                for (unsigned int i = 0; i < k; i++) {
                    b += bias[p + offsets[i]];
                }
                // A k-mer with a masked residue is not looked up, but its start pointer is still
                // needed to give the finder an empty range.
                if (query->kmerXMask != 0) {
                    indexPointer[p] = w;
                    continue;
                }
                // The summed bias is rounded to the nearest integer, halves away from zero, and
                // taken off the threshold. With a threshold of 100, a sum of 2.4 gives 98 and a
                // sum of -3.6 gives 104. Negative results become 0.
                const double rounded = std::round(static_cast<double>(b));
                const short biasInt = static_cast<short>(static_cast<long long>(rounded));
                int threshold = static_cast<int>(kmerThreshold) - biasInt;
                threshold = threshold < 0 ? 0 : threshold;
                kmerGenerator->setThreshold(static_cast<short>(threshold));

                size_t exactIndex;
                const size_t *list;
                size_t listLength;
                if (exactKmerOnly) {
                    exactIndex = indexer.int2index(kmer, 0, kmerSize);
                    // An exact k-mer is treated as a list of one, so both modes share the lookup
                    // below.
                    list = &exactIndex;
                    listLength = 1;
                } else {
                    const std::pair<size_t *, size_t> generated = kmerGenerator->generateKmerList(kmer);
                    list = generated.first;
                    listLength = generated.second;
                }
                kmersLookedUp += listLength;
                indexPointer[p] = w;
                if (occupancy) {
                    // Only the k-mers with a list go on to the index, in their order.
                    if (occupiedKmers.size() < listLength) {
                        occupiedKmers.resize(listLength);
                    }
                    uint32_t *ranks = occupiedKmers.data();
                    size_t m = 0;
                    for (size_t x = 0; x < listLength; x++) {
                        if (x + BOUNDS_PREFETCH_DISTANCE < listLength) {
                            indexTable->prefetchOccupancy(list[x + BOUNDS_PREFETCH_DISTANCE]);
                        }
                        // Writes without a branch: the rank is stored each time, but m moves on
                        // only for an occupied k-mer, so the next rank overwrites an unwanted one.
                        // Ranks 5, 6, 6 with the middle k-mer unoccupied leave 5, 6 and m = 2.
                        ranks[m] = indexTable->occupiedBefore(list[x]);
                        m += indexTable->isOccupied(list[x]);
                    }
                    copyLists(ranks, m, indexTable->getListStarts(), p);
                } else {
                    copyLists(list, listLength, indexTable->getOffsets(), p);
                }
            }
        }
        // Sets the end of the last position for the final findDuplicates call. If no k-mer was
        // delivered, e is 0 and that call is not made.
        if (any) {
            indexPointer[p + 1] = databaseHits + e;
        }
        if (e == 0) {
            // Records reduced at earlier flushes are kept.
            n = r;
        } else {
            // Reduces the hits since the last flush, or all of them if there was none, and appends
            // the records behind the r kept ones before the merge.
            n = findDuplicates(indexPointer, foundDiagonals + r, foundDiagonalsCapacity - r, p0, p, countMode);
            indexMatches += e;
            n = r > 0 ? mergeElements(foundDiagonals, r + n, false) : n;
        }
    }

    // In count mode the scores are repeated k-mer counts, so the histogram is rebuilt from the
    // final records and summed. With diagonal scoring this figure is reported as 0.
    if (diagonalScoring) {
        statistics->repeatedDiagonalHits = 0;
    } else {
        memset(scoreHistogram, 0, 256 * sizeof(unsigned int));
        updateScoreBins(foundDiagonals, n);
        statistics->repeatedDiagonalHits = getDoubleDiagonalMatches();
    }
    // An average over the full query length, not over the k-mer start positions: 4000 k-mers for a
    // length of 100 give 40.
    statistics->kmersPerPosition =
        query->length > 0 ? static_cast<double>(kmersLookedUp) / static_cast<double>(query->length) : 0.0;
    statistics->queryLength = static_cast<size_t>(query->length);
    statistics->indexMatches = indexMatches;
    // Added to the lists left out above, not assigned. matchQuery clears the counter beforehand; a
    // direct caller of match sees it accumulate.
    statistics->droppedRecords += droppedRecordsSoFar() - droppedBefore;
    return n;
}

// Rewinds the query, clears the state of the previous one, sets up the bias, matches and passes
// the records to selectCandidates. The returned pointer and count are those of selectCandidates.
std::pair<hit_t *, size_t> QueryMatcher::matchQuery(Sequence *query, unsigned int identityId,
                                                    bool targetsAreNucleotide) {
    query->resetCurrPos();
    memset(scoreHistogram, 0, 256 * sizeof(unsigned int));
    statistics->droppedRecords = 0;
    const size_t length = static_cast<size_t>(query->length);
    // The correction is computed only if the low 16 bits of the type are 0. Other queries get a
    // zero bias, which must be written out because the array still holds the previous query's
    // values.
    if (!compBiasCorrection || (query->seqType & 0xFFFF) != 0) {
        memset(positionBias, 0, length * sizeof(float));
    } else {
        SubstitutionMatrix::calcLocalAaBiasCorrection(kmerMatrix, query->codes, query->length, positionBias,
                                                      compBiasCorrectionScale);
    }
    // Has to come before match, which may already align records when the hit buffer is flushed.
    if (diagonalScoring) {
        ungappedAligner->createProfile(query, positionBias);
    }
    size_t n = match(query, positionBias);
    if (hook != nullptr) {
        // The hook's return value replaces the record count, so records it dropped are not seen by
        // the selection.
        n = hook->afterDiagonalMatchingHook(*this, n);
    }
    return selectCandidates(query, n, identityId, targetsAreNucleotide);
}

// Builds the line in place: target 7, score -12 and diagonal 3 give 8 characters including the
// tabs and the line feed. The longest case is 10 digits, a tab, a sign with 10 digits, a tab, a
// sign with 5 digits, the line feed and the NUL, which makes the 31 bytes a buffer needs.
size_t QueryMatcher::prefilterHitToBuffer(char *buffer, const hit_t &hit) {
    // The converter returns one past the NUL it writes.
    char *p = Itoa::u32toa_sse2(hit.targetId, buffer) - 1;
    *p++ = '\t';
    unsigned int score = static_cast<unsigned int>(hit.score);
    if (hit.score < 0) {
        *p++ = '-';
        // Negating as unsigned also works for the smallest int, whose magnitude 2147483648 does
        // not fit an int.
        score = 0u - score;
    }
    p = Itoa::u32toa_sse2(score, p) - 1;
    *p++ = '\t';
    // Widened to int first, so that -32768 can be negated to 32768.
    int diagonal = hit.diagonal;
    if (diagonal < 0) {
        *p++ = '-';
        diagonal = -diagonal;
    }
    p = Itoa::u32toa_sse2(static_cast<unsigned int>(diagonal), p) - 1;
    *p++ = '\n';
    *p = '\0';
    // p rests on the NUL, so the difference leaves it out and the next line can be written over
    // it.
    return static_cast<size_t>(p - buffer);
}
