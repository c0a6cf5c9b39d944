// Entry data of the database reader: plain entries in one or split data files,
// compressed and padded entries, read-in data, lookups, the serialised index
// block and the entry statistics.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <cstdio>
#include <unistd.h>

#include "DBReader.h"
#include "DBWriter.h"
#include "StorageTestUtil.h"

// The tests lay out small database files and read them back through a fresh reader. An index line
// is key, offset and length, and the length of a plain entry counts its line end and NUL. getData
// takes a local id, which is a position in the opened order and not a key, and the number of the
// calling thread.
class DBReaderDataTest : public StorageTest {};

TEST_F(DBReaderDataTest, plain_entries_are_pointers_into_the_data) {
    std::string db = path("seq");
    writeFile(db, std::string("MKV\n\0AC\n\0", 9));
    writeFile(db + ".index", "1\t0\t5\n2\t5\t4\n");
    writeDbtype(db, Dbtype::Aminoacid);
    for (int mode :
         {DBReader<unsigned int>::LoadData, DBReader<unsigned int>::LoadData | DBReader<unsigned int>::LoadByRead}) {
        SCOPED_TRACE(mode);
        DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 2, mode);
        reader.open(DBReader<unsigned int>::OrderNatural);
        EXPECT_STREQ(reader.getData(0, 0), "MKV\n");
        // The same address for threads 0 and 1 shows that a plain entry is not copied into a
        // buffer per thread, unlike a compressed one.
        EXPECT_EQ(reader.getData(0, 0), reader.getData(0, 1));
        EXPECT_EQ(reader.getEntryLen(0), 5u);
        EXPECT_EQ(reader.getSeqLen(0), 3u);
        // Each of the two entries gives up 2 bytes for line end and NUL, so 9 bytes of data hold 5
        // residues.
        EXPECT_EQ(reader.getAminoAcidDBSize(), 9u - 4u);
        EXPECT_STREQ(reader.getDataByDBKey(2, 0), "AC\n");
        EXPECT_EQ(reader.getDataByDBKey(3, 0), nullptr);
        // The result is the offset at which the following entry starts, 5 here; for the last entry
        // it is the end of the data, 9.
        EXPECT_EQ(reader.findNextOffsetid(0), 5u);
        EXPECT_EQ(reader.findNextOffsetid(1), 9u);
        reader.close();
    }
}

TEST_F(DBReaderDataTest, split_data_files_share_global_offsets) {
    std::string db = path("split");
    // Parts are numbered from 0 and counting stops at the first gap, so .4 is not picked up while
    // .3 is absent. The empty .1 counts as a part but adds no bytes: 100 + 0 + 50 gives 150, and
    // offset 100 is the first byte of .2.
    writeFile(db + ".0", std::string(100, 'a'));
    writeFile(db + ".1", "");
    writeFile(db + ".2", std::string("bcd\0", 4) + std::string(46, 'e'));
    writeFile(db + ".4", "stale");
    // With numbered parts present, the file under the plain name is left out: its 18 bytes do not
    // show in the total of 150.
    writeFile(db, "ignored plain file");
    writeFile(db + ".index", "1\t0\t100\n2\t100\t4\n");
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    EXPECT_EQ(reader.getDataFileCnt(), 3u);
    EXPECT_EQ(reader.getTotalDataSize(), 150u);
    EXPECT_STREQ(reader.getData(1, 0), "bcd");
    // Offset 149 is the 50th and last byte of .2; offset 150 equals the size and is refused.
    EXPECT_EQ(reader.getDataByOffset(149)[0], 'e');
    EXPECT_EXIT(reader.getDataByOffset(150), testing::ExitedWithCode(1), "Size of data: 150");
    reader.close();
}

