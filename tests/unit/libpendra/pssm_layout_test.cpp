// Element order of the permuted PSSMs against the worked layouts, and that
// every layout is a permutation of the padded row.
#include "pssm_layout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace trelvik;

namespace {
// Compares the column mappings of the gapless and Smith-Waterman layouts with hand-written tables,
// then checks by counting that each tested configuration is a permutation. A Mapping names a
// layout and lists pairs of source column and expected position; its gapless flag selects the
// function under test. The tables may cover only part of a tile, and the counting test covers
// whole tiles without needing expected values.
struct Mapping {
    const char *name;
    bool gapless;
    int groupsize, numRegs;
    std::vector<std::pair<int, int>> columnToPosition;
};

// Columns run on from firstColumn while positions are given one by one: addRun(out, 4, {32, 34,
// 36, 38}) expects column 5 at 34.
void addRun(std::vector<std::pair<int, int>> &out, int firstColumn, std::vector<int> positions) {
    for (size_t i = 0; i < positions.size(); i++) {
        out.emplace_back(firstColumn + static_cast<int>(i), positions[i]);
    }
}
} // namespace

TEST(GpuPssmLayout, WorkedLayouts) {
    std::vector<Mapping> cases;
    {
        Mapping m{"gapless_4x4", true, 4, 4, {}};
        // The first half of the tile takes the even positions and the second half the odd ones, so
        // columns 5 and 21 become neighbours at 10 and 11.
        for (int c = 0; c < 16; c++) {
            m.columnToPosition.emplace_back(c, 2 * c);
            m.columnToPosition.emplace_back(16 + c, 2 * c + 1);
        }
        cases.push_back(m);
    }
    {
        Mapping m{"gapless_4x8", true, 4, 8, {}};
        // With eight registers, runs of four columns also alternate between the two halves of the
        // tile: columns 4 to 7 start at 32, and columns 8 to 11 return to 8.
        addRun(m.columnToPosition, 0, {0, 2, 4, 6});
        addRun(m.columnToPosition, 4, {32, 34, 36, 38});
        addRun(m.columnToPosition, 8, {8, 10, 12, 14});
        addRun(m.columnToPosition, 12, {40, 42, 44, 46});
        addRun(m.columnToPosition, 32, {1, 3, 5, 7});
        addRun(m.columnToPosition, 36, {33, 35, 37, 39});
        cases.push_back(m);
    }
    {
        Mapping m{"gapless_16x8", true, 16, 8, {}};
        addRun(m.columnToPosition, 0, {0, 2, 4, 6});
        addRun(m.columnToPosition, 4, {128, 130, 132, 134});
        addRun(m.columnToPosition, 8, {8, 10, 12, 14});
        addRun(m.columnToPosition, 12, {136, 138, 140, 142});
        addRun(m.columnToPosition, 128, {1, 3, 5, 7});
        addRun(m.columnToPosition, 132, {129, 131, 133, 135});
        cases.push_back(m);
    }
    {
        Mapping m{"sw_4x4", false, 4, 4, {}};
        for (int c = 0; c < 16; c++) {
            m.columnToPosition.emplace_back(c, c);
        }
        cases.push_back(m);
    }
    {
        Mapping m{"sw_4x8", false, 4, 8, {}};
        // Runs of four stay contiguous here but alternate between the tile halves. Run 3, columns
        // 12 to 15, lands on 20 to 23.
        const int starts[8] = {0, 16, 4, 20, 8, 24, 12, 28};
        for (int q = 0; q < 8; q++) {
            addRun(m.columnToPosition, 4 * q, {starts[q], starts[q] + 1, starts[q] + 2, starts[q] + 3});
        }
        cases.push_back(m);
    }
    {
        Mapping m{"sw_16x8", false, 16, 8, {}};
        addRun(m.columnToPosition, 0, {0, 1, 2, 3});
        addRun(m.columnToPosition, 4, {64, 65, 66, 67});
        addRun(m.columnToPosition, 8, {4, 5, 6, 7});
        addRun(m.columnToPosition, 12, {68, 69, 70, 71});
        addRun(m.columnToPosition, 16, {8, 9, 10, 11});
        cases.push_back(m);
    }
    for (const Mapping &m : cases) {
        for (auto cp : m.columnToPosition) {
            int got = m.gapless ? gaplessPermutedColumn(cp.first, m.groupsize, m.numRegs)
                                : swPermutedColumn(cp.first, m.groupsize, m.numRegs);
            EXPECT_EQ(cp.second, got) << m.name << " column " << cp.first;
        }
    }
    // Later tiles keep the layout of the first, shifted by the tile start.
    EXPECT_EQ(96 + 0, swPermutedColumn(96, 4, 8));
    EXPECT_EQ(96 + 3, swPermutedColumn(99, 4, 8));
    // Column 68 is column 4 of the tile that starts at 64, and column 4 maps to 32, hence 96.
    EXPECT_EQ(64 + 32, gaplessPermutedColumn(64 + 4, 4, 8));
}

TEST(GpuPssmLayout, EveryConfigurationPermutesWholeTiles) {
    for (int groupsize : {4, 8, 16, 32}) {
        for (int numRegs = 4; numRegs <= 64; numRegs += 4) {
            for (bool gapless : {true, false}) {
                const int W = gapless ? gaplessTileWidth(groupsize, numRegs) : swTileWidth(groupsize, numRegs);
                // Two tiles are counted so that a mapping that is right only for the first one
                // fails.
                std::vector<int> hits(2 * W, 0);
                for (int c = 0; c < 2 * W; c++) {
                    int d = gapless ? gaplessPermutedColumn(c, groupsize, numRegs)
                                    : swPermutedColumn(c, groupsize, numRegs);
                    // Each column must stay in its own tile. The bounds also protect the index
                    // into hits, so they have to abort before the increment.
                    ASSERT_GE(d, (c / W) * W);
                    ASSERT_LT(d, (c / W + 1) * W);
                    hits[d]++;
                }
                // A count of one everywhere rules out both collisions and gaps.
                ASSERT_EQ(std::vector<int>(2 * W, 1), hits) << groupsize << "x" << numRegs << " " << gapless;
            }
        }
    }
    // Lengths round up to whole tiles: 5 gives 32 and 100 gives 128, while an exact 64 gains no
    // extra tile and 0 stays 0.
    EXPECT_EQ(32, paddedPssmColumns(5, 32));
    EXPECT_EQ(128, paddedPssmColumns(100, 32));
    EXPECT_EQ(64, paddedPssmColumns(64, 32));
    EXPECT_EQ(0, paddedPssmColumns(0, 32));
}
