// Column keywords of --format-output and the data each one needs.
#include "RegistryFixture.h"

namespace {
// The order of needs must match the order of the flag arguments of getOutputFormat, since the test
// compares the two by index.
struct Case {
    int mode;
    const char *columns;
    std::vector<int> codes;
    std::vector<bool> needs; // sequences, backtrace, headers, lookup, source, taxmapping, taxtree
};

TEST(OutputFormat, CodesAndNeeds) {
    // Needs add up over the columns, so "taxname,theader" sets three flags. Empty pieces between
    // commas are dropped, but a repeated column keeps both of its codes. In the rows for modes 1
    // and 3 the column text is ignored: "not,a,column" gives no codes and no error, and sequences
    // and backtrace are requested anyway.
    const Case cases[] = {
        {0,
         "query,target,fident,alnlen,mismatch,gapopen,qstart,qend,tstart,tend,evalue,bits",
         {0, 1, 39, 12, 24, 3, 6, 7, 9, 10, 2, 14},
         {0, 0, 0, 0, 0, 0, 0}},
        {0, "cigar", {15}, {0, 1, 0, 0, 0, 0, 0}},
        {0, "qaln", {20}, {1, 1, 0, 0, 0, 0, 0}},
        {0, "raw", {13}, {1, 0, 0, 0, 0, 0, 0}},
        {0, "tset", {30}, {0, 0, 0, 1, 1, 0, 0}},
        {0, "taxid", {32}, {0, 0, 0, 0, 0, 1, 0}},
        {0, "taxname,theader", {33, 19}, {0, 0, 1, 0, 0, 1, 1}},
        {0, ",query,,query,", {0, 0}, {0, 0, 0, 0, 0, 0, 0}},
        {0, "", {}, {0, 0, 0, 0, 0, 0, 0}},
        {0, "ppos,empty", {40, 27}, {1, 1, 0, 0, 0, 0, 0}},
        {1, "not,a,column", {}, {1, 1, 0, 0, 0, 0, 0}},
        {3, "", {}, {1, 1, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // The flags are output arguments; all start as false, so a true value afterwards comes
        // from the call.
        bool f[7] = {false, false, false, false, false, false, false};
        std::vector<int> codes =
            Parameters::getOutputFormat(c.mode, c.columns, f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        EXPECT_EQ(codes, c.codes) << c.columns;
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(f[i], c.needs[i]) << c.columns << " flag " << i;
        }
    }
}

// The counts of the alignment are estimated without a backtrace; the other
// columns are as exact either way.
TEST(OutputFormat, CountsOfTheAlignment) {
    // For modes 0 and 4, alnlen, mismatch, gapopen and nident depend on the counts, while fident,
    // pident and cigar do not. An empty column list counts as needing them, and mode 2 needs them
    // although its columns alone would not.
    const struct {
        int mode;
        const char *columns;
        bool counts;
    } cases[] = {
        {0, "query,target,fident,alnlen,mismatch,gapopen,qstart,qend,tstart,tend,evalue,bits", true},
        {0, "query,target,alnlen", true},
        {0, "query,target,mismatch", true},
        {0, "query,target,gapopen", true},
        {0, "query,target,nident", true},
        {4, "gapopen,evalue", true},
        {0, "query,target,evalue", false},
        {0, "query,target,fident,pident,qstart,qend,tstart,tend,qlen,tlen,bits,qcov,tcov,cigar", false},
        {4, "query,target,evalue", false},
        {0, "", true},
        {4, "", true},
        {2, "query,target,evalue", true},
    };
    for (const auto &c : cases) {
        bool f[7] = {false, false, false, false, false, false, false};
        const std::vector<int> codes =
            Parameters::getOutputFormat(c.mode, c.columns, f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        // The decision is taken from the codes that getOutputFormat returns and from the mode, not
        // from the text.
        EXPECT_EQ(Parameters::countsAlignmentColumns(c.mode, codes), c.counts) << c.mode << " " << c.columns;
    }
}

TEST(OutputFormat, UnknownKeywordEndsTheProcess) {
    bool f[7] = {false, false, false, false, false, false, false};
    // Keywords are case sensitive and blanks are not trimmed, so "QUERY" and " target" are both
    // unknown. Each exit happens in a child process, which lets the loop go on to the next text.
    for (const char *columns : {"query,QUERY", "query, target", "bogus"}) {
        EXPECT_EXIT(Parameters::getOutputFormat(0, columns, f[0], f[1], f[2], f[3], f[4], f[5], f[6]),
                    ::testing::ExitedWithCode(1), "Format code .* does not exist\\.");
    }
}
} // namespace