TEST_F(DBReaderDataTest, access_failures) {
    std::string db = path("f");
    writeFile(db, std::string("A\n\0", 3));
    writeFile(db + ".index", "1\t0\t3\n");
    std::string idx = db + ".index";
    // EXPECT_EXIT runs its block in a child process, so the exit ends only the child and the next
    // case finds the same files. An index-only reader has no data to hand out, although the data
    // file is there.
    EXPECT_EXIT(
        {
            DBReader<unsigned int> r(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
            r.open(0);
            r.getData(0, 0);
        },
        testing::ExitedWithCode(1), "DBReader is just open in INDEXONLY mode");
    // One entry means that 0 is the only local id, so an id equal to the size is refused.
    EXPECT_EXIT(
        {
            DBReader<unsigned int> r(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadData);
            r.open(0);
            r.getData(1, 0);
        },
        testing::ExitedWithCode(1), "getData: local id \\(1\\) >= db size \\(1\\)");
    EXPECT_EXIT(
        {
            DBReader<unsigned int> r(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadData);
            r.open(0);
            r.close();
            r.getData(0, 0);
        },
        testing::ExitedWithCode(1), "Trying to read a closed database");
    // The index is valid in this case, so the absent data file is what ends the run; the next case
    // swaps the roles.
    EXPECT_EXIT(
        {
            std::string missing = path("missing");
            DBReader<unsigned int> r(missing.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadData);
            r.open(0);
        },
        testing::ExitedWithCode(1), "No datafile could be found for");
    EXPECT_EXIT(
        {
            std::string noIndex = path("noindex");
            DBReader<unsigned int> r(db.c_str(), noIndex.c_str(), 1, DBReader<unsigned int>::LoadData);
            r.open(0);
        },
        testing::ExitedWithCode(1), "Cannot open index file");
}

TEST_F(DBReaderDataTest, unmap_then_remap_gives_the_same_bytes) {
    std::string db = path("m");
    writeFile(db, std::string("AB\n\0CD\n\0", 8));
    writeFile(db + ".index", "1\t0\t4\n2\t4\t4\n");
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByLength);
    // The text is copied into a string because the pointer does not survive unmapData(). Both
    // entries have length 4, and equal lengths stay in key order, so local id 1 is key 2, "CD".
    std::string before = reader.getData(1, 0);
    reader.unmapData();
    reader.remapData();
    EXPECT_EQ(std::string(reader.getData(1, 0)), before);
    reader.close();
}

namespace {
// Builds one stored entry of a compressed database: the payload length in 4 bytes, low byte first,
// then the payload and a flag byte. framed(5, "hello", 0xFF) is 05 00 00 00, the five letters and
// FF, 10 bytes in all. The length is passed apart from the payload so that a test can store one
// that does not match it.
std::string framed(uint32_t payloadLength, const std::string &payload, unsigned char flag) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Shifting by 8 * i brings byte i to the bottom: 500 is 0x1F4 and is stored as F4 01 00
        // 00.
        out[i] = static_cast<char>((payloadLength >> (8 * i)) & 0xFF);
    }
    return out + payload + std::string(1, static_cast<char>(flag));
}
} // namespace

TEST_F(DBReaderDataTest, compressed_raw_and_empty_entries) {
    std::string db = path("c");
    std::string data = framed(5, "hello", 0xFF) + framed(0, "", 0x00);
    writeFile(db, data);
    // The index length is the payload plus 1 and leaves out the 4 length bytes: 5 + 1 = 6 for a
    // frame of 10 bytes, which is why the second frame starts at 10.
    writeFile(db + ".index", "1\t0\t6\n2\t10\t1\n");
    // The top bit of the type word marks the entries as compressed; the low bits keep the type.
    writeDbtype(db, 0x80000000u | Dbtype::Generic);
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 2, DBReader<unsigned int>::LoadData);
    reader.open(0);
    EXPECT_TRUE(reader.isCompressed());
    char *a = reader.getData(0, 0);
    char *b = reader.getData(0, 1);
    EXPECT_STREQ(a, "hello");
    EXPECT_STREQ(b, "hello");
    // Each of the two threads has a buffer of its own, so the text that thread 0 got is still
    // intact after thread 1 has read the same entry.
    EXPECT_NE(a, b);
    EXPECT_STREQ(reader.getData(1, 0), "");
    reader.close();
}

TEST_F(DBReaderDataTest, compressed_entry_reaching_past_its_file_is_refused) {
    std::string db = path("cbad");
    // A payload of 500 bytes would end at byte 504 of a file that has 10. The index length 6 fits
    // the real payload, so the length inside the frame is the one that has to be checked.
    writeFile(db, framed(500, "short", 0xFF));
    writeFile(db + ".index", "1\t0\t6\n");
    writeDbtype(db, 0x80000000u | Dbtype::Generic);
    EXPECT_EXIT(
        {
            DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
            reader.open(0);
            reader.getData(0, 0);
        },
        testing::ExitedWithCode(1), "reaches past the end of its data file");
}

