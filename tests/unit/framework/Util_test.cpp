// Text field parsing: leading keys, columns, lines, splitting, FASTA
// identifiers and white space, plus pattern checks. Fields longer than the
// caller's buffer must end the process, never overflow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PatternCompiler.h"
#include "Util.h"

// Feeds tables of short inputs to Util's text helpers and to PatternCompiler and compares each
// result with a literal. The helpers that fill a caller's buffer treat a lack of room in two ways:
// parseKey and parseByColumnNumber end the process with status 1, while getLine cuts the line and
// returns false. The FASTA helpers come in two forms, one returning the identifier as text and one
// its position in the header, and the two can differ on the same header.
TEST(ParseKey, leadingKey) {
    struct Row {
        std::string line;
        const char *key;
    };
    // A key ends at a tab, a space, a line feed or a NUL. The 77 row passes its length of 7 so
    // that the NUL and the text behind it really are in the string.
    const Row rows[] = {
        {"123\t45\n", "123"}, {"\t45", ""},     {"", ""}, {std::string("77\0tail", 7), "77"},
        {"9 rest", "9"},      {"8\nnext", "8"},
    };
    for (const Row &row : rows) {
        char key[16];
        // The filling ensures that the terminator comes from parseKey; zeros already in the buffer
        // would hide a missing one.
        memset(key, 'x', sizeof(key));
        EXPECT_EQ(Util::parseKey(row.line.c_str(), key), key);
        EXPECT_STREQ(key, row.key);
    }
}

TEST(ParseKey, keyFillingTheBufferExactlyFits) {
    // Three characters and the terminator take all four bytes. The size comes from the array's
    // type, so the call names none.
    char key[4];
    Util::parseKey("abc\tx", key);
    EXPECT_STREQ(key, "abc");
}

TEST(ParseKey, overLongKeyIsAnErrorNotAnOverflow) {
    char key[4];
    EXPECT_EXIT(Util::parseKey("abcd\t1", key), testing::ExitedWithCode(1), "Key is longer than 3 characters");
    // A plain pointer carries no size, so it is passed as the third argument: 8 bytes leave room
    // for 7 characters. With 0 bytes even an empty key is refused, as its terminator has no place.
    std::vector<char> heap(8);
    EXPECT_EXIT(Util::parseKey("123456789", heap.data(), heap.size()), testing::ExitedWithCode(1), "longer than 7");
    EXPECT_EXIT(Util::parseKey("", heap.data(), 0), testing::ExitedWithCode(1), "buffer of 0 bytes");
}

TEST(ParseByColumnNumber, columns) {
    struct Row {
        const char *line;
        int column;
        const char *expected;
    };
    // Columns count from 0, and blanks and tabs separate alike. A column past the end gives an
    // empty string, not an error, and -1 gives the first word.
    const Row rows[] = {
        {"a b\tc\n", 0, "a"}, {"a b\tc\n", 1, "b"}, {"a b\tc\n", 2, "c"},
        {"a b\tc\n", 3, ""},  {"a  \t b", 1, "b"}, // a run of blanks is one separator
        {"  a b", 0, ""},                          // leading white space: empty column 0
        {"  a b", 1, "a"},    {"a b \n", 2, ""},   // trailing blanks make no extra column
        {"a b", -1, "a"},     {"", 0, ""},          {"x\n", 1, ""},
        {"x\ny", 1, ""}, // the line ends at the line feed
    };
    for (const Row &row : rows) {
        char buffer[16];
        memset(buffer, 'x', sizeof(buffer));
        Util::parseByColumnNumber(row.line, buffer, row.column);
        EXPECT_STREQ(buffer, row.expected) << row.line << " column " << row.column;
    }
}

TEST(ParseByColumnNumber, overLongColumnIsAnError) {
    char buffer[3];
    // Only the requested column has to fit: bb and its terminator fill the three bytes, and the
    // longer ccc behind it does no harm until column 2 is asked for.
    Util::parseByColumnNumber("a bb ccc", buffer, 1);
    EXPECT_STREQ(buffer, "bb");
    EXPECT_EXIT(Util::parseByColumnNumber("a bb ccc", buffer, 2), testing::ExitedWithCode(1),
                "Column 2 is longer than 2 characters");
}

