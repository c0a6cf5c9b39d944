// E-values and bit scores: the built-in rows, our exact gapless statistics
// and our simulated gapped statistics measured against those rows, and the
// reproducibility of the simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "AlignmentTestData.h"
#include "EvalueComputation.h"
#include "NucleotideMatrix.h"

using namespace aligntest;

TEST(EvalueComputation, DefaultProteinScoringUsesBuiltinRow) {
    EvalueComputation e(1000000, &blosum62(), 11, 1);
    EXPECT_TRUE(e.usedBuiltinRow());
    EXPECT_DOUBLE_EQ(e.getK(), 0.044620920658722245);
    EXPECT_DOUBLE_EQ(e.getLambda(), 0.2735986503709733);
    // a score of 0 gives -ln K / ln 2
    EXPECT_NEAR(e.computeBitScore(0), 4.486, 1e-3);
    const struct {
        double raw;
        int bits;
    } rows[] = {{0, 4}, {50, 24}, {100, 44}};
    for (auto &r : rows) {
        EXPECT_EQ((int)(e.computeBitScore(r.raw) + 0.5), r.bits);
    }
    EXPECT_EQ((int)(e.computeRawScoreFromBitScore(24) + 0.5), 49);
}

TEST(EvalueComputation, EvalueIsKTimesExpTimesCorrectedArea) {
    EvalueComputation e(5000000, &blosum62(), 11, 1);
    const Sls::AlignmentEvaluer &ev = e.getEvaluer();
    const double y = 60, m = 300, n = 5000000;
    EXPECT_DOUBLE_EQ(e.computeEvalue(y, m), e.getK() * std::exp(-e.getLambda() * y) * ev.area(y, m, n));
    // long sequences: the area tends to (m - mu_I)(n - mu_J)
    const double mu = 1.5938724404943874 * y - 19.959867650284412;
    EXPECT_NEAR(ev.area(y, 1e6, 1e6) / ((1e6 - mu) * (1e6 - mu)), 1.0, 1e-3);
    EXPECT_GE(ev.area(500, 10, 10), 0.0);
    // no search space: no e-value, no crash
    EXPECT_EQ(EvalueComputation(0, &blosum62(), 11, 1).computeEvalue(50, 100), 0.0);
}

// Weak hits of short queries: below the fitted scores the variance lines of
// BLOSUM62 11/1 go negative, and a query about as long as the mean length of
// an alignment of that score (a 10-codon ORF at raw score 19 or 20) once got
// a zero area, an e-value of 0. A weaker hit never gets a smaller e-value
// than a stronger one of the same lengths, and 12 bits against 30,000
// residues stay an e-value above 0.1.
TEST(EvalueComputation, ShortQueryAtLowScoreKeepsAWeakEvalue) {
    EvalueComputation e(30000, &blosum62(), 11, 1);
    const struct {
        double queryLength;
        double raw;
    } rows[] = {{8, 18}, {8, 20}, {10, 19}, {10, 20}, {11, 20}, {12, 20}, {15, 16}, {30, 14}};
    for (auto &r : rows) {
        const double weak = e.computeEvalue(r.raw, r.queryLength);
        EXPECT_GT(weak, 0.1) << "m " << r.queryLength << " raw " << r.raw;
        EXPECT_GE(weak, e.computeEvalue(23, r.queryLength)) << "m " << r.queryLength << " raw " << r.raw;
    }
    // at the fitted scores the area is the plain formula
    const Sls::AlignmentEvaluer &ev = e.getEvaluer();
    const double y = 40, m = 120, n = 30000;
    const double mu = 1.5938724404943874 * y - 19.959867650284412;
    const double v = 30.455610143099914 * y - 622.2868462891589;
    const double c = 29.602444874818868 * y - 601.8108798504138;
    const double z1 = (m - mu) / std::sqrt(v), z2 = (n - mu) / std::sqrt(v);
    auto cdf = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    auto pdf = [](double z) { return std::exp(-0.5 * z * z) / std::sqrt(2.0 * 3.14159265358979323846); };
    const double e1 = (m - mu) * cdf(z1) + std::sqrt(v) * pdf(z1);
    const double e2 = (n - mu) * cdf(z2) + std::sqrt(v) * pdf(z2);
    EXPECT_NEAR(ev.area(y, m, n) / (e1 * e2 + c * cdf(z1) * cdf(z2)), 1.0, 1e-12);
}