TEST_F(DBReaderDataTest, padded_entries_become_letters) {
    std::string db = path("p");
    // Each entry is a run of residue codes and two zero bytes, which the index lengths 6 and 4
    // include. Codes 0, 2 and 20 become A, D and X, and 33 gives the same C as 1, so adding 32
    // does not change that letter. As 0 is a residue code too, an entry's end follows from its
    // length and not from a zero byte.
    const char codes[] = {0, 2, 49, 20, 0, 0, 1, 33, 0, 0};
    writeFile(db, std::string(codes, sizeof(codes)));
    writeFile(db + ".index", "1\t0\t6\n2\t6\t4\n");
    writeDbtype(
        db, static_cast<uint32_t>(DBReader<unsigned int>::setExtendedDbtype(Dbtype::Aminoacid, DbtypeFlag::Padded)));
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
    reader.open(0);
    // A line end and a NUL take the place of the two zero bytes, so a caller sees the same form as
    // for a plain entry.
    EXPECT_STREQ(reader.getData(0, 0), "ADVX\n");
    EXPECT_STREQ(reader.getData(1, 0), "CC\n");
    EXPECT_STREQ(reader.getDataByDBKey(2, 0), "CC\n");
    reader.close();
}

TEST_F(DBReaderDataTest, profile_lengths) {
    std::string db = path("prof");
    std::string text;
    // Ten profiles of 101 bytes, which is 4 positions of 25 bytes and a NUL. They are followed by
    // an entry of length 0 at offset 1010, the end of the data.
    for (int i = 0; i < 10; ++i) {
        text += std::to_string(i) + "\t" + std::to_string(i * 101) + "\t101\n";
    }
    text += "10\t1010\t0\n";
    writeFile(db + ".index", text);
    writeDbtype(db, Dbtype::Profile);
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
    reader.open(0);
    // 101 / 25 rounds down to 4, so the NUL drops out in the division.
    EXPECT_EQ(reader.getSeqLen(0), 4u);
    EXPECT_EQ(reader.getSeqLen(10), 0u);
    // The total comes from the summed lengths, 1010 / 25 = 40, less 1 for each of the 11 entries,
    // which is 29.
    EXPECT_EQ(reader.getAminoAcidDBSize(), 1010u / 25 - 11);
    reader.close();
}

// data is a std::string because many cases hold NUL bytes, at which a plain C string would end.
// message is matched as a regular expression against the error output.
struct CheckedSequenceCase {
    const char *name;
    std::string data;
    const char *index;
    size_t seqLen; // of entry 0, when it is accepted
    const char *message; // nullptr: accepted
};

