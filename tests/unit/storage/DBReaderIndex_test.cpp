// Index parsing, corrupt-index refusal, sort modes and key lookups of the
// database reader, on small hand-written index files.
#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "DBReader.h"
#include "StorageTestUtil.h"

namespace {

// One index line as the reader returns it. The length has 64 bits because entries of 4 GiB and
// more are among the cases.
struct Rec {
    unsigned int key;
    size_t offset;
    uint64_t length;
};

// Goes by local id, so the result shows the order the reader was opened in and not the line order
// of the file.
std::vector<Rec> readAll(DBReader<unsigned int> &reader) {
    std::vector<Rec> out;
    for (size_t i = 0; i < reader.getSize(); ++i) {
        out.push_back({reader.getDbKey(i), reader.getOffset(i), reader.getEntryLen(i)});
    }
    return out;
}

// Reduces the opened order to its keys; two entries with the same key look alike in the result.
std::vector<unsigned int> keysInLocalOrder(DBReader<unsigned int> &reader) {
    std::vector<unsigned int> keys;
    for (size_t i = 0; i < reader.getSize(); ++i) {
        keys.push_back(reader.getDbKey(i));
    }
    return keys;
}

} // namespace

// Fixture for tests that need little more than an index file. A test that also needs a data file
// or a type word writes it under the name that index() returns.
class DBReaderIndexTest : public StorageTest {
  protected:
    // Writes NAME.index only (index-only readers need no data).
    std::string index(const std::string &text) {
        // The name is the same on each call, so a second call within a test replaces the index but
        // leaves a data or type file from before in place.
        std::string db = path("db");
        writeFile(db + ".index", text);
        return db;
    }
};

struct ParseCase {
    const char *name;
    const char *text;
    std::vector<Rec> expected;
};

TEST_F(DBReaderIndexTest, accepted_index_lines) {
    // Blanks and tabs separate fields in any mix, and a number ends at its first non-digit, so
    // "4x" reads as 4 and "5\r" as 5. With two fields the length is 0, and text after the third
    // field has no effect. The largest values are 2^32 - 1 for the key and 2^64 - 1 for offset and
    // length. An empty file is a database of no entries.
    const ParseCase cases[] = {
        {"single_spaces", "7 0 3\n", {{7, 0, 3}}},
        {"leading_zeros_and_cr", "007\t12\t5\r\n", {{7, 12, 5}}},
        {"leading_blanks_and_runs_of_tabs", "  4\t\t\t8 \t 2\n", {{4, 8, 2}}},
        {"key_and_offset_only", "3\t9\n", {{3, 9, 0}}},
        {"fields_after_the_third_ignored", "1\t2\t3\tjunk more\n", {{1, 2, 3}}},
        {"trailing_letters_after_digits", "5\t10\t4x\n", {{5, 10, 4}}},
        {"largest_values",
         "4294967295\t18446744073709551615\t18446744073709551615\n",
         {{4294967295u, 18446744073709551615ull, 18446744073709551615ull}}},
        // entries of 4 GiB and more keep their whole length
        {"length_of_4_gib", "1\t0\t4294967296\n", {{1, 0, 4294967296ull}}},
        {"length_of_8_gib_and_9", "10\t4096\t8589934601\n", {{10, 4096, 8589934601ull}}},
        {"empty_file", "", {}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string db = index(c.text);
        DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
        reader.open(DBReader<unsigned int>::OrderNatural);
        std::vector<Rec> got = readAll(reader);
        // ASSERT ends the test on a wrong count, since the loop below uses one index for both
        // vectors.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, c.expected[i].key);
            EXPECT_EQ(got[i].offset, c.expected[i].offset);
            EXPECT_EQ(got[i].length, c.expected[i].length);
        }
        reader.close();
    }
}

struct CorruptCase {
    const char *name;
    const char *text;
    const char *message;
};

