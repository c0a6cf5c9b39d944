// K-mer thresholds, the memory estimate and the merge of target-split parts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "DBReader.h"
#include "DBWriter.h"
#include "Dbtype.h"
#include "Prefiltering.h"
#include "ScratchDir.h"

// Checks the planning helpers of the prefilter, static functions that need no setup, and then the
// merge that joins the result databases of a split target. Invalid settings and malformed input
// end the process, so those cases run in a child process and are matched by exit code and message.
// For the merge, small parts are written to a scratch directory, merged, and read back by key.
TEST(SplitPlan, KmerThresholdFormulaAndOverrides) {
    struct Row {
        float s;
        bool profile, context;
        SeqProf<int> kScore;
        int k;
        int expected;
    };
    const int unset = 2147483647;
    // The value unset marks a score without an override. A given sequence score wins whatever s
    // and k are: 120 replaces the 127 computed for s = 4 and k = 6. The fifth row is a profile
    // search, which does not take the sequence score of 120, so the formula gives 109.
    const std::vector<Row> rows = {
        {4.0f, false, false, {unset, unset}, 6, 127}, {7.5f, false, false, {unset, unset}, 7, 101},
        {4.0f, false, false, {120, unset}, 6, 120},   {1.0f, false, false, {120, unset}, 7, 120},
        {4.0f, true, false, {120, unset}, 6, 109},    {4.0f, true, true, {unset, unset}, 5, 62},
        {2.0f, false, false, {unset, unset}, 5, 135},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(Prefiltering::getKmerThreshold(r.s, r.profile, r.context, r.kScore, r.k), r.expected)
            << "s=" << r.s << " k=" << r.k;
    }
}

TEST(SplitPlan, InvalidKmerSizeIsFatal) {
    EXPECT_EXIT(Prefiltering::getKmerThreshold(4.0f, false, false, SeqProf<int>(2147483647, 2147483647), 8),
                ::testing::ExitedWithCode(1), "The k-mer size 8 is not valid.");
}

// The limit is strict, since 4^16 = 2^32 is already refused. 12^8 is about 4.3e8 and 12^9 about
// 5.2e9, so 12 letters stop at 8. Alphabets of 1 and 0 letters, whose powers never grow, yield 0.
TEST(SplitPlan, LongestKmerSizeKeepsIndexesBelow32Bits) {
    // alphabet, longest k: 20^7 = 1.28e9 but 20^8 = 2.56e10; 4^15 = 2^30,
    // 4^16 = 2^32; 2^31 is the last power of two below 2^32.
    const std::vector<std::pair<int, int>> rows = {{20, 7}, {21, 7}, {12, 8}, {4, 15},
                                                   {5, 13}, {2, 31}, {1, 0},  {0, 0}};
    for (const std::pair<int, int> &r : rows) {
        EXPECT_EQ(Prefiltering::longestKmerSize(r.first), r.second) << "alphabet " << r.first;
    }
}

TEST(SplitPlan, ProfileSearchesUseTheFullAlphabet) {
    // query, target, amino-acid --alph-size, the one searched with; the
    // nucleotide part is kept.
    struct Row {
        int query, target, given, used;
    };
    // A profile on either side forces 21 letters, whether 8 or 20 were given. Without one the
    // given size stays, even for a nucleotide search.
    const std::vector<Row> rows = {
        {Dbtype::Profile, Dbtype::Aminoacid, 8, 21},   {Dbtype::Aminoacid, Dbtype::Profile, 8, 21},
        {Dbtype::Profile, Dbtype::Aminoacid, 20, 21},  {Dbtype::Profile, Dbtype::Aminoacid, 21, 21},
        {Dbtype::Aminoacid, Dbtype::Aminoacid, 8, 8},  {Dbtype::Aminoacid, Dbtype::Aminoacid, 21, 21},
        {Dbtype::Nucleotide, Dbtype::Nucleotide, 8, 8},
    };
    for (const Row &r : rows) {
        const MultiParam<NuclAA<int>> given(NuclAA<int>(r.given, 5));
        const MultiParam<NuclAA<int>> used = Prefiltering::kmerAlphabet(given, r.query, r.target);
        EXPECT_EQ(used.values.aminoacids(), r.used) << r.query << " " << r.target << " " << r.given;
        EXPECT_EQ(used.values.nucleotides(), 5);
    }
}

