// Kernel choice for a query: which configuration of the available lists a
// query length gets, and how multi-tile launches are sized from the temp storage.
#include "kernelchoice.h"

#include <gtest/gtest.h>

using namespace trelvik;

namespace {

GaplessKernelConfig gapless(int groupsize, int numRegs) {
    return GaplessKernelConfig{false, 2 * groupsize * numRegs, groupsize, numRegs,
                               GaplessKernelConfig::Approach::hardcodedzero};
}

// The lists of a GPU of compute capability 8.0 (the built-in table).
AvailableKernelConfigs sm80() {
    return makeAvailableKernelConfigs({}, [] { return std::make_pair(8, 0); });
}

TEST(KernelChoice, GaplessQueryLengthsOnTheSm80Table) {
    const AvailableKernelConfigs lists = sm80();
    struct Case {
        int queryLength;
        bool singleTile;
        int groupsize, numRegs;
        GaplessKernelConfig::Approach approach;
    };
    using A = GaplessKernelConfig::Approach;
    const Case cases[] = {
        {1, true, 4, 4, A::kernelparamzero},       // the first entry
        {32, true, 4, 4, A::kernelparamzero},      // exactly its tile
        {33, true, 4, 8, A::hardcodedzero},        // the next tile
        {512, true, 4, 64, A::hardcodedzero},      // largest groupsize-4 tile
        {513, true, 8, 36, A::kernelparamzero},    // tile 576
        {2048, true, 16, 64, A::kernelparamzero},  // the largest single tile
        {2049, false, 8, 44, A::hardcodedzero},    // multi: 2049 mod 704 fills 91% of the last tile
        {2304, false, 16, 36, A::kernelparamzero}, // whole multiple of 576, 768 and 1152: the last wins
        {3000, false, 16, 48, A::kernelparamzero}, // 1464 of 1536
        {4096, false, 16, 64, A::kernelparamzero}, // 1024 and 2048 both whole: the later
        {5000, false, 16, 40, A::hardcodedzero},   // 1160 of 1280
    };
    for (const Case &c : cases) {
        const KernelChoice<GaplessKernelConfig> got =
            chooseKernelConfig(c.queryLength, lists.gapless_singletile, lists.gapless_multitile);
        EXPECT_EQ(got.singleTile, c.singleTile) << c.queryLength;
        EXPECT_EQ(got.config.groupsize, c.groupsize) << c.queryLength;
        EXPECT_EQ(got.config.numRegs, c.numRegs) << c.queryLength;
        EXPECT_EQ(got.config.approach, c.approach) << c.queryLength;
    }
}

TEST(KernelChoice, MultiTileTakesTheBestFilledLastTile) {
    const std::vector<GaplessKernelConfig> single = {gapless(4, 4)};
    const std::vector<GaplessKernelConfig> multi = {gapless(8, 16), gapless(16, 16)}; // tiles 256, 512
    struct Case {
        int queryLength;
        int tilesize;
    };
    // 1280: shares 1.0 and 0.5; 1300: 20/256 and 276/512; 1024: 1.0 twice, the later wins.
    for (Case c : {Case{1280, 256}, Case{1300, 512}, Case{1024, 512}, Case{33, 256}}) {
        const auto got = chooseKernelConfig(c.queryLength, single, multi);
        EXPECT_FALSE(got.singleTile);
        EXPECT_EQ(got.config.tilesize, c.tilesize) << c.queryLength;
    }
    const std::vector<GaplessKernelConfig> one = {gapless(8, 4)};
    for (int q : {33, 64, 65, 100000}) {
        EXPECT_EQ(chooseKernelConfig(q, single, one).config.tilesize, 64) << q;
    }
}

TEST(KernelChoice, SmithWatermanListsFollowTheSameRule) {
    const AvailableKernelConfigs lists = sm80();
    const auto first = chooseKernelConfig(1, lists.sw_singletile, lists.sw_multitile);
    EXPECT_TRUE(first.singleTile);
    EXPECT_EQ(first.config.tilesize, 16);
    const int maxSingle = lists.sw_singletile.back().tilesize;
    EXPECT_TRUE(chooseKernelConfig(maxSingle, lists.sw_singletile, lists.sw_multitile).singleTile);
    EXPECT_FALSE(chooseKernelConfig(maxSingle + 1, lists.sw_singletile, lists.sw_multitile).singleTile);
}

// The temp storage caps the blocks of a multi-tile launch: each group needs
// a row for the longest subject.
TEST(KernelChoice, GaplessMultiTileBlocksFitTheTempStorage) {
    struct Case {
        int maxDbLength, groupsize;
        size_t tempBytes;
        int numSMs;
        size_t tempStride, valuesPerBlock;
        int numBlocks;
    };
    const Case cases[] = {
        {1000, 8, 128000 - 1, 108, 250, 16000, 0},        // one byte short of one block
        {1000, 8, 128000, 108, 250, 16000, 1},            // exactly one block
        {1000, 8, 256000, 108, 250, 16000, 2},            // twice that
        {1000, 8, size_t(1) << 40, 108, 250, 16000, 108}, // at most one block per multiprocessor
        {1001, 16, 32 * 251 * 8, 4, 251, 32 * 251, 1},
        {1, 16, 256, 108, 1, 32, 1},
    };
    for (const Case &c : cases) {
        const GaplessMultiTileLaunch plan = planGaplessMultiTile(c.maxDbLength, c.groupsize, c.tempBytes, c.numSMs);
        EXPECT_EQ(plan.tempStride, c.tempStride);
        EXPECT_EQ(plan.valuesPerBlock, c.valuesPerBlock);
        EXPECT_EQ(plan.numBlocks, c.numBlocks) << c.tempBytes;
    }
}

TEST(KernelChoice, SmithWatermanMultiTileBlocks) {
    SwMultiTileLaunch plan = planSwMultiTile(1000, 16, 260096 - 1, 108, 1000);
    EXPECT_EQ(plan.bytesPerGroup, 8128u);
    EXPECT_EQ(plan.bytesPerBlock, 260096u);
    EXPECT_EQ(plan.numBlocks, 0);
    EXPECT_EQ(planSwMultiTile(1000, 16, 260096 * 3, 108, 1000).numBlocks, 3);
    EXPECT_EQ(planSwMultiTile(1000, 16, size_t(1) << 40, 108, 5).numBlocks, 5) << "numSelected below the SM count";
    EXPECT_EQ(planSwMultiTile(1000, 16, size_t(1) << 40, 108, 100000).numBlocks, 108);
}

TEST(KernelChoice, NotEnoughTempStorageMessage) {
    EXPECT_EQ(notEnoughTempStorageMessage(40000),
              "query with length 40000 cannot be processed. Not enough temp storage for a single threadblock. "
              "setting all scores to 0\n");
}

} // namespace
