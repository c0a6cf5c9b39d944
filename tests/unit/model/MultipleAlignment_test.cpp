// Center-star MSAs built from alignment result lines.
#include "MultipleAlignment.h"

#include "AlignmentResult.h"
#include "ProfileFixtures.h"
#include "Sequence.h"

#include <gtest/gtest.h>

namespace {

using profile_test::codes;
using profile_test::letters;

class MultipleAlignmentTest : public testing::Test {
  protected:
    void SetUp() override { matrix = profile_test::blosum62(); }

    // Builds the MSA of query against hits, whose alignments are given as result
    // lines (key score seqId evalue qStart qEnd qLen tStart tEnd tLen backtrace).
    std::vector<std::string> msa(const std::string &query, const std::vector<std::string> &hits,
                                 const std::string &resultLines, bool noDeletion, size_t maxSeqLen = 100) {
        Sequence center(maxSeqLen, 0, matrix.get(), 0, false, false);
        center.mapSequence(0, 0, query.c_str(), static_cast<unsigned int>(query.size()));
        std::vector<std::vector<unsigned char>> hitCodes;
        for (const std::string &hit : hits) {
            hitCodes.push_back(codes(*matrix, hit));
        }
        std::vector<AlignmentResult> results;
        AlignmentResultIO::readAlignmentResults(results, resultLines.c_str());
        MultipleAlignment builder(maxSeqLen, matrix.get());
        MultipleAlignment::MSAResult result = builder.computeMSA(&center, hitCodes, results, noDeletion);
        EXPECT_EQ(result.centerLength, query.size());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(result.msaSequence[0]) % 32, 0u);
        std::vector<std::string> rows;
        for (size_t i = 0; i < result.setSize; i++) {
            rows.push_back(letters(*matrix, result.msaSequence[i], result.msaSequenceLength));
            // Cells after the last column are gaps, so whole 32-byte blocks can be read.
            const size_t padded = ((result.msaSequenceLength + 31) / 32) * 32;
            for (size_t j = result.msaSequenceLength; j < padded; j++) {
                EXPECT_EQ(result.msaSequence[i][j], MultipleAlignment::GAP);
            }
        }
        MultipleAlignment::deleteMSA(&result);
        return rows;
    }

    std::unique_ptr<SubstitutionMatrix> matrix;
};

struct Case {
    const char *name;
    std::string query;
    std::vector<std::string> hits;
    std::string lines;
    bool noDeletion;
    std::vector<std::string> expected;
};

TEST_F(MultipleAlignmentTest, FromResultLines) {
    const Case cases[] = {
        {"no_hits", "ACDEFGHIK", {}, "", true, {"ACDEFGHIK"}},
        {"late_start",
         "ACDEFGHIKL",
         {"WWWWW"},
         "1\t10\t1.000\t1e-5\t5\t9\t10\t0\t4\t5\t5M\n",
         true,
         {"ACDEFGHIKL", "-----WWWWW"}},
        // Residues of a D run are dropped: hit residues 0, 1, 4, 5 go under s .. s + 3.
        {"deletions_dropped",
         "ACDEFGHIKL",
         {"MNPQRS"},
         "1\t10\t1.000\t1e-5\t2\t5\t10\t0\t5\t6\t2M2D2M\n",
         true,
         {"ACDEFGHIKL", "--MNRS----"}},
        {"insertion_in_hit",
         "ACDEFGHIKL",
         {"MNRS"},
         "1\t10\t1.000\t1e-5\t0\t5\t10\t0\t3\t4\t2M2I2M\n",
         true,
         {"ACDEFGHIKL", "MN--RS----"}},
        // Two hits with MDDM and MDM: one insert block of width 2 in front of query
        // position 1; the second hit fills only its first column.
        {"insert_block",
         "ACDE",
         {"WYYW", "WYW"},
         "1\t10\t1.000\t1e-5\t0\t1\t4\t0\t3\t4\t1M2D1M\n2\t10\t1.000\t1e-5\t0\t1\t4\t0\t2\t3\t1M1D1M\n",
         false,
         {"A--CDE", "WYYW--", "WY-W--"}},
        {"trailing_deletion_skipped",
         "ACD",
         {"WYYY"},
         "1\t10\t1.000\t1e-5\t2\t2\t3\t0\t3\t4\t1M3D\n",
         false,
         {"ACD", "--W"}},
        {"no_alignment", "ACDE", {"WWW"}, "1\t10\t1.000\t1e-5\t0\t2\t4\t-1\t2\t3\t3M\n", true, {"ACDE", "----"}},
        {"x_cells", "AXDE", {"XW"}, "1\t10\t1.000\t1e-5\t1\t2\t4\t0\t1\t2\t2M\n", true, {"AXDE", "-XW-"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(msa(c.query, c.hits, c.lines, c.noDeletion), c.expected) << c.name;
    }
}

TEST_F(MultipleAlignmentTest, PrintShowsLettersAndGaps) {
    char **rows = MultipleAlignment::initX(4, 2);
    rows[0][0] = 0;
    rows[0][1] = 20;
    rows[1][2] = 18;
    MultipleAlignment::MSAResult result(4, 4, 2, rows);
    testing::internal::CaptureStdout();
    MultipleAlignment::print(result, matrix.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "AX--\n--W-\n");
    MultipleAlignment::deleteMSA(&result);
}

TEST_F(MultipleAlignmentTest, MismatchedResultCountIsFatal) {
    EXPECT_EXIT(msa("ACDE", {"AC", "DE"}, "1\t10\t1.000\t1e-5\t0\t1\t4\t0\t1\t2\t2M\n", true),
                testing::ExitedWithCode(1), "edgeSeqs.size \\(2\\) is != alignmentResults.size \\(1\\)");
}

TEST_F(MultipleAlignmentTest, TooManyColumnsIsFatal) {
    // maxSeqLen 2 allows 4 columns; the insert block pushes the query past them.
    EXPECT_EXIT(msa("ACDE", {"AWWWWC"}, "1\t10\t1.000\t1e-5\t0\t1\t4\t0\t5\t6\t1M4D1M\n", false, 2),
                testing::ExitedWithCode(1), "is >= maxMsaSeqLen \\(4\\)");
}

} // namespace
