// Alignment rows (forward, reverse strand, translated) and the set tables
// read from ".lookup" and ".source" files.
#include "result/AlignmentRows.h"

#include "TranslateNucl.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {
// Prints one side of an alignment as a text row, checks beforehand that such a row stays inside
// its sequence, and reads the tables that map keys to sets and sets to source names. The row
// functions share one convention: the offset is the first residue read, and a reverse row walks
// down from it. rowResidueCount gives the number of letters a backtrace takes from one side, which
// is the residue count rowFitsSequence expects.
struct RowCase {
    const char *name;
    const char *seq;
    unsigned int offset;
    const char *backtrace;
    bool targetRow;
    bool reverse;
    bool translate;
    const char *expected;
    size_t wrapLength; // the doubled sequence of wrapped scoring when > 0
};

// In translated_reverse the walk from index 5 reads TACCGG, whose complement ATGGCC gives MA. In
// wrapped_into_second_copy positions 3 to 6 of a sequence of length 5 are T, T, A and C. Rows that
// leave out the last field get wrapLength 0 and are not wrapped.
const RowCase ROWS[] = {
    {"query_row_with_gaps", "ACGTA", 0, "MMIDM", false, false, false, "ACG-T"},
    {"target_row_with_gaps", "ACTA", 0, "MMIDM", true, false, false, "AC-TA"},
    {"reverse_strand_complements", "AACG", 3, "MMM", false, true, false, "CGT"},
    {"translated_forward", "ATGGCC", 0, "MM", false, false, true, "MA"},
    {"translated_reverse", "GGCCAT", 5, "MM", false, true, true, "MA"},
    {"offset_inside", "XXACGT", 2, "MM", true, false, false, "AC"},
    {"other_letters_ignored", "AC", 0, "M?M", false, false, false, "AC"},
    {"only_gaps_for_this_row", "", 0, "DD", false, false, false, "--"},
    // wrapped scoring: the second copy holds the sequence's letters again
    {"wrapped_into_second_copy", "ACGTT", 3, "MMMM", false, false, false, "TTAC", 5},
    {"wrapped_inside_second_copy", "ACGTT", 6, "MM", false, false, false, "CG", 5},
    {"wrapped_reverse_from_second_copy", "ACGTT", 6, "MMM", false, true, false, "GTA", 5},
};

TEST(AlignmentRows, PrintsEachRowCase) {
    TranslateNucl code(TranslateNucl::CANONICAL);
    for (const RowCase &c : ROWS) {
        // Starting with a character shows that the row is appended and existing text is kept.
        std::string out = ">";
        printSeqBasedOnAln(out, c.seq, c.offset, c.backtrace, c.targetRow, c.reverse, c.translate, code, c.wrapLength);
        EXPECT_EQ(out, std::string(">") + c.expected) << c.name;
    }
}

TEST(AlignmentRows, RowsOfOneAlignmentHaveEqualLength) {
    TranslateNucl code(TranslateNucl::CANONICAL);
    // Both rows have one character per backtrace letter: 5 residues and 2 gaps each, though the
    // gaps fall in different columns.
    std::string q, t;
    printSeqBasedOnAln(q, "ACGTACGT", 1, "MIIMDDM", false, false, false, code);
    printSeqBasedOnAln(t, "ACGTACGT", 2, "MIIMDDM", true, false, false, code);
    EXPECT_EQ(q.size(), 7u);
    EXPECT_EQ(t.size(), 7u);
}

struct FitCase {
    const char *name;
    size_t seqLen;
    int offset;
    // Counted in printed letters, so a translated row needs three nucleotides for each: 2 residues
    // take all 6 of forward_translated_exact.
    size_t residues;
    bool reverse;
    bool translate;
    bool fits;
    bool wrapped;
};