TEST(EvalueComputation, GaplessBuiltinRowAndExactTheoryAgree) {
    EvalueComputation builtin(1000, &blosum62());
    EXPECT_TRUE(builtin.usedBuiltinRow());
    EXPECT_DOUBLE_EQ(builtin.getLambda(), 0.32073781526040424);

    // the exact Karlin-Altschul values of the same matrix
    const int n = blosum62().alphabetSize - 1;
    std::vector<std::vector<long>> s(n, std::vector<long>(n));
    std::vector<const long *> rows(n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            s[i][j] = blosum62().scoreMatrix[i][j];
        rows[i] = s[i].data();
    }
    Sls::AlignmentEvaluer ev;
    ev.initGapless(n, rows.data(), blosum62().backgroundProbabilities, blosum62().backgroundProbabilities, 60);
    ASSERT_TRUE(ev.isGood());
    EXPECT_NEAR(ev.lambda(), 0.3207, 0.003);
    EXPECT_NEAR(ev.k(), 0.139, 0.01);
    EXPECT_NEAR(ev.parameters().d_a1, 0.7622, 0.02);
    EXPECT_NEAR(ev.parameters().d_alpha1, 4.527, 0.3);
}

TEST(EvalueComputation, GappedEstimatorLandsNearBuiltinRow) {
    const int n = blosum62().alphabetSize - 1;
    std::vector<std::vector<long>> s(n, std::vector<long>(n));
    std::vector<const long *> rows(n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            s[i][j] = blosum62().scoreMatrix[i][j];
        rows[i] = s[i].data();
    }
    const double *bg = blosum62().backgroundProbabilities;
    Sls::AlignmentEvaluer ev;
    ev.initGapped(n, rows.data(), bg, bg, 11, 1, 11, 1, false, 0.01, 0.05, 60, 500, 42, 1.07);
    ASSERT_TRUE(ev.isGood());
    EXPECT_NEAR(ev.lambda(), 0.2736, 0.015);
    EXPECT_NEAR(ev.k(), 0.0446, 0.015);
    // e-values of a typical hit within a factor of two of the built-in row's
    EvalueComputation builtin(10000000, &blosum62(), 11, 1);
    const double e1 = builtin.computeEvalue(80, 300);
    const double e2 = ev.k() * std::exp(-ev.lambda() * 80) * ev.area(80, 300, 10000000);
    EXPECT_LT(std::fabs(std::log(e2 / e1)), std::log(2.0));
}

TEST(EvalueComputation, OtherGapCostsUseTheEstimatorReproducibly) {
    EvalueComputation a(1000000, &blosum62(), 10, 1);
    EvalueComputation b(1000000, &blosum62(), 10, 1);
    EXPECT_FALSE(a.usedBuiltinRow());
    EXPECT_EQ(a.getLambda(), b.getLambda());
    EXPECT_EQ(a.getK(), b.getK());
    EXPECT_EQ(a.computeEvalue(70, 250), b.computeEvalue(70, 250));
    // cheaper gaps: a flatter score distribution than 11/1
    EXPECT_LT(a.getLambda(), 0.2736);
}

