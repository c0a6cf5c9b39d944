// The (k-mer, target, window start) records of a table build, kept until the
// table is laid out. Targets come in segments of consecutive ids (at most
// 65536); each segment's records are sorted by k-mer bucket (BUCKET_KMERS
// consecutive k-mer indexes) into one array per group of buckets, 6 bytes a
// record. Laying the table out then walks one bucket at a time: its counters
// and its part of the entries stay in cache, every entry is written once, and
// a group's arrays are handed back to the system as soon as its buckets are
// placed, so the records and the table barely coexist.
#ifndef QUELMO_KMERBUCKETSTORE_H
#define QUELMO_KMERBUCKETSTORE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "IndexTable.h"

class KmerBucketStore {
  public:
    static const unsigned int BUCKET_BITS = 16;
    static const size_t BUCKET_KMERS = size_t(1) << BUCKET_BITS;

    // One record of a segment before it is stored: k-mer index in the high
    // 32 bits, target id within the segment, window start (mod 65536).
    static uint64_t pack(unsigned int kmer, size_t segmentTarget, unsigned short position) {
        return (static_cast<uint64_t>(kmer) << 32) | (static_cast<uint64_t>(segmentTarget) << 16) | position;
    }

    // Targets per segment for a range of `targets` built on `threads` into a
    // table of `tableSize` k-mers.
    static size_t segmentSize(size_t targets, size_t threads, size_t tableSize);

    KmerBucketStore(size_t tableSize, size_t segments, size_t segmentTargets);
    ~KmerBucketStore();
    KmerBucketStore(const KmerBucketStore &) = delete;
    KmerBucketStore &operator=(const KmerBucketStore &) = delete;

    size_t segmentCount() const { return segments; }
    // Stores segment s from its packed records in target order (they keep
    // that order inside each bucket). Each segment is stored once, by one
    // thread; distinct segments may be stored concurrently. `histogram` is
    // the caller's per-thread scratch.
    void storeSegment(size_t s, const std::vector<uint64_t> &records, std::vector<size_t> &histogram);
    // Counts, allocates and fills the table (its offsets must be all zero):
    // lists come out in ascending target order, so they need no sort, and
    // the offsets are final list starts. Releases the records on the way.
    void layOut(IndexTable *table, size_t targetCount);

  private:
    struct Record {
        uint16_t kmer;
        uint16_t target;
        uint16_t position;
    };
    struct Part {
        Record *records = nullptr;
    };
    // The arrays of one bucket group, carved out of large anonymous mappings
    // (few mappings, and released groups really leave the process).
    struct Arena {
        std::mutex lock;
        std::vector<std::pair<char *, size_t>> slabs;
        size_t used = 0;
    };
    size_t tableSize;
    size_t segments;
    size_t segmentTargets;
    size_t buckets;
    size_t groups;
    size_t bucketsPerGroup;
    // parts[s * groups + g]: segment s, bucket group g.
    std::vector<Part> parts;
    // starts[s * (buckets + 1) + b]: records of segment s before bucket b
    // (one array allocated up front, so that it leaves with the store).
    std::vector<size_t> starts;
    std::unique_ptr<Arena[]> arenas;

    size_t groupOf(size_t bucket) const { return bucket / bucketsPerGroup; }
    // The records of segment s in bucket b.
    std::pair<const Record *, const Record *> bucketRecords(size_t s, size_t b) const {
        const size_t *h = starts.data() + s * (buckets + 1);
        const size_t base = h[firstBucket(groupOf(b))];
        const Record *records = parts[s * groups + groupOf(b)].records;
        return std::make_pair(records + (h[b] - base), records + (h[b + 1] - base));
    }
    size_t firstBucket(size_t g) const { return g * bucketsPerGroup; }
    Record *allocate(size_t g, size_t count);
    void releaseGroup(size_t g);
};

#endif