// A plain sequence entry must hold its residues, then its line end and NUL;
// a linked entry (createdb --createdb-mode 1) instead holds its line end (LF,
// or CR LF) followed by the next record's '>' or '@', a FASTQ '+' line or the
// end of the file; a piece of an entry (splitsequence) holds that entry's
// next two bytes.
TEST_F(DBReaderDataTest, checked_sequences_end_in_line_end_and_nul) {
    // In each accepted case the sequence is the index length less 2, and the cases differ in the
    // two bytes behind it. In linked_fasta, offset 3 and length 5 cover "MKV", the LF and the '>'
    // of the next record. The last entry of such a file has nothing after its LF, so 3 + 5 = 8 may
    // reach one byte past a file of 7. In nul_replaced a residue follows the LF, which is refused.
    // piece_outside_data would end at 11 in a file of 4 bytes and gets the message about the
    // range.
    const CheckedSequenceCase cases[] = {
        {"plain", std::string("MKV\n\0AC\n\0", 9), "0\t0\t5\n1\t5\t4\n", 3, nullptr},
        {"empty_sequence", std::string("\n\0", 2), "0\t0\t2\n", 0, nullptr},
        {"linked_fasta", ">a\nMKV\n>b\nAC\n", "0\t3\t5\n1\t10\t4\n", 3, nullptr},
        {"linked_fasta_last_at_file_end", ">a\nMKV\n", "0\t3\t5\n", 3, nullptr},
        {"linked_fastq_before_plus", "@a\nMKV\n+\nIII\n@b\nAC\n+\nII\n", "0\t3\t5\n1\t16\t4\n", 3, nullptr},
        {"linked_crlf_fasta", ">a\r\nMKV\r\n>b\r\nAC\r\n", "0\t4\t5\n1\t13\t4\n", 3, nullptr},
        {"linked_crlf_fasta_last_at_file_end", ">a\r\nMKV\r\n", "0\t4\t5\n", 3, nullptr},
        {"linked_crlf_fastq_before_plus", "@a\r\nMKV\r\n+\r\nIII\r\n", "0\t4\t5\n", 3, nullptr},
        {"plain_last_residue_cr", std::string("MKV\r\n\0", 6), "0\t0\t6\n", 4, nullptr},
        // Pieces as splitsequence writes them (--max-seq-len 4 --sequence-overlap 1)
        // from copied, linked FASTA and linked FASTQ entries of 8 residues: the
        // residues, then two more, or one and the entry's line end, or that end.
        {"piece_before_two_residues", std::string("ACGTACGT\n\0", 10), "0\t0\t6\n", 4, nullptr},
        {"piece_before_last_residue", std::string("ACGTACGT\n\0", 10), "0\t3\t6\n", 4, nullptr},
        {"piece_at_line_end", std::string("ACGTACGT\n\0", 10), "0\t6\t4\n", 2, nullptr},
        {"linked_piece_before_last_residue", ">a\nACGTACGT\n>b\nGGCAT\n", "0\t6\t6\n", 4, nullptr},
        {"linked_piece_before_last_residue_at_file_end", ">a\nACGTACGT\n>b\nGGCAT\n", "0\t15\t6\n", 4, nullptr},
        {"linked_last_piece_at_file_end", ">a\nACGTACGT\n>b\nGGCAT\n", "0\t18\t4\n", 2, nullptr},
        {"linked_fastq_piece_before_last_residue", "@a\nACGTACGT\n+\nIIIIIIII\n", "0\t6\t6\n", 4, nullptr},
        // A piece of a CR LF entry one residue before its end; the same bytes
        // are an entry one byte short, which no reader can tell apart.
        {"linked_crlf_piece_before_last_residue", ">a\r\nMKV\r\n>b\r\nAC\r\n", "0\t4\t4\n1\t13\t4\n", 2, nullptr},
        {"linked_crlf_one_byte_long", ">a\r\nMKV\r\n>b\r\nAC\r\n", "0\t4\t6\n1\t13\t4\n", 0,
         "Entry 0 with index length 6 does not hold a sequence of that length"},
        {"linked_crlf_before_second_line", ">a\r\nMKV\r\nAC\r\n", "0\t4\t5\n", 0,
         "Entry 0 with index length 5 does not hold a sequence of that length"},
        {"linked_before_second_line", ">a\nMKV\nAC\n", "0\t3\t5\n", 0,
         "Entry 0 with index length 5 does not hold a sequence of that length"},
        {"nul_replaced", std::string("MKV\nAAC\n\0", 9), "0\t0\t5\n1\t5\t4\n", 0,
         "Entry 0 with index length 5 does not hold a sequence of that length"},
        {"nul_dropped_index_shifted", std::string("MKV\nAC\n", 7), "0\t0\t4\n1\t4\t3\n", 0,
         "Entry 0 with index length 4 does not hold a sequence of that length"},
        {"line_end_inside", std::string("MK\nV\0", 5), "0\t0\t5\n", 0, "Entry 0 with index length 5 does not hold"},
        {"piece_before_nul", std::string("MKV\0", 4), "0\t0\t4\n", 0, "Entry 0 with index length 4 does not hold"},
        {"piece_before_lone_cr", "MKV\rA", "0\t0\t4\n", 0, "Entry 0 with index length 4 does not hold"},
        {"piece_past_file_end", "MKVA", "0\t0\t5\n", 0, "Entry 0 with index length 5 does not hold"},
        {"piece_outside_data", "MKVA", "0\t2\t9\n", 0, "Entry 0 at offset 2 with length 9 does not lie inside the data"},
        {"nul_inside", std::string("M\0KV\n\0", 6), "0\t0\t6\n", 0, "Entry 0 with index length 6 does not hold"},
    };
    for (const CheckedSequenceCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string db = path(c.name);
        writeFile(db, c.data);
        writeFile(db + ".index", c.index);
        writeDbtype(db, Dbtype::Aminoacid);
        // One body serves both outcomes. A refused entry ends the process inside
        // getCheckedSequence, so the comparisons after that call matter for accepted cases alone.
        auto read = [&]() {
            DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
            reader.open(DBReader<unsigned int>::OrderNatural);
            size_t length = 0;
            const char *data = reader.getCheckedSequence(0, 0, length);
            EXPECT_EQ(length, c.seqLen);
            // The comparison goes by length and not up to a NUL, as a linked entry has no NUL
            // behind its residues.
            EXPECT_EQ(std::string(data, length), c.data.substr(reader.getOffset(0), c.seqLen));
            reader.close();
        };
        // Accepted cases run in the test process itself, because an expectation that fails in the
        // child of a death test would not be reported.
        if (c.message == nullptr) {
            read();
        } else {
            EXPECT_EXIT(read(), testing::ExitedWithCode(1), c.message);
        }
    }
}

