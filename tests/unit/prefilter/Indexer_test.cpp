// K-mer index arithmetic: digit order, sub-ranges, sentinel and decoding.
#include <gtest/gtest.h>

#include <vector>

#include "Indexer.h"

// Checks the mapping between residue codes and a single number in base alphabet, with the first
// residue as the lowest digit. int2index encodes the range from begin up to but excluding end and
// leaves its result in lastIndex, which reset sets back to sentinelIndex; index2int decodes. For
// example, codes 1, 2, 3 over 21 letters give 1 + 2*21 + 3*441 = 1366.
TEST(Indexer, EncodesFirstResidueLeastSignificant) {
    struct Row {
        size_t alphabet;
        int maxK;
        std::vector<unsigned char> codes;
        int begin, end;
        size_t expected;
    };
    const std::vector<Row> rows = {
        {21, 3, {1, 2, 3}, 0, 3, 1366},
        {20, 5, {9, 9, 3, 1, 0}, 2, 4, 23},
        {20, 6, {19, 19, 19, 19, 19, 19}, 0, 6, 63999999},
        {20, 7, {19, 19, 19, 19, 19, 19, 19}, 0, 7, 1279999999},
        {20, 7, {0, 0, 0, 0, 0, 0, 0}, 0, 7, 0},
        {4, 15, std::vector<unsigned char>(15, 3), 0, 15, 1073741823},
        {20, 6, {1, 2, 3, 4, 5, 6}, 3, 3, 0},
    };
    for (const Row &r : rows) {
        Indexer indexer(r.alphabet, r.maxK);
        EXPECT_EQ(indexer.int2index(r.codes.data(), r.begin, r.end), r.expected);
        EXPECT_EQ(indexer.lastIndex, r.expected);
    }
}

TEST(Indexer, UnrolledPathsMatchGeneralLoop) {
    Indexer indexer(20, 7);
    const unsigned char codes[7] = {3, 17, 0, 19, 5, 11, 8};
    for (int k = 6; k <= 7; k++) {
        // Plain positional sum as reference: w is 20^i at residue i.
        size_t expected = 0, w = 1;
        for (int i = 0; i < k; i++) {
            expected += codes[i] * w;
            w *= 20;
        }
        EXPECT_EQ(indexer.int2index(codes, 0, k), expected);
    }
}

TEST(Indexer, SentinelAndReset) {
    // Each sentinel equals a k-mer whose digits are all the alphabet size, one above the largest
    // code: 20 + 400 + ... + 20^6 = 67368420, beyond the largest real index 63999999.
    Indexer a(20, 7), b(20, 6), c(4, 15);
    EXPECT_EQ(a.sentinelIndex, 1347368420u);
    EXPECT_EQ(b.sentinelIndex, 67368420u);
    EXPECT_EQ(c.sentinelIndex, 1431655764u);
    const unsigned char codes[7] = {1, 1, 1, 1, 1, 1, 1};
    // Encoding first moves lastIndex off the sentinel, so the reset has something to undo.
    a.int2index(codes, 0, 7);
    a.reset();
    EXPECT_EQ(a.lastIndex, a.sentinelIndex);
}

TEST(Indexer, DecodesMostSignificantDigitFirst) {
    Indexer indexer(21, 3);
    size_t digits[3];
    indexer.index2int(digits, 1366, 3);
    EXPECT_EQ(digits[0], 1u);
    EXPECT_EQ(digits[1], 2u);
    EXPECT_EQ(digits[2], 3u);
}