TEST_F(DBReaderIndexTest, corrupt_index_is_refused) {
    // Room is made for as many entries as there are line ends, so three lines with two line ends
    // fail at the third, 2 >= 2. The other messages name the line, counted from 1. 4294967296 is
    // one above the largest accepted key, and 18446744073709551616 one above the largest accepted
    // offset or length. A length of -5 is refused and not wrapped to a large number.
    const CorruptCase cases[] = {
        {"index_missing_final_newline", "1\t0\t2\n2\t2\t2\n3\t4\t2", "Corrupt memory, too many entries: 2 >= 2"},
        {"index_key_only", "1\t0\t2\n9\n", "line 2: fewer than two fields"},
        {"index_empty_line", "1\t0\t2\n\n", "line 2: fewer than two fields"},
        {"index_key_not_a_number", "abc\t0\t2\n", "line 1: the key is not"},
        {"index_key_above_32_bits", "4294967296\t0\t2\n", "line 1: the key is not"},
        {"index_offset_not_a_number", "1\tx\t2\n", "line 1: the offset is not"},
        {"index_offset_above_64_bits", "1\t18446744073709551616\t2\n", "line 1: the offset is not"},
        {"index_length_above_64_bits", "1\t0\t18446744073709551616\n", "line 1: the length is not"},
        {"index_length_negative", "1\t0\t-5\n", "line 1: the length is not"},
    };
    for (const CorruptCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string db = index(c.text);
        std::string idx = db + ".index";
        // A corrupt index ends the process with code 1, so each case runs in the child of a death
        // test and the parent goes on to the next.
        EXPECT_EXIT(
            {
                DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
                reader.open(DBReader<unsigned int>::OrderNatural);
            },
            testing::ExitedWithCode(1), c.message);
    }
}

// sortModeAfter is kept apart from mode because open() can settle on another order than the one
// asked for.
struct ModeCase {
    const char *name;
    const char *text;
    int mode;
    std::vector<unsigned int> keys; // keys in local-id order
    int sortModeAfter;
    bool sortedByOffset;
};

TEST_F(DBReaderIndexTest, sort_modes_order_local_ids) {
    // Key 3 occurs twice, at offsets 2 and 4. Offsets rise down the file while the keys do not, so
    // file order and key order can be told apart.
    const char *unsortedKeys = "5\t0\t2\n3\t2\t2\n3\t4\t2\n9\t6\t2\n";
    const char *byLength = "1\t0\t10\n2\t10\t30\n3\t40\t30\n4\t70\t20\n";
    const char *keyOrderedOffsetsDown = "1\t30\t2\n2\t20\t2\n3\t10\t2\n";
    const char *keyOrderedOffsetsUp = "1\t0\t2\n2\t2\t2\n3\t4\t2\n";
    // In order of key and then offset, the offsets run 50, 0, 100; in order of offset alone, the
    // keys run 4, 2, 4.
    const char *dupKeys = "4\t100\t2\n2\t50\t2\n4\t0\t2\n";
    // sortedByOffset describes the stored index and not the order of the local ids.
    // by_length_descending_then_key visits offsets 10, 40, 70, 0 and still expects true, since in
    // key order the offsets rise. by_offset_over_descending_offsets visits 10, 20, 30 and expects
    // false, since in key order they fall. Where key order already gives rising offsets, a request
    // for offset order ends in mode 0. Keys 2 and 3 tie at length 30 and stay in key order.
    const ModeCase cases[] = {
        {"natural_sorts_by_key", unsortedKeys, 0, {3, 3, 5, 9}, 0, false},
        {"by_key_same_as_natural", unsortedKeys, 3, {3, 3, 5, 9}, 3, false},
        {"by_line_follows_file", unsortedKeys, 4, {5, 3, 3, 9}, 4, false},
        {"as_file_never_sorted", unsortedKeys, 6, {5, 3, 3, 9}, 6, true},
        {"by_length_descending_then_key", byLength, 1, {2, 3, 4, 1}, 1, true},
        {"by_offset_over_key_ordered_ascending_offsets", keyOrderedOffsetsUp, 2, {1, 2, 3}, 0, true},
        {"by_offset_over_descending_offsets", keyOrderedOffsetsDown, 2, {3, 2, 1}, 2, false},
        {"by_key_and_offset", dupKeys, 7, {2, 4, 4}, 7, false},
        {"physical_offset_order", dupKeys, 8, {4, 2, 4}, 8, true},
    };
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string db = index(c.text);
        DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
        reader.open(c.mode);
        EXPECT_EQ(keysInLocalOrder(reader), c.keys);
        EXPECT_EQ(reader.getSortMode(), c.sortModeAfter);
        EXPECT_EQ(reader.isSortedByOffset(), c.sortedByOffset);
        reader.close();
    }
}

