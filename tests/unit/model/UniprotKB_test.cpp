// UniProtKB flat-file entries split into columns.
#include "UniprotKB.h"

#include <gtest/gtest.h>

namespace {

// Passes flat-file lines one at a time to a UniprotKB object and reads the gathered columns back.
// An ID line starts an entry, the following lines add to its columns, and the "//" line makes
// readLine return true and opens the columns for reading. Any further line closes them again, so a
// caller has to fetch its columns before it reads on. This array is one full entry, with several
// tags repeated to show how their lines are joined.
const char *ENTRY[] = {
    "ID   001R_FRG3G              Reviewed;         256 AA.",
    "AC   Q6GZX4; Q6GZX5;",
    "AC   Q6GZX6;",
    "DT   28-JUN-2011, integrated into UniProtKB/Swiss-Prot.",
    "DT   19-JUL-2004, sequence version 1.",
    "DE   RecName: Full=Putative transcription factor 001R;",
    "GN   ORFNames=FV3-001R;",
    "OS   Frog virus 3 (isolate Goorha) (FV-3).",
    "OC   Viruses; Varidnaviria;",
    "OC   Bamfordvirae.",
    "OX   NCBI_TaxID=654924;",
    "OX   extra;",
    "RN   [1]",
    "RA   Tan W.G.;",
    "CC   -!- FUNCTION: Transcription activation.",
    "DR   EMBL; AY548484; AAT09660.1; -; Genomic_DNA.",
    "PE   4: Predicted;",
    "KW   Activator; Reference proteome;",
    "FT   CHAIN           1..256",
    "SQ   SEQUENCE   256 AA;  29735 MW;  B4840739BF7D4121 CRC64;",
    "     MAFSAEDVLK EYDRRRRMEA",
    "     LLLSLYYPND",
    "//",
};

// Looks the index up by name, so the expectations do not depend on the column order. The fallback
// text differs from an empty column: a misspelt name fails even where "" is expected.
std::string column(UniprotKB &kb, const char *name) {
    for (size_t i = 0; i < UniprotKB::COLUMN_COUNT; i++) {
        if (std::string(UniprotKB::columnNames[i]) == name) {
            return kb.getColumn(i);
        }
    }
    return "no such column";
}

TEST(UniprotKB, GathersColumnsOfAnEntry) {
    UniprotKB kb;
    const size_t lines = sizeof(ENTRY) / sizeof(ENTRY[0]);
    for (size_t i = 0; i < lines; i++) {
        // Only the last line, "//", may report a finished entry.
        EXPECT_EQ(kb.readLine(ENTRY[i]), i + 1 == lines) << ENTRY[i];
    }
    // The joining differs by column: DT, DE and CC end each line with a newline, GN, OC and KW
    // with a blank, and OX with nothing. AC and SEQ lose their inner blanks, RN and RA lines share
    // REF, and PE keeps just the number. The SQ line itself adds nothing to SEQ.
    const std::pair<const char *, std::string> expected[] = {
        {"ID", "001R_FRG3G"},
        {"AC", "Q6GZX4;Q6GZX5;Q6GZX6;"},
        {"DT", "28-JUN-2011, integrated into UniProtKB/Swiss-Prot.\n19-JUL-2004, sequence version 1.\n"},
        {"DE", "RecName: Full=Putative transcription factor 001R;\n"},
        {"GN", "ORFNames=FV3-001R; "},
        {"OS", "Frog virus 3 (isolate Goorha) (FV-3).\n"},
        {"OG", ""},
        {"OC", "Viruses; Varidnaviria; Bamfordvirae. "},
        {"OX", "NCBI_TaxID=654924;extra;"},
        {"REF", "[1]\nTan W.G.;\n"},
        {"CC", "-!- FUNCTION: Transcription activation.\n"},
        {"DR", "EMBL; AY548484; AAT09660.1; -; Genomic_DNA.\n"},
        {"PE", "4"},
        {"KW", "Activator; Reference proteome; "},
        {"FT", "CHAIN           1..256\n"},
        {"SEQ", "MAFSAEDVLKEYDRRRRMEALLLSLYYPND"},
    };
    for (const auto &e : expected) {
        EXPECT_EQ(column(kb, e.first), e.second) << e.first;
    }
}

TEST(UniprotKB, ColumnsOnlyRightAfterTheTerminationLine) {
    UniprotKB kb;
    // The message goes to stdout, so the capture has to start before the call that prints it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(kb.getColumn(0), "");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No UniprotKB entry ready to read!"), std::string::npos);

    kb.readLine("ID   FIRST Reviewed;");
    kb.readLine("//");
    EXPECT_EQ(kb.getColumn(0), "FIRST");
    testing::internal::CaptureStdout();
    // The sequence is column 16, so 17 is the first index out of range. The entry is ready here,
    // which is why the other message appears.
    EXPECT_EQ(kb.getColumn(17), "");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Invalid column selected"), std::string::npos);

    // This line belongs to no entry: it withdraws the columns but is not stored, as the empty
    // column 3 at the end shows.
    kb.readLine("DE   after the entry");
    testing::internal::CaptureStdout();
    EXPECT_EQ(kb.getColumn(0), "");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No UniprotKB entry ready to read!"), std::string::npos);

    // A stray termination line still finishes "an entry": the previous text.
    EXPECT_TRUE(kb.readLine("//"));
    EXPECT_EQ(kb.getColumn(0), "FIRST");
    EXPECT_EQ(kb.getColumn(3), "");
}

TEST(UniprotKB, LinesOutsideEntriesAndShortLinesAddNothing) {
    UniprotKB kb;
    kb.readLine("DE   before any entry");
    kb.readLine("ID   E1 x");
    // A tag without text still counts as a line and leaves a lone newline in the DE column. The DE
    // line ahead of the ID line leaves no trace there.
    kb.readLine("DE");
    kb.readLine("SQ   SEQUENCE 3 AA;");
    kb.readLine("     ABC");
    kb.readLine("//");
    EXPECT_EQ(kb.getColumn(3), "\n");
    EXPECT_EQ(kb.getColumn(16), "ABC");
    // The next ID line clears what the previous entry gathered; otherwise ABC would still be in
    // column 16 of E2, which has no sequence of its own.
    kb.readLine("ID   E2 x");
    kb.readLine("//");
    EXPECT_EQ(kb.getColumn(16), "");
    EXPECT_EQ(kb.getColumn(0), "E2");
}

} // namespace
