// DBConcat beyond the concatdbs command line: trimmed entries, key maps, and
// a map-only run that writes nothing.
#include <climits>
#include <string>

#include "DBConcat.h"
#include "DBWriter.h"
#include "StorageTestUtil.h"

// Every test starts from two databases of one entry, A with key 5 and B with key 1. The index
// length counts the line end and the NUL, so "ab" has length 4. A test that needs another A
// overwrites its files before constructing DBConcat, because the constructor does the whole job.
class DBConcatTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        a = path("A");
        b = path("B");
        // The length is passed because a string built from the literal alone would stop at the
        // NUL.
        writeFile(a, std::string("ab\n\0", 4));
        writeFile(a + ".index", "5\t0\t4\n");
        writeFile(b, std::string("c\n\0", 3));
        writeFile(b + ".index", "1\t0\t3\n");
    }
    std::string a, b;
};

TEST_F(DBConcatTest, trimmed_entries_get_their_nul_back) {
    struct Row {
        size_t trim;
        std::string data;
        std::string index;
    };
    // Trim 1 takes off the NUL and writing adds it back, so A keeps length 4 and B starts at 4.
    // Trim 10 exceeds both lengths, which leaves one NUL per entry.
    const Row rows[] = {
        {1, std::string("ab\n\0c\n\0", 7), "5\t0\t4\n6\t4\t3\n"},
        {10, std::string("\0\0", 2), "5\t0\t1\n6\t1\t1\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.trim);
        std::string out = path("C" + std::to_string(row.trim));
        DBConcat concat(a, a + ".index", b, b + ".index", out, out + ".index", 1, true, true, false, false, row.trim);
        EXPECT_EQ(readFile(out), row.data);
        EXPECT_EQ(readFile(out + ".index"), row.index);
    }
}

TEST_F(DBConcatTest, key_maps_without_writing) {
    std::string out = path("none");
    DBConcat concat(a, a + ".index", b, b + ".index", out, out + ".index", 2, false, true, false, false, 0);
    EXPECT_EQ(concat.dbAKeyMap(5), 5u);
    // B's key 1 becomes 6, beyond A's key 5; a key that its database does not hold maps to
    // UINT_MAX.
    EXPECT_EQ(concat.dbBKeyMap(1), 6u);
    EXPECT_EQ(concat.dbAKeyMap(4), UINT_MAX);
    EXPECT_EQ(concat.dbBKeyMap(2), UINT_MAX);
    EXPECT_FALSE(exists(out));
    EXPECT_FALSE(exists(out + ".index"));
}

// Padded entries are copied as letters, so C must not claim to be padded.
TEST_F(DBConcatTest, padded_input_gives_a_plain_letter_database) {
    // Code 0 is the letter A, so the end of the residues follows from the index length, 4 - 2 = 2,
    // and not from a zero byte.
    const char codes[] = {0, 2, 0, 0};
    writeFile(a, std::string(codes, sizeof(codes)));
    writeFile(a + ".index", "5\t0\t4\n");
    writeDbtype(a, 0x80000u);
    std::string out = path("Cp");
    DBConcat concat(a, a + ".index", b, b + ".index", out, out + ".index", 1, true, true, false, false, 0);
    EXPECT_EQ(readFile(out), std::string("AD\n\0c\n\0", 7));
    EXPECT_EQ(readFile(out + ".dbtype"), std::string("\0\0\0\0", 4));
}

// zstd-compressed entries of A are decoded and written plain.
TEST_F(DBConcatTest, compressed_input_is_written_plain) {
    std::string big(5000, 'Q');
    big += "\n";
    {
        DBWriter writer(a.c_str(), (a + ".index").c_str(), 1, DBWriter::ModeCompressed, Dbtype::Aminoacid);
        writer.open();
        writer.writeData(big.data(), big.size(), 5, 0);
        writer.close();
    }
    std::string out = path("Cz");
    DBConcat concat(a, a + ".index", b, b + ".index", out, out + ".index", 1, true, true, false, false, 0);
    // The 5001 bytes and a NUL make 5002, which is where B begins.
    EXPECT_EQ(readFile(out), big + std::string(1, '\0') + std::string("c\n\0", 3));
    EXPECT_EQ(readFile(out + ".index"), "5\t0\t5002\n6\t5002\t3\n");
    EXPECT_EQ(readFile(out + ".dbtype"), std::string("\0\0\0\0", 4));
}
