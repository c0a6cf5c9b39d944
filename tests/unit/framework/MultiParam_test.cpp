// Text form of the two-valued option values: both orders, single values, the
// invalid marker for unreadable parts, and format/parse round trips.
#include <gtest/gtest.h>

#include "MultiParam.h"

namespace {
// One text with the two values expected from it and the result of parse. The values are given for
// unreadable texts as well, because a part that was understood is kept beside an invalid one.
struct IntCase {
    const char *text;
    int first;
    int second;
    bool readable;
};

TEST(MultiParam, NuclAAIntReading) {
    // The largest value serves as the marker for a part that could not be read.
    const int M = NuclAA<int>::max;
    // A lone number fills both parts, and named parts are matched by name, not position. Empty
    // pieces from doubled separators are skipped. In "aa:1,aa:2" the later value wins but nucl
    // stays invalid, while three parts invalidate both. 4294967301 is 2^32 + 5 and would pass for
    // 5 if it were cut to 32 bits.
    const IntCase cases[] = {
        {"5", 5, 5, true},
        {"aa:11,nucl:5", 11, 5, true},
        {"nucl:5,aa:11", 11, 5, true},
        {"aa:1,,nucl:2", 1, 2, true},
        {"aa::5,nucl:2", 5, 2, true},
        {"aa:11,nucl:", 11, M, false},
        {"aa:11,nucl:5x", 11, M, false},
        {"aa:1,aa:2", 2, M, false},
        {"aa:1,foo:2", 1, M, false},
        {"aa:1,nucl:2,nucl:3", M, M, false},
        {"-3", -3, -3, true},
        // A text without a number is unreadable, not 0.
        {"aa:11", M, M, false},
        {"", M, M, false},
        {"aa:11,nucl:x", 11, M, false},
        // Beyond 32 bits.
        {"4294967301", M, M, false},
    };
    for (const IntCase &c : cases) {
        MultiParam<NuclAA<int>> value;
        bool readable = MultiParam<NuclAA<int>>::parse(c.text, value);
        EXPECT_EQ(readable, c.readable) << c.text;
        EXPECT_EQ(value.values.first, c.first) << c.text;
        EXPECT_EQ(value.values.second, c.second) << c.text;
        // The constructor has no result to return, so a bad text shows only through the marker; it
        // must store the same value as parse.
        MultiParam<NuclAA<int>> constructed(c.text);
        EXPECT_EQ(constructed.values.first, c.first) << c.text;
    }
}

TEST(MultiParam, FormatWritesBothNamedParts) {
    // The constructor takes the amino acid value first, and the text keeps that order.
    EXPECT_EQ(MultiParam<NuclAA<int>>::format(NuclAA<int>(11, 5)), "aa:11,nucl:5");
    EXPECT_EQ(MultiParam<NuclAA<float>>::format(NuclAA<float>(0.0f, 0.2f)), "aa:0.000,nucl:0.200");
    EXPECT_EQ(MultiParam<PseudoCounts>::format(MultiParam<PseudoCounts>("substitution:1.1,context:1.4")),
              "substitution:1.100,context:1.400");
    // The marker is written as an ordinary number, so an unset value appears in the text as
    // 2147483647.
    EXPECT_EQ(MultiParam<SeqProf<int>>::format(SeqProf<int>(INT_MAX, INT_MAX)), "seq:2147483647,prof:2147483647");
}

TEST(MultiParam, FloatAndTextReadings) {
    MultiParam<NuclAA<float>> scale("aa:0,nucl:0.2");
    EXPECT_FLOAT_EQ(scale.values.first, 0.0f);
    EXPECT_FLOAT_EQ(scale.values.second, 0.2f);
    MultiParam<NuclAA<float>> exponent("1e-3");
    EXPECT_FLOAT_EQ(exponent.values.first, 0.001f);
    EXPECT_FLOAT_EQ(exponent.values.second, 0.001f);

    MultiParam<NuclAA<std::string>> single("blosum62.out");
    EXPECT_EQ(single.values.first, "blosum62.out");
    EXPECT_EQ(single.values.second, "blosum62.out");
    MultiParam<NuclAA<std::string>> both("aa:blosum62.out,nucl:nucleotide.out");
    EXPECT_EQ(MultiParam<NuclAA<std::string>>::format(both), "aa:blosum62.out,nucl:nucleotide.out");
    // The extra colon spoils only its own part, and nucl is still read. For text values the marker
    // is the word INVALID.
    MultiParam<NuclAA<std::string>> colon("aa:x:y,nucl:z");
    EXPECT_EQ(colon.values.first, "INVALID");
    EXPECT_EQ(colon.values.second, "z");
    // A comma makes the text a list of named parts. Neither piece has a known name, so a single
    // value containing a comma cannot be given this way.
    MultiParam<NuclAA<std::string>> comma("a,b");
    EXPECT_EQ(comma.values.first, "INVALID");
    EXPECT_EQ(comma.values.second, "INVALID");
}

TEST(MultiParam, SeqProfWithoutCommaIsUnreadable) {
    MultiParam<SeqProf<int>> value;
    // Without a comma the whole text is taken as one number, and "seq:95" is not one; the name
    // alone does not select a part.
    EXPECT_FALSE(MultiParam<SeqProf<int>>::parse("seq:95", value));
    EXPECT_TRUE(MultiParam<SeqProf<int>>::parse("seq:95,prof:110", value));
    EXPECT_EQ(value.values.first, 95);
    EXPECT_EQ(value.values.second, 110);
}
} // namespace
