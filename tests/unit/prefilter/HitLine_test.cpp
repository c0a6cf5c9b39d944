// Prefilter hit lines and their order within an entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QueryMatcher.h"

// Pins the text form of a hit and the sort order of hits. The first test compares the bytes and
// the returned length from prefilterHitToBuffer with a tab-separated line, extremes included; the
// second sorts with compareHitsByScoreAndId and compares ids.
TEST(HitLine, WritesKeyScoreDiagonal) {
    struct Row {
        unsigned int key;
        int score;
        short diagonal;
        std::string line;
    };
    const std::vector<Row> rows = {
        {0, 0, 0, "0\t0\t0\n"},
        {1523, 87, -12, "1523\t87\t-12\n"},
        {4294967295u, -2147483647 - 1, -32768, "4294967295\t-2147483648\t-32768\n"},
        {7, 65535, static_cast<short>(0xFFFF), "7\t65535\t-1\n"},
        {100000000, 123456789, 32767, "100000000\t123456789\t32767\n"},
    };
    for (const Row &r : rows) {
        char buffer[64];
        // The 'x' fill means the zero checked at buffer[len] has to be written by the call.
        memset(buffer, 'x', sizeof(buffer));
        hit_t hit{r.key, r.score, r.diagonal};
        const size_t len = QueryMatcher::prefilterHitToBuffer(buffer, hit);
        EXPECT_EQ(std::string(buffer, len), r.line);
        EXPECT_EQ(buffer[len], '\0');
    }
}

TEST(HitLine, OrdersByAbsoluteScoreThenId) {
    std::vector<hit_t> hits = {{5, 35, 0}, {9, -40, 0}, {3, 20, 0}, {1, 20, 0}, {8, 120, 0}};
    std::sort(hits.begin(), hits.end(), hit_t::compareHitsByScoreAndId);
    // Magnitude decides, so -40 goes before 35; the two scores of 20 tie, and id 1 goes before 3.
    const std::vector<unsigned int> order = {8, 9, 5, 1, 3};
    for (size_t i = 0; i < order.size(); i++) {
        EXPECT_EQ(hits[i].targetId, order[i]);
    }
}
