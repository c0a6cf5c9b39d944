// MSA filter decisions: coverage, score per column, identity to the query,
// identity buckets, redundancy and diversity.
#include "MsaFilter.h"

#include "ProfileFixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Small alignments written as text are turned into code rows, filtered, and judged by the mark
// each row gets and by the number kept. The default options act as a base, and each case changes
// only the limits it is about. Further tests cover the overload that also reorders rows and trims
// the alignment results, a filter used on more rows than it was built for, and the vector kernels
// against their plain forms. Row blocks are allocated by MultipleAlignment and must be freed
// through it.
struct Options {
    int coverage = 0;
    std::vector<int> qid = {0};
    float qsc = -20.0f;
    int maxSeqId = 90;
    int Ndiff = 1000;
    int filterMinEnable = 0;
};

struct Case {
    const char *name;
    std::vector<std::string> rows;
    Options options;
    std::vector<int> keep;
};

class MsaFilterTest : public testing::Test {
  protected:
    void SetUp() override { matrix = profile_test::blosum62(); }

    // The first text sets the row length of the whole block, so no other text may be longer. The
    // caller frees the block with deleteRows or deleteMSA.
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

TEST_F(MsaFilterTest, Decisions) {
    Options small;
    // Three rows are fewer than 10, so the filter leaves even identical rows in place.
    small.filterMinEnable = 10;
    Options coverage;
    coverage.coverage = 50;
    // A limit of 100 turns redundancy removal off, as the exact copy kept in "score_per_column"
    // shows, so only the coverage rule decides. "WWWW------" covers 4 of 10 columns and goes; 5 of
    // 10 just reaches 50 % and stays.
    coverage.maxSeqId = 100;
    Options scorePerColumn;
    scorePerColumn.qsc = 0.0f;
    scorePerColumn.maxSeqId = 100;
    Options identity;
    // The identity must be above the limit: five equal columns of ten are exactly 50 % and the row
    // is removed, six are enough.
    identity.qid = {50};
    identity.maxSeqId = 100;
    Options buckets;
    buckets.qid = {0, 50, 100};
    Options diverse;
    diverse.Ndiff = 1;

    // In the expected marks 2 is the query, 1 a kept row and 0 a removed one.
    const Case cases[] = {
        {"below_filter_min_enable", {"ACDEFGHIKL", "ACDEFGHIKL", "ACDEFGHIKL"}, small, {2, 1, 1}},
        {"identical_member_removed", {"ACDEFGHIKL", "ACDEFGHIKL"}, Options(), {2, 0}},
        {"different_member_kept", {"ACDEFGHIKL", "WWWWWWWWWW"}, Options(), {2, 1}},
        {"shorter_copy_removed", {"ACDEFGHIKL", "ACDEFGHIKL", "--DEFGHI--"}, Options(), {2, 0, 0}},
        {"no_overlap_kept", {"ACD-------", "-----WWWWW", "------WWWW"}, Options(), {2, 1, 0}},
        {"coverage", {"ACDEFGHIKL", "WWWW------", "WWWWW-----"}, coverage, {2, 0, 1}},
        {"score_per_column", {"ACDEFGHIKL", "WWWWWWWWWW", "ACDEFGHIKL", "ACDEFGHI-L"}, scorePerColumn, {2, 0, 1, 1}},
        {"score_test_off",
         {"ACDEFGHIKL", "WWWWWWWWWW"},
         [] {
             Options o;
             o.qsc = -10.0f;
             o.maxSeqId = 100;
             return o;
         }(),
         {2, 1}},
        {"identity_to_query", {"ACDEFGHIKL", "ACDEFWWWWW", "ACDEFGWWWW", "ACDEFGHWWW"}, identity, {2, 0, 1, 1}},
        // Identity 50 sits in the lower bucket, identity 0 in none; each bucket
        // removes its own redundant rows.
        {"identity_buckets",
         {"ACDEFGHIKL", "ACDEFWWWWW", "WWWWWWWWWW", "ACDEFGHIWW", "ACDEFGHIWW"},
         buckets,
         {2, 1, 0, 1, 0}},
        {"diversity_one", {"ACDEFGHIKL", "WWWWWWWWWW", "YYYYYYYYYY"}, diverse, {2, 0, 0}},
        {"no_residue_row", {"ACDEFGHIKL", "----------"}, Options(), {2, 0}},
    };
    for (const Case &c : cases) {
        const int N = static_cast<int>(c.rows.size());
        const int L = static_cast<int>(c.rows[0].size());
        char **rows = makeRows(c.rows);
        MsaFilter filter(L, N, matrix.get(), 11, 1);
        const size_t kept =
            filter.filter(N, L, c.options.coverage, c.options.qid, c.options.qsc, c.options.maxSeqId, c.options.Ndiff,
                          c.options.filterMinEnable, const_cast<const char **>(rows), false);
        std::vector<int> marks(filter.getKeep(), filter.getKeep() + N);
        EXPECT_EQ(marks, c.keep) << c.name;
        size_t expectedKept = 0;
        // The returned number includes the query, since any nonzero mark counts.
        for (int mark : c.keep) {
            expectedKept += mark != 0;
        }
        EXPECT_EQ(kept, expectedKept) << c.name;
        MultipleAlignment::deleteRows(rows);
    }
}

TEST_F(MsaFilterTest, ShuffleMovesKeptRowsFirstAndResultsFollow) {
    const std::vector<std::string> text = {"ACDEFGHIKL", "ACDEFGHIKL", "WWWWWWWWWW", "ACDEFGHIKL", "YYYYYYYYYY"};
    char **rows = makeRows(text);
    char *original[5];
    // Remembers the row pointers, because filtering reorders the pointers and does not copy row
    // contents.
    std::copy(rows, rows + 5, original);
    MultipleAlignment::MSAResult msa(10, 10, 5, rows);
    std::vector<AlignmentResult> results(4);
    for (size_t j = 0; j < results.size(); j++) {
        // Results exist only for members, not for the query, so result j belongs to row j + 1.
        // Rows 2 and 4 are kept, which leaves keys 2 and 4.
        results[j].dbKey = static_cast<unsigned int>(j + 1);
    }
    // Built for 2 rows but given 5, so the filter has to enlarge its own storage.
    MsaFilter filter(10, 2, matrix.get(), 11, 1);
    const size_t kept = filter.filter(msa, results, 0, {0}, -20.0f, 90, 1000, 0);
    ASSERT_EQ(kept, 3u);
    EXPECT_EQ(rows[0], original[0]);
    EXPECT_EQ(rows[1], original[2]);
    EXPECT_EQ(rows[2], original[4]);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].dbKey, 2u);
    EXPECT_EQ(results[1].dbKey, 4u);
    bool out[5];
    filter.getKept(out, 5);
    // The flags follow the row order before the shuffle: rows 0, 2 and 4, not the first three.
    EXPECT_EQ(std::vector<bool>(out, out + 5), (std::vector<bool>{true, false, true, false, true}));
    // Row 0 still starts the block, so the MSA can be freed as usual.
    MultipleAlignment::deleteMSA(&msa);
}