TEST(GetLine, cutsToTheBuffer) {
    struct Row {
        std::string data;
        size_t dataLength;
        size_t bufferLength;
        const char *expected;
        bool fits;
    };
    // A buffer of n bytes holds n - 1 characters. For abc a length of 4 is enough, 3 gives ab and
    // false, and 1 leaves room for the terminator alone.
    const Row rows[] = {
        {"abc\ndef", 7, 10, "abc", true}, {"abc\ndef", 7, 3, "ab", false},
        {"abc\ndef", 7, 4, "abc", true},  {"\nabc", 4, 10, "", true},
        {"abcdef", 3, 10, "abc", true}, // the data length bounds the line
        {"abc", 0, 10, "", true},         {std::string("ab\0cd", 5), 5, 10, "ab", true},
        {"abc", 3, 1, "", false},
    };
    for (const Row &row : rows) {
        char buffer[16];
        memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(Util::getLine(row.data.c_str(), row.dataLength, buffer, row.bufferLength), row.fits)
            << row.data << " " << row.bufferLength;
        EXPECT_STREQ(buffer, row.expected);
        // The array has 16 bytes and every row allows at most 10, so the byte just behind the
        // allowed part exists and can be checked.
        EXPECT_EQ(buffer[row.bufferLength], 'x') << "wrote past the buffer";
    }
    // With a length of 0 not even a terminator fits, so nothing is written and the result is
    // false.
    char untouched = 'u';
    EXPECT_FALSE(Util::getLine("abc", 3, &untouched, 0));
    EXPECT_EQ(untouched, 'u');
}

TEST(Split, nonEmptyPieces) {
    struct Row {
        std::string text, delimiters;
        std::vector<std::string> expected;
    };
    // Each character of the delimiter text separates on its own: a semicolon and a space given
    // together cut a;b c at both places, not only where they stand side by side.
    const Row rows[] = {
        {"a,,b,", ",", {"a", "b"}},
        {",,,", ",", {}},
        {"", ",", {}},
        {"a;b c", "; ", {"a", "b", "c"}},
        {"one", ",", {"one"}},
        {std::string("a,b\0,c", 6), ",", {"a", "b"}}, // stops at the first NUL
        {"x\t\ty", "\t", {"x", "y"}},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Util::split(row.text, row.delimiters), row.expected) << row.text;
    }
}

TEST(FastaHeader, identifiers) {
    struct Row {
        const char *header;
        const char *identifier;
    };
    // The leading tag decides which field is the identifier: the second for sp, the fourth for gi,
    // the third for gnl and pir. If that field is missing, as in gi|123, the result is empty. A
    // consensus_ prefix is dropped first, so consensus_sp|P1|x is read as sp|P1|x and gives P1.
    const Row rows[] = {
        {"sp|P12345|NAME_HUMAN some protein", "P12345"},
        {"gi|123|ref|NP_000001.1| text", "NP_000001.1"},
        {"gnl|db|ident desc", "ident"},
        {"tr|Q9XYZ1", "Q9XYZ1"},
        {"consensus_sp|P1|x", "P1"},
        {"consensus_query", "query"},
        {"myseq desc", "myseq"},
        {" leading space", ""},
        {"", ""},
        {"gi|123", ""},
        {"uc001abc.1", "001abc.1"},
        {"pir||A12345 x", "A12345"},
        {"ref|NM_1|", "NM_1"},
        {"seq\tdesc", "seq"},
        // prodigal's proteins of an NCBI-named genome: the word goes on behind
        // the accession's closing bar, where the form has no field
        {"gi|386593590|ref|NC_017625.1|_1 # 337 # 2799 # 1", "gi|386593590|ref|NC_017625.1|_1"},
        {"gi|386593590|ref|NC_017625.1|_2", "gi|386593590|ref|NC_017625.1|_2"},
        {"gi|227011820|gb|CP001235.1|_17 x", "gi|227011820|gb|CP001235.1|_17"},
        {"ref|NC_017625.1|_1", "ref|NC_017625.1|_1"},
        {"gb|CP001235.1|_3", "gb|CP001235.1|_3"},
        {"lcl|x", "x"},
        {"lcl|x|", "x"},
        {"lcl|x|_1", "lcl|x|_1"},
        {"gnl|db|id|_1", "gnl|db|id|_1"},
        {"pdb|1ABC|A", "pdb|1ABC|A"},
        {"pir||A12345|x", "pir||A12345|x"},
        {"consensus_gi|1|ref|NC_1|_1", "gi|1|ref|NC_1|_1"},
        // UniProt's entry name behind the accession names the same record
        {"tr|Q9XYZ1|Q9XYZ1_ECOLI desc", "Q9XYZ1"},
        {"sp|P12345|", "P12345"},
        {"gi|12|sp|P69905.2|HBA_HUMAN", "P69905.2"},
        {"gi|12|tr|Q9XYZ1|Q9XYZ1_ECOLI", "Q9XYZ1"},
        // a plain word keeps its bars
        {"contig_1|_1", "contig_1|_1"},
        {"NC_017625.1_1 # 337", "NC_017625.1_1"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Util::parseFastaHeader(row.header), row.identifier) << row.header;
    }
}

