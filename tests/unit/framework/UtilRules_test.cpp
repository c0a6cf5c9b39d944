// Coverage and identity rules (with their float rounding cases), the coverage
// mode swap, the ranked descending sort of 20 profile scores and the reverse
// complement of packed k-mers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "Util.h"

TEST(CanBeCovered, lengthTests) {
    struct Row {
        float c;
        int mode;
        float q, t;
        bool expected;
    };
    const Row rows[] = {
        {0.5f, 3, 100, 120, false}, // t/q = 1.2 is above the band's upper bound
        {0.5f, 3, 100, 100, true},   {0.5f, 3, 100, 60, true},  {0.5f, 3, 100, 40, false},
        {0.0f, 4, 120, 100, false},                             // a query longer than the target never passes
        {0.9f, 4, 95, 100, true},    {1.2f, 1, 120, 100, true}, // ratio above 1 passes thresholds up to q/t
        {1.21f, 1, 120, 100, false}, {0.8f, 1, 4, 5, true},     // 4/5 in float equals the float 0.8
        {0.8f, 2, 5, 4, true},       {0.8f, 0, 4, 5, true},     {0.81f, 0, 4, 5, false},
        {0.0f, 0, 1, 100000, true},  {0.3f, 5, 30, 100, true},  {0.31f, 5, 30, 100, false},
        {0.3f, 5, 100, 30, true},    {0.99f, 6, 1, 100, true}, // unknown modes pass
        {0.99f, -1, 1, 100, true},   {0.0f, 0, 0, 0, false},   // 0/0 is NaN and fails
        {0.0f, 1, 5, 0, true},                                 // 5/0 is +inf
        {0.0f, 4, 5, 0, false},                                // +inf fails the upper bound
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Util::canBeCovered(row.c, row.mode, row.q, row.t), row.expected)
            << "c=" << row.c << " mode=" << row.mode << " q=" << row.q << " t=" << row.t;
    }
}

TEST(CanBeCovered, ratioEqualToTheThresholdPassesInFloat) {
    // Thresholds that are exactly the float quotient pass; the next float up fails.
    for (int q = 1; q <= 60; q++) {
        for (int t = q; t <= 60; t++) {
            const float ratio = static_cast<float>(q) / static_cast<float>(t);
            EXPECT_TRUE(Util::canBeCovered(ratio, 1, q, t));
            EXPECT_FALSE(Util::canBeCovered(std::nextafter(ratio, 2.0f), 1, q, t));
        }
    }
}

TEST(HasCoverage, fractionTests) {
    struct Row {
        float c;
        int mode;
        float qcov, tcov;
        bool expected;
    };
    const Row rows[] = {
        {0.8f, 0, 0.8f, 0.9f, true},  {0.8f, 0, 0.79f, 0.9f, false}, {0.8f, 0, 0.9f, 0.79f, false},
        {0.8f, 1, 0.1f, 0.8f, true},  {0.8f, 1, 0.9f, 0.7f, false},  {0.8f, 2, 0.8f, 0.1f, true},
        {0.8f, 2, 0.7f, 0.9f, false}, {0.8f, 3, 0.0f, 0.0f, true},   {0.8f, 4, 0.0f, 0.0f, true},
        {0.8f, 5, 0.0f, 0.0f, true},  {0.8f, 7, 0.0f, 0.0f, true},   {0.8f, -1, 0.0f, 0.0f, true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Util::hasCoverage(row.c, row.mode, row.qcov, row.tcov), row.expected) << "mode " << row.mode;
    }
}

TEST(ComputeSeqId, modes) {
    EXPECT_FLOAT_EQ(Util::computeSeqId(0, 45, 90, 60, 50), 0.9f);
    EXPECT_FLOAT_EQ(Util::computeSeqId(1, 45, 90, 60, 50), 0.75f);
    EXPECT_FLOAT_EQ(Util::computeSeqId(2, 45, 90, 60, 50), 0.5f);
    EXPECT_EQ(Util::computeSeqId(3, 45, 90, 60, 50), 0.0f);
    // One float division: bit-identical to the quotient, not a double rounded.
    EXPECT_EQ(Util::computeSeqId(0, 1, 10, 10, 3), 1.0f / 3.0f);
    EXPECT_TRUE(std::isnan(Util::computeSeqId(0, 0, 10, 10, 0)));
    EXPECT_TRUE(std::isinf(Util::computeSeqId(0, 1, 10, 10, 0)));
}