TEST_F(DBReaderIndexTest, key_lookup_follows_the_sort_mode) {
    std::string db = index("5\t0\t2\n3\t2\t2\n3\t4\t2\n9\t6\t2\n");
    std::string idx = db + ".index";
    // Local ids differ between these modes, so the test asks for the round trip, from key to id
    // and back to the same key, and not for fixed ids. Key 3 occurs twice, and the id of either
    // entry will do.
    for (int mode : {0, 1, 2, 4, 5, 7}) {
        SCOPED_TRACE(mode);
        DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
        reader.open(mode);
        for (unsigned int key : {3u, 5u, 9u}) {
            unsigned int id = reader.getId(key);
            // ASSERT stops here because UINT_MAX means that the key was not found and is no id to
            // pass to getDbKey().
            ASSERT_NE(id, UINT_MAX);
            EXPECT_EQ(reader.getDbKey(id), key);
        }
        // Key 4 falls between existing keys and 10 lies above the largest, so a search can fail
        // inside the range and beyond it.
        EXPECT_EQ(reader.getId(4), UINT_MAX);
        EXPECT_EQ(reader.getId(10), UINT_MAX);
        EXPECT_EQ(reader.getLastKey(), 9u);
        reader.close();
    }
    DBReader<unsigned int> byLine(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
    byLine.open(DBReader<unsigned int>::OrderByLine);
    // In this mode the id is the place of the line in the file, counted from 0: key 9 stands on
    // the fourth line and key 5 on the first.
    EXPECT_EQ(byLine.getId(9), 3u);
    EXPECT_EQ(byLine.getId(5), 0u);
    byLine.close();
}

TEST_F(DBReaderIndexTest, shuffle_is_a_fixed_permutation) {
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += std::to_string(i) + "\t" + std::to_string(i * 2) + "\t2\n";
    }
    std::string db = index(text);
    std::string idx = db + ".index";
    std::vector<unsigned int> first;
    // The second run opens a new reader on the same file; equal orders show that the shuffle does
    // not depend on anything that changes between two opens.
    for (int run = 0; run < 2; ++run) {
        DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
        reader.open(DBReader<unsigned int>::OrderShuffled);
        std::vector<unsigned int> keys = keysInLocalOrder(reader);
        if (run == 0) {
            first = keys;
        } else {
            EXPECT_EQ(keys, first);
        }
        std::vector<unsigned int> sorted = keys;
        // Sorted again, the keys must be 0 to 99, so the shuffle neither lost nor repeated an
        // entry.
        std::sort(sorted.begin(), sorted.end());
        for (unsigned int i = 0; i < 100; ++i) {
            ASSERT_EQ(sorted[i], i);
        }
        reader.close();
    }
    std::vector<unsigned int> identity(100);
    for (unsigned int i = 0; i < 100; ++i)
        identity[i] = i;
    // Without this check an order left as it was in the file would pass the test.
    EXPECT_NE(first, identity);
}

TEST_F(DBReaderIndexTest, weights_order_descending_ties_by_position) {
    std::string db = index("1\t0\t2\n2\t2\t2\n3\t4\t2\n4\t6\t2\n");
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
    reader.open(DBReader<unsigned int>::OrderNatural);
    // weights[i] belongs to local id i as it was before the call. Keys 2 and 4 have 2.0 and 1.0
    // and come first; keys 1 and 3 tie at 0.5 and keep their order.
    float weights[] = {0.5f, 2.0f, 0.5f, 1.0f};
    reader.sortIndex(weights);
    EXPECT_EQ(reader.getSortMode(), DBReader<unsigned int>::OrderByWeight);
    EXPECT_EQ(keysInLocalOrder(reader), (std::vector<unsigned int>{2, 4, 1, 3}));
    // Key lookup follows the new order: key 3 had local id 2 before the call and has 3 after it.
    EXPECT_EQ(reader.getId(3), 3u);
    reader.close();
}

