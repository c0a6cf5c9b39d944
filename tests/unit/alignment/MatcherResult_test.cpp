// The alignment result line: writing, parsing, run-length backtraces and the
// record orderings, table-driven on the exchange-format cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Matcher.h"

namespace {
// The three constant zeros do not show up in the written line; the parser works out coverage and
// alignment length again from the positions.
Matcher::result_t record(unsigned int key, int score, float seqId, double eval, int qs, int qe, int ql, int ds, int de,
                         int dl, const std::string &bt = "") {
    return Matcher::result_t(key, score, 0, 0, seqId, eval, 0, qs, qe, ql, ds, de, dl, bt);
}

std::string line(const Matcher::result_t &r, bool bt = false, bool compress = true, bool orf = false) {
    char buffer[4096];
    // The returned length leaves out the terminating zero, which the next check expects right
    // behind the text.
    size_t n = Matcher::resultToBuffer(buffer, r, bt, compress, orf);
    EXPECT_EQ(buffer[n], '\0');
    return std::string(buffer, n);
}
} // namespace

TEST(MatcherResult, WritesTheLineColumns) {
    // The identity is cut to three decimals, not rounded: 0.0049 gives 0.004 and 0.9999 gives
    // 0.999. Yet 0.01f, which is stored slightly below 0.01, must still give 0.010. Asking for a
    // backtrace that is empty leaves a tab before the line end, and the four ORF columns come
    // ahead of the backtrace.
    const struct {
        Matcher::result_t r;
        bool bt, compress, orf;
        const char *expected;
    } rows[] = {
        {record(7, 120, 1.0f, 0.0, 0, 99, 100, 0, 99, 100), false, true, false,
         "7\t120\t1.000\t0.000E+00\t0\t99\t100\t0\t99\t100\n"},
        {record(3, -5, 0.05f, 1.234e-5, 1, 2, 3, 4, 5, 6), false, true, false,
         "3\t-5\t0.050\t1.234E-05\t1\t2\t3\t4\t5\t6\n"},
        {record(3, 1, 0.01f, 1, -1, 2, 3, -1, 5, 6), false, true, false,
         "3\t1\t0.010\t1.000E+00\t-1\t2\t3\t-1\t5\t6\n"},
        {record(3, 1, 0.0049f, 1, 0, 2, 3, 0, 5, 6), false, true, false, "3\t1\t0.004\t1.000E+00\t0\t2\t3\t0\t5\t6\n"},
        {record(3, 1, 0.9999f, 1, 0, 2, 3, 0, 5, 6, "MMMIIDM"), true, true, false,
         "3\t1\t0.999\t1.000E+00\t0\t2\t3\t0\t5\t6\t3M2I1D1M\n"},
        {record(3, 1, 0.0f, 1, 0, 2, 3, 0, 5, 6, "MMMIIDM"), true, false, false,
         "3\t1\t0.000\t1.000E+00\t0\t2\t3\t0\t5\t6\tMMMIIDM\n"},
        {record(3, 1, 0.5f, 1, 0, 2, 3, 0, 5, 6), true, true, false, "3\t1\t0.500\t1.000E+00\t0\t2\t3\t0\t5\t6\t\n"},
        {Matcher::result_t(9, 2, 0, 0, 0.5f, 2, 0, 0, 2, 3, 0, 5, 6, 10, 20, -1, 30, "M"), true, true, true,
         "9\t2\t0.500\t2.000E+00\t0\t2\t3\t0\t5\t6\t10\t20\t-1\t30\t1M\n"},
    };
    for (auto &row : rows) {
        EXPECT_EQ(line(row.r, row.bt, row.compress, row.orf), row.expected);
    }
}

TEST(MatcherResult, RunLengthForms) {
    const struct { const char *plain, *rle; } enc[] = {{"MMMIIDM", "3M2I1D1M"}, {"IIM", "2I1M"}, {"", ""}};
    for (auto &r : enc) {
        EXPECT_EQ(Matcher::compressAlignment(r.plain), r.rle);
        EXPECT_EQ(Matcher::uncompressAlignment(r.rle), r.plain);
    }
    // A letter without a count stands for one, so M2D becomes MDD. A count of 0 also gives one
    // letter, and a number with no letter after it gives nothing.
    const struct { const char *in, *out; } dec[] = {{"M2D", "MDD"}, {"0M", "M"}, {"12", ""}, {"MID", "MID"}};
    for (auto &r : dec) {
        EXPECT_EQ(Matcher::uncompressAlignment(r.in), r.out);
    }
}

