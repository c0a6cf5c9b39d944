// Profiles from MSAs: weights, Neff, pseudo counts, log-odds rounding, consensus
// and the 25-byte profile record.
#include "PSSMCalculator.h"

#include "CSProfile.h"
#include "MultipleAlignment.h"
#include "ProfileFixtures.h"

#include <gtest/gtest.h>

#include "FastMath.h"

#include <cstring>
#include <random>

namespace {

// The first number weights substitution pseudo counts, the second context pseudo counts. The
// calculators below take two such pairs, and a first number of 0 in the first pair leaves the
// plain frequencies when context mode is off.
MultiParam<PseudoCounts> pseudo(float substitution, float context) {
    return MultiParam<PseudoCounts>(PseudoCounts(substitution, context));
}

class PSSMCalculatorTest : public testing::Test {
  protected:
    void SetUp() override { matrix = profile_test::blosum62(); }

    // The first text sets the width, so the list must not be empty and no later text may be
    // longer. The caller owns the rows and releases them with deleteRows.
    char **makeRows(const std::vector<std::string> &text) {
        char **rows = MultipleAlignment::initX(text[0].size(), text.size());
        for (size_t r = 0; r < text.size(); r++) {
            std::vector<unsigned char> row = profile_test::codes(*matrix, text[r]);
            std::copy(row.begin(), row.end(), rows[r]);
        }
        return rows;
    }

