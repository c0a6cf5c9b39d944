// Duplicate finding and record merging of the diagonal bins.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "CacheFriendlyOperations.h"

namespace {
// Entries of one query position each; diagonal = position - entry position.
struct Hits {
    std::vector<IndexEntryLocal> entries;
    std::vector<IndexEntryLocal *> pointers;
    void build(const std::vector<std::vector<IndexEntryLocal>> &byPosition) {
        entries.clear();
        for (const auto &p : byPosition)
            entries.insert(entries.end(), p.begin(), p.end());
        // Pointers are taken only after the last insert, since a growing vector may move its
        // entries. List p runs from pointers[p] to pointers[p + 1]; an empty position gives two
        // equal pointers, and the closing pointer ends the last list.
        pointers.clear();
        size_t offset = 0;
        for (const auto &p : byPosition) {
            pointers.push_back(entries.data() + offset);
            offset += p.size();
        }
        pointers.push_back(entries.data() + offset);
    }
};

std::vector<CounterResult> run(CacheFriendlyOperations<2> &ops, const std::vector<std::vector<IndexEntryLocal>> &byPos,
                               bool countMode) {
    Hits h;
    h.build(byPos);
    std::vector<CounterResult> out(1000);
    // The last query position is passed inclusively, so byPos must hold at least one position:
    // with none, size() - 1 would wrap round.
    const size_t n = ops.findDuplicates(h.pointers.data(), out.data(), out.size(), 0, byPos.size() - 1, countMode);
    out.resize(n);
    return out;
}
} // namespace

TEST(CacheFriendlyOperations, RepeatRules) {
    struct Row {
        const char *name;
        std::vector<std::vector<IndexEntryLocal>> byPosition; // target 4 throughout
        bool countMode;
        size_t records;
        unsigned short diagonal;
        unsigned char score;
    };
    // Diagonals are taken modulo 65536: in the third row position 4 less entry position 65281
    // gives 259, whose low byte is 3 like that of the hit before, so it counts as a repeat and the
    // record carries the later diagonal. With three hits on 7 the second and third are the
    // repeats: count mode scores 2, the other mode leaves 0.
    const std::vector<Row> rows = {
        {"single hit on diagonal 0 repeats", {{{4, 0}}}, true, 1, 0, 1},
        {"single hit on diagonal 5 does not", {{}, {}, {}, {}, {}, {{4, 0}}}, true, 0, 0, 0},
        {"3 and 259 share the low byte", {{}, {}, {}, {{4, 0}}, {{4, 65281}}}, true, 1, 259, 1},
        {"7,7,7 count mode", {{}, {}, {}, {}, {}, {}, {}, {{4, 0}}, {{4, 1}}, {{4, 2}}}, true, 1, 7, 2},
        {"7,7,7 ungapped mode", {{}, {}, {}, {}, {}, {}, {}, {{4, 0}}, {{4, 1}}, {{4, 2}}}, false, 1, 7, 0},
        {"alternating 7 and 9",
         {{}, {}, {}, {}, {}, {}, {}, {{4, 0}}, {}, {{4, 0}}, {{4, 2}}, {}, {{4, 2}}},
         true,
         0,
         0,
         0},
    };
    for (const Row &r : rows) {
        // Fresh bins for each row, so that no hit of an earlier row can make a repeat.
        CacheFriendlyOperations<2> ops(100, 16);
        const std::vector<CounterResult> out = run(ops, r.byPosition, r.countMode);
        ASSERT_EQ(out.size(), r.records) << r.name;
        if (r.records == 1) {
            EXPECT_EQ(out[0].targetId, 4u) << r.name;
            EXPECT_EQ(out[0].diagonal, r.diagonal) << r.name;
            EXPECT_EQ(out[0].score, r.score) << r.name;
        }
    }
}

