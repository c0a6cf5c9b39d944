// Diagonal segment scoring and the precision table lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DistanceCalculator.h"
#include "embedded_data.h"

namespace {
// +1 for equal letters, -1 otherwise; "*" scores -4 against anything.
struct Table {
    // Rows point into block, so block must not be resized, and a copied Table would still point
    // into the original's block. The index is the character code; z, the highest letter, is 122.
    std::vector<char> block = std::vector<char>(123 * 123);
    std::vector<const char *> rows = std::vector<const char *>(123);
    Table() {
        for (int a = 0; a < 123; ++a) {
            rows[a] = block.data() + a * 123;
            for (int b = 0; b < 123; ++b)
                block[a * 123 + b] = (a == '*' || b == '*') ? -4 : (a == b ? 1 : -1);
        }
    }
};
} // namespace

// Stop columns at the ends are trimmed, so *AAA scores 3 and not -1. With nothing left, start (1)
// lies past end (0). A negative sum changes only the score: ABCD against AXXX adds up to -2, yet
// the range stays 0 to 3.
TEST(DistanceCalculator, GlobalSkipsStopColumns) {
    Table m;
    const struct {
        const char *q, *t;
        int start, end, score;
    } rows[] = {
        {"*AAA", "AAAA", 1, 3, 3}, {"AAA*", "AAAA", 0, 2, 3}, {"**", "AA", 1, 0, 0},
        {"A", "A", 0, 0, 1},       {"ABCD", "AXXX", 0, 3, 0}, // negative sum counts as 0
    };
    for (auto &r : rows) {
        auto a = DistanceCalculator::computeGlobalSubstitutionStartEndDistance<char>(
            r.q, r.t, (unsigned int)std::string(r.q).size(), m.rows.data());
        EXPECT_EQ(a.startPos, r.start) << r.q;
        EXPECT_EQ(a.endPos, r.end) << r.q;
        EXPECT_EQ(a.score, r.score) << r.q;
    }
}

TEST(DistanceCalculator, WindowQualityStretch) {
    Table m;
    std::string q(60, 'A'), t(60, 'A');
    auto clean = DistanceCalculator::computeWindowQualitySubstitutionStartEndDistance<char>(q.c_str(), t.c_str(), 60,
                                                                                            m.rows.data(), 20, 5);
    EXPECT_EQ(clean.startPos, 0);
    EXPECT_EQ(clean.endPos, 59);
    EXPECT_EQ(clean.score, 59); // the end column is not counted
    // Ten mismatches, in columns 20 to 29. The expected start of 25 is the first column inside the
    // block whose next 20 columns hold only five of them; from 24 they would hold six.
    for (int i = 20; i < 30; ++i)
        t[i] = 'C';
    auto a = DistanceCalculator::computeWindowQualitySubstitutionStartEndDistance<char>(q.c_str(), t.c_str(), 60,
                                                                                        m.rows.data(), 20, 5);
    EXPECT_EQ(a.startPos, 25);
    EXPECT_EQ(a.endPos, 59);
    EXPECT_EQ(a.score, 29 - 5); // columns 25..58: 29 matches, 5 mismatches
    // A single column, fewer than the 20 passed in: the range stays at column 0 and the -4 of the
    // star does not reach the score.
    auto star =
        DistanceCalculator::computeWindowQualitySubstitutionStartEndDistance<char>("*", "A", 1, m.rows.data(), 20, 5);
    EXPECT_EQ(star.score, 0);
    EXPECT_EQ(star.endPos, 0);
}

TEST(DistanceCalculator, PrecisionLookup) {
    // Columns are coverage, identity, cut-off and precision, while the call takes identity before
    // coverage. Within a pair the cut-offs fall as precision rises.
    const std::string table = "0.0 0.30 0.3 0.97167\n0.0 0.30 0.2 0.99113\n0.0 0.30 0.1 0.99915\n"
                              "0.0 0.70 1.3 0.98795\n0.0 0.70 1.2 0.99000\n"
                              "0.8 0.30 2.5 0.98999\n0.8 0.30 2.4 0.99046\n"
                              "0.9 0.95 4.6 0.98967\n0.9 0.95 4.5 0.99046\n";
    const struct {
        double id, cov;
        float expected;
    } rows[] = {
        {0.30, 0.0, 0.2f}, {0.70, 0.0, 1.2f}, {0.33, 0.85, 2.4f},
        {0.95, 0.9, 4.5f}, {0.25, 0.0, 0.0f}, {1.0, 0.9, 0.0f},
    };
    // The highest cut-off that reaches 0.99 wins, and equality is enough: for identity 0.70, 1.3
    // fails at 0.98795 and 1.2 passes at 0.99000. Values between grid points go down, so 0.33 and
    // 0.85 use the lines of 0.30 and 0.8. A pair without lines gives 0.
    for (auto &r : rows) {
        EXPECT_FLOAT_EQ(parsePrecisionLib(table, r.id, r.cov, 0.99), r.expected) << r.id << " " << r.cov;
    }
}

// The shipped tables must give the measured reference cut-offs; the linear-time
// clustering at its defaults (identity 0.9, coverage 0.8) filters with 2.4, and
// a stricter cut-off there drops most pairs with an indel before alignment.
TEST(DistanceCalculator, ShippedPrecisionTableCutOffs) {
    // The explicit length ends the string with the array, with no need for a terminating NUL.
    const std::string both((const char *)CovSeqidQscPercMinDiag_lib, CovSeqidQscPercMinDiag_lib_len);
    const struct {
        double id, cov;
        float expected;
    } rows[] = {{0.30, 0.0, 0.2f}, {0.70, 0.0, 1.2f}, {0.90, 0.8, 2.4f}, {0.95, 0.9, 4.5f}};
    for (auto &r : rows) {
        EXPECT_FLOAT_EQ(parsePrecisionLib(both, r.id, r.cov, 0.99), r.expected) << r.id << " " << r.cov;
    }
    // every grid pair of both tables has a cut-off at the level asked for
    const std::string target((const char *)CovSeqidQscPercMinDiagTargetCov_lib,
                             CovSeqidQscPercMinDiagTargetCov_lib_len);
    // Coverage runs from 0.0 to 0.9 and identity from 0.30 to 0.95, 140 pairs for each table. As 0
    // is the answer for a pair without a usable line, any gap in the grid fails here.
    for (int c = 0; c < 10; ++c) {
        for (int t = 0; t < 14; ++t) {
            EXPECT_GT(parsePrecisionLib(both, 0.30 + 0.05 * t, c / 10.0, 0.99), 0.0f) << c << " " << t;
            EXPECT_GT(parsePrecisionLib(target, 0.30 + 0.05 * t, c / 10.0, 0.99), 0.0f) << c << " " << t;
        }
    }
}