// Large index, parsed in many chunks on several threads: the only descent of
// key order lies between line 1,048,575 and 1,048,576.
TEST_F(DBReaderIndexTest, descent_between_chunks_is_found) {
    const size_t lines = 2100000;
    std::string text;
    // A line takes at most 18 bytes, two numbers of 7 digits and 4 more characters, so 20 per line
    // is enough to avoid regrowing the text.
    text.reserve(lines * 20);
    for (size_t i = 0; i < lines; ++i) {
        // The first 1048576 lines have keys 10 to 1048585, and the next line starts over at key 0.
        // The offset is the line number, so it tells later where an entry came from.
        size_t key = i < 1048576 ? i + 10 : i - 1048576;
        text += std::to_string(key) + "\t" + std::to_string(i) + "\t1\n";
    }
    std::string db = index(text);
    DBReader<unsigned int> reader(db.c_str(), (db + ".index").c_str(), 8, DBReader<unsigned int>::LoadIndexOnly);
    reader.open(DBReader<unsigned int>::OrderNatural);
    ASSERT_EQ(reader.getSize(), lines);
    // Were the descent overlooked, the index would pass as sorted and local id 0 would still be
    // key 10.
    EXPECT_EQ(reader.getDbKey(0), 0u);
    // Neighbours are compared at every 9973rd place to keep the loop short. Equal keys are
    // allowed, as both runs of lines contain 10 to 1048585.
    for (size_t i = 1; i < lines; i += 9973) {
        ASSERT_LE(reader.getDbKey(i - 1), reader.getDbKey(i));
    }
    EXPECT_EQ(reader.getOffset(0), 1048576u);
    EXPECT_EQ(reader.getDataSize(), lines);
    reader.close();
}

TEST_F(DBReaderIndexTest, text_keys) {
    // Text keys compare as strings, which puts a before ab and ab before b.
    std::string db = index("b\t0\t2\nab\t2\t2\na\t4\t2\n");
    std::string idx = db + ".index";
    DBReader<std::string> sorted(db.c_str(), idx.c_str(), 1, DBReader<std::string>::LoadIndexOnly);
    sorted.open(DBReader<std::string>::OrderByKey);
    EXPECT_EQ(sorted.getDbKey(0), "a");
    EXPECT_EQ(sorted.getDbKey(1), "ab");
    EXPECT_EQ(sorted.getDbKey(2), "b");
    EXPECT_EQ(sorted.getId("ab"), 1u);
    EXPECT_EQ(sorted.getId("c"), UINT_MAX);
    sorted.close();

    DBReader<std::string> asFile(db.c_str(), idx.c_str(), 1, DBReader<std::string>::LoadIndexOnly);
    // For text keys the natural order is the file order, whereas for number keys it sorts by key.
    asFile.open(DBReader<std::string>::OrderNatural);
    EXPECT_EQ(asFile.getDbKey(0), "b");
    asFile.close();

    // The order by length works for number keys but is refused at open for text keys.
    EXPECT_EXIT(
        {
            DBReader<std::string> r(db.c_str(), idx.c_str(), 1, DBReader<std::string>::LoadIndexOnly);
            r.open(DBReader<std::string>::OrderByLength);
        },
        testing::ExitedWithCode(1), "DBReader<std::string> cannot be opened in sort mode");
}

TEST_F(DBReaderIndexTest, type_word_and_max_lengths) {
    // As a profile, 2501 bytes are 100 positions of 25 bytes and a NUL. The first reader finds no
    // type file and takes the database as Generic.
    std::string db = index("1\t0\t2501\n");
    std::string idx = db + ".index";
    {
        DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
        reader.open(0);
        EXPECT_EQ(reader.getDbtype(), Dbtype::Generic);
        EXPECT_STREQ(reader.getDbTypeName(), "Generic");
        reader.close();
    }
    writeDbtype(db, Dbtype::Profile);
    {
        DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
        reader.open(0);
        EXPECT_EQ(reader.getMaxSeqLen(), 100u);
        reader.close();
    }
    // One byte is less than a line end and a NUL. The expected maximum is 2, so taking off those
    // two bytes does not wrap below zero. An index-only reader opens such an entry, while one with
    // LoadData refuses it.
    writeFile(idx, "1\t0\t1\n");
    writeDbtype(db, Dbtype::Aminoacid);
    {
        DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
        reader.open(0);
        EXPECT_EQ(reader.getMaxSeqLen(), 2u);
        reader.close();
    }
    // Three bytes are too few for the 4-byte type word; this ends the run and does not fall back
    // to Generic as an absent file does.
    writeFile(db + ".dbtype", "abc");
    EXPECT_EXIT(
        {
            DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadIndexOnly);
            reader.open(0);
        },
        testing::ExitedWithCode(1), "seems to be wrong");
}