TEST(MatcherResult, ParsesWhatItWrites) {
    Matcher::result_t r(42, 77, 0, 0, 0.8765f, 3.21e-12, 0, 4, 60, 120, 10, 70, 90, 5, 6, 7, 8, "MMMMIDDM");
    // Without ORF columns the start reads back as -1, with them as the 5 put in above.
    for (int orf = 0; orf < 2; ++orf) {
        std::string l = line(r, true, true, orf);
        Matcher::result_t p = Matcher::parseAlignmentRecord(l.c_str(), false);
        EXPECT_EQ(p.dbKey, 42u);
        EXPECT_EQ(p.score, 77);
        EXPECT_FLOAT_EQ(p.seqId, 0.876f);
        EXPECT_NEAR(p.eval, 3.21e-12, 1e-15);
        EXPECT_EQ(p.qStartPos, 4);
        EXPECT_EQ(p.dbEndPos, 70);
        EXPECT_EQ(p.backtrace, "MMMMIDDM");
        EXPECT_EQ(p.queryOrfStartPos, orf ? 5 : -1);
        // The query spans 60 - 4 + 1 = 57 positions and the target 70 - 10 + 1 = 61. The longer
        // span is the alignment length, not the 8 letters of the backtrace, and 57 of 120 is the
        // query coverage.
        EXPECT_EQ(p.alnLength, 61);
        EXPECT_FLOAT_EQ(p.qcov, 57.0f / 120.0f);
        // With true the backtrace stays run-length encoded, as it stands in the line.
        Matcher::result_t c = Matcher::parseAlignmentRecord(l.c_str(), true);
        EXPECT_EQ(c.backtrace, "4M1I2D1M");
    }
}

// besthitperset writes a natural-log p-value in the score column: the line
// written again holds it as written; the integer score keeps its leading
// digits, as the reader takes any column.
TEST(MatcherResult, ARealScoreIsWrittenBackAsWritten) {
    // The integer score stops at the decimal point and ignores the exponent: -5.376E+01 gives -5,
    // not -53. The full value is kept in realScore, which is NaN when the column held an integer.
    const struct {
        const char *line;
        int score;
    } rows[] = {
        {"0\t-5.376E+01\t1.000\t4.074E-26\t0\t55\t56\t0\t55\t56\n", -5},
        {"3\t-7.084E+02\t0.755\t0.000E+00\t0\t9\t20\t2\t10\t30\t9M\n", -7},
        {"3\t-9.328E-01\t0.755\t5.000E-01\t0\t9\t20\t2\t10\t30\t9M\n", -9},
    };
    for (auto &row : rows) {
        const std::string written(row.line);
        const Matcher::result_t r = Matcher::parseAlignmentRecord(row.line, false);
        EXPECT_EQ(r.score, row.score) << written;
        // The backtrace is asked for only where there is one, since an empty one would add a tab
        // that the input line does not have.
        EXPECT_EQ(line(r, !r.backtrace.empty()), written);
    }
    // an integer score is no real one
    EXPECT_TRUE(std::isnan(Matcher::parseAlignmentRecord("5\t10\t0.300\t1E-3\t1\t9\t20\t2\t19\t40\n").realScore));
}

TEST(MatcherResult, ScoreOnlyRecordKeepsMinusOneStarts) {
    Matcher::result_t p = Matcher::parseAlignmentRecord("5\t10\t0.300\t1E-3\t-1\t9\t20\t-1\t19\t40\n");
    EXPECT_EQ(p.qStartPos, -1);
    EXPECT_EQ(p.dbStartPos, -1);
    // A start of -1 counts as position 0: the query covers 9 + 1 = 10 of 20 and the target 19 + 1
    // = 20 of 40, and the longer span gives the alignment length of 20.
    EXPECT_FLOAT_EQ(p.qcov, 0.5f);
    EXPECT_FLOAT_EQ(p.dbcov, 0.5f);
    EXPECT_EQ(p.alnLength, 20);
}

TEST(MatcherResult, SeparatorsAndTrailingEmptyBacktrace) {
    // A run of blanks or tabs counts as one separator, so the doubled ones here do not shift the
    // columns.
    Matcher::result_t a = Matcher::parseAlignmentRecord("5  10\t\t0.300 1E-3\t1\t9\t20\t2\t19\t40\n");
    EXPECT_EQ(a.score, 10);
    EXPECT_EQ(a.dbStartPos, 2);
    Matcher::result_t b = Matcher::parseAlignmentRecord("5\t10\t0.300\t1E-3\t1\t9\t20\t2\t19\t40\t\n");
    EXPECT_TRUE(b.backtrace.empty());
    EXPECT_EQ(b.dbLen, 40);
}

