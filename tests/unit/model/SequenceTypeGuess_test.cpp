// The sequence type guess of createdb, and its read-ahead on the files of a
// workflow, which must never read what it cannot give back (a pipe, stdin).
#include "SequenceTypeGuess.h"
#include "Dbtype.h"
#include "MatrixTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <string>
#include <vector>

using testutil::TempDir;

namespace {

// Feeds records to SequenceTypeGuess and file lists to guessFastaFilesType and compares the
// guessed type. The first test sets the rules: what a record counts for and when the guess is
// final. The second applies them to files on disk, where -1 means that no guess is made.
TEST(SequenceTypeGuess, records) {
    struct Row {
        const char *name;
        std::vector<std::string> records;
        int type;
    };
    // The two N letters are deliberate: they count as nucleotides. ACGTACGTAM, with nine
    // nucleotide letters out of ten, is still amino acid, so exactly 90 percent isn't enough.
    const std::string dna = "ACGTACGTNN";
    const std::vector<std::string> tenDna(10, dna);
    std::vector<std::string> emptyThenDna(10, "");
    emptyThenDna.push_back(dna);
    std::vector<std::string> tenDnaThenProtein = tenDna;
    tenDnaThenProtein.push_back("MKVLWQEEEE");
    const Row rows[] = {
        {"dna", {dna, "acgtnacgtu"}, Dbtype::Nucleotide},
        {"protein_among_them", {dna, "MKVLWQEEEE", dna}, Dbtype::Aminoacid},
        {"empty_record_among_dna", {dna, "", dna}, Dbtype::Nucleotide},
        {"ten_empty_then_dna", emptyThenDna, Dbtype::Nucleotide},
        {"only_empty", {"", ""}, Dbtype::Aminoacid},
        {"nothing", {}, Dbtype::Aminoacid},
        {"protein_after_ten_dna", tenDnaThenProtein, Dbtype::Nucleotide},
        {"exactly_90_percent", {"ACGTACGTAM"}, Dbtype::Aminoacid},
    };
    for (const Row &row : rows) {
        SequenceTypeGuess guess;
        for (const std::string &r : row.records) {
            guess.add(r.data(), r.size());
        }
        EXPECT_EQ(guess.type(), row.type) << row.name;
    }
    // A protein record settles the type; nucleotides only ten records do.
    SequenceTypeGuess guess;
    for (int i = 0; i < 9; ++i) {
        guess.add(dna.data(), dna.size());
    }
    EXPECT_FALSE(guess.decided());
    // An empty record doesn't count towards the ten; the next non-empty one completes them.
    guess.add("", 0);
    EXPECT_FALSE(guess.decided());
    guess.add(dna.data(), dna.size());
    EXPECT_TRUE(guess.decided());
    SequenceTypeGuess protein;
    protein.add("MKV", 3);
    EXPECT_TRUE(protein.decided());
}

TEST(SequenceTypeGuess, filesReadAhead) {
    TempDir dir;
    const std::string dna = dir.file("dna.fa", ">e\n>a\nACGTACGTAC\n>b\nACGTTT\n");
    const std::string protein = dir.file("p.fa", ">p\nMKVLWQEEEE\n");
    const std::string db = dir.file("db", "");
    // The explicit length of 4 keeps the zero bytes, which would otherwise end the string after
    // its first byte.
    dir.file("db.dbtype", std::string("\1\0\0\0", 4));
    const std::string gz = dir.path + "/dna.fa.gz";
    gzFile out = gzopen(gz.c_str(), "wb");
    gzputs(out, ">a\nACGTACGTAC\n");
    gzclose(out);
    const std::string fifo = dir.path + "/fifo.fa";
    // Nothing ever writes to this pipe, so opening it for a blocking read would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::vector<std::string> files;
        int type;
    };
    const Row rows[] = {
        {{dna}, Dbtype::Nucleotide},
        {{protein}, Dbtype::Aminoacid},
        {{gz}, Dbtype::Nucleotide},
        // the records of all files in order, as createdb samples them
        {{dna, protein}, Dbtype::Aminoacid},
        // not to be read ahead of createdb
        {{fifo}, -1},
        {{dna, "stdin"}, -1},
        {{db}, -1},
        {{dir.path + "/missing.fa"}, -1},
        {{dir.path}, -1},
    };
    for (const Row &row : rows) {
        // A single unsuitable entry makes the whole list -1, as with dna followed by stdin. The
        // last file name identifies the failing row.
        EXPECT_EQ(guessFastaFilesType(row.files), row.type) << row.files.back();
    }
}

} // namespace