struct LookupCase {
    const char *name;
    const char *line;
    unsigned int key;
    const char *accession;
    unsigned int fileNumber;
};

TEST_F(DBReaderDataTest, lookup_lines) {
    // Blanks and tabs both separate fields. A run of them before the accession is skipped, but
    // before the file number a second tab stays part of the accession. A space ends the accession,
    // so "my acc" gives "my", and "acc", having no digits, gives file number 0. A key above 32
    // bits wraps, 4294967296 to 0, where the index parser refuses it.
    const LookupCase cases[] = {
        {"single_spaces", "7 acc1 3\n", 7, "acc1", 3},
        {"leading_blanks_two_tabs", "  7\t\tacc1\t3\n", 7, "acc1", 3},
        {"two_tabs_before_file_number", "7\tacc1\t\t3\n", 7, "acc1\t", 3},
        {"space_in_accession", "7\tmy acc\n", 7, "my", 0},
        {"key_modulo_2_32", "4294967296\tx\t1\n", 0, "x", 1},
    };
    std::string db = path("lk");
    // An empty index makes a database of no entries; the lookup lines are loaded all the same, as
    // they need no matching index entry.
    writeFile(db + ".index", "");
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(db + ".lookup", c.line);
        DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadLookupByKey);
        reader.open(0);
        ASSERT_EQ(reader.getLookupSize(), 1u);
        EXPECT_EQ(reader.getLookupKey(0), c.key);
        EXPECT_EQ(reader.getLookupEntryName(0), c.accession);
        EXPECT_EQ(reader.getLookupFileNumber(0), c.fileNumber);
        reader.close();
    }
}

TEST_F(DBReaderDataTest, lookup_orders_and_searches) {
    std::string db = path("lk2");
    writeFile(db + ".index", "");
    // The lines are out of order and repeat both key 5 and accession a, so that every tie-break
    // shows: key first, then accession, then file number.
    writeFile(db + ".lookup", "5\tb\t1\n5\ta\t2\n5\ta\t1\n4\tz\t0\n");
    std::string idx = db + ".index";
    {
        DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadLookupByKey);
        reader.open(0);
        std::string lines;
        for (size_t i = 0; i < reader.getLookupSize(); ++i) {
            reader.lookupEntryToBuffer(lines, reader.getLookup()[i]);
        }
        EXPECT_EQ(lines, "4\tz\t0\n5\ta\t1\n5\ta\t2\n5\tb\t1\n");
        // Three entries have key 5, and the search returns the first of them, position 1, right
        // after the entry of key 4. An absent key gives SIZE_MAX.
        EXPECT_EQ(reader.getLookupIdByKey(5), 1u);
        EXPECT_EQ(reader.getLookupIdByKey(6), SIZE_MAX);
        // The entries are in key order here, so a search that goes by accession ends the run
        // instead of returning a position.
        EXPECT_EXIT(reader.getLookupIdByAccession("a"), testing::ExitedWithCode(1), "was not opened with lookup mode");
        EXPECT_EXIT(reader.getLookupKey(4), testing::ExitedWithCode(1),
                    "getLookupKey: local id \\(4\\) >= db size \\(4\\)");
        reader.close();
    }
    {
        DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadLookupByName);
        reader.open(0);
        // In name order a comes before b and z, and of the two a entries the one with file number
        // 1 is first.
        EXPECT_EQ(reader.getLookupKey(0), 5u);
        EXPECT_EQ(reader.getLookupFileNumber(0), 1u);
        EXPECT_EQ(reader.getLookupEntryName(3), "z");
        EXPECT_EQ(reader.getLookupIdByAccession("a"), 0u);
        // The text "aa" starts with an accession that exists, yet only a match of the whole
        // accession counts.
        EXPECT_EQ(reader.getLookupIdByAccession("aa"), SIZE_MAX);
        reader.close();
    }
    // Room is made for as many entries as there are line ends, here one, so the second line, which
    // has none, is one too many.
    writeFile(db + ".lookup", "1\ta\t0\n2\tb\t0");
    EXPECT_EXIT(
        {
            DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadLookupByKey);
            reader.open(0);
        },
        testing::ExitedWithCode(1), "Corrupt memory, too many entries!");
}

