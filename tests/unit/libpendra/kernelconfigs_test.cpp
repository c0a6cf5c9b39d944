// Kernel tuning tables, compiled pair sets, configuration files and the
// available-config lists built from them.
#include "kernelconfigs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace trelvik;
using Approach = GaplessKernelConfig::Approach;

namespace {

// Pins the tuning tables, the supported pair sets, the file parser and the lists that
// makeAvailableKernelConfigs builds from them to literal values. Tables are mostly compared
// through their tile sizes, with expected sequences put together by range and concat, so one
// comparison covers length, order and content. File input goes through TempFile, while
// forCapability names no files and so reaches the built-in tables. Failures are checked by their
// exact exception text, so rewording a message in the library means changing these tests too.
template <class C> std::vector<int> tilesizes(const std::vector<C> &configs) {
    std::vector<int> out;
    for (const C &c : configs) {
        out.push_back(c.tilesize);
    }
    return out;
}

// Both ends are included when last is a whole number of steps from first; otherwise the sequence
// stops below last. The step must be positive or the loop does not end.
std::vector<int> range(int first, int last, int step) {
    std::vector<int> out;
    for (int t = first; t <= last; t += step) {
        out.push_back(t);
    }
    return out;
}

// The first vector is taken by value, so appending to it leaves the caller's copy alone.
std::vector<int> concat(std::vector<int> a, const std::vector<int> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows of the gapless tables from 576 on: 576..1024 in steps of 64, then 1152..max in steps of 128.
std::vector<int> gaplessFrom576(int last) {
    // Up to 1536 this gives 8 + 4 = 12 rows, up to 2048 it gives 8 + 8 = 16. Together with the 16
    // rows from 32 to 512 that makes the table sizes 28 and 32.
    return concat(range(576, 1024, 64), range(1152, last, 128));
}

// The file exists as long as the object does, so the object has to outlive the load that reads its
// path.
class TempFile {
  public:
    explicit TempFile(const std::string &content) {
        // mkstemp writes the chosen name over the X characters, so this must be a writable array
        // and path can only be taken after the call.
        char tmpl[] = "/tmp/kernelconfigs_test_XXXXXX";
        int fd = mkstemp(tmpl);
        path = tmpl;
        close(fd);
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before anyone reads it. Binary mode keeps the \r\n of the line-ending cases
        // unchanged.
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { unlink(path.c_str()); }
    std::string path;
};

// Default-constructed filenames select the built-in tables, and the callback stands in for asking
// a real device.
AvailableKernelConfigs forCapability(int major, int minor) {
    return makeAvailableKernelConfigs(KernelConfigFilenames{}, [=] { return std::make_pair(major, minor); });
}

} // namespace

TEST(GpuKernelConfigs, BuiltInTableShapes) {
    EXPECT_EQ(28u, getOptimalKernelConfigs_gapless_sm75().size());
    EXPECT_EQ(32u, getOptimalKernelConfigs_gapless_sm80().size());
    EXPECT_EQ(32u, getOptimalKernelConfigs_gapless_sm89().size());
    EXPECT_EQ(32u, getOptimalKernelConfigs_gapless_sm90().size());
    EXPECT_EQ(24u, getOptimalKernelConfigs_SW_sm75().size());
    EXPECT_EQ(26u, getOptimalKernelConfigs_SW_sm80().size());
    EXPECT_EQ(26u, getOptimalKernelConfigs_SW_sm89().size());
    EXPECT_EQ(26u, getOptimalKernelConfigs_SW_sm90().size());

    // The kernel choice searches the tables by tilesize.
    std::vector<int> gaplessRows = concat(range(32, 512, 32), gaplessFrom576(2048));
    EXPECT_EQ(gaplessRows, tilesizes(getOptimalKernelConfigs_gapless_sm90()));
    EXPECT_EQ(gaplessRows, tilesizes(getOptimalKernelConfigs_gapless_sm80()));
    EXPECT_EQ(concat(range(32, 512, 32), gaplessFrom576(1536)), tilesizes(getOptimalKernelConfigs_gapless_sm75()));
    // The three ranges give 12 + 6 + 10 = 28 sizes; taking out 832 and 960 leaves the 26 rows of
    // the table.
    std::vector<int> swRows = concat(range(16, 192, 16), concat(range(224, 384, 32), range(448, 1024, 64)));
    swRows.erase(std::find(swRows.begin(), swRows.end(), 832));
    swRows.erase(std::find(swRows.begin(), swRows.end(), 960));
    EXPECT_EQ(swRows, tilesizes(getOptimalKernelConfigs_SW_sm89()));
    // The 7.5 table lacks the last two rows, 896 and 1024, and therefore has 24.
    EXPECT_EQ(std::vector<int>(swRows.begin(), swRows.end() - 2), tilesizes(getOptimalKernelConfigs_SW_sm75()));
}

TEST(GpuKernelConfigs, BuiltInTableCells) {
    struct Cell {
        const char *name;
        GaplessKernelConfig got;
        GaplessKernelConfig want;
    };
    auto g75 = getOptimalKernelConfigs_gapless_sm75();
    auto g80 = getOptimalKernelConfigs_gapless_sm80();
    auto g89 = getOptimalKernelConfigs_gapless_sm89();
    auto g90 = getOptimalKernelConfigs_gapless_sm90();
    // The values are dpx, tilesize, groupsize, numRegs and approach, and in each row here tilesize
    // is 2 * groupsize * numRegs, as in 2 * 8 * 12 = 192. Up to 512 the index is tilesize / 32 -
    // 1, so 192 sits at 5.
    const std::vector<Cell> cells = {
        {"75_192", g75[5], {false, 192, 8, 12, Approach::hardcodedzero}},
        {"75_384", g75[11], {false, 384, 16, 12, Approach::hardcodedzero}},
        {"80_32", g80[0], {false, 32, 4, 4, Approach::kernelparamzero}},
        {"80_64", g80[1], {false, 64, 4, 8, Approach::hardcodedzero}},
        {"89_160", g89[4], {false, 160, 4, 20, Approach::hardcodedzero}},
        {"89_2048", g89[31], {false, 2048, 16, 64, Approach::hardcodedzero}},
        {"90_128", g90[3], {false, 128, 4, 16, Approach::kernelparamzero}},
        {"90_512", g90[15], {true, 512, 8, 32, Approach::kernelparamzero}},
        {"90_2048", g90[31], {false, 2048, 16, 64, Approach::hardcodedzero}},
    };
    for (const Cell &c : cells) {
        EXPECT_TRUE(c.got == c.want) << c.name;
    }
    // Flags are summed as 0 or 1. Of 32 rows, 30 use dpx, and the cells above already show the two
    // that do not, 128 and 2048. The single row that is not kernelparamzero is 2048 as well, so
    // counts and cells together fix both columns.
    int dpx90 = 0, kernelParam90 = 0;
    for (const auto &c : g90) {
        dpx90 += c.dpx;
        kernelParam90 += c.approach == Approach::kernelparamzero;
    }
    EXPECT_EQ(30, dpx90);
    EXPECT_EQ(31, kernelParam90);
    for (const auto &c : g75) {
        EXPECT_EQ(Approach::hardcodedzero, c.approach);
        EXPECT_FALSE(c.dpx);
    }
    for (const auto &c : getOptimalKernelConfigs_SW_sm90()) {
        EXPECT_TRUE(c.dpx);
        EXPECT_EQ(SmithWatermanKernelConfig::Approach::Unused, c.approach);
    }
    auto sw80 = getOptimalKernelConfigs_SW_sm80();
    // Twelve rows up to 192 and then 224 come first, which puts 256 at index 13. The extra
    // parentheses keep the commas inside the braces from splitting the macro's argument.
    EXPECT_TRUE(
        (sw80[13] == SmithWatermanKernelConfig{false, 256, 8, 32, SmithWatermanKernelConfig::Approach::Unused}));
}

TEST(GpuKernelConfigs, SupportedPairSets) {
    // The sets hold the (groupsize, numRegs) pairs against which table and file rows are filtered,
    // so removing a pair here can drop rows from the available lists.
    auto gs = getSupportedGroupRegConfigs_gapless_singletile();
    auto gm = getSupportedGroupRegConfigs_gapless_multitile();
    auto ss = getSupportedGroupRegConfigs_swendpos_singletile();
    auto sm = getSupportedGroupRegConfigs_swendpos_multitile();
    EXPECT_EQ(48u, gs.size());
    EXPECT_EQ(32u, gm.size());
    EXPECT_EQ(41u, ss.size());
    EXPECT_EQ(11u, sm.size());
    EXPECT_EQ(GroupRegConfig(4, 4), gs.front());
    EXPECT_EQ(GroupRegConfig(4, 8), gs[1]);
    EXPECT_EQ(GroupRegConfig(16, 64), gs.back());
    EXPECT_EQ(GroupRegConfig(8, 4), gm.front());
    // Entries 32 and 33 mark the step from groupsize 16 to 32, leaving 8 of the 41 pairs with
    // groupsize 32.
    EXPECT_EQ(GroupRegConfig(16, 44), ss[32]);
    EXPECT_EQ(GroupRegConfig(32, 4), ss[33]);
    EXPECT_EQ(GroupRegConfig(32, 32), ss.back());
    // Sorted order means by groupsize first and then by numRegs, as the neighbouring entries
    // checked above show.
    EXPECT_TRUE(std::is_sorted(ss.begin(), ss.end()));
}

TEST(GpuKernelConfigs, ListsPerCapability) {
    struct Case {
        int major, minor;
        std::vector<int> gaplessMulti;
        std::vector<int> swMulti;
        size_t gaplessSingle, swSingle;
    };
    // Shared by 8.9 and by the capabilities without a table of their own in these cases, 8.6, 7.0
    // and 10.0, which are expected to get the same lists as 8.9.
    const std::vector<int> sw89 = {192, 224, 288, 320, 384, 448, 640, 768, 896};
    // The multi-tile lists are much shorter than the tables because a row stays only if its pair
    // is in the multi-tile set. The same tile size can therefore be present for one capability and
    // absent for another: 256 is listed for 8.0 and 9.0 but not for 8.9, where that row uses a
    // different pair.
    const std::vector<Case> cases = {
        {7,
         5,
         concat({192, 256, 320, 384, 448, 512}, gaplessFrom576(1536)),
         {192, 224, 288, 320, 384, 448, 640, 768},
         28,
         24},
        {8, 0, gaplessFrom576(2048), {192, 224, 256, 288, 320, 384, 448, 512, 640, 768, 896}, 32, 26},
        {8, 9, gaplessFrom576(2048), sw89, 32, 26},
        {8, 6, gaplessFrom576(2048), sw89, 32, 26},
        {7, 0, gaplessFrom576(2048), sw89, 32, 26},
        {10, 0, gaplessFrom576(2048), sw89, 32, 26},
        {9, 0, concat({512}, gaplessFrom576(2048)), {192, 224, 256, 288, 384, 448, 512, 768, 896}, 32, 26},
    };
    for (const Case &c : cases) {
        AvailableKernelConfigs lists = forCapability(c.major, c.minor);
        std::string name = std::to_string(c.major) + "." + std::to_string(c.minor);
        EXPECT_EQ(c.gaplessMulti, tilesizes(lists.gapless_multitile)) << name;
        EXPECT_EQ(c.swMulti, tilesizes(lists.sw_multitile)) << name;
        EXPECT_EQ(c.gaplessSingle, lists.gapless_singletile.size()) << name;
        EXPECT_EQ(c.swSingle, lists.sw_singletile.size()) << name;
    }
    // Every built-in row passes its single-tile filter.
    EXPECT_EQ(tilesizes(getOptimalKernelConfigs_gapless_sm89()), tilesizes(forCapability(8, 6).gapless_singletile));
    // The 8.0, 8.9 and 9.0 gapless tables have equal tile sizes, so the single-tile list needs
    // another mark to show that the 9.0 table was chosen; the dpx flag of its first row serves for
    // that.
    EXPECT_TRUE(forCapability(9, 0).gapless_singletile[0].dpx);
}

TEST(GpuKernelConfigs, CapabilityAskedOncePerKindWithoutFile) {
    int calls = 0;
    // Counts through a reference, so the number has to be reset before the second part of the
    // test.
    auto capability = [&] {
        calls++;
        return std::make_pair(9, 0);
    };
    makeAvailableKernelConfigs(KernelConfigFilenames{}, capability);
    // One call for the gapless tables and one for the Smith-Waterman tables; the answer is not
    // shared between them.
    EXPECT_EQ(2, calls);

    // The fields are tilesize, groupsize, numRegs, dpx and approach, so the final 1 has to come
    // back as kernelparamzero. Groupsize 8 with 36 registers passes both gapless filters, so
    // neither list ends up empty.
    TempFile gapless("576 8 36 0 1\n");
    calls = 0;
    KernelConfigFilenames files;
    files.gaplessFile = gapless.path;
    AvailableKernelConfigs lists = makeAvailableKernelConfigs(files, capability);
    // A kind that has a file does not ask for the capability, which leaves the single call for
    // Smith-Waterman.
    EXPECT_EQ(1, calls);
    EXPECT_EQ(1u, lists.gapless_singletile.size());
    EXPECT_EQ(Approach::kernelparamzero, lists.gapless_singletile[0].approach);
    EXPECT_TRUE(lists.sw_singletile[0].dpx); // built-in 9.0 table
}

TEST(GpuKernelConfigs, FileLines) {
    struct Case {
        const char *name;
        const char *content;
        bool ok;
        const char *error; // message of the std::exception, when !ok
    };
    // Lines are split at single spaces, need at least five fields, and are converted with stoi.
    // Two spaces in a row therefore make an empty field that stoi rejects, while a tab leaves the
    // whole line as one field. stoi stops at the \r in "0\r" and returns 0, but a line holding
    // only \r is not empty and has too few fields. A # starts a comment only in the first column.
    const std::vector<Case> cases = {
        {"five_fields", "256 8 16 1 0\n", true, ""},
        {"sixth_field_ignored_dpx_any_nonzero", "256 8 16 7 0 whatever\n", true, ""},
        {"comments_and_empty_lines", "# tuning\n\n256 8 16 1 0\n", true, ""},
        {"crlf_at_end_of_field_five", "256 8 16 1 0\r\n", true, ""},
        {"no_newline_at_end", "256 8 16 1 0", true, ""},
        {"four_fields", "256 8 16 1\n", false, "error parsing kernel configs file"},
        {"crlf_empty_line", "256 8 16 1 0\r\n\r\n", false, "error parsing kernel configs file"},
        {"tab_is_no_separator", "256\t8\t16\t1\t0\n", false, "error parsing kernel configs file"},
        {"two_spaces", "256  8 16 1 0\n", false, "stoi"},
        {"indented_comment", " # x y z w\n", false, "stoi"},
        {"not_a_number", "256 8 x 1 0\n", false, "stoi"},
        {"out_of_range", "99999999999 8 16 1 0\n", false, "stoi"},
    };
    for (const Case &c : cases) {
        TempFile f(c.content);
        try {
            auto configs = loadKernelConfigsFromFile_gapless(f.path);
            // Reached only when the load did not throw. A failure here leaves the whole test, so
            // the remaining cases are not run.
            ASSERT_TRUE(c.ok) << c.name;
            ASSERT_EQ(1u, configs.size()) << c.name;
            // Every accepted case describes the same row, so one expected value serves them all;
            // the 7 in the dpx field must become true.
            EXPECT_TRUE((configs[0] == GaplessKernelConfig{true, 256, 8, 16, Approach::hardcodedzero})) << c.name;
        } catch (const std::exception &e) {
            EXPECT_FALSE(c.ok) << c.name << ": " << e.what();
            // The text "stoi" is what libstdc++ gives for both an invalid and an out-of-range
            // number, so these expectations depend on that library.
            EXPECT_STREQ(c.error, e.what()) << c.name;
        }
    }
    // The temporary TempFile lives until the end of the full expression, so the file is still
    // there while the loader reads it.
    auto sw = loadKernelConfigsFromFile_sw(TempFile("64 4 16 0 999999\n48 4 12 1 5\n").path);
    ASSERT_EQ(2u, sw.size());
    EXPECT_EQ(SmithWatermanKernelConfig::Approach::Unused, sw[0].approach);
    // The approach number of a Smith-Waterman row is not checked on loading: 999999 matches
    // Unused, and 5 is kept although it is not that value.
    EXPECT_EQ(5, static_cast<int>(sw[1].approach)); // stored as read
    EXPECT_EQ(48, sw[1].tilesize);
    try {
        loadKernelConfigsFromFile_sw("/nonexistent/configs");
        // Reached only if the missing file was accepted; the failure is reported by returning from
        // the test, so the catch below does not see it.
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("could not open file /nonexistent/configs", e.what());
    }
}

TEST(GpuKernelConfigs, FileTablesThatLeaveAListEmpty) {
    struct Case {
        const char *name;
        const char *gapless;
        const char *sw;
        const char *error;
    };
    // Each good line passes both the single-tile and the multi-tile filter of its kind, so an
    // error can come only from the other file.
    const char *goodSw = "192 8 24 0 999999\n";
    const char *goodGapless = "576 8 36 0 1\n";
    // The cases fix which list is reported. Groupsize 4 is allowed for single tiles but not for
    // multi-tile use, so only the second gapless list ends up empty. A pair in neither set empties
    // both lists, and the single-tile one is named because it is reported first.
    const std::vector<Case> cases = {
        {"gapless_all_groupsize_4", "32 4 4 0 0\n64 4 8 0 1\n", goodSw,
         "availableKernelConfigs_gapless_multitile is empty"},
        {"gapless_groupsize_32_dropped", "1024 32 16 0 0\n", goodSw,
         "availableKernelConfigs_gapless_singletile is empty"},
        {"gapless_empty_file", "", goodSw, "availableKernelConfigs_gapless_singletile is empty"},
        {"gapless_comments_only", "# a\n#b\n", goodSw, "availableKernelConfigs_gapless_singletile is empty"},
        {"sw_empty_file", goodGapless, "", "availableKernelConfigs_sw_singletile is empty"},
        {"sw_no_multitile_pair", goodGapless, "16 4 4 0 999999\n", "availableKernelConfigs_sw_multitile is empty"},
        {"sw_pair_outside_both_sets", goodGapless, "768 32 36 0 999999\n",
         "availableKernelConfigs_sw_singletile is empty"},
    };
    for (const Case &c : cases) {
        TempFile g(c.gapless), s(c.sw);
        KernelConfigFilenames files;
        files.gaplessFile = g.path;
        files.swFile = s.path;
        try {
            makeAvailableKernelConfigs(files, [] { return std::make_pair(8, 9); });
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << " accepted";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(c.error, e.what()) << c.name;
        }
    }
    // An unsupported row is dropped silently as long as another one remains: the groupsize 32 row
    // disappears and 576 stays in both lists.
    TempFile g("1024 32 16 0 0\n576 8 36 0 1\n"), s(goodSw);
    KernelConfigFilenames files{g.path, s.path};
    AvailableKernelConfigs lists = makeAvailableKernelConfigs(files, [] { return std::make_pair(8, 9); });
    EXPECT_EQ(std::vector<int>{576}, tilesizes(lists.gapless_singletile));
    EXPECT_EQ(std::vector<int>{576}, tilesizes(lists.gapless_multitile));
}

TEST(GpuKernelConfigs, ApproachTexts) {
    EXPECT_EQ("hardcodedzero", to_string(Approach::hardcodedzero));
    EXPECT_EQ("kernelparamzero", to_string(Approach::kernelparamzero));
    // The value 2 lies outside the two named approaches; the function answers with a text instead
    // of throwing.
    EXPECT_EQ("to_string: missing case for GaplessKernelConfig::Approach", to_string(static_cast<Approach>(2)));
    EXPECT_EQ("Unused", to_string(SmithWatermanKernelConfig::Approach::Unused));
    // Zero is not a valid value here, unlike in the gapless enum, because Unused is the number
    // 999999.
    EXPECT_EQ("to_string: missing case for SmithWatermanKernelConfig::Approach",
              to_string(static_cast<SmithWatermanKernelConfig::Approach>(0)));
}