TEST_F(MsaFilterTest, DefaultOptionsOnLargerSet) {
    // 200 rows, each a copy of the query with one substitution at its own column
    // pair: all 90 % identical or more to each other, so only the query stays.
    const std::string query = "ACDEFGHIKLMNPQRSTVWY";
    std::vector<std::string> text = {query};
    for (int r = 0; r < 200; r++) {
        std::string row = query;
        // Column 18 of the query is already W, so those rows are exact copies. The others differ
        // from the query in one column of 20 (95 % identical) and from each other in at most two
        // (90 %).
        row[r % 20] = 'W';
        text.push_back(row);
    }
    char **rows = makeRows(text);
    MsaFilter filter(20, 10, matrix.get(), 11, 1);
    const size_t kept = filter.filter(201, 20, 0, {0}, -20.0f, 90, 1000, 0, const_cast<const char **>(rows), true);
    EXPECT_EQ(kept, 1u);
    MultipleAlignment::deleteRows(rows);
}

// The vector kernels agree with the plain column loops on every range, including
// ranges that start and end inside a 32-column block.
TEST(MsaFilterKernels, VectorFormMatchesPlainForm) {
    std::mt19937 rng(3);
    const int L = 200;
    char **rows = MultipleAlignment::initX(L, 2);
    for (int j = 0; j < L; j++) {
        rows[0][j] = static_cast<char>(rng() % 22);
        // One column in three is copied on purpose; independent codes would agree too rarely to
        // reach the cases where the kernels find two rows similar.
        rows[1][j] = rng() % 3 == 0 ? rows[0][j] : static_cast<char>(rng() % 22);
    }
    const unsigned char *a = reinterpret_cast<const unsigned char *>(rows[0]);
    const unsigned char *c = reinterpret_cast<const unsigned char *>(rows[1]);
    for (int trial = 0; trial < 5000; trial++) {
        const int from = static_cast<int>(rng() % L);
        // from is at most 199, so the divisor is at least 1 and to stays within the row. Both
        // bounds can be equal.
        const int to = from + static_cast<int>(rng() % (L - from));
        const int dmax = static_cast<int>(rng() % 80);
        const float factor = static_cast<float>(rng() % 100) / 100.0f;
        ASSERT_EQ(MsaFilter::isRedundant(a, c, from, to, dmax, factor),
                  MsaFilter::isRedundantScalar(a, c, from, to, dmax, factor))
            << from << " " << to << " " << dmax << " " << factor;
        ASSERT_EQ(MsaFilter::closeToQuery(a, c, from, to, dmax), MsaFilter::closeToQueryScalar(a, c, from, to, dmax))
            << from << " " << to << " " << dmax;
    }
    MultipleAlignment::deleteRows(rows);
}

} // namespace
