// The k-mer grid of a linear-search index (<db>.linidx): one 10-byte record
// per distinct selected k-mer {sequence key, code mod 32768, position,
// length}, grouped by cells of 32768 consecutive codes in ascending code
// order, plus the start offset of every cell. In a nucleotide index the code
// is stored without its strand bit; bit 15 of kmerLow is set when the kept
// occurrence was on the reverse strand.
#ifndef QUELMO_KMER_INDEX_H
#define QUELMO_KMER_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DBWriter.h"
#include "KmerPosition.h"

struct __attribute__((__packed__)) KmerIndexEntry {
    unsigned int seqId;
    unsigned short kmerLow;
    short pos;
    short seqLen;
};
static_assert(sizeof(KmerIndexEntry) == 10, "KmerIndexEntry is a 10-byte index record");

class KmerIndex {
  public:
    static constexpr uint64_t GRID_SIZE = 32768;

    // Writer: records for codes of K letters of an alphabet of A codes.
    KmerIndex(int alphabetSize, int kmerSize);
    // Search cursor over the mapped entries of an index.
    KmerIndex(const KmerIndexEntry *entries, const uint64_t *offsets, uint64_t entryCount);
    ~KmerIndex();

    KmerIndex(const KmerIndex &) = delete;
    KmerIndex &operator=(const KmerIndex &) = delete;

    // Number of cells for codes below A^K, 1 when K < 1.
    static uint64_t cellCount(int alphabetSize, int kmerSize);

    // Writer: key 9 is streamed record by record in ascending code order,
    // then keys 10 to 12 are written.
    void startEntries(DBWriter &writer);
    void addRecord(DBWriter &writer, uint64_t code, bool reverse, unsigned int seqId, short pos, short seqLen);
    void finish(DBWriter &writer);

    // Cursor: first record, next record, code and strand of the current one.
    bool first();
    bool next();
    uint64_t currentCode() const { return cellIndex * GRID_SIZE + (entries[entryIndex].kmerLow & 0x7fff); }
    bool currentForward() const { return (entries[entryIndex].kmerLow & 0x8000) == 0; }
    const KmerIndexEntry &current() const { return entries[entryIndex]; }

  private:
    void flushBuffer(DBWriter &writer);

    uint64_t tableSize;
    std::vector<uint64_t> counts;
    const uint64_t *offsets;
    uint64_t currentCellStart;
    int64_t entryIndex;
    uint64_t cellIndex;
    uint64_t entryCount;
    bool externalData;
    const KmerIndexEntry *entries;
    std::vector<KmerIndexEntry> buffer;
};

#endif
