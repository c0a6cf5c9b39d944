// K-mer index layout, list sorting and the statistics block.
#include "IndexTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Debug.h"
#include "ParallelCopy.h"
#include "Util.h"

#include <omp.h>
#include <sys/mman.h>

namespace {
// [0, size) cut into `count` contiguous chunks of one length; the last
// chunks may be shorter or empty. Chunk c is [begin(c), end(c)).
struct TableChunks {
    size_t size;
    size_t per;
    // The length is rounded up so that `count` chunks cover everything: size 10 in 4 chunks gives
    // 3, hence [0,3), [3,6), [6,9), [9,10). count must not be zero.
    TableChunks(size_t size, size_t count) : size(size), per((size + count - 1) / count) {}
    // Clamping makes surplus chunks empty instead of out of range: with size 5 and count 4, chunk
    // 3 is [5,5).
    size_t begin(size_t c) const { return std::min(size, c * per); }
    size_t end(size_t c) const { return std::min(size, begin(c) + per); }
};

// Randomly read lookup tables of many megabytes: ask for huge pages so that
// address translation does not miss on nearly every lookup.
void *allocateLookupTable(size_t bytes) {
    const size_t huge = 2 * 1024 * 1024;
    void *p = nullptr;
    if (bytes >= huge) {
        // Rounded up to whole huge pages, so 3 MiB takes 4 MiB and the advice below covers the
        // full block.
        const size_t rounded = (bytes + huge - 1) / huge * huge;
        if (posix_memalign(&p, huge, rounded) != 0) {
            return nullptr;
        }
        // The result is ignored because this is only a hint; the memory is usable with ordinary
        // pages too.
        madvise(p, rounded, MADV_HUGEPAGE);
        return p;
    }
    return mem_align(64, std::max<size_t>(bytes, 64));
}
} // namespace

IndexTable::IndexTable(int alphabetSize, int kmerSize, bool externalData)
    : alphabetSize(alphabetSize), kmerSize(kmerSize), externalData(externalData), entriesNum(0), targetCount(0),
      entries(nullptr), offsets(nullptr), occupancy(nullptr), listStarts(nullptr) {
    // One slot per possible k-mer, alphabetSize to the power kmerSize: 21 letters and k = 6 give
    // 85766121.
    tableSize = 1;
    for (int i = 0; i < kmerSize; i++) {
        tableSize *= static_cast<size_t>(alphabetSize);
    }
    indexer = new Indexer(static_cast<size_t>(alphabetSize), kmerSize);
    if (!externalData) {
        // Keeps the byte count for tableSize + 1 slots from overflowing; a table too large leaves
        // offsets null for the check below. The zeroed slots serve as counters first, and the
        // extra one holds the end of the last list.
        if (tableSize < std::numeric_limits<size_t>::max() / sizeof(size_t) - 1) {
            offsets = static_cast<size_t *>(calloc(tableSize + 1, sizeof(size_t)));
        }
        Util::checkAllocation(offsets, "Can not allocate entries memory in IndexTable");
    }
}

IndexTable::~IndexTable() {
    // Freed even with external data, since the occupancy arrays are allocated by this class in
    // either case.
    releaseOccupancy();
    if (!externalData) {
        free(entries);
        free(offsets);
    }
    delete indexer;
}

// Expects list lengths in offsets and leaves list starts there: lengths 2, 0, 3 become 0, 2, 2
// with 5 in the closing slot. A second call without new counts would sum the starts.
void IndexTable::initMemory(size_t count) {
    // Counts become list starts by a prefix sum in two parallel passes over
    // contiguous chunks (chunk totals, then each chunk offset by the totals
    // before it); the result is the plain running sum.
    const size_t chunks = static_cast<size_t>(omp_get_max_threads());
    std::vector<size_t> chunkTotal(chunks + 1, 0);
    const TableChunks range(tableSize, chunks);
#pragma omp parallel for schedule(static, 1)
    for (size_t c = 0; c < chunks; c++) {
        size_t sum = 0;
        for (size_t i = range.begin(c); i < range.end(c); i++) {
            sum += offsets[i];
        }
        // Stored one place further on, so after the running sum chunkTotal[c] is what precedes
        // chunk c and the last element is the grand total: sums 5, 3, 4 give 0, 5, 8, 12.
        chunkTotal[c + 1] = sum;
    }
    for (size_t c = 0; c < chunks; c++) {
        chunkTotal[c + 1] += chunkTotal[c];
    }
    allocateEntries(chunkTotal[chunks], count);
#pragma omp parallel for schedule(static, 1)
    for (size_t c = 0; c < chunks; c++) {
        size_t running = chunkTotal[c];
        for (size_t i = range.begin(c); i < range.end(c); i++) {
            // The length must be read before its slot is overwritten with the start.
            const size_t n = offsets[i];
            offsets[i] = running;
            running += n;
        }
    }
}

