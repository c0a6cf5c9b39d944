// Bucketed layout of the k-mer table against a plain reference layout.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <tuple>
#include <vector>

#include "IndexTable.h"
#include "KmerBucketStore.h"

namespace {
struct Added {
    unsigned int kmer;
    unsigned int target;
    unsigned short position;
};

// Stores `records` (one k-mer at most once per target) segment by segment in
// a shuffled segment order, lays the table out and checks every list.
void checkLayout(int alphabet, int k, size_t targets, size_t segmentTargets, const std::vector<Added> &records,
                 int threads) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    IndexTable table(alphabet, k, false);
    const size_t segments = (targets + segmentTargets - 1) / segmentTargets;
    KmerBucketStore store(table.getTableSize(), segments, segmentTargets);
    std::vector<std::vector<uint64_t>> bySegment(segments);
    for (const Added &a : records) {
        const size_t s = a.target / segmentTargets;
        bySegment[s].push_back(KmerBucketStore::pack(a.kmer, a.target - s * segmentTargets, a.position));
    }
    std::vector<size_t> order(segments);
    for (size_t s = 0; s < segments; s++)
        order[s] = s;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
#pragma omp parallel
    {
        std::vector<size_t> histogram;
#pragma omp for schedule(dynamic, 1)
        for (size_t i = 0; i < segments; i++) {
            store.storeSegment(order[i], bySegment[order[i]], histogram);
        }
    }
    store.layOut(&table, targets);
    omp_set_num_threads(saved);

    std::vector<std::tuple<unsigned int, unsigned int, unsigned short>> want;
    for (const Added &a : records)
        want.emplace_back(a.kmer, a.target, a.position);
    std::sort(want.begin(), want.end());
    const size_t *offsets = table.getOffsets();
    ASSERT_EQ(table.getTableEntriesNum(), records.size());
    ASSERT_EQ(offsets[0], 0u);
    ASSERT_EQ(offsets[table.getTableSize()], records.size());
    size_t at = 0;
    for (size_t kmer = 0; kmer < table.getTableSize(); kmer++) {
        const std::pair<IndexEntryLocal *, size_t> list = table.getKmerList(kmer);
        for (size_t i = 0; i < list.second; i++, at++) {
            ASSERT_LT(at, want.size());
            EXPECT_EQ(std::get<0>(want[at]), kmer);
            EXPECT_EQ(list.first[i].targetId, std::get<1>(want[at]));
            EXPECT_EQ(list.first[i].position, std::get<2>(want[at]));
        }
    }
    EXPECT_EQ(at, want.size());
}

std::vector<Added> randomRecords(size_t tableSize, size_t targets, size_t perTarget, std::mt19937 &rng) {
    std::vector<Added> out;
    for (unsigned int t = 0; t < targets; t++) {
        std::vector<unsigned int> kmers;
        for (size_t i = 0; i < perTarget; i++)
            kmers.push_back(static_cast<unsigned int>(rng() % tableSize));
        // The last k-mer of the table, and a k-mer at a bucket border.
        if (t % 7 == 0) kmers.push_back(static_cast<unsigned int>(tableSize - 1));
        if (t % 5 == 0 && tableSize > KmerBucketStore::BUCKET_KMERS) kmers.push_back(KmerBucketStore::BUCKET_KMERS);
        std::sort(kmers.begin(), kmers.end());
        kmers.erase(std::unique(kmers.begin(), kmers.end()), kmers.end());
        for (unsigned int kmer : kmers)
            out.push_back({kmer, t, static_cast<unsigned short>(rng())});
    }
    return out;
}
} // namespace

