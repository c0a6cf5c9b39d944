// The engine-mode rule and the acceptance test shared by the aligning
// modules, and the rescoring of an existing backtrace.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Alignment.h"
#include "AlignmentTestData.h"
#include "EvalueComputation.h"
#include "Matcher.h"

// Checks three alignment rules on fixed inputs: which engine mode the thresholds lead to, which
// results are accepted, and how a backtrace is trimmed when rescored. The first two tests loop
// over tables of inputs with their expected answers, and the third builds its own score table. The
// tests share no state, so they can run in any order. In the mode table, only mode 0 reacts to the
// thresholds, and identity 0.9 without coverage still expects SW_SCORE_END.
TEST(Alignment, InitSWMode) {
    const struct {
        unsigned int mode;
        float cov, id;
        unsigned int expected;
    } rows[] = {
        {0, 0.0f, 0.0f, Matcher::SW_SCORE_END}, {0, 0.8f, 0.0f, Matcher::SW_SCORE_START_COV},
        {0, 0.8f, 0.5f, Matcher::SW_BACKTRACE}, {0, 0.0f, 0.9f, Matcher::SW_SCORE_END},
        {1, 0.8f, 0.5f, Matcher::SW_SCORE_END}, {2, 0.0f, 0.0f, Matcher::SW_SCORE_START_COV},
        {3, 0.0f, 0.0f, Matcher::SW_BACKTRACE}, {5, 0.8f, 0.5f, Matcher::SW_SCORE_END},
    };
    for (auto &r : rows) {
        EXPECT_EQ(Alignment::initSWMode(r.mode, r.cov, r.id), r.expected) << r.mode << " " << r.cov << " " << r.id;
    }
}

TEST(Alignment, CheckCriteria) {
    // The spans are fixed at 0 to 9, so the length limit has to be judged by alnLen: the accepted
    // rows of length 50 would fail a minimum of 20 if length came from the spans.
    auto rec = [](double eval, float seqId, int alnLen, float qcov, float tcov) {
        return Matcher::result_t(1, 10, qcov, tcov, seqId, eval, alnLen, 0, 9, 10, 0, 9, 10, "");
    };
    const struct {
        Matcher::result_t r;
        bool identity;
        int covMode;
        float covThr;
        bool expected;
    } rows[] = {
        {rec(1e-5, 0.5f, 50, 0.9f, 0.9f), false, 0, 0.8f, true},
        {rec(1e-2, 0.5f, 50, 0.9f, 0.9f), false, 0, 0.8f, false}, // e-value
        {rec(1e-5, 0.2f, 50, 0.9f, 0.9f), false, 0, 0.8f, false}, // identity
        {rec(1e-5, 0.5f, 10, 0.9f, 0.9f), false, 0, 0.8f, false}, // length
        {rec(1e-5, 0.5f, 50, 0.9f, 0.5f), false, 0, 0.8f, false}, // target coverage
        {rec(1e-5, 0.5f, 50, 0.9f, 0.5f), false, 2, 0.8f, true},  // query coverage only
        {rec(1e-5, 0.5f, 50, 0.1f, 0.1f), false, 5, 0.8f, true},  // length-ratio mode passes
        {rec(1.0, 0.0f, 1, 0.0f, 0.0f), true, 0, 0.8f, true},     // identity pair
        {rec(std::nan(""), 0.5f, 50, 0.9f, 0.9f), false, 0, 0.8f, false},
    };
    for (auto &r : rows) {
        Matcher::result_t copy = r.r;
        // Limits are e-value 1e-3, identity 0.3 and length 20. A NaN e-value compares false with
        // everything, so it is refused only if acceptance requires a comparison that holds.
        EXPECT_EQ(Alignment::checkCriteria(copy, r.identity, 1e-3, 0.3, 20, r.covMode, r.covThr), r.expected);
    }
    EXPECT_EQ(Alignment::estimateHDDMemoryConsumption(10, 10), (uint64_t)(2100 * 1.75 * 2));
}

TEST(Matcher, RescoringABacktraceKeepsItsBestStretch) {
    // letters with a letter-indexed table: +5 for equal letters, -4 otherwise
    std::vector<char> block(123 * 123);
    // Row pointers into block, indexed by the letter itself; 123 rows reach up to 'z' (122). block
    // must not be resized while they are in use.
    std::vector<const char *> rows(123);
    for (int a = 0; a < 123; ++a) {
        rows[a] = block.data() + a * 123;
        for (int b = 0; b < 123; ++b)
            block[a * 123 + b] = a == b ? 5 : -4;
    }
    EvalueComputation evaluer(100000, &aligntest::blosum62(), 11, 1);
    const char *q = "WKLMNPQRST";
    const char *t = "AKLMNPQRST";
    // first column mismatches, then nine matches
    Matcher::result_t r(1, 0, 0, 0, 0, 0, 10, 0, 9, 10, 0, 9, 10, std::string(10, 'M'));
    // All ten columns score -4 + 9 * 5 = 41, the last nine alone 45, so the W/A column is dropped
    // and both starts move to 1.
    Matcher::updateResultByRescoringBacktrace(q, t, rows.data(), evaluer, 11, 1, r);
    EXPECT_EQ(r.qStartPos, 1);
    EXPECT_EQ(r.dbStartPos, 1);
    EXPECT_EQ(r.qEndPos, 9);
    EXPECT_EQ(r.alnLength, 9);
    EXPECT_EQ(r.backtrace, std::string(9, 'M'));
    EXPECT_FLOAT_EQ(r.seqId, 1.0f);
    EXPECT_EQ(r.score, (int)evaluer.computeBitScore(45));
    // positive throughout: the starts stay
    Matcher::result_t s(1, 0, 0, 0, 0, 0, 9, 1, 9, 10, 1, 9, 10, std::string(9, 'M'));
    Matcher::updateResultByRescoringBacktrace(q, t, rows.data(), evaluer, 11, 1, s);
    EXPECT_EQ(s.qStartPos, 1);
    EXPECT_EQ(s.alnLength, 9);
}