TEST(DbtypeWord, names_and_extended_flags) {
    // The numbers sit at the edges of the named ranges: 14 has a name and 13 does not, and 20 has
    // one while 21 does not.
    const std::pair<int, const char *> names[] = {
        {0, "Aminoacid"}, {3, "Unknown"}, {4, "Unknown"}, {13, "Unknown"}, {14, "Bi-directional prefilter"},
        {18, "Unknown"},  {19, "stdin"},  {20, "uri"},    {21, "Unknown"}};
    for (const auto &n : names) {
        EXPECT_STREQ(DBReader<unsigned int>::getDbTypeName(n.first), n.second) << n.first;
    }
    // Extended flags are stored from bit 16 up, so 8 becomes 0x80000. Setting flag 1 leaves the
    // word unchanged.
    EXPECT_EQ(DBReader<unsigned int>::setExtendedDbtype(5, 1), 5);
    EXPECT_EQ(DBReader<unsigned int>::setExtendedDbtype(0, 8), 0x80000);
    // The type 7 in the low bits and the flag bit 0x10000 are both masked out, which leaves 8.
    EXPECT_EQ(DBReader<unsigned int>::getExtendedDbtype(0x80000 | 0x10000 | 7), 8);
    // Bit 31 alone decides, whatever type stands in the low bits.
    EXPECT_TRUE(DBReader<unsigned int>::isCompressed(static_cast<int>(0x80000005u)));
    EXPECT_FALSE(DBReader<unsigned int>::isCompressed(5));
}

// An index text with the type word and sort mode it is opened under; the data bytes are the same
// for all cases.
struct SequenceIndexCase {
    const char *name;
    int dbtype;
    const char *text;
    int mode;
    const char *message; // nullptr: opens
};

// Data of four entries "AC\n\0", "G\n\0", "\n\0", "" at offsets 0, 4, 7, 9.
TEST_F(DBReaderIndexTest, sequence_entries_checked_at_open) {
    const int aa = Dbtype::Aminoacid;
    const int nucl = Dbtype::Nucleotide;
    const int prof = Dbtype::Profile;
    const int sorted = DBReader<unsigned int>::OrderNatural;
    const int byOffset = DBReader<unsigned int>::OrderByOffset;
    const int renumber = DBReader<unsigned int>::OrderByKeyAndOffset;
    // The smallest sequence is a line end and a NUL, so lengths 0 and 1 are refused and 2 is
    // accepted. Repeated keys are refused too, except in the mode called renumber. Alignment
    // entries may be empty and repeat keys, a Generic entry may be empty, and with the compressed
    // bit set both a repeat and length 1 pass. The 9 data bytes have NULs at 3, 6 and 8, the
    // offsets where an empty profile of length 1 is accepted; offset 9 is already past the data.
    const SequenceIndexCase cases[] = {
        {"sequence_length_0", aa, "0\t0\t4\n1\t9\t0\n", sorted, "Entry 1 with index length 0 does not hold"},
        {"sequence_length_1", nucl, "0\t0\t4\n1\t3\t1\n", byOffset, "Entry 1 with index length 1 does not hold"},
        {"sequence_duplicate_key_sorted", aa, "0\t0\t4\n5\t4\t3\n5\t7\t2\n", sorted,
         "Entry 5 appears more than once in the index"},
        {"sequence_duplicate_key_unsorted", aa, "5\t0\t4\n2\t4\t3\n5\t7\t2\n", byOffset,
         "Entry 5 appears more than once in the index"},
        {"sequence_empty_sequence", aa, "0\t0\t4\n1\t7\t2\n", sorted, nullptr},
        {"sequence_no_entries", aa, "", sorted, nullptr},
        {"sequence_pieces_renumbered", nucl, "3\t0\t4\n3\t4\t3\n", renumber, nullptr},
        {"result_empty_entries_and_repeats", Dbtype::Alignment, "0\t9\t0\n0\t4\t3\n2\t7\t2\n", sorted, nullptr},
        {"generic_empty_entry", Dbtype::Generic, "0\t9\t0\n", sorted, nullptr},
        {"compressed_sequence", static_cast<int>(0x80000000u) | aa, "0\t0\t4\n0\t4\t1\n", byOffset, nullptr},
        // A profile holds its positions and NUL; an empty one is the NUL
        // alone (byte 3 is a NUL, byte 0 is not).
        {"profile_length_0", prof, "0\t3\t1\n1\t0\t0\n", sorted, "Entry 1 with index length 0 does not hold a profile"},
        {"profile_two_field_line", prof, "0\t3\t1\n1\t3\n", sorted, "Entry 1 with index length 0 does not hold a profile"},
        {"profile_length_1_on_data", prof, "0\t3\t1\n1\t0\t1\n", byOffset,
         "Entry 1 with index length 1 does not hold a profile"},
        {"profile_length_1_past_the_data", prof, "0\t9\t1\n", sorted, "Entry 0 with index length 1 does not hold"},
        {"profile_duplicate_key", prof, "0\t3\t1\n0\t6\t1\n", sorted, "Entry 0 appears more than once in the index"},
        {"profile_duplicate_key_unsorted", prof, "4\t3\t1\n2\t6\t1\n4\t8\t1\n", byOffset,
         "Entry 4 appears more than once in the index"},
        {"profile_empty_profiles", prof, "0\t3\t1\n1\t6\t1\n2\t8\t1\n", sorted, nullptr},
    };
    for (const SequenceIndexCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string db = index(c.text);
        writeFile(db, std::string("AC\n\0G\n\0\n\0", 9));
        writeDbtype(db, static_cast<uint32_t>(c.dbtype));
        const std::string idx = db + ".index";
        // The check has to happen inside open(), because no entry is read before the reader is
        // closed again.
        auto open = [&]() {
            DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadData);
            reader.open(c.mode);
            reader.close();
        };
        if (c.message == nullptr) {
            // An accepted case proves itself by returning, since a refusal here would end the
            // whole test program.
            open();
        } else {
            EXPECT_EXIT(open(), testing::ExitedWithCode(1), c.message);
        }
    }
}

