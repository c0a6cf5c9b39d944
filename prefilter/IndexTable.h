// Target-side k-mer index of one target range: for every k-mer index, the
// list of (local target id, k-mer start) entries where it was taken from the
// targets. All lists lie back to back in one array of 6-byte entries, found
// through tableSize + 1 offsets. Built in two passes (count, then place) by
// the index builder, or attached to / copied from a precomputed index.
#ifndef QUELMO_INDEXTABLE_H
#define QUELMO_INDEXTABLE_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "Indexer.h"

struct __attribute__((__packed__)) IndexEntryLocal {
    unsigned int targetId;
    unsigned short position;

    IndexEntryLocal() : targetId(0), position(0) {}
    IndexEntryLocal(unsigned int targetId, unsigned short position) : targetId(targetId), position(position) {}

    static bool comapreByIdAndPos(const IndexEntryLocal &a, const IndexEntryLocal &b) {
        if (a.targetId != b.targetId) {
            return a.targetId < b.targetId;
        }
        return a.position < b.position;
    }
};
static_assert(sizeof(IndexEntryLocal) == 6, "IndexEntryLocal must be packed to 6 bytes");

class IndexTable {
  public:
    IndexTable(int alphabetSize, int kmerSize, bool externalData);
    virtual ~IndexTable();
    IndexTable(const IndexTable &) = delete;
    IndexTable &operator=(const IndexTable &) = delete;

    void incrementKmerCount(size_t kmer) { __atomic_fetch_add(&offsets[kmer], 1, __ATOMIC_RELAXED); }
    void initMemory(size_t targetCount);
    // The allocation step of initMemory alone, for a builder that knows the
    // entry count and writes the list starts itself.
    void allocateEntries(size_t entriesNum, size_t targetCount);
    void addEntry(size_t kmer, IndexEntryLocal entry) {
        const size_t slot = __atomic_fetch_add(&offsets[kmer], 1, __ATOMIC_RELAXED);
        entries[slot] = entry;
    }
    void restoreListStarts();
    void sortDBSeqLists();

    std::pair<IndexEntryLocal *, size_t> getKmerList(size_t kmer) const {
        return std::make_pair(entries + offsets[kmer], offsets[kmer + 1] - offsets[kmer]);
    }
    // Room left in list k while filling (offsets hold next free slots then).
    bool hasRoom(size_t kmer) const {
        return __atomic_load_n(&offsets[kmer], __ATOMIC_RELAXED) !=
               __atomic_load_n(&offsets[kmer + 1], __ATOMIC_RELAXED);
    }

    void attachExternalData(size_t entriesNum, size_t targetCount, IndexEntryLocal *entries, size_t *offsets);
    void copyExternalData(size_t entriesNum, size_t targetCount, const IndexEntryLocal *entries, const size_t *offsets);
    // Lets the index writer drop the arrays as soon as they are on disk.
    void releaseArrays();
    // Once the side table exists the matcher reads no offsets. At large k
    // they are by far the largest array of the index (512 MB at k = 6), and
    // handing them back to the system takes long enough to be worth doing
    // while the other threads match. Keeps offsets that are not its own and
    // those without a side table.
    void releaseOffsets();

    void printStatistics(const char *codeToLetter);

    // Compact lookup side table for the matcher, built once the lists are
    // final: per 64 k-mers one word of "list not empty" bits and the number of
    // non-empty lists before it, and the starts of the non-empty lists only.
    // Most k-mers of a large table have no list, so testing a bit in this
    // small table replaces a read far into the offsets, and the starts of the
    // lists that exist lie close together. Left out (hasOccupancy() false)
    // when the entries do not fit 32-bit starts or the table would not be
    // smaller than half the offsets.
    struct OccupancyWord {
        uint64_t bits;
        uint32_t before;
        uint32_t unused;
    };
    void buildOccupancy();
    bool hasOccupancy() const { return occupancy != nullptr; }
    // listStarts[r], listStarts[r + 1] bound the r-th non-empty list.
    const uint32_t *getListStarts() const { return listStarts; }
    // Whether kmer's list is not empty, and how many non-empty lists come
    // before it (its rank among them when it is not empty).
    bool isOccupied(size_t kmer) const { return (occupancy[kmer >> 6].bits >> (kmer & 63)) & 1; }
    uint32_t occupiedBefore(size_t kmer) const {
        const OccupancyWord &w = occupancy[kmer >> 6];
        const uint64_t below = (uint64_t(1) << (kmer & 63)) - 1;
        return w.before + static_cast<uint32_t>(__builtin_popcountll(w.bits & below));
    }
    void prefetchOccupancy(size_t kmer) const { __builtin_prefetch(occupancy + (kmer >> 6)); }

    size_t getTableSize() const { return tableSize; }
    int getAlphabetSize() const { return alphabetSize; }
    int getKmerSize() const { return kmerSize; }
    size_t getTableEntriesNum() const { return entriesNum; }
    size_t getSize() const { return targetCount; }
    Indexer *getIndexer() { return indexer; }
    IndexEntryLocal *getEntries() const { return entries; }
    size_t *getOffsets() const { return offsets; }

    static size_t getUpperBoundAACountForKmerSize(int kmerSize);
    static size_t getUpperBoundNucCountForKmerSize(int kmerSize);

  private:
    size_t tableSize;
    int alphabetSize;
    int kmerSize;
    bool externalData;
    size_t entriesNum;
    size_t targetCount;
    Indexer *indexer;
    IndexEntryLocal *entries;
    size_t *offsets;
    OccupancyWord *occupancy;
    uint32_t *listStarts;
    void releaseOccupancy();
    void copyEntries(size_t entriesNum, size_t targetCount, const IndexEntryLocal *entries);
};

#endif
