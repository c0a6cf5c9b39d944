// Two-phase filling of the k-mer index table and its size bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Debug.h"
#include "IndexTable.h"

#include <omp.h>

TEST(IndexTable, CountPlaceRestoreSort) {
    IndexTable table(20, 3, false);
    ASSERT_EQ(table.getTableSize(), 8000u);
    std::mt19937 rng(4);
    std::vector<std::pair<size_t, IndexEntryLocal>> added;
    for (int i = 0; i < 20000; i++) {
        added.emplace_back(rng() % 8000, IndexEntryLocal(rng() % 500, static_cast<unsigned short>(rng() % 300)));
    }
    for (const auto &a : added)
        table.incrementKmerCount(a.first);
    table.initMemory(500);
    EXPECT_EQ(table.getTableEntriesNum(), added.size());
    EXPECT_EQ(table.getSize(), 500u);
    std::shuffle(added.begin(), added.end(), rng);
    for (const auto &a : added)
        table.addEntry(a.first, a.second);
    table.restoreListStarts();
    table.sortDBSeqLists();
    EXPECT_EQ(table.getOffsets()[0], 0u);
    EXPECT_EQ(table.getOffsets()[8000], added.size());
    for (size_t k = 0; k < 8000; k++) {
        std::vector<std::pair<unsigned int, unsigned short>> want;
        for (const auto &a : added) {
            if (a.first == k) want.emplace_back(a.second.targetId, a.second.position);
        }
        std::sort(want.begin(), want.end());
        const std::pair<IndexEntryLocal *, size_t> list = table.getKmerList(k);
        ASSERT_EQ(list.second, want.size()) << k;
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(list.first[i].targetId, want[i].first);
            EXPECT_EQ(list.first[i].position, want[i].second);
        }
    }
}

TEST(IndexTable, ListStartsRestoredForAnyThreadCount) {
    // The list starts are restored in per-thread chunks: tables smaller than,
    // equal to and not divisible by the thread count, with empty lists at the
    // chunk borders.
    struct Case {
        int alphabet;
        int k;
        int threads;
    };
    const Case cases[] = {{2, 1, 8}, {3, 2, 9}, {3, 2, 4}, {5, 3, 1}, {20, 3, 7}, {20, 3, 15}};
    const int saved = omp_get_max_threads();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.alphabet) + "^" + std::to_string(c.k) + " on " + std::to_string(c.threads));
        omp_set_num_threads(c.threads);
        IndexTable table(c.alphabet, c.k, false);
        const size_t n = table.getTableSize();
        std::mt19937 rng(static_cast<unsigned int>(n));
        std::vector<size_t> count(n, 0);
        for (size_t kmer = 0; kmer < n; kmer++) {
            count[kmer] = rng() % 3 == 0 ? 0 : rng() % 4;
            for (size_t i = 0; i < count[kmer]; i++)
                table.incrementKmerCount(kmer);
        }
        table.initMemory(10);
        for (size_t kmer = 0; kmer < n; kmer++) {
            for (size_t i = 0; i < count[kmer]; i++)
                table.addEntry(kmer, IndexEntryLocal(static_cast<unsigned int>(i), 0));
        }
        table.restoreListStarts();
        size_t start = 0;
        for (size_t kmer = 0; kmer < n; kmer++) {
            ASSERT_EQ(table.getOffsets()[kmer], start) << kmer;
            start += count[kmer];
        }
        EXPECT_EQ(table.getOffsets()[n], start);
    }
    omp_set_num_threads(saved);
}

TEST(IndexTable, EmptyTableAndBounds) {
    IndexTable zero(20, 0, false);
    EXPECT_EQ(zero.getTableSize(), 1u);
    IndexTable empty(4, 5, false);
    empty.initMemory(0);
    empty.restoreListStarts();
    for (size_t k = 0; k < empty.getTableSize(); k++)
        EXPECT_EQ(empty.getKmerList(k).second, 0u);
    EXPECT_EQ(IndexTable::getUpperBoundAACountForKmerSize(6), 3350000000ULL);
    EXPECT_EQ(IndexTable::getUpperBoundNucCountForKmerSize(15), 18446744073709551614ULL);
    EXPECT_EXIT(IndexTable::getUpperBoundAACountForKmerSize(8), ::testing::ExitedWithCode(1),
                "Invalid kmer size of 8!");
}

namespace {
// Entry i on a random k-mer, for i < entries; lists final, side table built.
void fillRandomly(IndexTable &table, size_t entries, unsigned int seed) {
    std::mt19937 rng(seed);
    std::vector<size_t> kmers;
    for (size_t i = 0; i < entries; i++) {
        kmers.push_back(rng() % table.getTableSize());
        table.incrementKmerCount(kmers.back());
    }
    table.initMemory(10);
    for (size_t i = 0; i < kmers.size(); i++)
        table.addEntry(kmers[i], IndexEntryLocal(static_cast<unsigned int>(i), 0));
    table.restoreListStarts();
    table.buildOccupancy();
}
} // namespace