// An index large enough to be checked on several threads names the first
// offending entry in index order (or, for repeats of an unsorted index, the
// smallest repeated key), whichever thread met it.
TEST_F(DBReaderIndexTest, large_sequence_index_names_the_first_fault) {
    const size_t n = 150000;
    struct Case {
        const char *name;
        int mode;
        std::vector<std::pair<size_t, std::string>> changed; // line -> new line
        bool shuffled;
        const char *message;
    };
    const int sorted = DBReader<unsigned int>::OrderNatural;
    const int byOffset = DBReader<unsigned int>::OrderByOffset;
    // The faults lie far apart so that different threads can meet them, yet the entry named is
    // fixed: 100001 before 140000 and 149999, key 120000 before 130000. In repeats_unsorted the
    // reversal puts key 9 at positions 149989 and 149990, and key 7 at 9999 and 149992. A scan
    // from the top would complete the pair of 9 first, but the smaller key 7 is named.
    const Case cases[] = {
        {"short_entries", sorted, {{100001, "100001\t0\t1"}, {140000, "140000\t0\t0"}, {149999, "149999\t0\t1"}}, false,
         "Entry 100001 with index length 1 does not hold"},
        {"repeats_sorted", sorted, {{120001, "120000\t0\t4"}, {130001, "130000\t0\t4"}}, false,
         "Entry 120000 appears more than once in the index"},
        {"repeats_unsorted", byOffset, {{140000, "7\t0\t4"}, {10, "9\t0\t4"}}, true,
         "Entry 7 appears more than once in the index"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines(n);
        for (size_t i = 0; i < n; i++) {
            // All entries share offset 0 and length 4, so four bytes of data serve 150000 of them.
            lines[i] = std::to_string(i) + "\t0\t4";
        }
        for (const auto &change : c.changed) {
            lines[change.first] = change.second;
        }
        // Despite its name, shuffled reverses the lines, so the keys fall from line to line apart
        // from the changed ones.
        if (c.shuffled) {
            std::reverse(lines.begin(), lines.end());
        }
        std::string text;
        for (const std::string &line : lines) {
            text += line + "\n";
        }
        std::string db = index(text);
        writeFile(db, std::string("AC\n\0", 4));
        writeDbtype(db, static_cast<uint32_t>(Dbtype::Aminoacid));
        const std::string idx = db + ".index";
        auto open = [&]() {
            // Four threads divide the check between them; with a single one, an early stop would
            // find the first fault in order by itself and prove nothing.
            DBReader<unsigned int> reader(db.c_str(), idx.c_str(), 4, DBReader<unsigned int>::LoadData);
            reader.open(c.mode);
            reader.close();
        };
        EXPECT_EXIT(open(), testing::ExitedWithCode(1), c.message);
    }
}
