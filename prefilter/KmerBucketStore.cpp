// Bucketed record store of the table build and the layout passes over it.
#include "KmerBucketStore.h"

#include <omp.h>
#include <sys/mman.h>

#include <algorithm>

#include "Debug.h"
#include "Util.h"

size_t KmerBucketStore::segmentSize(size_t targets, size_t threads, size_t tableSize) {
    // About 64 segments a thread, between 256 and 65536 targets each (the
    // records hold the target id within its segment in 16 bits).
    const size_t workers = std::max<size_t>(1, threads);
    const size_t per = 64 * workers;
    const size_t wanted = (targets + per - 1) / per;
    // Fewer targets than 256 a segment where that leaves threads idle (a
    // genome cut into pieces gives a few hundred targets, each masked for
    // milliseconds): up to 8 segments a thread, as long as the segments' bucket
    // starts and parts stay within 1 MiB, which large tables would exceed.
    const size_t buckets = (tableSize + BUCKET_KMERS - 1) / BUCKET_KMERS;
    const size_t segmentBytes = (buckets + 1 + std::min<size_t>(buckets, 256)) * sizeof(size_t);
    const size_t affordable = (size_t(1) << 20) / segmentBytes;
    const size_t most = std::min(8 * workers, affordable);
    size_t least = 256;
    if (most > 0) {
        least = std::min<size_t>(256, std::max<size_t>(1, (targets + most - 1) / most));
    }
    return std::min<size_t>(65536, std::max(least, wanted));
}

KmerBucketStore::KmerBucketStore(size_t tableSize, size_t segments, size_t segmentTargets)
    : tableSize(tableSize), segments(segments), segmentTargets(segmentTargets),
      buckets(std::max<size_t>(1, (tableSize + BUCKET_KMERS - 1) / BUCKET_KMERS)) {
    // Enough groups that the records still held while the entries fill in
    // stay a small part of them.
    groups = std::min<size_t>(buckets, 256);
    bucketsPerGroup = (buckets + groups - 1) / groups;
    groups = (buckets + bucketsPerGroup - 1) / bucketsPerGroup;
    parts.resize(segments * groups);
    starts.assign(segments * (buckets + 1), 0);
    arenas.reset(new Arena[groups]);
}

KmerBucketStore::Record *KmerBucketStore::allocate(size_t g, size_t count) {
    // A group's slabs double from 64 KiB up to 64 MiB as it fills, so the
    // address space follows the records (a fixed 64 MiB first slab for each
    // of up to 256 groups reserved 16 GiB for any input) and a big build
    // still takes few mappings.
    const size_t firstSlabBytes = size_t(64) << 10;
    const size_t largestSlabBytes = size_t(64) << 20;
    const size_t bytes = (count * sizeof(Record) + 7) / 8 * 8;
    Arena &arena = arenas[g];
    std::lock_guard<std::mutex> hold(arena.lock);
    if (arena.slabs.empty() || arena.used + bytes > arena.slabs.back().second) {
        const size_t grown =
            arena.slabs.empty() ? firstSlabBytes : std::min(largestSlabBytes, 2 * arena.slabs.back().second);
        const size_t size = std::max(grown, (bytes + 4095) / 4096 * 4096);
        void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        Util::checkAllocation(p == MAP_FAILED ? nullptr : p, "Can not allocate k-mer record memory in IndexBuilder");
        arena.slabs.emplace_back(static_cast<char *>(p), size);
        arena.used = 0;
    }
    char *at = arena.slabs.back().first + arena.used;
    arena.used += bytes;
    return reinterpret_cast<Record *>(at);
}

KmerBucketStore::~KmerBucketStore() {
    for (size_t g = 0; g < groups; g++) {
        releaseGroup(g);
    }
}