// The occupancy side table must give every list's bounds exactly as the
// offsets do, including the last partial word of 64 k-mers, and must stay out
// where it would not save memory or went stale.
TEST(IndexTable, OccupancyMatchesOffsets) {
    struct Case {
        int alphabet, k;
        size_t entries;
        bool built;
    } cases[] = {
        {7, 4, 300, true},    // 2401 k-mers: sparse, last word partial
        {20, 3, 20000, true}, // about 92% of the lists filled
        {5, 2, 0, true},      // no entries at all
        {4, 3, 5000, false},  // every list filled: no smaller than the offsets
    };
    for (const Case &c : cases) {
        IndexTable table(c.alphabet, c.k, false);
        const size_t size = table.getTableSize();
        fillRandomly(table, c.entries, static_cast<unsigned int>(size + c.entries));
        ASSERT_EQ(table.hasOccupancy(), c.built) << size;
        if (!c.built) continue;
        const size_t *offsets = table.getOffsets();
        const uint32_t *starts = table.getListStarts();
        size_t occupied = 0;
        for (size_t kmer = 0; kmer < size; kmer++) {
            const size_t len = offsets[kmer + 1] - offsets[kmer];
            ASSERT_EQ(table.isOccupied(kmer), len > 0) << size << " " << kmer;
            ASSERT_EQ(table.occupiedBefore(kmer), occupied) << size << " " << kmer;
            if (len > 0) {
                EXPECT_EQ(starts[occupied], offsets[kmer]);
                EXPECT_EQ(starts[occupied + 1] - starts[occupied], len);
                occupied++;
            }
        }
        EXPECT_EQ(starts[occupied], c.entries);
    }

    // New list data makes the old side table wrong: it is dropped.
    IndexTable table(7, 4, false);
    table.incrementKmerCount(5);
    table.initMemory(1);
    table.addEntry(5, IndexEntryLocal(0, 0));
    table.restoreListStarts();
    table.buildOccupancy();
    ASSERT_TRUE(table.hasOccupancy());
    std::vector<size_t> offsets(table.getTableSize() + 1, 0);
    IndexEntryLocal none;
    table.copyExternalData(0, 1, &none, offsets.data());
    EXPECT_FALSE(table.hasOccupancy());
}

// The offsets go back to the system only where the matcher no longer needs
// them: a table with a side table drops them and still matches by ranks and
// list starts; a dense table and offsets it does not own keep them.
TEST(IndexTable, OffsetsReleasedOnlyBehindSideTable) {
    IndexTable sparse(7, 4, false);
    fillRandomly(sparse, 300, 3);
    ASSERT_TRUE(sparse.hasOccupancy());
    std::vector<size_t> before(sparse.getOffsets(), sparse.getOffsets() + sparse.getTableSize() + 1);
    sparse.releaseOffsets();
    EXPECT_EQ(sparse.getOffsets(), nullptr);
    ASSERT_TRUE(sparse.hasOccupancy());
    for (size_t kmer = 0; kmer < sparse.getTableSize(); kmer++) {
        const size_t len = before[kmer + 1] - before[kmer];
        ASSERT_EQ(sparse.isOccupied(kmer), len > 0) << kmer;
        if (len > 0) {
            const uint32_t r = sparse.occupiedBefore(kmer);
            EXPECT_EQ(sparse.getListStarts()[r], before[kmer]);
            EXPECT_EQ(sparse.getListStarts()[r + 1] - sparse.getListStarts()[r], len);
        }
    }
    // New data after the release brings its own offsets.
    std::vector<size_t> offsets(sparse.getTableSize() + 1, 0);
    offsets.back() = 1;
    IndexEntryLocal one(4, 2);
    sparse.copyExternalData(1, 1, &one, offsets.data());
    ASSERT_NE(sparse.getOffsets(), nullptr);
    EXPECT_EQ(sparse.getKmerList(sparse.getTableSize() - 1).second, 1u);

    IndexTable dense(4, 3, false);
    fillRandomly(dense, 5000, 3);
    ASSERT_FALSE(dense.hasOccupancy());
    dense.releaseOffsets();
    EXPECT_NE(dense.getOffsets(), nullptr);

    IndexTable external(7, 4, true);
    std::vector<size_t> externalOffsets(external.getTableSize() + 1, 0);
    externalOffsets.back() = 1;
    external.attachExternalData(1, 1, &one, externalOffsets.data());
    external.buildOccupancy();
    ASSERT_TRUE(external.hasOccupancy());
    external.releaseOffsets();
    EXPECT_EQ(external.getOffsets(), externalOffsets.data());
}

// The statistics block lists the ten longest lists, ties by the smaller
// k-mer, whichever part of the table a list lies in (the pass is split).
TEST(IndexTable, StatisticsTopListsAcrossTheTable) {
    IndexTable table(20, 3, false);
    const std::vector<std::pair<size_t, size_t>> lists = {{4000, 7}, {7999, 5}, {10, 5}, {130, 5},
                                                          {126, 4},  {6000, 4}, {1, 3},  {7000, 3},
                                                          {250, 3},  {3, 2},    {2, 2},  {5000, 2}};
    size_t entries = 0;
    for (const auto &l : lists) {
        for (size_t i = 0; i < l.second; i++)
            table.incrementKmerCount(l.first);
        entries += l.second;
    }
    table.initMemory(1);
    for (const auto &l : lists) {
        for (size_t i = 0; i < l.second; i++)
            table.addEntry(l.first, IndexEntryLocal(0, static_cast<unsigned short>(i)));
    }
    table.restoreListStarts();
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTU";
    const size_t order[10] = {4000, 10, 130, 7999, 126, 6000, 1, 250, 7000, 2};
    const size_t length[10] = {7, 5, 5, 5, 4, 4, 3, 3, 3, 2};
    testing::internal::CaptureStdout();
    for (size_t j = 0; j < 10; j++) {
        Debug(Debug::INFO) << "    ";
        table.getIndexer()->printKmer(order[j], 3, letters);
        Debug(Debug::INFO) << "\t" << length[j] << "\n";
    }
    const std::string expectedTop = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    table.printStatistics(letters);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Entries:          " + std::to_string(entries) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Top 10 k-mers\n" + expectedTop), std::string::npos) << out;
}