TEST(FastaHeader, positionOnAWholeHeader) {
    const std::string header = "sp|P1 desc|x";
    // The pair is a half-open range, first included and second not. Here it runs to the next bar,
    // across the space, while parseFastaHeader gives only P1 for the same header.
    const std::pair<size_t, size_t> pos = Util::getFastaHeaderPosition(header);
    EXPECT_EQ(header.substr(pos.first, pos.second - pos.first), "P1 desc");
    EXPECT_EQ(Util::parseFastaHeader(header.c_str()), "P1");
    // Two npos values mean that no identifier was found, as in gnl|x, which has no third field. A
    // caller must test for them before substr, which throws on a start beyond the end.
    EXPECT_EQ(Util::getFastaHeaderPosition(""), std::make_pair(std::string::npos, std::string::npos));
    EXPECT_EQ(Util::getFastaHeaderPosition("gnl|x"), std::make_pair(std::string::npos, std::string::npos));
    EXPECT_EQ(Util::getFastaHeaderPosition("abc def\nx"), std::make_pair(size_t(0), size_t(3)));
    // the whole first word, as parseFastaHeader takes it
    EXPECT_EQ(Util::getFastaHeaderPosition("gi|1|ref|NC_1|_1 desc|x"), std::make_pair(size_t(0), size_t(16)));
    // consensus_ takes offsets 0 to 9, so the range starts at 10 and covers the 7 characters of
    // lcl|a|b, ending before the line feed.
    EXPECT_EQ(Util::getFastaHeaderPosition("consensus_lcl|a|b\nx"), std::make_pair(size_t(10), size_t(17)));
    EXPECT_EQ(Util::getFastaHeaderPosition("gi|1|ref|NC_1| desc"), std::make_pair(size_t(9), size_t(13)));
}

TEST(WhiteSpace, removedAndCut) {
    // removeWhiteSpace also deletes inside the text and so joins words, whereas
    // removeAfterFirstSpace keeps the first word and drops the rest.
    EXPECT_EQ(Util::removeWhiteSpace(" a\tb\r\nc \v\f"), "abc");
    EXPECT_EQ(Util::removeWhiteSpace(""), "");
    EXPECT_EQ(Util::removeAfterFirstSpace("ID_1 rest of line"), "ID_1");
    EXPECT_EQ(Util::removeAfterFirstSpace("nospace"), "nospace");
}

TEST(PatternCompiler, matchesAnywhereWithNewlineRules) {
    struct Row {
        const char *pattern;
        const char *target;
        bool matches;
    };
    // A pattern with both anchors has to cover a whole line: ba1 fails because its line does not
    // start with a, and a alone fails because the plus sign needs at least one digit.
    const Row rows[] = {
        {"^a[0-9]+$", "a12", true},
        {"^a[0-9]+$", "a", false},
        {"^a[0-9]+$", "ba1", false},
        {"b+", "abbbc", true},           // unanchored: anywhere
        {"^x$", "first\nx\nlast", true}, // anchors match next to line feeds
        {"a.b", "a\nb", false},          // the dot does not match a line feed
        {"A", "a", false},               // case-sensitive
        {"(foo|bar)\\.db$", "/data/bar.db", true},
    };
    for (const Row &row : rows) {
        PatternCompiler pattern(row.pattern);
        EXPECT_EQ(pattern.matches(row.target), row.matches) << row.pattern << " on " << row.target;
    }
}

TEST(PatternCompiler, badPatternEndsTheProcess) {
    // The pattern is compiled in the constructor, so a bad one ends the process before matches is
    // called. The expected message is itself a regular expression, hence the escaped parenthesis.
    EXPECT_EXIT(PatternCompiler("("), testing::ExitedWithCode(1), "Error in regex \\(\n");
}