TEST(SplitPlan, KmerSizeOutsideItsRangeIsFatal) {
    // These three sit on the bounds and must return; an exit here would end the whole test
    // program.
    Prefiltering::checkKmerSize(20, 2, 2, "amino-acid sequences");
    Prefiltering::checkKmerSize(20, 7, 2, "amino-acid sequences");
    Prefiltering::checkKmerSize(4, 1, 1, "nucleotides");
    EXPECT_EXIT(Prefiltering::checkKmerSize(20, 1, 2, "amino-acid sequences"), ::testing::ExitedWithCode(1),
                "The k-mer size 1 is not valid. Use -k 2 to 7 \\(or 0, automatic\\) for amino-acid sequences over 20 "
                "letters.");
    EXPECT_EXIT(Prefiltering::checkKmerSize(4, 16, 1, "nucleotides"), ::testing::ExitedWithCode(1),
                "Use -k 1 to 15 \\(or 0, automatic\\) for nucleotides over 4 letters.");
    // One letter has a longest size of 0, below the minimum of 1, so there is no range to suggest
    // and the message differs.
    EXPECT_EXIT(Prefiltering::checkKmerSize(1, 3, 1, "k-mers"), ::testing::ExitedWithCode(1),
                "The k-mer size 3 is not valid. An alphabet of 1 letter gives no k-mer index");
}

TEST(SplitPlan, MemoryEstimate) {
    EXPECT_EQ(Prefiltering::estimateMemoryConsumption(1, 1000000, 300000000, 300, 20, 6, 0, 8), 3579308800ULL);
    EXPECT_EQ(Prefiltering::estimateHDDMemoryConsumption(1000, 300), 42ULL * 1000 * 300);
}

namespace {
// Entry i gets key 10 + i, so entries at the same place in two parts belong to the same query. An
// empty string still creates an entry.
void writePart(const std::string &name, const std::vector<std::string> &entries) {
    DBWriter writer(name.c_str(), (name + ".index").c_str(), 1, 0, Dbtype::Prefilter);
    writer.open();
    for (size_t i = 0; i < entries.size(); i++) {
        writer.writeData(entries[i].c_str(), entries[i].size(), static_cast<unsigned int>(10 + i), 0);
    }
    writer.close(true, true);
}

// Reads up to the first null byte, so it relies on the stored entry being terminated.
std::string readEntry(DBReader<unsigned int> &reader, unsigned int key) {
    return std::string(reader.getDataByDBKey(key, 0));
}
} // namespace

TEST(SplitPlan, TargetSplitMergeOrdersByAbsoluteScoreThenKey) {
    const testscratch::ScratchDir dir("quelmo-merge");
    // With an empty path the parts would be written to the root directory, as /p0 and /p1.
    ASSERT_FALSE(dir.path().empty());
    const std::string &base = dir.path();
    writePart(base + "/p0", {"7\t90\t3\n", "", "5\t20\t-4\n"});
    writePart(base + "/p1", {"2\t-90\t-5\n9\t120\t0\n", "", ""});
    const std::vector<std::pair<std::string, std::string>> parts = {{base + "/p0", base + "/p0.index"},
                                                                    {base + "/p1", base + "/p1.index"}};
    Prefiltering::mergeTargetSplits(base + "/out", base + "/out.index", parts, 2);
    DBReader<unsigned int> out((base + "/out").c_str(), (base + "/out.index").c_str(), 1,
                               DBReader<unsigned int>::LoadData);
    out.open(DBReader<unsigned int>::OrderNatural);
    ASSERT_EQ(out.getSize(), 3u);
    // 120 comes first. -90 and 90 tie by absolute value, so key 2 goes before key 7, and the sign
    // survives in the output.
    EXPECT_EQ(readEntry(out, 10), "9\t120\t0\n2\t-90\t-5\n7\t90\t3\n");
    // A query without hits in either part keeps its empty entry.
    EXPECT_EQ(readEntry(out, 11), "");
    EXPECT_EQ(readEntry(out, 12), "5\t20\t-4\n");
    out.close();
    EXPECT_FALSE(access((base + "/p0").c_str(), F_OK) == 0) << "parts are removed";
}

TEST(SplitPlan, MalformedPartLineStopsTheMerge) {
    const testscratch::ScratchDir dir("quelmo-merge");
    ASSERT_FALSE(dir.path().empty());
    const std::string &base = dir.path();
    // Four columns where a hit line has three; the other part is well formed, so the message must
    // come from this line.
    writePart(base + "/p0", {"7\t90\t3\t1\n"});
    writePart(base + "/p1", {"2\t-90\t-5\n"});
    const std::vector<std::pair<std::string, std::string>> parts = {{base + "/p0", base + "/p0.index"},
                                                                    {base + "/p1", base + "/p1.index"}};
    EXPECT_EXIT(Prefiltering::mergeTargetSplits(base + "/out", base + "/out.index", parts, 1),
                ::testing::ExitedWithCode(1), "Invalid prefilter input: cols = 4");
}