TEST(KmerBucketStore, LaysOutListsInTargetOrder) {
    // Tables of one partial bucket and of many buckets (20^5 is no multiple
    // of the bucket width); segments of 1, of several and of the largest
    // size, a last segment cut short; 1 and several threads; one bucket
    // group of 1.5M records (9 MB), whose slabs grow several times.
    struct Case {
        int alphabet, k;
        size_t targets, segmentTargets, perTarget;
        int threads;
    };
    const Case cases[] = {
        {20, 3, 50, 1, 40, 3},       {20, 3, 1000, 256, 30, 1}, {20, 5, 3000, 256, 60, 8},   {20, 5, 2000, 700, 60, 5},
        {20, 5, 70000, 65536, 3, 4}, {4, 2, 300, 64, 20, 2},    {20, 3, 50000, 1000, 30, 4},
    };
    std::mt19937 rng(11);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.alphabet << "^" << c.k << " targets " << c.targets << " segment "
                                        << c.segmentTargets << " threads " << c.threads);
        IndexTable sizing(c.alphabet, c.k, false);
        const std::vector<Added> records = randomRecords(sizing.getTableSize(), c.targets, c.perTarget, rng);
        checkLayout(c.alphabet, c.k, c.targets, c.segmentTargets, records, c.threads);
    }
}

TEST(KmerBucketStore, EmptySegmentsAndEmptyTable) {
    std::vector<Added> records = {{5, 0, 1}, {5, 900, 2}, {7999, 900, 3}};
    checkLayout(20, 3, 1000, 256, records, 4);
    checkLayout(20, 3, 1000, 256, {}, 4);
}

namespace {
// The process's address space in bytes (VmSize).
size_t addressSpace() {
    FILE *status = fopen("/proc/self/status", "r");
    size_t kb = 0;
    char line[256];
    while (status != nullptr && fgets(line, sizeof(line), status) != nullptr) {
        if (sscanf(line, "VmSize: %zu kB", &kb) == 1) {
            break;
        }
    }
    if (status != nullptr) {
        fclose(status);
    }
    return kb * 1024;
}
} // namespace

TEST(KmerBucketStore, ReservesAddressSpaceForItsRecordsOnly) {
    // 21^6 k-mers in 1309 buckets (219 groups of 6), one record in every
    // bucket: a few bytes a group, which once cost a 64 MiB slab each.
    const size_t tableSize = 85766121;
    const size_t buckets = (tableSize + KmerBucketStore::BUCKET_KMERS - 1) / KmerBucketStore::BUCKET_KMERS;
    std::vector<uint64_t> records;
    for (size_t b = 0; b < buckets; b++) {
        records.push_back(KmerBucketStore::pack(static_cast<unsigned int>(b * KmerBucketStore::BUCKET_KMERS), 0, 1));
    }
    std::vector<size_t> histogram;
    KmerBucketStore store(tableSize, 1, 256);
    const size_t before = addressSpace();
    store.storeSegment(0, records, histogram);
    const size_t grown = addressSpace() - before;
    ASSERT_GT(before, 0u);
    EXPECT_LT(grown, size_t(256) << 20);
}

TEST(KmerBucketStore, SegmentSizeBalancesThreadsAndFitsSixteenBits) {
    // Tables of k = 11 and k = 15 over 4 letters: 64 and 16384 buckets.
    const size_t small = size_t(1) << 22;
    const size_t large = size_t(1) << 30;
    struct Case {
        size_t targets;
        size_t threads;
        size_t tableSize;
        size_t expected;
    };
    const Case cases[] = {
        {0, 8, small, 1},
        // few targets: 8 segments a thread
        {1000, 8, small, 16},
        {480, 4, small, 15},
        {20, 4, small, 1},
        // large tables: bucket starts of at most 1 MiB (7 segments at k = 15)
        {480, 4, large, 69},
        {100, 4, large, 15},
        {1000, 8, large, 143},
        // many targets: 64 segments a thread, at most 65536 targets each
        {100000, 4, large, 391},
        {1000000, 8, small, 1954},
        {1000000, 0, small, 15625},
        {size_t(1) << 40, 8, small, 65536},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KmerBucketStore::segmentSize(c.targets, c.threads, c.tableSize), c.expected)
            << c.targets << " targets, " << c.threads << " threads, table " << c.tableSize;
    }
    // A table too large for even one segment's starts in the budget keeps 256.
    EXPECT_EQ(KmerBucketStore::segmentSize(1000, 8, size_t(1) << 40), 256u);
}
