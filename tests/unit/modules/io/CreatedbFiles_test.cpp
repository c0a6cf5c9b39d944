// createdb's streaming file helpers: index renumbering across read-block
// boundaries and lookup assembly from group parts.
#include "io/CreatedbFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

#include "ScratchDir.h"

namespace {

// Runs the createdb helpers on real files in a scratch directory and compares the bytes they leave
// behind. Renumbering rewrites an index in place, replacing the first column by the line number.
// LookupParts is used in a fixed order: open, then add per group, then either assemble, which
// joins the parts into the final file, or discard.
std::string tmpPath(const std::string &name) {
    return testscratch::processDir().file(name);
}

// A file that cannot be opened reads as an empty string, so tests for absence check the stream
// state instead.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// 400,000 lines are about 9 MB, so lines are cut by the 4 MiB read blocks.
TEST(CreatedbFiles, renumbering_keeps_offsets_across_block_boundaries) {
    const std::string path = tmpPath("index");
    std::ostringstream in, want;
    const size_t n = 400000;
    for (size_t i = 0; i < n; i++) {
        size_t oldKey = (i * 7919) % 1000003;
        in << oldKey << '\t' << i * 13 << '\t' << (i % 97) + 2 << '\n';
        want << i << '\t' << i * 13 << '\t' << (i % 97) + 2 << '\n';
    }
    {
        // The inner scope closes the stream, so the index is fully written before it is
        // renumbered.
        std::ofstream out(path, std::ios::binary);
        out << in.str();
    }
    renumberIndexInFileOrder(path);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts.
    EXPECT_TRUE(slurp(path) == want.str());
}

TEST(CreatedbFiles, renumbering_an_empty_index) {
    const std::string path = tmpPath("empty_index");
    { std::ofstream out(path); }
    renumberIndexInFileOrder(path);
    EXPECT_EQ(slurp(path), "");
}

TEST(CreatedbFiles, lookup_from_groups_in_group_order) {
    const std::string path = tmpPath("groups.lookup");
    LookupParts parts(path, 3);
    parts.open();
    // Groups are filled out of order and with key 0 throughout. Assembly goes by group, then by
    // order of adding, and numbers the lines anew: a1, a2, b1 and the empty name become 0 to 3.
    parts.add(1, 0, "b1", 0);
    parts.add(0, 0, "a1", 0);
    parts.add(2, 0, "", 1);
    parts.add(0, 0, "a2", 1);
    parts.assemble(0);
    EXPECT_EQ(slurp(path), "0\ta1\t0\n1\ta2\t1\n2\tb1\t0\n3\t\t1\n");
    for (int g = 0; g < 3; g++) {
        // The part files, one per group, must be gone after assembly.
        EXPECT_FALSE(std::ifstream(path + "_tmp_" + std::to_string(g)).good()) << g;
    }
}

TEST(CreatedbFiles, lookup_of_one_group_keeps_the_given_keys) {
    const std::string path = tmpPath("single.lookup");
    LookupParts parts(path, 1);
    parts.open();
    parts.add(0, 5, "x", 0);
    parts.add(0, 6, "y", 2);
    parts.assemble(5);
    EXPECT_EQ(slurp(path), "5\tx\t0\n6\ty\t2\n");
}

TEST(CreatedbFiles, discarded_parts_leave_nothing) {
    const std::string path = tmpPath("discard.lookup");
    LookupParts parts(path, 2);
    parts.open();
    parts.add(1, 0, "z", 0);
    parts.discard();
    // Neither the final file nor the part that already held a line may remain.
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_FALSE(std::ifstream(path + "_tmp_1").good());
}