// Each known simulation result is what the simulation gives, to the bit, and
// the default nucleotide scoring (gap costs 5 and 2) takes it.
TEST(EvalueComputation, KnownSimulationsAreTheSimulationsResult) {
    const auto &known = EvalueComputation::knownSimulations();
    ASSERT_FALSE(known.empty());
    for (const auto &k : known) {
        ASSERT_EQ(nucleotides().alphabetSize, k.letters + 1);
        ASSERT_EQ(EvalueComputation::knownSimulation(&nucleotides(), k.gapOpen, k.gapExtend), &k.params);
        Sls::AlignmentEvaluer ran;
        EvalueComputation::simulate(&nucleotides(), k.gapOpen, k.gapExtend, true, ran);
        ASSERT_TRUE(ran.isGood());
        const double *got = &ran.parameters().d_lambda, *want = &k.params.d_lambda;
        for (int f = 0; f < 12; ++f) {
            EXPECT_EQ(std::memcmp(&got[f], &want[f], sizeof(double)), 0)
                << "field " << f << ": " << std::hexfloat << got[f] << " against " << want[f];
        }
    }
    EvalueComputation e(1000000, &nucleotides(), 5, 2);
    EXPECT_FALSE(e.usedBuiltinRow());
    EXPECT_EQ(e.getLambda(), known[0].params.d_lambda);
    // another gap cost or a gapless system still runs the kit
    EXPECT_EQ(EvalueComputation::knownSimulation(&nucleotides(), 5, 1), nullptr);
    EXPECT_EQ(EvalueComputation::knownSimulation(&nucleotides(), 2, 5), nullptr);
    EXPECT_EQ(EvalueComputation::knownSimulation(&blosum62(), 5, 2), nullptr);
}

// The known simulation is taken only for the very scoring it was run on: a
// matrix with the same diagonal (2 for a match) but other mismatch scores,
// however few of them differ, runs the simulation of its own.
TEST(EvalueComputation, KnownSimulationNeedsEveryScoreOfItsMatrix) {
    const struct {
        const char *name;
        const char *rows; // A, C, T, G against A, C, T, G, X
        bool known;
    } cases[] = {
        // the control: nucleotide.out's own scores under another name
        {"the_default_scores", "2 -3 -3 -3 -3\n-3 2 -3 -3 -3\n-3 -3 2 -3 -3\n-3 -3 -3 2 -3\n", true},
        {"every_mismatch_minus_two", "2 -2 -2 -2 -3\n-2 2 -2 -2 -3\n-2 -2 2 -2 -3\n-2 -2 -2 2 -3\n", false},
        {"every_mismatch_minus_four", "2 -4 -4 -4 -3\n-4 2 -4 -4 -3\n-4 -4 2 -4 -3\n-4 -4 -4 2 -3\n", false},
        // transitions (A-G, C-T) cheaper: four cells of twelve
        {"transitions_minus_one", "2 -3 -3 -1 -3\n-3 2 -1 -3 -3\n-3 -1 2 -3 -3\n-1 -3 -3 2 -3\n", false},
        {"one_cell_off", "2 -3 -3 -3 -3\n-3 2 -3 -3 -3\n-3 -3 2 -3 -3\n-2 -3 -3 2 -3\n", false},
    };
    const char *letters = "ACTG";
    for (const auto &c : cases) {
        // the background and lambda lines of nucleotide.out: the statistics'
        // letter frequencies are those of the known simulation
        std::string text = "# Background (precomputed optional): 0.2499975 0.2499975 0.2499975 0.2499975 0.00001\n"
                           "# Lambda     (precomputed optional): 0.6337314\n"
                           "   A       C       T       G       X\n";
        const char *p = c.rows;
        for (int row = 0; row < 4; ++row) {
            const char *end = std::strchr(p, '\n');
            text += std::string(1, letters[row]) + " " + std::string(p, end) + "\n";
            p = end + 1;
        }
        text += "X -3 -3 -3 -3 -3\n";
        NucleotideMatrix m(("custom.out:" + text).c_str(), 1.0f, 0.0f);
        ASSERT_EQ(m.alphabetSize, 5) << c.name;
        for (int a = 0; a < 4; ++a) {
            ASSERT_EQ(m.scoreMatrix[a][a], 2) << c.name;
        }
        EXPECT_EQ(EvalueComputation::knownSimulation(&m, 5, 2) != nullptr, c.known) << c.name;
    }
}
