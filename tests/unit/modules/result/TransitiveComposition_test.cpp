// Composition of A-with-R and R-with-B backtraces: columns stay in step on
// R, lone gaps keep their residues, leading parts are skipped with the start
// positions moved along, and the result ends at its last M.
#include "result/TransitiveComposition.h"

#include <gtest/gtest.h>

namespace {
struct ComposeCase {
    const char *name;
    const char *x; // A (query) with R (target)
    const char *y; // R (query) with B (target)
    int d, e;      // first R positions of x and y
    const char *composed;
    int a0, b0; // first A and B positions after skipping (from 0)
};

const ComposeCase CASES[] = {
    {"matches_through", "MMMM", "MMMM", 0, 0, "MMMM", 0, 0},
    // x: M M I M D, y: M D M M; the lone D of y and the lone I of x keep
    // their residues
    {"lone_gaps_kept", "MMIMD", "MDMM", 0, 0, "MDMIM", 0, 0},
    {"a_gap_against_r", "MDM", "MMM", 0, 0, "MDM", 0, 0},
    {"r_gap_in_both_drops", "MDM", "MIM", 0, 0, "MM", 0, 0},
    {"insert_of_a_against_r_residue", "MMM", "MIM", 0, 0, "MIM", 0, 0},
    // x starts two R positions later: skip two R steps of y, B moves by 2
    {"skip_y_prefix", "MMM", "MMMMM", 5, 3, "MMM", 0, 2},
    // y starts later: skip x until one R step, A moves by 2 (an I and an M)
    {"skip_x_prefix", "IMMM", "MMM", 3, 4, "MM", 2, 0},
    {"trailing_gaps_cut", "MMII", "MMMM", 0, 0, "MM", 0, 0},
    {"no_overlap", "MM", "MM", 0, 5, "", 2, 0},
};

TEST(TransitiveComposition, ComposesEachCase) {
    for (const ComposeCase &c : CASES) {
        int a0 = 0, b0 = 0;
        std::string composed;
        ASSERT_TRUE(composeBacktraces(c.x, c.y, c.d, c.e, a0, b0, composed)) << c.name;
        EXPECT_EQ(composed, c.composed) << c.name;
        EXPECT_EQ(a0, c.a0) << c.name;
        EXPECT_EQ(b0, c.b0) << c.name;
    }
}

TEST(TransitiveComposition, RefusesOtherLetters) {
    int a0 = 0, b0 = 0;
    std::string composed;
    EXPECT_FALSE(composeBacktraces("MXM", "MMM", 0, 0, a0, b0, composed));
}

TEST(TransitiveComposition, ReversedRecordSwapsSidesAndGapLetters) {
    const Matcher::result_t r(7, 50, 0.5f, 0.6f, 0.9f, 1e-5, 10, 1, 8, 20, 3, 11, 30, "3M1I2D3M");
    const Matcher::result_t v = reversedRecord(r);
    EXPECT_EQ(v.qStartPos, 3);
    EXPECT_EQ(v.qEndPos, 11);
    EXPECT_EQ(v.qLen, 30);
    EXPECT_EQ(v.dbStartPos, 1);
    EXPECT_EQ(v.dbEndPos, 8);
    EXPECT_EQ(v.dbLen, 20);
    EXPECT_EQ(v.backtrace, "3M1D2I3M");
}
} // namespace