void IndexTable::allocateEntries(size_t num, size_t count) {
    entriesNum = num;
    targetCount = count;
    entries = nullptr;
    if (entriesNum < std::numeric_limits<size_t>::max() / sizeof(IndexEntryLocal)) {
        // At least one entry is requested, because malloc(0) may return null and would look like a
        // failure on an empty table.
        entries = static_cast<IndexEntryLocal *>(malloc(std::max<size_t>(1, entriesNum) * sizeof(IndexEntryLocal)));
    }
    Util::checkAllocation(entries, "Can not allocate entries memory in IndexTable::initMemory");
    // Closes the last list, so the length of list k is offsets[k + 1] - offsets[k] for the final
    // k-mer too.
    offsets[tableSize] = entriesNum;
}

// Once each start has been advanced to the end of its list, it equals the start of the next one,
// and moving all values up one slot restores the table: 2, 2, 5 becomes 0, 2, 2, 5.
void IndexTable::restoreListStarts() {
    // offsets[i] = offsets[i - 1] for i = 1..tableSize (hundreds of megabytes
    // at large k), in parallel chunks: the value in front of each chunk is
    // kept before any chunk moves, each chunk shifts inside its own range,
    // and the kept values are put at the chunk starts afterwards.
    const size_t chunks = static_cast<size_t>(omp_get_max_threads());
    const TableChunks range(tableSize, chunks);
    std::vector<size_t> bound(chunks + 1);
    std::vector<size_t> kept(chunks + 1, 0);
    for (size_t c = 0; c <= chunks; c++) {
        bound[c] = range.begin(c);
        // The round c == chunks has its bound at tableSize and so keeps the value for the closing
        // slot.
        kept[c] = bound[c] > 0 ? offsets[bound[c] - 1] : 0;
    }
#pragma omp parallel for schedule(static, 1)
    for (size_t c = 0; c < chunks; c++) {
        // A chunk of one slot has nothing to move, and for an empty one the unsigned length minus
        // one would wrap around.
        if (bound[c + 1] - bound[c] >= 2) {
            memmove(offsets + bound[c] + 1, offsets + bound[c], (bound[c + 1] - bound[c] - 1) * sizeof(size_t));
        }
    }
    for (size_t c = 1; c <= chunks; c++) {
        // Empty chunks at the end share the bound tableSize and write the same value there, so the
        // repetition does no harm.
        offsets[bound[c]] = kept[c];
    }
    offsets[0] = 0;
}

void IndexTable::sortDBSeqLists() {
#pragma omp parallel
    {
        const size_t threads = static_cast<size_t>(omp_get_num_threads());
        const size_t thread = static_cast<size_t>(omp_get_thread_num());
        // The first `extra` threads take one k-mer more: 10 k-mers on 4 threads give [0,3), [3,6),
        // [6,8), [8,10). Lists do not overlap, so sorting needs no lock.
        const size_t base = tableSize / threads;
        const size_t extra = tableSize % threads;
        const size_t start = thread * base + std::min(thread, extra);
        const size_t end = start + base + (thread < extra ? 1 : 0);
        for (size_t k = start; k < end; k++) {
            IndexEntryLocal *first = entries + offsets[k];
            IndexEntryLocal *last = entries + offsets[k + 1];
            if (last - first > 1) {
                std::sort(first, last, IndexEntryLocal::comapreByIdAndPos);
            }
        }
    }
}

void IndexTable::attachExternalData(size_t num, size_t count, IndexEntryLocal *externalEntries,
                                    size_t *externalOffsets) {
    // The occupancy arrays summarise the previous offsets and would send lookups to wrong places
    // in the new entries.
    releaseOccupancy();
    entriesNum = num;
    targetCount = count;
    // The pointers are borrowed: with externalData set they are not freed here and must outlive
    // their use by the table.
    entries = externalEntries;
    offsets = externalOffsets;
}

void IndexTable::copyExternalData(size_t num, size_t count, const IndexEntryLocal *externalEntries,
                                  const size_t *externalOffsets) {
    releaseOccupancy();
    copyEntries(num, count, externalEntries);
    // An existing array is reused, since its size depends only on tableSize; it is null after
    // releaseOffsets or releaseArrays.
    if (offsets == nullptr) {
        offsets = static_cast<size_t *>(malloc((tableSize + 1) * sizeof(size_t)));
        Util::checkAllocation(offsets, "Can not allocate offsets memory in IndexTable");
    }
    parallelCopy(offsets, externalOffsets, (tableSize + 1) * sizeof(size_t));
}

