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

TEST(SplitPlan, KmerThresholdFormulaAndOverrides) {
    struct Row {
        float s;
        bool profile, context;
        SeqProf<int> kScore;
        int k;
        int expected;
    };
    const int unset = 2147483647;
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

TEST(SplitPlan, MemoryEstimate) {
    EXPECT_EQ(Prefiltering::estimateMemoryConsumption(1, 1000000, 300000000, 300, 20, 6, 0, 8), 3579308800ULL);
    EXPECT_EQ(Prefiltering::estimateHDDMemoryConsumption(1000, 300), 42ULL * 1000 * 300);
}

namespace {
void writePart(const std::string &name, const std::vector<std::string> &entries) {
    DBWriter writer(name.c_str(), (name + ".index").c_str(), 1, 0, Dbtype::Prefilter);
    writer.open();
    for (size_t i = 0; i < entries.size(); i++) {
        writer.writeData(entries[i].c_str(), entries[i].size(), static_cast<unsigned int>(10 + i), 0);
    }
    writer.close(true, true);
}

std::string readEntry(DBReader<unsigned int> &reader, unsigned int key) {
    return std::string(reader.getDataByDBKey(key, 0));
}
} // namespace

TEST(SplitPlan, TargetSplitMergeOrdersByAbsoluteScoreThenKey) {
    const testscratch::ScratchDir dir("quelmo-merge");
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
    EXPECT_EQ(readEntry(out, 10), "9\t120\t0\n2\t-90\t-5\n7\t90\t3\n");
    EXPECT_EQ(readEntry(out, 11), "");
    EXPECT_EQ(readEntry(out, 12), "5\t20\t-4\n");
    out.close();
    EXPECT_FALSE(access((base + "/p0").c_str(), F_OK) == 0) << "parts are removed";
}

TEST(SplitPlan, MalformedPartLineStopsTheMerge) {
    const testscratch::ScratchDir dir("quelmo-merge");
    ASSERT_FALSE(dir.path().empty());
    const std::string &base = dir.path();
    writePart(base + "/p0", {"7\t90\t3\t1\n"});
    writePart(base + "/p1", {"2\t-90\t-5\n"});
    const std::vector<std::pair<std::string, std::string>> parts = {{base + "/p0", base + "/p0.index"},
                                                                    {base + "/p1", base + "/p1.index"}};
    EXPECT_EXIT(Prefiltering::mergeTargetSplits(base + "/out", base + "/out.index", parts, 1),
                ::testing::ExitedWithCode(1), "Invalid prefilter input: cols = 4");
}