// A forward row fits while offset + residues is at most the length: 2 + 3 = 5 fits, 3 + 3 = 6 does
// not. A reverse row must start inside the sequence and can read offset + 1 residues. Wrapping
// doubles the length, so 3 + 7 = 10 is the last fit for length 5. A row that reads nothing fits
// even at offset -1.
const FitCase FITS[] = {
    {"forward_exact_end", 5, 2, 3, false, false, true},
    {"forward_one_past_end", 5, 3, 3, false, false, false},
    {"forward_translated_exact", 6, 0, 2, false, true, true},
    {"forward_translated_one_codon_short", 5, 0, 2, false, true, false},
    {"reverse_down_to_zero", 4, 3, 4, true, false, true},
    {"reverse_below_zero", 4, 2, 4, true, false, false},
    {"reverse_start_past_end", 4, 4, 1, true, false, false},
    {"negative_offset", 10, -1, 1, false, false, false},
    {"nothing_read", 0, -1, 0, false, false, true},
    {"wrapped_to_end_of_second_copy", 5, 3, 7, false, false, true, true},
    {"wrapped_past_second_copy", 5, 3, 8, false, false, false, true},
    {"wrapped_reverse_from_second_copy", 5, 9, 10, true, false, true, true},
    {"wrapped_start_past_second_copy", 5, 10, 1, true, false, false, true},
};

TEST(AlignmentRows, ChecksThatTheRowLiesInsideItsSequence) {
    for (const FitCase &c : FITS) {
        EXPECT_EQ(rowFitsSequence(c.seqLen, c.offset, c.residues, c.reverse, c.translate, c.wrapped), c.fits) << c.name;
    }
    EXPECT_EQ(rowResidueCount("MMIDM", false), 4u);
    EXPECT_EQ(rowResidueCount("MMIDM", true), 4u);
    // Insertions take no target residue, so only the M counts.
    EXPECT_EQ(rowResidueCount("IIM", true), 1u);
}

std::string writeTemp(const std::string &text) {
    // mkstemp writes the final name into this buffer, so it has to be a writable array. The caller
    // removes the file.
    char name[] = "/tmp/quelmo-sets-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    return name;
}

TEST(SetTables, KeyToSetTakesTheFirstLineOfAKeyAndSkipsShortLines) {
    // The second line for key 5 is ignored, so its set stays 2. In the last line blanks separate
    // columns as tabs do, and the number ends at the first non-digit, which makes 3extra set 3.
    const std::string file = writeTemp("5\tacc5\t2\n5\tagain\t9\n\n7\tonly_two\n  8 \t acc8  3extra\n");
    testing::internal::CaptureStdout();
    const std::map<unsigned int, unsigned int> table = readKeyToSet(file);
    const std::string err = testing::internal::GetCapturedStdout();
    unlink(file.c_str());
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at(5), 2u);
    EXPECT_EQ(table.at(8), 3u);
    // one warning each for the empty line and the two-column line
    size_t warnings = 0;
    // Moving on by one after each match counts every occurrence of the warning, not just its
    // presence.
    for (size_t p = err.find("Not enough columns in lookup file"); p != std::string::npos;
         p = err.find("Not enough columns in lookup file", p + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, 2u);
}

TEST(SetTables, SourceNamesKeepTheirBlanks) {
    const std::string file = writeTemp("0\tfirst.fa\n1\tmy file.fa\n");
    const std::map<unsigned int, std::string> table = readSetToSource(file);
    unlink(file.c_str());
    EXPECT_EQ(table.at(0), "first.fa");
    // Unlike the lookup columns, the name is not cut at a blank.
    EXPECT_EQ(table.at(1), "my file.fa");
}

TEST(SetTables, MissingFileGivesAnEmptyTable) {
    // A file that cannot be opened gives an empty map and the call returns normally, so callers
    // have to handle missing keys themselves.
    EXPECT_TRUE(readKeyToSet("/nonexistent/quelmo.lookup").empty());
    EXPECT_TRUE(readSetToSource("").empty());
}
} // namespace