void IndexTable::copyEntries(size_t num, size_t count, const IndexEntryLocal *externalEntries) {
    entriesNum = num;
    targetCount = count;
    const size_t bytes = entriesNum * sizeof(IndexEntryLocal);
    // Freeing first avoids holding the old and new entries together, so the source must not be
    // this table's own array. Offsets and occupancy are left as they are.
    free(entries);
    entries = static_cast<IndexEntryLocal *>(malloc(std::max<size_t>(1, bytes)));
    if (entries == nullptr) {
        Debug(Debug::ERROR) << "Can not allocate " << bytes << " bytes for entries in IndexTable::initMemory\n";
        EXIT(EXIT_FAILURE);
    }
    parallelCopy(entries, externalEntries, bytes);
}

void IndexTable::releaseArrays() {
    releaseOccupancy();
    if (!externalData) {
        free(entries);
        free(offsets);
    }
    // Null pointers make the destructor's free calls harmless; borrowed arrays are merely
    // forgotten.
    entries = nullptr;
    offsets = nullptr;
}

void IndexTable::releaseOffsets() {
    // Without occupancy the offsets are the only way to find a list, so they are kept. Once they
    // are gone, sortDBSeqLists and printStatistics can no longer run.
    if (externalData || occupancy == nullptr) {
        return;
    }
    free(offsets);
    offsets = nullptr;
}

void IndexTable::releaseOccupancy() {
    free(occupancy);
    free(listStarts);
    occupancy = nullptr;
    listStarts = nullptr;
}

// Builds a compact form of offsets: one bit per k-mer for a non-empty list, and the starts of
// those lists only. The rank of k-mer k is its word's `before` plus the set bits below bit k % 64;
// its list runs from listStarts[rank] to listStarts[rank + 1].
void IndexTable::buildOccupancy() {
    releaseOccupancy();
    // Starts are stored in 32 bits, so a table with too many entries gets no occupancy and goes on
    // using offsets.
    if (offsets == nullptr || tableSize == 0 || offsets[tableSize] >= std::numeric_limits<uint32_t>::max()) {
        return;
    }
    const size_t words = (tableSize + 63) / 64;
    occupancy = static_cast<OccupancyWord *>(allocateLookupTable(words * sizeof(OccupancyWord)));
    Util::checkAllocation(occupancy, "Can not allocate occupancy memory in IndexTable");
    // Bits and per-word counts first; the counts become running sums below.
#pragma omp parallel for schedule(static)
    for (size_t w = 0; w < words; w++) {
        const size_t from = w * 64;
        const size_t to = std::min(tableSize, from + 64);
        uint64_t bits = 0;
        for (size_t k = from; k < to; k++) {
            // Offsets 0, 2, 2, 5 set bits 0 and 2; the k-mer in between has an empty list.
            bits |= static_cast<uint64_t>(offsets[k + 1] != offsets[k]) << (k - from);
        }
        occupancy[w].bits = bits;
        occupancy[w].before = static_cast<uint32_t>(__builtin_popcountll(bits));
        occupancy[w].unused = 0;
    }
    size_t occupied = 0;
    for (size_t w = 0; w < words; w++) {
        const size_t n = occupancy[w].before;
        // The word's own count is replaced by the count of all words before it: 3, 0, 5 becomes 0,
        // 3, 3, with 8 occupied lists in total.
        occupancy[w].before = static_cast<uint32_t>(occupied);
        occupied += n;
    }
    const size_t summaryBytes = words * sizeof(OccupancyWord) + (occupied + 1) * sizeof(uint32_t);
    // The compact form is kept only if it takes at most half the bytes of offsets; a densely
    // filled table drops it again.
    if (2 * summaryBytes > (tableSize + 1) * sizeof(size_t)) {
        releaseOccupancy();
        return;
    }
    listStarts = static_cast<uint32_t *>(allocateLookupTable((occupied + 1) * sizeof(uint32_t)));
    Util::checkAllocation(listStarts, "Can not allocate list start memory in IndexTable");
#pragma omp parallel for schedule(static)
    for (size_t w = 0; w < words; w++) {
        uint64_t bits = occupancy[w].bits;
        // Each word writes its own range of ranks, starting at `before`, so the threads never
        // share an element.
        size_t r = occupancy[w].before;
        while (bits != 0) {
            const size_t k = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
            listStarts[r++] = static_cast<uint32_t>(offsets[k]);
            // Clears the lowest set bit, which visits the k-mers in rising order and matches the
            // order of the ranks.
            bits &= bits - 1;
        }
    }
    // Ends the last occupied list. Skipped empty lists hold no entries, so each start is also the
    // end of the occupied list before it: the example offsets 0, 2, 2, 5 give 0, 2, 5.
    listStarts[occupied] = static_cast<uint32_t>(offsets[tableSize]);
}