TEST_F(DBReaderDataTest, serialised_index_block) {
    std::string db = path("ser");
    writeFile(db, std::string("A\n\0BC\n\0D\n\0", 10));
    writeFile(db + ".index", "0\t0\t3\n5\t3\t4\n9\t7\t3\n");
    writeDbtype(db, Dbtype::Aminoacid);
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
    reader.open(0);
    // A header of 28 bytes, 3 records of 24 bytes and 12 zero bytes at the end: 28 + 72 + 12 =
    // 112.
    ASSERT_EQ(DBReader<unsigned int>::indexMemorySize(reader), 112u);
    char *block = DBReader<unsigned int>::serialize(reader);
    // The block stands on its own, so the reader it was made from can be closed before the block
    // is used.
    reader.close();
    for (int i = 100; i < 112; ++i) {
        EXPECT_EQ(block[i], 0) << i;
    }
    uint32_t key1;
    uint64_t offset1;
    // The second record starts at 28 + 24 = 52, with its key in the first 4 bytes and its offset
    // from byte 8 on. memcpy is used because 52 + 8 = 60 is not a multiple of 8, so the value
    // could not be read through a pointer to uint64_t.
    memcpy(&key1, block + 28 + 24, 4);
    memcpy(&offset1, block + 28 + 24 + 8, 8);
    EXPECT_EQ(key1, 5u);
    EXPECT_EQ(offset1, 3u);

    // In place at an 8-byte boundary, and copied at offset 28 of a malloc block.
    std::vector<char> shifted(112 + 4);
    // Shifted by 4, the records start at 32, a multiple of 8; in the unshifted block they start at
    // 28.
    memcpy(shifted.data() + 4, block, 112);
    std::string data = readFile(db);
    for (const char *start : {static_cast<const char *>(block), static_cast<const char *>(shifted.data() + 4)}) {
        DBReader<unsigned int> *copy = DBReader<unsigned int>::unserialize(start, 1);
        // An unserialised reader starts out closed, so open() has to come first, even for
        // getSize().
        EXPECT_EXIT(copy->getSize(), testing::ExitedWithCode(1), "Trying to read a closed database");
        copy->open(0);
        EXPECT_EQ(copy->getSize(), 3u);
        EXPECT_EQ(copy->getLastKey(), 9u);
        EXPECT_EQ(copy->getDbtype(), Dbtype::Aminoacid);
        EXPECT_EQ(copy->getId(9), 2u);
        // The block holds the index alone: the data comes from the caller, followed by the mode
        // that permits getData.
        copy->setData(&data[0], data.size());
        copy->setMode(DBReader<unsigned int>::LoadData);
        EXPECT_STREQ(copy->getData(1, 0), "BC\n");
        copy->close();
        delete copy;
    }
    // A corrupt entry of the block ends the run with the corrupt-database
    // error, although the block's reader has no file names.
    std::string corrupt = data;
    // Byte 4 is the C of the entry at offset 3. The entry becomes a B and two line ends, so one
    // line end now lies inside the sequence.
    corrupt[4] = '\n';
    DBReader<unsigned int> *copy = DBReader<unsigned int>::unserialize(block, 1);
    copy->open(0);
    copy->setData(&corrupt[0], corrupt.size());
    copy->setMode(DBReader<unsigned int>::LoadData);
    size_t length = 0;
    EXPECT_EXIT(copy->getCheckedSequence(1, 0, length), testing::ExitedWithCode(1),
                "data file=\\(none\\).*\n.*Entry 5 with index length 4 does not hold a sequence");
    // The exit took place in the child of the death test, so this reader is still open. It is
    // closed and deleted before the block it was built from is freed.
    copy->close();
    delete copy;
    free(block);
}