TEST(MatcherResult, ReadsAllLinesOfAnEntry) {
    std::vector<Matcher::result_t> v;
    // A null entry is taken as one without lines and leaves the vector as it was.
    Matcher::readAlignmentResults(v, nullptr);
    EXPECT_TRUE(v.empty());
    const char entry[] = "1\t10\t0.300\t1E-3\t1\t9\t20\t2\t19\t40\n2\t11\t0.300\t1E-3\t1\t9\t20\t2\t19\t40\tMM\n";
    Matcher::readAlignmentResults(v, entry);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].dbKey, 2u);
    EXPECT_EQ(v[1].backtrace, "MM");
}

TEST(MatcherResultDeath, MalformedLinesEndTheProcess) {
    // Lines of 10, 11 and 15 columns are parsed elsewhere in these tests. Here 0 and 3 columns are
    // too few for a record, while 12 and 13 lie between the accepted forms and get the other
    // message.
    const struct {
        const char *l, *msg;
    } rows[] = {
        {"\n", "Invalid alignment result record."},
        {"1\t2\t3\n", "Invalid alignment result record."},
        {"1\t2\t0.1\t1\t1\t2\t3\t4\t5\t6\t7\t8\n", "Invalid column count in alignment."},
        {"1\t2\t0.1\t1\t1\t2\t3\t4\t5\t6\t7\t8\t9\n", "Invalid column count in alignment."},
    };
    for (auto &r : rows) {
        // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run; the
        // message is matched against the child's stderr.
        EXPECT_EXIT(Matcher::parseAlignmentRecord(r.l), ::testing::ExitedWithCode(1), r.msg);
    }
}

TEST(MatcherResult, Orderings) {
    auto a = record(5, 50, 0, 1e-5, 0, 1, 1, 0, 1, 100);
    auto b = record(4, 50, 0, 1e-5, 0, 1, 1, 0, 1, 200);
    auto c = record(3, 50, 0, 1e-5, 0, 1, 1, 0, 1, 200);
    auto d = record(1, 60, 0, 1e-5, 0, 1, 1, 0, 1, 200);
    std::vector<Matcher::result_t> v = {c, b, a, d};
    // All e-values are equal, so later criteria decide: d leads with score 60, a follows with the
    // shorter target of 100, and c comes before b by its smaller key.
    std::sort(v.begin(), v.end(), Matcher::compareHits);
    EXPECT_EQ(v[0].dbKey, 1u);
    EXPECT_EQ(v[1].dbKey, 5u);
    EXPECT_EQ(v[2].dbKey, 3u);
    // std::sort needs an ordering in which no record comes before itself. A NaN e-value must
    // likewise not sort ahead of a number, nor a number ahead of it.
    EXPECT_FALSE(Matcher::compareHits(a, a));
    auto nan = record(1, 60, 0, std::nan(""), 0, 1, 1, 0, 1, 200);
    EXPECT_FALSE(Matcher::compareHits(nan, a));
    EXPECT_FALSE(Matcher::compareHits(a, nan));

    // one target: ff, fr, rf, rr; each group by diagonal
    std::vector<Matcher::result_t> s = {record(1, 0, 0, 0, 9, 2, 10, 0, 5, 10), record(1, 0, 0, 0, 0, 5, 10, 7, 2, 10),
                                        record(1, 0, 0, 0, 3, 5, 10, 0, 5, 10), record(1, 0, 0, 0, 1, 5, 10, 0, 5, 10),
                                        record(1, 0, 0, 0, 9, 2, 10, 5, 0, 10)};
    // A start greater than its end marks the reverse strand, for the query and the target
    // separately. The two forward pairs differ in diagonal, 1 - 0 against 3 - 0, and the smaller
    // comes first.
    std::sort(s.begin(), s.end(), Matcher::compareHitsByPosAndStrand);
    EXPECT_EQ(s[0].qStartPos, 1);
    EXPECT_EQ(s[1].qStartPos, 3);
    EXPECT_EQ(s[2].dbStartPos, 7);
    EXPECT_EQ(s[3].dbEndPos, 5);
    EXPECT_EQ(s[4].dbEndPos, 0);
}

TEST(MatcherResult, IdentityEstimateFromScorePerColumn) {
    // The score is divided by the longer of the two lengths: 60 / 149 is about 0.403, which gives
    // an estimate of about 0.181. The next call would go far above 1 and must be capped there.
    EXPECT_NEAR(Matcher::estimateSeqIdByScorePerCol(60, 99, 149), 60.0 / 149 * 0.1656 + 0.1141, 1e-6);
    EXPECT_EQ(Matcher::estimateSeqIdByScorePerCol(65535, 1, 1), 1.0f);
    EXPECT_GE(Matcher::estimateSeqIdByScorePerCol(0, 10, 10), 0.0f);
}