void KmerBucketStore::storeSegment(size_t s, const std::vector<uint64_t> &records, std::vector<size_t> &histogram) {
    histogram.assign(buckets + 1, 0);
    for (uint64_t r : records) {
        histogram[(r >> (32 + BUCKET_BITS)) + 1]++;
    }
    for (size_t b = 0; b < buckets; b++) {
        histogram[b + 1] += histogram[b];
    }
    std::copy(histogram.begin(), histogram.end(), starts.begin() + s * (buckets + 1));
    // histogram[b] becomes the next free slot of bucket b, relative to the
    // start of its group's array.
    for (size_t g = 0; g < groups; g++) {
        const size_t from = firstBucket(g);
        const size_t to = std::min(buckets, from + bucketsPerGroup);
        const size_t base = histogram[from];
        const size_t count = histogram[to] - base;
        if (count > 0) {
            parts[s * groups + g].records = allocate(g, count);
        }
        for (size_t b = from; b < to; b++) {
            histogram[b] -= base;
        }
    }
    for (uint64_t r : records) {
        const size_t kmer = static_cast<size_t>(r >> 32);
        const size_t b = kmer >> BUCKET_BITS;
        Record &slot = parts[s * groups + groupOf(b)].records[histogram[b]++];
        slot.kmer = static_cast<uint16_t>(kmer & (BUCKET_KMERS - 1));
        slot.target = static_cast<uint16_t>(r >> 16);
        slot.position = static_cast<uint16_t>(r);
    }
}

void KmerBucketStore::releaseGroup(size_t g) {
    for (size_t s = 0; s < segments; s++) {
        Part &part = parts[s * groups + g];
        part.records = nullptr;
    }
    for (const std::pair<char *, size_t> &slab : arenas[g].slabs) {
        munmap(slab.first, slab.second);
    }
    arenas[g].slabs.clear();
}

void KmerBucketStore::layOut(IndexTable *table, size_t targetCount) {
    // Every bucket's entry count is known from the segments' bucket starts,
    // so each bucket's lists can be counted, started and filled in one visit.
    std::vector<size_t> bucketBase(buckets + 1, 0);
#pragma omp parallel for schedule(static)
    for (size_t b = 0; b < buckets; b++) {
        size_t n = 0;
        for (size_t s = 0; s < segments; s++) {
            const size_t *h = starts.data() + s * (buckets + 1);
            n += h[b + 1] - h[b];
        }
        bucketBase[b + 1] = n;
    }
    for (size_t b = 0; b < buckets; b++) {
        bucketBase[b + 1] += bucketBase[b];
    }
    table->allocateEntries(bucketBase[buckets], targetCount);
    size_t *offsets = table->getOffsets();
    IndexEntryLocal *entries = table->getEntries();

    std::vector<size_t> pending(groups);
    for (size_t g = 0; g < groups; g++) {
        pending[g] = std::min(buckets, firstBucket(g) + bucketsPerGroup) - firstBucket(g);
    }
    Debug::Progress progress(buckets);
    // A bucket's counters and its part of the entries fit in the core's
    // cache, and distinct buckets touch distinct counters and entries, so no
    // atomics are needed. The zero pages of the offsets and the entries are
    // first touched here, by all threads.
#pragma omp parallel for schedule(dynamic, 1)
    for (size_t b = 0; b < buckets; b++) {
        progress.updateProgress();
        size_t *next = offsets + b * BUCKET_KMERS;
        const size_t width = std::min(tableSize, (b + 1) * BUCKET_KMERS) - b * BUCKET_KMERS;
        for (size_t s = 0; s < segments; s++) {
            const std::pair<const Record *, const Record *> range = bucketRecords(s, b);
            for (const Record *r = range.first; r < range.second; r++) {
                next[r->kmer]++;
            }
        }
        // Counts to list starts, which then serve as next free slots.
        size_t running = bucketBase[b];
        for (size_t j = 0; j < width; j++) {
            const size_t n = next[j];
            next[j] = running;
            running += n;
        }
        // Segments in ascending order and each segment's records in target
        // order: every list is written in ascending target order.
        for (size_t s = 0; s < segments; s++) {
            const std::pair<const Record *, const Record *> range = bucketRecords(s, b);
            const unsigned int base = static_cast<unsigned int>(s * segmentTargets);
            for (const Record *r = range.first; r < range.second; r++) {
                entries[next[r->kmer]++] = IndexEntryLocal(base + r->target, r->position);
            }
        }
        // Next free slots back to list starts while they are in cache.
        for (size_t j = width - 1; j > 0; j--) {
            next[j] = next[j - 1];
        }
        next[0] = bucketBase[b];
        const size_t g = groupOf(b);
        if (__atomic_sub_fetch(&pending[g], 1, __ATOMIC_ACQ_REL) == 0) {
            releaseGroup(g);
        }
    }
}