// Entries of 4 GiB and more (the k-mer offset table of a nucleotide index at
// -k 15 has 8 GiB + 9 bytes): the writer's index line, the reader, the
// serialised block and the data of a sparse file keep the whole length, and a
// block of the 32-bit layout (length, then 4 zero bytes) reads the same.
TEST_F(DBReaderDataTest, entries_of_4_gib_and_more) {
    // This is 8 GiB and 9 bytes; cut to 32 bits it would be 9, so a lost upper half shows in the
    // checks below.
    const uint64_t big = 8589934601ull;
    std::string db = path("big");
    {
        DBWriter w(db.c_str(), (db + ".index").c_str(), 1, DBWriter::ModePlain, Dbtype::Generic);
        w.open();
        w.writeData("x", 1, 3, 0);
        // The first entry is really written, one byte and a NUL. The second gets an index line
        // only, since its bytes would take 8 GiB.
        w.writeIndexEntry(10, 4096, big, 0);
        w.close();
    }
    EXPECT_EQ(readFile(db + ".index"), "3\t0\t2\n10\t4096\t8589934601\n");
    // the data file as the index describes it, without using the disk
    ASSERT_EQ(truncate(db.c_str(), static_cast<off_t>(4096 + big)), 0);
    {
        // Opening with "r+b" keeps the length just set, where "wb" would cut the file to nothing.
        std::FILE *f = std::fopen(db.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // The Z goes to the last byte but one of the entry, so its last byte stays a NUL.
        std::fseek(f, static_cast<long>(4096 + big - 2), SEEK_SET);
        std::fputs("Z", f);
        std::fclose(f);
    }
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    const size_t id = reader.getId(10);
    ASSERT_EQ(id, 1u);
    EXPECT_EQ(reader.getEntryLen(id), big);
    // The data size is the sum of the two entry lengths and not the file size, which is 4096 +
    // big.
    EXPECT_EQ(reader.getDataSize(), big + 2);
    EXPECT_EQ(reader.getData(id, 0)[big - 2], 'Z');

    char *block = DBReader<unsigned int>::serialize(reader);
    reader.close();
    uint64_t stored = 0;
    // The length lies 16 bytes into a record, behind key and offset, and fills 8 bytes.
    memcpy(&stored, block + 28 + 24 + 16, 8);
    EXPECT_EQ(stored, big);
    // a small length is stored as before: 4 bytes, then zeros
    EXPECT_EQ(std::string(block + 28 + 16, 8), std::string("\x02\0\0\0\0\0\0\0", 8));
    DBReader<unsigned int> *copy = DBReader<unsigned int>::unserialize(block, 1);
    copy->open(0);
    EXPECT_EQ(copy->getEntryLen(1), big);
    EXPECT_EQ(copy->getEntryLen(0), 2u);
    copy->close();
    delete copy;
    free(block);
}

TEST_F(DBReaderDataTest, max_count_of_a_byte) {
    std::string db = path("mc");
    // Entry 1 is a lone NUL without a line end, entry 2 from byte 1 has three and entry 3 from
    // byte 8 has two. The result is the largest count within one entry, 3, and not the 5 of the
    // whole file.
    writeFile(db, std::string("\0a\nb\nc\n\0d\ne\n\0", 13));
    writeFile(db + ".index", "1\t0\t1\n2\t1\t7\n3\t8\t5\n");
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
    reader.open(0);
    EXPECT_EQ(reader.maxCount('\n'), 3u);
    reader.close();
}

struct DecomposeCase {
    const char *name;
    std::vector<unsigned int> lengths;
    size_t parts;
    std::vector<std::pair<size_t, size_t>> expected; // (start, size) per part
};

TEST_F(DBReaderDataTest, decompose_by_data_size) {
    // Parts are filled in order by bytes and not by number of entries. In heavy_first the total is
    // 35, so half is about 17; the entry of 30 fills part 0 alone and the five of length 1 go to
    // part 1. In fewer_entries_than_parts the share 15 / 4 is less than one entry, so three parts
    // get one each and the last gets (0, 0). Trailing entries of length 0 go with the last part,
    // so none is dropped.
    const DecomposeCase cases[] = {
        {"even", {10, 10, 10, 10}, 2, {{0, 2}, {2, 2}}},
        {"heavy_first", {30, 1, 1, 1, 1, 1}, 2, {{0, 1}, {1, 5}}},
        {"fewer_entries_than_parts", {5, 5, 5}, 4, {{0, 1}, {1, 1}, {2, 1}, {0, 0}}},
        {"one_part", {5, 5, 5}, 1, {{0, 3}}},
        {"zero_lengths_stay_in_last_part", {3, 3, 0, 0, 0}, 2, {{0, 1}, {1, 4}}},
    };
    for (const DecomposeCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string db = path(c.name);
        std::string text;
        size_t offset = 0;
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            // Offsets are running sums of the lengths. No data file is written, because the split
            // is worked out from the index alone.
            text += std::to_string(i) + "\t" + std::to_string(offset) + "\t" + std::to_string(c.lengths[i]) + "\n";
            offset += c.lengths[i];
        }
        writeFile(db + ".index", text);
        DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
        reader.open(0);
        for (size_t p = 0; p < c.parts; ++p) {
            // The value 99 is in no expected result, so it would show if the call left an output
            // unset; with 0 the empty part (0, 0) would pass unnoticed.
            size_t start = 99, count = 99;
            reader.decomposeDomainByAminoAcid(p, c.parts, &start, &count);
            EXPECT_EQ(start, c.expected[p].first) << "part " << p;
            EXPECT_EQ(count, c.expected[p].second) << "part " << p;
        }
        reader.close();
    }
    std::string db = path("tiny");
    writeFile(db + ".index", "1\t0\t3\n");
    // The limit is on bytes and not on entries: 3 bytes are too few for 4 parts, while 15 bytes in
    // 3 entries were accepted above.
    EXPECT_EXIT(
        {
            DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1,
                                          DBReader<unsigned int>::LoadIndexOnly);
            reader.open(0);
            size_t s = 0;
            size_t n = 0;
            reader.decomposeDomainByAminoAcid(0, 4, &s, &n);
        },
        testing::ExitedWithCode(1), "World Size: 4 dbSize: 3");
}