    std::unique_ptr<SubstitutionMatrix> matrix;
};

TEST_F(PSSMCalculatorTest, SingleRowWithoutPseudoCounts) {
    const std::string query = "ACXW";
    char **rows = makeRows({query});
    // With a single row both weightings must give the same profile.
    for (bool wg : {true, false}) {
        PSSMCalculator calculator(matrix.get(), 10, 1, 0, pseudo(0.0f, 1.4f), pseudo(4.1f, 5.8f));
        PSSMCalculator::Profile profile =
            calculator.computePSSMFromMSA(1, 4, const_cast<const char **>(rows), wg, 0.0f);
        for (size_t i = 0; i < 4; i++) {
            // Codes 0 to 19 are residues and 20 is X. A column with only X has no observed
            // residue, so its probabilities fall back to the background.
            const unsigned char code = static_cast<unsigned char>(rows[0][i]);
            for (size_t a = 0; a < 20; a++) {
                const float expected =
                    code == 20 ? static_cast<float>(matrix->backgroundProbabilities[a]) : (a == code ? 1.0f : 0.0f);
                EXPECT_EQ(profile.prob[i * 20 + a], expected) << wg << " " << i << " " << a;
                if (code != 20 && a != code) {
                    // A probability of zero scores far below the range of a signed byte and is
                    // clamped to its minimum.
                    EXPECT_EQ(profile.pssm[i * 20 + a], -128);
                }
            }
        }
        EXPECT_EQ(std::string(profile.consensus, 4), "ACXW");
    }
    MultipleAlignment::deleteRows(rows);
}

TEST_F(PSSMCalculatorTest, LogOddsRoundingAndSaturation) {
    struct Case {
        float probability;
        float bias;
        int expected;
    } cases[] = {
        {0.0f, 0.0f, -128},    // log2(0) is -128, times 8
        {0.0f, 128.0625f, 1},  // -1024 + 1024.5 = 0.5 rounds away from zero
        {0.0f, 127.9375f, -1}, // -0.5
        {0.0f, 128.1875f, 2},  // 1.5
        {0.0f, 200.0f, 127},   // saturates
        {1.0f, 0.0f, 30},      // 8 log2(1 / 0.07422)
    };
    for (const Case &c : cases) {
        float profile[20] = {0.0f};
        profile[0] = c.probability;
        char pssm[20];
        // The bias is added to the log ratio before scaling by 8, then the result is rounded and
        // clamped: (-128 + 128.1875) * 8 = 1.5 becomes 2. One column is converted, and only its
        // first residue is checked.
        PSSMCalculator::computeLogPSSM(matrix.get(), pssm, profile, 8.0f, 1, c.bias);
        EXPECT_EQ(pssm[0], c.expected) << c.probability << " " << c.bias;
    }
}

TEST(PSSMCalculator, NeffByte) {
    // Neff is stored on a log scale starting at 1, and a doubling adds 64, so 2.0 gives 65. Large
    // values stop at 255, and anything below 1, including zero and negative input, gives 1.
    const std::pair<float, int> cases[] = {{1.0f, 1}, {2.0f, 65}, {1000.0f, 255}, {0.0f, 1}, {-3.0f, 1}, {0.5f, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(PSSMCalculator::neffToByte(c.first), c.second) << c.first;
    }
}

// Blocks narrower than 20 columns use the global weights, so both weightings
// give the same frequencies there.
TEST_F(PSSMCalculatorTest, NarrowBlocksUseGlobalWeights) {
    const std::vector<std::string> text = {"ACDEFGHIKL", "ACDEWWHIKL", "--DEFGYY--", "AWDEF-----"};
    char **rows = makeRows(text);
    PSSMCalculator global(matrix.get(), 10, 4, 0, pseudo(0.0f, 0.0f), pseudo(4.1f, 5.8f));
    PSSMCalculator position(matrix.get(), 10, 4, 0, pseudo(0.0f, 0.0f), pseudo(4.1f, 5.8f));
    PSSMCalculator::Profile a = global.computePSSMFromMSA(4, 10, const_cast<const char **>(rows), true, 0.0f);
    PSSMCalculator::Profile b = position.computePSSMFromMSA(4, 10, const_cast<const char **>(rows), false, 0.0f);
    for (size_t i = 0; i < 10 * 20; i++) {
        EXPECT_EQ(a.prob[i], b.prob[i]) << i;
    }
    // Rows are restored, leading and trailing gaps included.
    for (size_t r = 0; r < text.size(); r++) {
        EXPECT_EQ(profile_test::letters(*matrix, rows[r], 10), text[r]);
    }
    MultipleAlignment::deleteRows(rows);
}

TEST_F(PSSMCalculatorTest, PositionSpecificNeff) {
    // Column 0 holds no residue (X in the query, gaps elsewhere): Neff 0. No row
    // enters or leaves at columns 2 and 3, which copy the Neff of column 1.
    char **rows = makeRows({"XACDE", "-WWWY", "-ACDE"});
    PSSMCalculator calculator(matrix.get(), 8, 3, 0, pseudo(1.1f, 1.4f), pseudo(4.1f, 5.8f));
    PSSMCalculator::Profile profile = calculator.computePSSMFromMSA(3, 5, const_cast<const char **>(rows), false, 0.0f);
    EXPECT_EQ(profile.neffM[0], 0.0f);
    // All three rows enter at column 1 with A, W and A, so the block is diverse and its Neff
    // exceeds 1.
    EXPECT_GT(profile.neffM[1], 1.0f);
    EXPECT_EQ(profile.neffM[2], profile.neffM[1]);
    EXPECT_EQ(profile.neffM[3], profile.neffM[1]);
    MultipleAlignment::deleteRows(rows);
}

// Plain evaluation of the position-specific weighting, column by column: the rows
// holding a residue at a column form its block; where the block changes, weights
// are recomputed over the columns where at most 10 % of the block has not started
// or has ended.
void referencePositionSpecific(const std::vector<std::vector<unsigned char>> &msa, const std::vector<float> &global,
                               const float *background, std::vector<float> &frequency, std::vector<float> &neff) {
    const size_t N = msa.size();
    const size_t L = msa[0].size();
    std::vector<std::vector<unsigned char>> rows = msa;
    // End gaps (21) are recoded as 22 so that they can be told apart from gaps inside a row. A row
    // made only of gaps is fully recoded by the first loop, and the second then stops at once.
    for (std::vector<unsigned char> &row : rows) {
        for (size_t i = 0; i < L && row[i] == 21; i++) {
            row[i] = 22;
        }
        for (size_t i = L; i > 0 && row[i - 1] == 21; i--) {
            row[i - 1] = 22;
        }
    }
    // Declared outside the column loop because columns with an unchanged block reuse the weights
    // of the last change.
    std::vector<float> blockWeight(N, 0.0f);
    frequency.assign(L * 20, 0.0f);
    neff.assign(L, 0.0f);
    for (size_t i = 0; i < L; i++) {
        bool changed = false;
        std::vector<size_t> block;
        for (size_t k = 0; k < N; k++) {
            // X and gaps do not count as residues, so a row leaves the block at an X and enters
            // again after it.
            const bool here = rows[k][i] < 20;
            // Nothing precedes column 0, so any residue there counts as a change and triggers the
            // first weight computation.
            const bool before = i > 0 && rows[k][i - 1] < 20;
            changed = changed || here != before;
            if (here) {
                block.push_back(k);
            }
        }
        if (!changed) {
            neff[i] = i == 0 ? 0.0f : neff[i - 1];
        } else {
            // 23 counters per column: 20 residues, X, inner gap and end gap.
            std::vector<std::vector<int>> count(L, std::vector<int>(23, 0));
            for (size_t k : block) {
                for (size_t j = 0; j < L; j++) {
                    count[j][rows[k][j]]++;
                }
            }
            // A block of 25 rows gives 2.5, so a column may have at most 2 rows that have not
            // started or have ended. If every row has just left, the limit and all counts are 0,
            // every column qualifies and the entropy stays 0.
            const float limit = 0.1f * static_cast<float>(block.size());
            long jmin = static_cast<long>(L), jmax = -1;
            for (size_t j = 0; j < L; j++) {
                if (static_cast<float>(count[j][22]) <= limit) {
                    jmin = std::min<long>(jmin, j);
                    jmax = j;
                }
            }
            // Every row of a block covers column i, so end gaps can only become fewer towards i
            // and more numerous after it. The qualifying columns are therefore one unbroken run
            // around i.
            const long ncol = jmax - jmin + 1;
            if (ncol >= 20) {
                // Rows outside the block get this tiny value too, but the sums below read only
                // rows with a residue at column i.
                std::fill(blockWeight.begin(), blockWeight.end(), 1e-8f);
                for (size_t k : block) {
                    for (long j = jmin; j <= jmax; j++) {
                        const unsigned char c = rows[k][j];
                        if (c < 20) {
                            int distinct = 0;
                            for (size_t a = 0; a < 20; a++) {
                                distinct += count[j][a] != 0;
                            }
                            // Each column shares out a total weight of 1, first equally among its
                            // distinct residues, then among the rows with that residue. For A, A,
                            // W the A rows get 1 / (2 * 2) each and the W row gets 1 / (2 * 1), so
                            // rare residues raise a row's weight.
                            blockWeight[k] += 1.0f / (static_cast<float>(distinct) * static_cast<float>(count[j][c]));
                        }
                    }
                }
            } else {
                for (size_t k = 0; k < N; k++) {
                    // A range of fewer than 20 columns is too short for weights of its own, so
                    // block rows take their global weight.
                    blockWeight[k] = rows[k][i] < 20 ? global[k] : 0.0f;
                }
            }
            float entropy = 0.0f;
            for (long j = jmin; j <= jmax; j++) {
                float f[20] = {0.0f};
                for (size_t k : block) {
                    if (rows[k][j] < 20) {
                        f[rows[k][j]] += blockWeight[k];
                    }
                }
                float sum = 0.0f;
                for (float v : f) {
                    sum += v;
                }
                for (float &v : f) {
                    // Multiplying by the reciprocal can round differently from dividing by the
                    // sum. The caller compares floats exactly, so this form and the order of the
                    // additions matter.
                    v = sum != 0.0f ? v * (1.0f / sum) : v;
                    // Leaves out absent residues, whose logarithm must not be taken.
                    if (v > 1e-10f) {
                        entropy -= v * fastLog2(v);
                    }
                }
            }
            // Neff is 2 to the power of the mean entropy per column. If each column were split
            // evenly between two residues, the mean would be 1 bit and Neff about 2. Columns
            // without residues add no entropy but still count in ncol.
            neff[i] = ncol > 0 ? fastPow2(entropy / static_cast<float>(ncol)) : 1.0f;
        }
        float sum = 0.0f;
        for (size_t k = 0; k < N; k++) {
            if (rows[k][i] < 20) {
                // Runs for unchanged columns as well: the weights stay the same, but the residues
                // they are added to differ.
                frequency[i * 20 + rows[k][i]] += blockWeight[k];
            }
        }
        for (size_t a = 0; a < 20; a++) {
            sum += frequency[i * 20 + a];
        }
        for (size_t a = 0; a < 20; a++) {
            // A column without any residue has a sum of 0 and takes the background instead of
            // dividing by zero.
            frequency[i * 20 + a] = sum != 0.0f ? frequency[i * 20 + a] * (1.0f / sum) : background[a];
        }
    }
}

TEST_F(PSSMCalculatorTest, PositionSpecificWeightsMatchPlainEvaluation) {
    // The fixed seed makes the alignment the same on every run, so a mismatch can be reproduced.
    std::mt19937 rng(11);
    const size_t N = 40;
    const size_t L = 70;
    std::vector<std::vector<unsigned char>> msa(N, std::vector<unsigned char>(L, 21));
    for (size_t j = 0; j < L; j++) {
        // The query row gets residues and X but no gaps.
        msa[0][j] = static_cast<unsigned char>(rng() % 21);
    }
    for (size_t k = 1; k < N; k++) {
        // Odd rows span nearly the whole query, so blocks reach 20 columns and more.
        const size_t start = k % 2 ? rng() % 5 : rng() % 30;
        // For even rows start is at most 29, so the modulus is at least 21, the row spans at least
        // 20 columns and end stays within 69.
        const size_t end = k % 2 ? L - rng() % 5 : start + 20 + rng() % (L - start - 20);
        for (size_t j = start; j < end; j++) {
            const unsigned roll = rng() % 100;
            // Half of the cells copy the query, 40 % are random residues or X, and 10 % are gaps.
            msa[k][j] = roll < 50 ? msa[0][j] : (roll < 90 ? static_cast<unsigned char>(rng() % 21) : 21);
        }
    }
    char **rows = MultipleAlignment::initX(L, N);
    for (size_t k = 0; k < N; k++) {
        std::copy(msa[k].begin(), msa[k].end(), rows[k]);
    }
    std::vector<float> global(N);
    PSSMCalculator::computeSequenceWeights(global.data(), L, N, const_cast<const char **>(rows));
    float total = 0.0f;
    for (float w : global) {
        total += w;
    }
    // The weights are scaled to a total of 1 before the reference uses them for short ranges.
    for (float &w : global) {
        w *= 1.0f / total;
    }
    float background[20];
    for (size_t a = 0; a < 20; a++) {
        background[a] = static_cast<float>(matrix->backgroundProbabilities[a]);
    }
    std::vector<float> frequency, neff;
    // The reference reads msa, not rows, so the calculator's work on rows cannot affect it.
    referencePositionSpecific(msa, global, background, frequency, neff);

    PSSMCalculator calculator(matrix.get(), L, 4, 0, pseudo(0.0f, 0.0f), pseudo(4.1f, 5.8f));
    PSSMCalculator::Profile profile = calculator.computePSSMFromMSA(N, L, const_cast<const char **>(rows), false, 0.0f);
    for (size_t i = 0; i < L; i++) {
        // Exact equality is intended: the reference repeats the same float operations, and the
        // first difference ends the test.
        ASSERT_EQ(profile.neffM[i], neff[i]) << "column " << i;
        for (size_t a = 0; a < 20; a++) {
            ASSERT_EQ(profile.prob[i * 20 + a], frequency[i * 20 + a]) << "column " << i << " residue " << a;
        }
    }
    MultipleAlignment::deleteRows(rows);
}

TEST_F(PSSMCalculatorTest, GlobalNeffOfSparseColumn) {
    // Column 0 is covered by one of 5 rows whose weight is below 1/5: Neff 1.
    char **rows = makeRows({"ACDEFGHIKL", "-CDEFGHIKL", "-CDEFGHIKL", "-CDEFGHIKL", "-CDEFGHIKL"});
    PSSMCalculator calculator(matrix.get(), 10, 5, 0, pseudo(1.1f, 1.4f), pseudo(4.1f, 5.8f));
    PSSMCalculator::Profile profile = calculator.computePSSMFromMSA(5, 10, const_cast<const char **>(rows), true, 0.0f);
    EXPECT_EQ(profile.neffM[0], 1.0f);
    MultipleAlignment::deleteRows(rows);
}

TEST_F(PSSMCalculatorTest, SubstitutionPseudoCountsAndRecord) {
    char **rows = makeRows({"ACDEFGHIKLMNPQRSTVWYX", "ACDEFGHIKLMNPQRSTVWYA", "WCDEFGHIKLMNPQRSTVWY-"});
    PSSMCalculator calculator(matrix.get(), 30, 2, 0, pseudo(1.1f, 1.4f), pseudo(4.1f, 5.8f));
    PSSMCalculator::Profile profile =
        calculator.computePSSMFromMSA(3, 21, const_cast<const char **>(rows), false, 0.0f);
    for (size_t i = 0; i < 21; i++) {
        float sum = 0.0f;
        for (size_t a = 0; a < 20; a++) {
            // Pseudo counts give every residue some probability, even in columns where just one
            // was observed.
            EXPECT_GT(profile.prob[i * 20 + a], 0.0f);
            sum += profile.prob[i * 20 + a];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-4f) << i;
    }
    std::vector<unsigned char> query = profile_test::codes(*matrix, "ACDEFGHIKLMNPQRSTVWYX");
    // The text already in the string shows that toBuffer appends: 6 bytes plus 25 for each of the
    // 21 columns.
    std::string record = "prefix";
    profile.toBuffer(query.data(), query.size(), *matrix, record);
    ASSERT_EQ(record.size(), 6 + 25 * 21);
    for (size_t i = 0; i < 21; i++) {
        const char *position = record.data() + 6 + 25 * i;
        // A record starts with the 20 scores, followed by one byte each for query code, consensus
        // code and Neff, and two zero bytes.
        EXPECT_EQ(0, memcmp(position, profile.pssm + 20 * i, 20));
        EXPECT_EQ(static_cast<unsigned char>(position[20]), query[i]);
        // The profile keeps the consensus as letters, while the record stores codes, hence the
        // lookup.
        EXPECT_EQ(static_cast<unsigned char>(position[21]),
                  matrix->letterToCode[static_cast<unsigned char>(profile.consensus[i])]);
        EXPECT_EQ(static_cast<unsigned char>(position[22]), PSSMCalculator::neffToByte(profile.neffM[i]));
        EXPECT_EQ(position[23], 0);
        EXPECT_EQ(position[24], 0);
    }
    EXPECT_EQ(profile.consensus[1], 'C');
    MultipleAlignment::deleteRows(rows);
}

TEST_F(PSSMCalculatorTest, ContextPseudoCountsUseTheEngine) {
    char **rows = makeRows({"ACDEFGHIKLMNPQRSTVWY", "ACDEFGHIKLMNPQRSTVWW"});
    // The fourth argument, 1 here and 0 in the other tests, selects context pseudo counts.
    PSSMCalculator calculator(matrix.get(), 20, 2, 1, pseudo(1.1f, 1.4f), pseudo(4.1f, 5.8f));
    PSSMCalculator::Profile profile = calculator.computePSSMFromMSA(2, 20, const_cast<const char **>(rows), true, 0.0f);

    // The same count profile through an engine of its own gives the same rows.
    PSSMCalculator plain(matrix.get(), 20, 2, 0, pseudo(0.0f, 0.0f), pseudo(4.1f, 5.8f));
    PSSMCalculator::Profile frequencies = plain.computePSSMFromMSA(2, 20, const_cast<const char **>(rows), true, 0.0f);
    std::vector<float> counts(20 * 24, 0.0f);
    std::vector<float> neff(frequencies.neffM, frequencies.neffM + 20);
    for (size_t i = 0; i < 20; i++) {
        for (size_t a = 0; a < 20; a++) {
            // The engine takes counts, not frequencies, so each column is scaled by its Neff. Its
            // rows are 24 floats wide, and the 4 cells after the residues stay 0.
            counts[i * 24 + a] = frequencies.prob[i * 20 + a] * neff[i];
        }
    }
    CSProfile engine(21);
    // 1.4 and 5.8 are the second numbers of the two pairs given to the calculator above.
    const float *expected = engine.computeProfileCs(20, counts.data(), neff.data(), 1.4f, 5.8f);
    for (size_t i = 0; i < 20; i++) {
        for (size_t a = 0; a < 20; a++) {
            EXPECT_EQ(profile.prob[i * 20 + a], expected[i * 24 + a]) << i << " " << a;
        }
    }
    MultipleAlignment::deleteRows(rows);
}

TEST_F(PSSMCalculatorTest, ProfileText) {
    char **rows = makeRows({"AC"});
    PSSMCalculator calculator(matrix.get(), 4, 1, 0, pseudo(0.0f, 0.0f), pseudo(4.1f, 5.8f));
    // The returned profile is not needed: profileToString prints what this call left in the
    // calculator, so it has to come first.
    calculator.computePSSMFromMSA(1, 2, const_cast<const char **>(rows), true, 0.0f);
    std::string text;
    calculator.profileToString(text, 2);
    const std::string header =
        "     A      C      D      E      F      G      H      I      K      L      M      N      "
        "P      Q      R      S      T      V      W      Y      \n";
    ASSERT_EQ(text.compare(0, header.size(), header), 0);
    // Each value takes 7 characters with its space, so 14 cover residues A and C of the first
    // column, which holds A.
    EXPECT_EQ(text.substr(header.size(), 14), "1.0000 0.0000 ");
    EXPECT_EQ(text.back(), '\n');
    // Together with the check above, this means that the text ends with an empty line.
    EXPECT_EQ(text[text.size() - 2], '\n');
    MultipleAlignment::deleteRows(rows);
}

TEST_F(PSSMCalculatorTest, SetsLargerThanCapacityGrow) {
    std::vector<std::string> text(50, "ACDEF");
    char **rows = makeRows(text);
    // Room is reserved for 2 rows but 50 are passed, so the calculator has to enlarge its buffers
    // during the call.
    PSSMCalculator calculator(matrix.get(), 5, 2, 0, pseudo(1.1f, 1.4f), pseudo(4.1f, 5.8f));
    PSSMCalculator::Profile profile =
        calculator.computePSSMFromMSA(50, 5, const_cast<const char **>(rows), false, 0.0f);
    EXPECT_EQ(profile.consensus[0], 'A');
    MultipleAlignment::deleteRows(rows);
}

} // namespace
