// Key/value parsing of the state-library texts.
#include "LibraryReader.h"

#include <gtest/gtest.h>

namespace {

// Single lines made of a key, a tab and a value go through the typed read methods, and the results
// are compared with fixed values. A missing key gives the type's empty value, and the caller's
// warning text, if there is one, goes to standard output, which the tests capture. The remaining
// tests cover the splitting, blank skipping and line reading helpers.
struct IntCase {
    const char *line;
    const char *key;
    int expected;
};

// 0 stands for three things: a real zero, a value that is no number ("SIZE\tabc") and a missing
// key. The result alone does not tell them apart.
TEST(LibraryReader, ReadIntTakesValueBehindKey) {
    const IntCase cases[] = {
        {"LENG\t13", "LENG", 13}, {"SIZE\t4000", "SIZE", 4000}, {"ALPH\t  20", "ALPH", 20},
        {"SIZE\tabc", "SIZE", 0}, {"SIZE\t4000", "LENG", 0},    {"BIAS\t-7", "BIAS", -7},
    };
    LibraryReader reader;
    for (const IntCase &c : cases) {
        EXPECT_EQ(reader.ReadInt(c.line, c.key, NULL), c.expected) << c.line;
    }
}

TEST(LibraryReader, MissingKeyPrintsTheCallersWarning) {
    LibraryReader reader;
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader.ReadInt("SIZE\t4000", "LENG", "Unable to parse 'LENG'!"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to parse 'LENG'!");
    // A NULL warning means silence; the returned value is the same.
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader.ReadInt("SIZE\t4000", "LENG", NULL), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(LibraryReader, ReadDoubleIgnoresTrailingBlanks) {
    LibraryReader reader;
    EXPECT_DOUBLE_EQ(reader.ReadDouble("PRIOR\t0.0614    ", "PRIOR", NULL), 0.0614);
    EXPECT_DOUBLE_EQ(reader.ReadDouble("BIAS\t-10.777338 ", "BIAS", NULL), -10.777338);
    EXPECT_EQ(reader.ReadDouble("PRIOR\t1", "BIAS", NULL), 0.0);
}

// Blanks between key and value are skipped, those behind the value stay: "NAME\tabc  " gives "abc
// ", while a value of blanks alone gives an empty string.
TEST(LibraryReader, ReadStringKeepsTrailingBlanks) {
    struct Case {
        const char *line;
        std::string expected;
    } cases[] = {
        {"NAME\t0", "0"}, {"NAME\t \t", ""}, {"NAME", ""}, {"NAME\tabc  ", "abc  "}, {"OTHER\tx", ""},
    };
    LibraryReader reader;
    for (const Case &c : cases) {
        EXPECT_EQ(reader.ReadString(c.line, "NAME", NULL), c.expected) << c.line;
    }
}

// False is also the answer for an unknown character and for a missing key, so only the warning
// separates these from a real "F" or "0".
TEST(LibraryReader, ReadBoolDecidesByCharacters) {
    struct Case {
        const char *line;
        bool expected;
        bool warns;
    } cases[] = {
        {"ISLOG\tF", false, false}, {"ISLOG\tT", true, false}, {"ISLOG\t1", true, false},
        {"ISLOG\t0", false, false}, {"ISLOG\tx", false, true}, {"OTHER\tT", false, true},
    };
    LibraryReader reader;
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(reader.ReadBool(c.line, "ISLOG", "warn"), c.expected) << c.line;
        EXPECT_EQ(testing::internal::GetCapturedStdout() == "warn", c.warns) << c.line;
    }
}

TEST(LibraryReader, TokenizeKeepsEdgeTokens) {
    LibraryReader reader;
    EXPECT_EQ(reader.tokenize("0.80,0.60,0.80", ','), (std::vector<std::string>{"0.80", "0.60", "0.80"}));
    // Empty tokens survive at both ends, but the doubled comma in the middle adds none: four
    // tokens, not five.
    EXPECT_EQ(reader.tokenize(",a,,b,", ','), (std::vector<std::string>{"", "a", "b", ""}));
    EXPECT_EQ(reader.tokenize("", ','), (std::vector<std::string>{""}));
}

TEST(LibraryReader, StrscnFindsFirstNonSpace) {
    LibraryReader reader;
    EXPECT_EQ(reader.strscn(NULL), nullptr);
    EXPECT_EQ(reader.strscn(" \t "), nullptr);
    const char *text = "  ab";
    EXPECT_EQ(reader.strscn(text), text + 2);
}

TEST(LibraryReader, LinesAndStreamStart) {
    LibraryReader reader;
    std::stringstream in("CrfState\nBIAS\t1\nlast");
    // The check also uses up the line: the next getline returns "BIAS\t1". Past the end, getline
    // returns an empty string.
    EXPECT_TRUE(reader.StreamStartsWith(in, "CrfState"));
    EXPECT_EQ(reader.getline(in), "BIAS\t1");
    EXPECT_EQ(reader.getline(in), "last");
    EXPECT_EQ(reader.getline(in), "");
    EXPECT_FALSE(reader.StreamStartsWith(in, "CrfState"));

    std::stringstream shortLine("Crf\n");
    EXPECT_FALSE(reader.StreamStartsWith(shortLine, "CrfState"));
}

} // namespace