TEST(CacheFriendlyOperations, BinOverflowGivesSameResultAsLargeBins) {
    std::mt19937 rng(5);
    std::vector<std::vector<IndexEntryLocal>> byPos(300);
    for (size_t p = 0; p < byPos.size(); p++) {
        for (int i = 0; i < 20; i++) {
            const unsigned int t = rng() % 50;
            // Half the hits sit on the diagonal 10 of their target.
            const unsigned short pos =
                (rng() % 2) ? static_cast<unsigned short>(p - 10) : static_cast<unsigned short>(rng() % 400);
            // For p below 10 the entry position wraps and the diagonal is still 10: p = 3 gives
            // 65529, and 3 - 65529 is 10 modulo 65536.
            byPos[p].push_back(IndexEntryLocal(t, pos));
        }
    }
    for (bool countMode : {true, false}) {
        CacheFriendlyOperations<2> small(50, 2);
        CacheFriendlyOperations<2> large(50, 1 << 14);
        Hits h;
        h.build(byPos);
        // Room for far more than the 6000 hits (300 positions of 20), so that the output limit
        // plays no part and only the bin size differs.
        std::vector<CounterResult> a(100000), b(100000);
        const size_t na = small.findDuplicates(h.pointers.data(), a.data(), a.size(), 0, 299, countMode);
        const size_t nb = large.findDuplicates(h.pointers.data(), b.data(), b.size(), 0, 299, countMode);
        ASSERT_EQ(na, nb);
        ASSERT_GT(na, 0u);
        // Shows that the bins of 2 did overflow and grow; without that the comparison would prove
        // nothing about overflow.
        EXPECT_GT(small.getBinSize(), 2u);
        // Records are compared index by index, so their order has to agree too.
        for (size_t i = 0; i < na; i++) {
            EXPECT_EQ(a[i].targetId, b[i].targetId);
            EXPECT_EQ(a[i].diagonal, b[i].diagonal);
            EXPECT_EQ(a[i].score, b[i].score);
        }
    }
}

TEST(CacheFriendlyOperations, FullOutputStopsAndCountsDroppedHits) {
    std::vector<std::vector<IndexEntryLocal>> byPos(1);
    for (unsigned int t = 0; t < 40; t++)
        byPos[0].push_back(IndexEntryLocal(t, 0));
    CacheFriendlyOperations<2> ops(40, 64);
    Hits h;
    h.build(byPos);
    // Every hit is a repeat (diagonal 0); an output of 10 cannot take a bin of 20.
    std::vector<CounterResult> out(10 + 1);
    const size_t n = ops.findDuplicates(h.pointers.data(), out.data(), 10, 0, 0, true);
    EXPECT_EQ(n, 0u);
    // The hits of both bins count as dropped, 20 + 20, not just those of the first that did not
    // fit.
    EXPECT_EQ(ops.getDroppedRecords(), 40u);
}

TEST(CacheFriendlyOperations, MergeAndReduce) {
    CacheFriendlyOperations<2> ops(100, 16);
    // 200 + 100 does not fit the one-byte score and stops at 255; the merged record keeps the
    // diagonal of the first.
    std::vector<CounterResult> byScore = {{6, 1, 200}, {6, 2, 100}};
    ASSERT_EQ(ops.mergeElementsByScore(byScore.data(), 2), 1u);
    EXPECT_EQ(byScore[0].score, 255);
    EXPECT_EQ(byScore[0].diagonal, 1);

    // Two records tie at 80; the earlier one, on diagonal 9, stays.
    std::vector<CounterResult> best = {{6, 4, 30}, {6, 9, 80}, {6, 2, 80}};
    ASSERT_EQ(ops.keepMaxScoreElementOnly(best.data(), 3), 1u);
    EXPECT_EQ(best[0].diagonal, 9);
    EXPECT_EQ(best[0].score, 80);

    std::vector<CounterResult> diag = {{6, 4, 0}, {6, 4, 0}, {6, 5, 0}, {8, 4, 0}};
    EXPECT_EQ(ops.mergeElementsByDiagonal(diag.data(), 4, false), 3u);

    std::vector<CounterResult> scored = {{6, 4, 12}, {6, 4, 0}, {6, 4, 0}};
    EXPECT_EQ(ops.mergeElementsByDiagonal(scored.data(), 3, true), 2u);
}