TEST(SwapCoverageMode, swapsQueryAndTarget) {
    const int expected[6] = {0, 2, 1, 4, 3, 5};
    for (int mode = 0; mode < 6; mode++) {
        EXPECT_EQ(Util::swapCoverageMode(mode), expected[mode]);
        EXPECT_EQ(Util::swapCoverageMode(Util::swapCoverageMode(mode)), mode);
    }
    EXPECT_EXIT(Util::swapCoverageMode(6), testing::ExitedWithCode(1), "Unknown coverage mode 6.\n");
    EXPECT_EXIT(Util::swapCoverageMode(-1), testing::ExitedWithCode(1), "Unknown coverage mode -1.\n");
}

TEST(RankedDescSort20, fixedCases) {
    short scores[20];
    unsigned int indices[20];

    std::fill(scores, scores + 20, 7);
    std::iota(indices, indices + 20, 0u);
    Util::rankedDescSort20(scores, indices);
    for (unsigned int i = 0; i < 20; i++) {
        EXPECT_EQ(scores[i], 7);
        EXPECT_EQ(indices[i], i); // equal scores are never exchanged
    }

    std::iota(scores, scores + 20, static_cast<short>(0));
    std::iota(indices, indices + 20, 0u);
    Util::rankedDescSort20(scores, indices);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(scores[i], 19 - i);
        EXPECT_EQ(indices[i], static_cast<unsigned int>(19 - i));
    }

    // The order of equal scores is the network's: 5 at 1 and 2 come out 2, 1.
    std::fill(scores, scores + 20, 0);
    scores[1] = 5;
    scores[2] = 5;
    std::iota(indices, indices + 20, 0u);
    Util::rankedDescSort20(scores, indices);
    const unsigned int expectedIndices[20] = {2, 1, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    EXPECT_EQ(scores[0], 5);
    EXPECT_EQ(scores[1], 5);
    EXPECT_EQ(scores[2], 0);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(indices[i], expectedIndices[i]) << i;
    }

    std::fill(scores, scores + 20, 0);
    scores[0] = -1;
    scores[19] = -32768;
    std::iota(indices, indices + 20, 0u);
    Util::rankedDescSort20(scores, indices);
    EXPECT_EQ(scores[18], -1);
    EXPECT_EQ(scores[19], -32768);
    EXPECT_EQ(indices[18], 0u);
    EXPECT_EQ(indices[19], 19u);
}

TEST(RankedDescSort20, sortsAndKeepsPairsTogether) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> value(-6, 6); // many ties
    for (int round = 0; round < 20000; round++) {
        short scores[20];
        unsigned int indices[20];
        short original[20];
        for (int i = 0; i < 20; i++) {
            original[i] = scores[i] = static_cast<short>(round % 2 ? value(rng) : rng());
            indices[i] = static_cast<unsigned int>(i);
        }
        Util::rankedDescSort20(scores, indices);
        ASSERT_TRUE(std::is_sorted(scores, scores + 20, std::greater<short>()));
        std::vector<unsigned int> seen(indices, indices + 20);
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < 20; i++) {
            ASSERT_EQ(seen[i], static_cast<unsigned int>(i));
            ASSERT_EQ(scores[i], original[indices[i]]);
        }
    }
}

namespace {
// Reference: complement (XOR 2) and reverse k codes one by one.
uint64_t naiveRevComplement(uint64_t kmer, int k) {
    uint64_t out = 0;
    for (int i = 0; i < k; i++) {
        out = (out << 2) | (((kmer >> (2 * i)) & 3) ^ 2);
    }
    return out;
}
} // namespace

TEST(RevComplement, packedKmers) {
    EXPECT_EQ(Util::revComplement(7, 3), 30u); // codes 0,1,3 -> 1,3,2
    EXPECT_EQ(Util::revComplement(0, 1), 2u);
    EXPECT_EQ(Util::revComplement(2, 1), 0u);
    EXPECT_EQ(Util::revComplement(2, 2), 2u);                     // its own reverse complement
    EXPECT_EQ(Util::revComplement(7 | (0xABCDull << 6), 3), 30u); // bits above 2k ignored
    std::mt19937_64 rng(11);
    for (int round = 0; round < 10000; round++) {
        const uint64_t word = rng();
        const int k = 1 + static_cast<int>(round % 32);
        const uint64_t mask = (k == 32) ? ~0ull : ((1ull << (2 * k)) - 1);
        ASSERT_EQ(Util::revComplement(word, k), naiveRevComplement(word & mask, k)) << k;
        ASSERT_EQ(Util::revComplement(Util::revComplement(word, k), k), word & mask);
    }
}