// A lookup large enough to be parsed in many chunks on several threads.
TEST_F(DBReaderDataTest, large_lookup_parsed_in_chunks) {
    std::string db = path("biglk");
    writeFile(db + ".index", "");
    std::string text;
    const unsigned int n = 300000;
    for (unsigned int i = 0; i < n; ++i) {
        // 7919 has no common factor with 300000, so each key from 0 to 299999 comes up once, in
        // scattered order. The largest product is about 2.4 billion and fits 32 bits.
        unsigned int key = (i * 7919u) % n;
        text += std::to_string(key) + "\tacc" + std::to_string(key) + "\t" + std::to_string(key % 5) + "\n";
    }
    writeFile(db + ".lookup", text);
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 8, DBReader<unsigned int>::LoadLookupByKey);
    reader.open(0);
    ASSERT_EQ(reader.getLookupSize(), n);
    for (unsigned int key = 0; key < n; key += 997) {
        size_t pos = reader.getLookupIdByKey(key);
        // As each key is there once, its position after sorting equals the key itself.
        ASSERT_EQ(pos, key);
        EXPECT_EQ(reader.getLookupEntryName(pos), "acc" + std::to_string(key));
        EXPECT_EQ(reader.getLookupFileNumber(pos), key % 5);
    }
    reader.close();
}

// Everything a reader adds to the process-wide byte counter on open it takes
// back on close.
TEST_F(DBReaderDataTest, memory_counter_returns_to_its_start) {
    std::string db = path("mem");
    // This is a frame as framed() builds it: length 4, "ABC" with its line end, and the flag 377
    // octal, which is 0xFF. The index length is 4 + 1 = 5.
    writeFile(db, std::string("\4\0\0\0ABC\n\377", 9));
    writeFile(db + ".index", "3\t0\t5\n");
    writeFile(db + ".lookup", "3\tacc\t0\n");
    writeDbtype(db, 0x80000000u);
    // The counter is read before the reader is constructed, so that whatever construction adds is
    // part of the comparison.
    uint64_t before = MemoryTracker::getSize();
    // Read-in data, a lookup, compressed entries, three threads and a sort order are combined, so
    // that one open and close covers them together.
    int mode =
        DBReader<unsigned int>::LoadData | DBReader<unsigned int>::LoadByRead | DBReader<unsigned int>::LoadLookupByKey;
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 3, mode);
    reader.open(DBReader<unsigned int>::OrderByLength);
    EXPECT_GT(MemoryTracker::getSize(), before);
    EXPECT_STREQ(reader.getData(0, 2), "ABC\n");
    float weights[] = {1.0f};
    // Sorting again after open() replaces the order by length, and close() has to give back what
    // this step holds as well.
    reader.sortIndex(weights);
    reader.close();
    EXPECT_EQ(MemoryTracker::getSize(), before);
}
