// Two-phase filling of the k-mer index table and its size bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "IndexTable.h"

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