namespace {
const size_t TOP_KMERS = 10;

// The TOP_KMERS longest lists, ties by the smaller k-mer (an insertion goes
// after every list at least as long); zero-length lists are never listed.
struct TopLists {
    size_t length[TOP_KMERS] = {0};
    size_t kmer[TOP_KMERS] = {0};

    void offer(size_t k, size_t len) {
        // A length equal to the last one passes this test but finds no shorter slot below, so the
        // earlier k-mer keeps its place.
        if (len < length[TOP_KMERS - 1] || len == 0) {
            return;
        }
        for (size_t j = 0; j < TOP_KMERS; j++) {
            if (length[j] < len) {
                // Shifting runs from the end so that no value is overwritten before it has moved;
                // the last one drops out.
                for (size_t m = TOP_KMERS - 1; m > j; m--) {
                    length[m] = length[m - 1];
                    kmer[m] = kmer[m - 1];
                }
                length[j] = len;
                kmer[j] = k;
                return;
            }
        }
    }
};
} // namespace

// Reads offsets as list starts, so it belongs after the table is laid out and before
// releaseOffsets.
void IndexTable::printStatistics(const char *codeToLetter) {
    if (Debug::debugLevel < Debug::INFO) {
        return;
    }
    // A pass over the whole table: in fixed chunks, merged in chunk order.
    // Every chunk's k-mers follow the earlier chunks', so offering each
    // chunk's list in order gives the same list as one pass over all k-mers.
    const size_t chunks = 64;
    const TableChunks range(tableSize, chunks);
    std::vector<TopLists> chunkTop(chunks);
    std::vector<size_t> chunkTotal(chunks, 0);
#pragma omp parallel for schedule(dynamic, 1)
    for (size_t c = 0; c < chunks; c++) {
        size_t sum = 0;
        for (size_t k = range.begin(c); k < range.end(c); k++) {
            const size_t len = offsets[k + 1] - offsets[k];
            sum += len;
            chunkTop[c].offer(k, len);
        }
        chunkTotal[c] = sum;
    }
    const size_t top = TOP_KMERS;
    TopLists merged;
    size_t total = 0;
    for (size_t c = 0; c < chunks; c++) {
        total += chunkTotal[c];
        for (size_t j = 0; j < top; j++) {
            // A list among the overall longest is also among the longest of its chunk, so nothing
            // is lost by merging only these. Unfilled slots have length 0 and are refused.
            merged.offer(chunkTop[c].kmer[j], chunkTop[c].length[j]);
        }
    }
    const size_t *topLength = merged.length;
    const size_t *topKmer = merged.kmer;
    Debug(Debug::INFO) << "Index statistics\n";
    Debug(Debug::INFO) << "Entries:          " << total << "\n";
    // Counts 6 bytes per entry and 8 per table slot, rounded down: 1000000 entries with 85766121
    // slots print 660 MB.
    Debug(Debug::INFO) << "DB size:          " << (6 * total + 8 * tableSize) / 1048576 << " MB\n";
    char avg[64];
    snprintf(avg, sizeof(avg), "%f", static_cast<double>(total) / static_cast<double>(tableSize));
    Debug(Debug::INFO) << "Avg k-mer size:   " << avg << "\n";
    Debug(Debug::INFO) << "Top " << top << " k-mers\n";
    for (size_t j = 0; j < top; j++) {
        Debug(Debug::INFO) << "    ";
        // With fewer than ten non-empty lists, the remaining rows show k-mer 0 with length 0.
        indexer->printKmer(topKmer[j], kmerSize, codeToLetter);
        Debug(Debug::INFO) << "\t" << topLength[j] << "\n";
    }
}

size_t IndexTable::getUpperBoundAACountForKmerSize(int kmerSize) {
    switch (kmerSize) {
    case 6:
        return 3350000000ULL;
    case 7:
        // Practically no limit, as no real count comes near this value.
        return std::numeric_limits<size_t>::max() - 1;
    default:
        Debug(Debug::ERROR) << "Invalid kmer size of " << kmerSize << "!\n";
        // An unsupported k-mer size ends the program, so callers never receive a made-up bound.
        EXIT(EXIT_FAILURE);
    }
}

size_t IndexTable::getUpperBoundNucCountForKmerSize(int kmerSize) {
    // Accepts only 14 and 15, a different pair from the amino acid variant above, so the two
    // functions are not interchangeable.
    switch (kmerSize) {
    case 14:
        return 3350000000ULL;
    case 15:
        return std::numeric_limits<size_t>::max() - 1;
    default:
        Debug(Debug::ERROR) << "Invalid kmer size of " << kmerSize << "!\n";
        EXIT(EXIT_FAILURE);
    }
}
