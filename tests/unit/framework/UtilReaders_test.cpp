// Readers of .source/.lookup tables and _mapping files: first line wins,
// empty fields vanish, the split suffix is cut on request, numbers are the
// leading digits of a word, blank and unterminated lines are safe, and the
// binary mapping form is read rather than taken for text.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CoreScratchDir.h"
#include "Util.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Writes small tables into the scratch directory, reads them back through Util and compares the
// parsed result with literals. The lookup tests expect a map from number to name; the mapping
// tests expect pairs in the caller's vector and a bool that tells whether the keys came in
// ascending order. A missing or cut-off file ends the process with status 1, so those cases run as
// death tests in a child process.
class UtilReadersTest : public CoreScratchDir {};

TEST_F(UtilReadersTest, readLookup) {
    typedef std::map<unsigned int, std::string> Map;
    struct Row {
        std::string content;
        bool removeSplit;
        Map expected;
    };
    // A run of tabs is one separator, so key 7 gets z. With removeSplit, ABC_1_2 loses only its
    // last underscore part, and ABC, which has none, stays whole. A first word without leading
    // digits is not skipped but read as key 0.
    const Row rows[] = {
        {"0\ta.fasta\n1\tb.fasta\n", false, {{0, "a.fasta"}, {1, "b.fasta"}}},
        {"3\tx\n3\ty\n", false, {{3, "x"}}},
        {"7\t\tz\n", false, {{7, "z"}}},
        {"5\tABC_1_2\t0\n", false, {{5, "ABC_1_2"}}},
        {"5\tABC_1_2\t0\n", true, {{5, "ABC_1"}}},
        {"5\tABC\t0\n", true, {{5, "ABC"}}},
        {"9\tlast-without-newline", false, {{9, "last-without-newline"}}},
        {"\n2\tb\nonlykey\n\t\n", false, {{2, "b"}}}, // lines without two fields are skipped
        {"x\tnotanumber\n 12abc\tk\n", false, {{0, "notanumber"}, {12, "k"}}},
        {"0\ta.fasta\r\n1\tb.fasta\r\n", false, {{0, "a.fasta"}, {1, "b.fasta"}}}, // Windows line ends
    };
    int n = 0;
    for (const Row &row : rows) {
        const std::string file = path("lookup" + std::to_string(n++));
        writeText(file, row.content);
        EXPECT_EQ(Util::readLookup(file, row.removeSplit), row.expected) << row.content;
    }
}

TEST_F(UtilReadersTest, readLookupEmptyNameAndMissingFile) {
    CaptureStdout();
    CaptureStderr();
    EXPECT_TRUE(Util::readLookup("", false).empty());
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EXIT(Util::readLookup(path("missing"), false), testing::ExitedWithCode(1), "File .*missing not found!\n");
}

TEST_F(UtilReadersTest, readMappingText) {
    typedef std::vector<std::pair<unsigned int, unsigned int>> Pairs;
    struct Row {
        std::string content;
        Pairs expected;
        bool sorted;
    };
    // Equal neighbours still count as ordered: keys 1, 1, 2 return true, while 10 before 2 returns
    // false. A missing second number reads as 0, and words after the second are ignored.
    const Row rows[] = {
        {"10 500\n2\t7\n", {{10, 500}, {2, 7}}, false},
        {"1 5\n1 6\n2 7\n", {{1, 5}, {1, 6}, {2, 7}}, true},
        {"  4\t\t 9 extra\n", {{4, 9}}, true},
        {"5\n", {{5, 0}}, true},
        {"5   \n", {{5, 0}}, true},
        {"x 3\n", {{0, 3}}, true},
        {"12abc 34def\n", {{12, 34}}, true},
        {"", {}, true},
        {"3 4\n\n5 6\n", {{3, 4}, {5, 6}}, true}, // blank line skipped
        {"3 4\n   \n", {{3, 4}}, true},
        {"8 9\n7 1", {{8, 9}, {7, 1}}, false}, // last line without a line feed
        {"7 12", {{7, 12}}, true},
        {"4294967296 1\n", {{0, 1}}, true},                           // low 32 bits kept
        {"3 4\r\n\r\n5\t6\r\n7\r\n", {{3, 4}, {5, 6}, {7, 0}}, true}, // Windows line ends
    };
    int n = 0;
    for (const Row &row : rows) {
        const std::string file = path("mapping" + std::to_string(n++));
        writeText(file, row.content);
        Pairs pairs;
        EXPECT_EQ(Util::readMapping(file, pairs), row.sorted) << row.content;
        EXPECT_EQ(pairs, row.expected) << row.content;
    }
}

TEST_F(UtilReadersTest, readMappingAppendsAndFailsOnMissingFile) {
    writeText(path("m"), "1 2\n");
    // The pair already present must survive: a size of 2 shows that readMapping appends, so a
    // caller that reuses a vector has to clear it first.
    std::vector<std::pair<unsigned int, unsigned int>> pairs = {{0, 0}};
    Util::readMapping(path("m"), pairs);
    EXPECT_EQ(pairs.size(), 2u);
    EXPECT_EXIT(Util::readMapping(path("missing"), pairs), testing::ExitedWithCode(1),
                "Could not open index file .*missing\n");
}

TEST_F(UtilReadersTest, readMappingBinaryForm) {
    // The length is passed because the bytes contain zeros, at which a constructor without it
    // would stop.
    std::string content("\x13\x00\x17\x0C\x00", 5);
    const unsigned int pairs[3][2] = {{1, 9606}, {2, 10090}, {0x01020304u, 7}};
    for (const auto &p : pairs) {
        for (unsigned int v : p) {
            for (int b = 0; b < 4; b++) {
                // Each number is stored low byte first: 9606 is 0x2586 and becomes 86 25 00 00.
                // The four different bytes of 0x01020304 would expose a wrong order.
                content.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
            }
        }
    }
    writeText(path("bin"), content);
    std::vector<std::pair<unsigned int, unsigned int>> read;
    EXPECT_TRUE(Util::readMapping(path("bin"), read));
    const std::vector<std::pair<unsigned int, unsigned int>> expected = {{1, 9606}, {2, 10090}, {0x01020304u, 7}};
    EXPECT_EQ(read, expected);

    // The full content is 5 + 3 * 8 = 29 bytes. Cut to 26, it leaves one byte of the last number's
    // four.
    writeText(path("truncated"), content.substr(0, content.size() - 3));
    EXPECT_EXIT(Util::readMapping(path("truncated"), read), testing::ExitedWithCode(1), "is truncated");
}
