// Database writer: entry bytes and index lines in plain and compressed mode,
// the merge of thread files on close (split, concatenated, sorted), stale
// split files, write failures, renumbering, and a many-thread writer whose
// output equals a single-thread run byte for byte.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <omp.h>

#include "DBReader.h"
#include "DBWriter.h"
#include "RunOwnership.h"
#include "StorageTestUtil.h"

class DBWriterTest : public StorageTest {
  protected:
    std::string db(const std::string &name) { return path(name); }
};

// An entry written in one call and an entry written in pieces, both in slot 0. The index comes out
// sorted by key, so key 3, written second at offset 4, stands before key 7 at offset 0.
TEST_F(DBWriterTest, plain_entries_and_index_lines) {
    std::string out = db("plain");
    DBWriter writer(out.c_str(), (out + ".index").c_str(), 1, DBWriter::ModePlain, Dbtype::Generic);
    writer.open();
    writer.writeData("abc", 3, 7, 0);
    // The three bytes of "abc" plus the null byte that writeData appends put the next entry at
    // offset 4.
    EXPECT_EQ(writer.getOffset(0), 4u);
    writer.writeStart(0);
    writer.writeAdd("xy", 2, 0);
    // An empty piece adds no bytes and does not end the entry, which comes out as "xyz".
    writer.writeAdd("", 0, 0);
    writer.writeAdd("z", 1, 0);
    // The false keeps the terminating null byte away: the data ends in "xyz" and the index gives
    // length 3, where "abc" with its null byte counts 4.
    writer.writeEnd(3, 0, false, true);
    writer.close();
    // The length is passed because the expected bytes contain a null, at which a plain C string
    // would stop. The same holds for the other binary expectations below.
    EXPECT_EQ(readFile(out), std::string("abc\0xyz", 7));
    EXPECT_EQ(readFile(out + ".index"), "3\t4\t3\n7\t0\t4\n");
    EXPECT_EQ(readFile(out + ".dbtype"), std::string("\x0c\0\0\0", 4));
    // With one slot the numbered thread files must have turned into the final names by the time
    // close returns.
    EXPECT_FALSE(exists(out + ".0"));
    EXPECT_FALSE(exists(out + ".index.0"));
}

namespace {
// Incompressible bytes, so that a large entry spans many zstd blocks.
std::string pseudoRandom(size_t n) {
    std::string out(n, '\0');
    // A xorshift generator with a fixed start value, so that each run tests the same bytes. The
    // start must not be zero, since shifts and xors of zero give zero forever.
    uint64_t x = 88172645463325252ULL;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Letters only: the entry is later compared through a C string, which a null byte in the
        // middle would cut short.
        out[i] = static_cast<char>('A' + (x % 26));
    }
    return out;
}
} // namespace

struct CompressedCase {
    const char *name;
    std::vector<std::string> pieces;
    // True if the payload is expected to be the plain bytes, false if it is expected to be a
    // compressed frame.
    bool raw;
};

// A stored entry is a 4-byte payload length, the payload and one flag byte, 0xFF for raw and 0x00
// for a frame. For 59 raw bytes the flag sits at byte 63 and the next entry starts at 64.
TEST_F(DBWriterTest, compressed_entry_framing) {
    // The first piece decides between raw and frame, with the limit between 59 and 60 bytes. Once
    // raw, the entry stays raw: 10 bytes followed by 10000 are stored as 10010 plain bytes. An
    // entry without any piece has no payload and carries the frame flag.
    const CompressedCase cases[] = {
        {"59_bytes_raw", {std::string(59, 'a')}, true},
        {"60_bytes_frame", {std::string(60, 'a')}, false},
        {"small_first_piece_keeps_raw", {std::string(10, 'b'), std::string(10000, 'c')}, true},
        {"empty_first_piece_raw", {std::string(), std::string(500, 'd')}, true},
        {"large_entry_many_blocks", {pseudoRandom(3000000)}, false},
        {"nothing_added", {}, false},
    };
    for (const CompressedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own database name, so that its files cannot be confused with those of
        // the case before.
        std::string out = db(std::string("c_") + c.name);
        std::string plain;
        DBWriter writer(out.c_str(), (out + ".index").c_str(), 1, DBWriter::ModeCompressed, Dbtype::Aminoacid);
        writer.open();
        writer.writeStart(0);
        for (const std::string &piece : c.pieces) {
            writer.writeAdd(piece.data(), piece.size(), 0);
            plain += piece;
        }
        writer.writeEnd(1, 0);
        // The second entry shows where the first one really ends, through its offset in the index.
        writer.writeData("next", 4, 2, 0);
        writer.close();

        std::string data = readFile(out);
        uint32_t payload = 0;
        memcpy(&payload, data.data(), 4);
        unsigned char flag = static_cast<unsigned char>(data[4 + payload]);
        if (c.raw) {
            EXPECT_EQ(payload, plain.size());
            EXPECT_EQ(flag, 0xFF);
            EXPECT_EQ(data.substr(4, payload), plain);
        } else {
            EXPECT_EQ(flag, 0x00);
            if (c.pieces.empty()) {
                EXPECT_EQ(payload, 0u);
            }
        }
        // The index holds the uncompressed length plus the null byte, not the stored size, while
        // offsets count stored bytes. With nothing added the lines are "1 0 1" and "2 5 5": four
        // length bytes and the flag make the offset 5.
        std::string firstLine = "1\t0\t" + std::to_string(plain.size() + 1) + "\n";
        std::string secondLine = "2\t" + std::to_string(4 + payload + 1) + "\t5\n";
        EXPECT_EQ(readFile(out + ".index"), firstLine + secondLine);
        std::string type = readFile(out + ".dbtype");
        // The amino acid type is 0; the highest bit of the little-endian type word marks the
        // database as compressed.
        EXPECT_EQ(type, std::string("\0\0\0\x80", 4));

        // Reading back must hide the framing: raw, framed and empty entries return their plain
        // text, and the reported length again includes the null byte.
        DBReader<unsigned int> reader(out.c_str(), (out + ".index").c_str(), 1, DBReader<unsigned int>::LoadData);
        reader.open(0);
        EXPECT_EQ(std::string(reader.getData(0, 0)), plain);
        EXPECT_EQ(reader.getEntryLen(0), plain.size() + 1);
        EXPECT_STREQ(reader.getData(1, 0), "next");
        reader.close();
    }
}

// The entry takes 4096 bytes plus its null byte, one more than a page of 4096, so the padding runs
// from 4097 to 8192. The last entry adds two bytes, which gives 8194 in all.
TEST_F(DBWriterTest, page_alignment_pads_to_the_next_page) {
    std::string out = db("aligned");
    DBWriter writer(out.c_str(), (out + ".index").c_str(), 1, DBWriter::ModePlain, Dbtype::Generic);
    writer.open();
    // At offset 0 the position is already aligned, so no page of padding may be put in front of
    // the first entry.
    writer.alignToPageSize(0);
    EXPECT_EQ(writer.getOffset(0), 0u);
    std::string entry(4096, 'x');
    writer.writeData(entry.data(), entry.size(), 1, 0);
    writer.alignToPageSize(0);
    EXPECT_EQ(writer.getOffset(0), 8192u);
    writer.writeData("y", 1, 2, 0);
    writer.close();
    std::string data = readFile(out);
    ASSERT_EQ(data.size(), 8194u);
    // The gap is filled with 4095 zero bytes. The index leaves it out: entry 1 keeps length 4097,
    // and the padding shows just in the offset of entry 2.
    EXPECT_EQ(data.substr(4097, 4095), std::string(4095, '\0'));
    EXPECT_EQ(readFile(out + ".index"), "1\t0\t4097\n2\t8192\t2\n");
}

TEST_F(DBWriterTest, misuse_is_refused) {
    std::string out = db("misuse");
    std::string idx = out + ".index";
    // Slots count from 0, so with four of them 3 is the last valid index and 4 is refused. The
    // statement runs in a child process, which lets the writer end the process without ending the
    // test program.
    EXPECT_EXIT(
        {
            DBWriter w(out.c_str(), idx.c_str(), 4, DBWriter::ModePlain, 0);
            w.open();
            w.writeData("a", 1, 1, 4);
        },
        testing::ExitedWithCode(1), "Thread index 4 > maximum thread number 4");
    // Without open there is no file to write to; the call ends the process with a message.
    EXPECT_EXIT(
        {
            DBWriter w(out.c_str(), idx.c_str(), 1, DBWriter::ModePlain, 0);
            w.writeData("a", 1, 1, 0);
        },
        testing::ExitedWithCode(1), "Trying to read a closed database. Datafile=");
    // The largest 32-bit number is still accepted as an entry length in the index. The explicit
    // exit(0) is needed because a death test fails if its statement simply runs to the end.
    EXPECT_EXIT(
        {
            DBWriter w(out.c_str(), idx.c_str(), 1, DBWriter::ModePlain, 0);
            w.open();
            w.writeData("a", 1, 1, 0);
            w.writeIndexEntry(2, 1, 4294967295ULL, 0);
            w.close();
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    char *name = makeResultFilename("out", 12);
    EXPECT_STREQ(name, "out.12");
    // The name is allocated for the caller, who has to free it.
    free(name);
}

TEST_F(DBWriterTest, full_disk_ends_with_a_message) {
    std::string out = db("full");
    std::string idx = out + ".index";
    // The file size limit of 1000 bytes stands in for a full disk. SIGXFSZ has to be ignored
    // first, as its default action kills the process; ignored, the write fails with "File too
    // large". The message names the closing of the thread file, so the error must not be lost
    // there. Limit and signal setting end with the child.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = 1000;
            limit.rlim_max = 1000;
            setrlimit(RLIMIT_FSIZE, &limit);
            DBWriter w(out.c_str(), idx.c_str(), 1, DBWriter::ModePlain, 0);
            w.open();
            std::string big(5000, 'x');
            w.writeData(big.data(), big.size(), 1, 0);
            w.close();
        },
        testing::ExitedWithCode(1), "Cannot close data file .*full\\.unfinished\\.0 of output .*full: File too large");
}

namespace {

// Writes keys 0..n-1 in contiguous blocks per thread (static schedule), so the
// thread files, joined in thread order, hold the entries in key order.
void writeNumbered(const std::string &out, unsigned int threads, size_t mode, size_t n, bool merge) {
    DBWriter writer(out.c_str(), (out + ".index").c_str(), threads, mode, Dbtype::Aminoacid);
    writer.open();
#pragma omp parallel for schedule(static) num_threads(threads)
    for (size_t i = 0; i < n; ++i) {
        // The thread number serves as the slot, so no two threads of the team write to the same
        // one.
        unsigned int t = static_cast<unsigned int>(omp_get_thread_num());
        // Lengths vary with the number, so a wrongly shifted offset shows up. Entry 3 is
        // "ENTRY3DDD" and a newline; entry 97 has no letters after its number, as 97 % 97 is 0.
        std::string entry = "ENTRY" + std::to_string(i) + std::string(i % 97, 'A' + static_cast<char>(i % 20)) + "\n";
        writer.writeData(entry.data(), entry.size(), static_cast<unsigned int>(i), t);
    }
    // The second argument asks for an index sorted by key, which makes the index comparable
    // between thread counts.
    writer.close(merge, true);
}

// Reads either layout as one byte string. Split files are joined by number until the first one
// that does not exist; if there is no ".0", the single data file is read.
std::string joinedData(const std::string &out) {
    std::string all;
    if (StorageTest::exists(out + ".0")) {
        for (int k = 0; StorageTest::exists(out + "." + std::to_string(k)); ++k) {
            all += StorageTest::readFile(out + "." + std::to_string(k));
        }
    } else {
        all = StorageTest::readFile(out);
    }
    return all;
}

} // namespace

TEST_F(DBWriterTest, many_threads_match_one_thread_byte_for_byte) {
    for (size_t mode : {DBWriter::ModePlain, DBWriter::ModeCompressed}) {
        SCOPED_TRACE(mode);
        std::string single = db("single" + std::to_string(mode));
        // Although merge is false, one thread leaves a plain data file without a number, and the
        // comparisons below read it under that name.
        writeNumbered(single, 1, mode, 5000, false);
        for (bool merge : {true, false}) {
            std::string many = db("many" + std::to_string(mode) + (merge ? "m" : "s"));
            // Eight threads get 625 entries each. The data must not depend on the layout, and the
            // index must match too, since offsets count through the split files as if they were
            // joined.
            writeNumbered(many, 8, mode, 5000, merge);
            EXPECT_EQ(exists(many + ".0"), !merge);
            EXPECT_EQ(joinedData(many), readFile(single));
            EXPECT_EQ(readFile(many + ".index"), readFile(single + ".index"));
            EXPECT_EQ(readFile(many + ".dbtype"), readFile(single + ".dbtype"));
        }
    }
}

// Slot 0 holds 10 bytes, so the entries of slot 1 move up by 10 in the index: key 10 from 0 to 10,
// key 5 from 3 to 13. This holds whether the data files stay split or are merged.
TEST_F(DBWriterTest, close_joins_thread_files) {
    std::string out = db("two");
    std::string idx = out + ".index";
    {
        DBWriter writer(out.c_str(), idx.c_str(), 2, DBWriter::ModePlain, Dbtype::Generic);
        writer.open();
        writer.writeData("123456789", 9, 20, 0);
        writer.writeData("ab", 2, 10, 1);
        writer.writeData("cdef", 4, 5, 1);
        writer.close(false, true);
    }
    EXPECT_EQ(readFile(out + ".0"), std::string("123456789\0", 10));
    EXPECT_EQ(readFile(out + ".1"), std::string("ab\0cdef\0", 8));
    EXPECT_FALSE(exists(idx + ".0"));
    EXPECT_FALSE(exists(idx + ".1"));
    EXPECT_EQ(readFile(idx), "5\t13\t5\n10\t10\t3\n20\t0\t10\n");
    DBReader<unsigned int> reader(out.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadData);
    reader.open(0);
    // Id 0 is the smallest key, 5, and not the first entry written. Its data lies in the second
    // split file, which the reader finds from offset 13.
    EXPECT_STREQ(reader.getData(0, 0), "cdef");
    EXPECT_STREQ(reader.getDataByDBKey(20, 0), "123456789");
    reader.close();

    std::string merged = db("merged");
    // With this variable set, close merges the data files even though its first argument is false.
    setenv("QUELMO_FORCE_MERGE", "", 1);
    {
        DBWriter writer(merged.c_str(), (merged + ".index").c_str(), 2, DBWriter::ModePlain, Dbtype::Generic);
        writer.open();
        writer.writeData("123456789", 9, 20, 0);
        writer.writeData("ab", 2, 10, 1);
        writer.writeData("cdef", 4, 5, 1);
        writer.close(false, false);
    }
    // The environment belongs to the whole process; left set, the variable would also merge the
    // output of later tests that expect split files.
    unsetenv("QUELMO_FORCE_MERGE");
    EXPECT_EQ(readFile(merged), std::string("123456789\0ab\0cdef\0", 18));
    EXPECT_FALSE(exists(merged + ".0"));
    // Unsorted, the index keeps the order of writing, slot after slot, here with falling keys.
    EXPECT_EQ(readFile(merged + ".index"), "20\t0\t10\n10\t10\t3\n5\t13\t5\n");
}

TEST_F(DBWriterTest, close_special_cases) {
    // A writer with zero slots has no thread files to rename or join, yet close must still leave a
    // data file, an empty index and a type file.
    std::string none = db("none");
    {
        DBWriter writer(none.c_str(), (none + ".index").c_str(), 0, DBWriter::ModePlain, Dbtype::Alignment);
        writer.open();
        writer.close();
    }
    EXPECT_TRUE(exists(none));
    EXPECT_EQ(readFile(none + ".index"), "");
    EXPECT_EQ(readFile(none + ".dbtype"), std::string("\x05\0\0\0", 4));

    // The Omit type suppresses the type file.
    std::string omit = db("omit");
    {
        DBWriter writer(omit.c_str(), (omit + ".index").c_str(), 1, DBWriter::ModePlain, Dbtype::Omit);
        writer.open();
        writer.writeData("x", 1, 1, 0);
        writer.close();
    }
    EXPECT_FALSE(exists(omit + ".dbtype"));

    std::string text = db("text");
    {
        DBWriter writer(text.c_str(), (text + ".index").c_str(), 1, DBWriter::ModeTextKeys, Dbtype::Generic);
        writer.open();
        writer.writeData("a", 1, 9, 0);
        writer.writeData("b", 1, 10, 0);
        writer.close();
    }
    // In this mode keys are sorted as text, so "10" comes before "9" because '1' is less than '9'.
    EXPECT_EQ(readFile(text + ".index"), "10\t2\t2\n9\t0\t2\n");

    std::string typed = db("typed");
    // The compression bit in the file follows the last argument alone: a bit already set in the
    // type is cleared when it is false, and 5 becomes 0x80000005 when it is true.
    DBWriter::writeDbtypeFile(typed.c_str(), static_cast<int>(0x80000005u), false);
    EXPECT_EQ(readFile(typed + ".dbtype"), std::string("\x05\0\0\0", 4));
    DBWriter::writeDbtypeFile(typed.c_str(), 5, true);
    EXPECT_EQ(readFile(typed + ".dbtype"), std::string("\x05\0\0\x80", 4));
}

// Split files of an earlier run with more threads must not join a new
// database written to the same name.
TEST_F(DBWriterTest, stale_split_files_never_join) {
    std::string out = db("stale");
    std::string idx = out + ".index";
    for (int k = 0; k < 5; ++k) {
        writeFile(out + "." + std::to_string(k), "old split file");
    }
    // Two threads replace ".0" and ".1". Had ".2" to ".4" stayed, the numbers would run on without
    // a gap and the old files would look like part of the new database.
    writeNumbered(out, 2, DBWriter::ModePlain, 10, false);
    EXPECT_TRUE(exists(out + ".1"));
    EXPECT_FALSE(exists(out + ".2"));
    EXPECT_FALSE(exists(out + ".4"));

    // Now the layout changes from split to merged: the split files just written are the stale
    // ones, and the reader has to count a single data file.
    writeNumbered(out, 3, DBWriter::ModePlain, 10, true);
    EXPECT_FALSE(exists(out + ".0"));
    DBReader<unsigned int> reader(out.c_str(), idx.c_str(), 1, DBReader<unsigned int>::LoadData);
    reader.open(0);
    EXPECT_EQ(reader.getDataFileCnt(), 1u);
    EXPECT_STREQ(reader.getData(3, 0), "ENTRY3DDD\n");
    reader.close();

    // One thread: the single thread file becomes the data file.
    writeFile(out + ".0", "old");
    writeFile(out + ".1", "old");
    // Merge is false, but a single slot still leaves no numbered file, so both old ones have to
    // go.
    writeNumbered(out, 1, DBWriter::ModePlain, 4, false);
    EXPECT_FALSE(exists(out + ".0"));
    EXPECT_FALSE(exists(out + ".1"));
}

namespace {
// Every file of the directory, sorted, with its content.
std::vector<std::pair<std::string, std::string>> directoryState(const std::string &dir) {
    std::vector<std::pair<std::string, std::string>> files;
    DIR *d = opendir(dir.c_str());
    while (const struct dirent *entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            files.emplace_back(name, StorageTest::readFile(dir + "/" + name));
        }
    }
    closedir(d);
    // readdir returns names in no fixed order; sorting makes two listings comparable.
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

// An older output (split data files, index, type file) is byte-identical
// while the new one is written and is replaced whole at close, by one data
// file here: no file of either layout is left over.
TEST_F(DBWriterTest, older_output_stays_until_close_replaces_it) {
    const std::string out = db("old");
    writeFile(out + ".0", std::string("a\0", 2));
    writeFile(out + ".1", std::string("b\0", 2));
    // Offsets run across the split files: key 1 at offset 2 is the first byte of ".1".
    writeFile(out + ".index", "0\t0\t2\n1\t2\t2\n");
    writeDbtype(out, Dbtype::Aminoacid);
    // Taken before the writer exists, so that it holds the older files alone. The loop below goes
    // through these names, and files the writer adds for itself meanwhile do not disturb it.
    const auto before = directoryState(dir);
    DBWriter writer(out.c_str(), (out + ".index").c_str(), 1, DBWriter::ModePlain, Dbtype::Generic);
    writer.open();
    writer.writeData("new", 3, 5, 0);
    for (const auto &file : before) {
        EXPECT_EQ(readFile(path(file.first)), file.second) << file.first << " changed before close";
    }
    writer.close();
    const auto after = directoryState(dir);
    std::vector<std::string> names;
    for (const auto &file : after) {
        names.push_back(file.first);
    }
    // The whole directory is compared, so a leftover staging or lock file would fail the test as
    // well as an old split file.
    EXPECT_EQ(names, (std::vector<std::string>{"old", "old.dbtype", "old.index"}));
    EXPECT_EQ(readFile(out), std::string("new\0", 4));
    EXPECT_EQ(readFile(out + ".index"), "5\t0\t4\n");
    EXPECT_EQ(readFile(out + ".dbtype"), std::string("\x0c\0\0\0", 4));
}

// A writer whose files someone moved away while it wrote (mv NAME* elsewhere)
// would close into an empty output: it fails instead.
TEST_F(DBWriterTest, files_moved_away_fail_the_close) {
    const std::string out = db("moved");
    const std::string away = path("away");
    ASSERT_EQ(mkdir(away.c_str(), 0700), 0);
    // Both slots have written when the files are renamed. An open file follows a rename, so the
    // writes themselves would still succeed, and the loss has to be noticed at close.
    EXPECT_EXIT(
        {
            DBWriter w(out.c_str(), (out + ".index").c_str(), 2, DBWriter::ModePlain, Dbtype::Generic);
            w.open();
            w.writeData("a", 1, 1, 0);
            w.writeData("b", 1, 2, 1);
            for (const auto &file : directoryState(dir)) {
                const std::string &name = file.first;
                // Picks the files whose names begin with the output name and a dot, and leaves the
                // lock file where it is. The directory they are moved to does not match the
                // prefix.
                if (name.compare(0, 6, "moved.") == 0 && name.find(".lock") == std::string::npos) {
                    rename(path(name).c_str(), (away + "/" + name).c_str());
                }
            }
            w.close();
        },
        testing::ExitedWithCode(1), "of output .*moved was moved or removed by another process while this run wrote it");
    // The failed close must not publish an index or a type, which would make the output look like
    // a finished, empty database.
    EXPECT_FALSE(exists(out + ".dbtype"));
    EXPECT_FALSE(exists(out + ".index"));
}

// Three parts in different layouts: one data file, two split files, and one without a type file.
// Data is joined in the order of the list, so the parts start at 0, 3 and 8, and key 3 of the
// second part moves from offset 2 to 5.
TEST_F(DBWriterTest, merge_part_databases) {
    std::string parts[3] = {db("p0"), db("p1"), db("p2")};
    writeFile(parts[0], std::string("AA\0", 3));
    writeFile(parts[0] + ".index", "2\t0\t3\n");
    writeDbtype(parts[0], Dbtype::Prefilter);
    writeFile(parts[1] + ".0", std::string("B\0", 2));
    writeFile(parts[1] + ".1", std::string("CC\0", 3));
    writeFile(parts[1] + ".index", "1\t0\t2\n3\t2\t3\n");
    writeDbtype(parts[1], Dbtype::Prefilter);
    writeFile(parts[2], std::string("D\0", 2));
    writeFile(parts[2] + ".index", "0\t0\t2\n");
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string &p : parts) {
        files.emplace_back(p, p + ".index");
    }
    std::string out = db("joined");
    DBWriter::mergeResults(out, out + ".index", files);
    EXPECT_EQ(readFile(out), std::string("AA\0B\0CC\0D\0", 10));
    // The index is sorted by key over all parts, while the data stays in part order.
    EXPECT_EQ(readFile(out + ".index"), "0\t8\t2\n1\t3\t2\n2\t0\t3\n3\t5\t3\n");
    EXPECT_EQ(readFile(out + ".dbtype"), std::string("\x07\0\0\0", 4));
    // The parts are used up by the merge: data, split files, index and type file are gone
    // afterwards.
    for (const std::string &p : parts) {
        EXPECT_FALSE(exists(p));
        EXPECT_FALSE(exists(p + ".index"));
        EXPECT_FALSE(exists(p + ".dbtype"));
    }
    EXPECT_FALSE(exists(parts[1] + ".0"));
}

TEST_F(DBWriterTest, renumbered_database) {
    std::string d = db("renum");
    std::string idx = d + ".index";
    writeFile(d, std::string("E5\0E7\0E3\0", 9));
    writeFile(idx, "7\t3\t3\n3\t6\t3\n5\t0\t3\n");
    // By offset the old keys come in the order 5, 7, 3 and become 0, 1, 2; offsets and lengths
    // stay with their entries. Without a parent database no lookup file is written.
    DBWriter::createRenumberedDB(d, idx, "", "", DBReader<unsigned int>::OrderByOffset);
    EXPECT_EQ(readFile(idx), "0\t0\t3\n1\t3\t3\n2\t6\t3\n");
    EXPECT_FALSE(exists(d + ".lookup"));
    EXPECT_FALSE(exists(idx + "_tmp"));

    std::string parent = db("parent");
    writeFile(parent + ".index", "4\t0\t2\n");
    writeFile(parent + ".lookup", "4\tacc\t2\n");
    // Key 4 appears twice. Ordered by key and then offset, the entry at 0 becomes key 0 and the
    // one at 100 becomes key 1. Offset 100 lies past the nine bytes of the data file, so the
    // result rests on the index alone.
    writeFile(idx, "4\t100\t3\n4\t0\t3\n");
    DBWriter::createRenumberedDB(d, idx, parent, parent + ".index", DBReader<unsigned int>::OrderByKeyAndOffset);
    EXPECT_EQ(readFile(idx), "0\t0\t3\n1\t100\t3\n");
    // A line holds the new key, the old key in place of the parent's name, and the last column of
    // the parent's line for that old key. Both new keys come from 4 and so share its 2.
    EXPECT_EQ(readFile(d + ".lookup"), "0\t4\t2\n1\t4\t2\n");
}

TEST_F(DBWriterTest, sort_datafile_by_id_order) {
    std::string in = db("unordered");
    std::string text;
    std::string data;
    for (int i = 9; i >= 0; --i) {
        // The offset is the size before the entry is appended, so this line has to come first. Key
        // 9 gets offset 0, key 8 gets 3 and key 0 gets 27, which makes the file order the reverse
        // of the key order.
        text += std::to_string(i) + "\t" + std::to_string(data.size()) + "\t3\n";
        data += "e" + std::to_string(i) + std::string(1, '\0');
    }
    writeFile(in, data);
    writeFile(in + ".index", text);
    DBReader<unsigned int> reader(in.c_str(), (in + ".index").c_str(), 3, DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderNatural);
    std::string out = db("ordered");
    // Keeps parallel regions at three threads, the number of slots the reader and the writer were
    // created with; a higher thread number would have no slot.
    omp_set_num_threads(3);
    DBWriter writer(out.c_str(), (out + ".index").c_str(), 3, DBWriter::ModePlain, Dbtype::Generic);
    writer.open();
    writer.sortDatafileByIdOrder(reader);
    writer.close(true, true);
    reader.close();
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        expected += "e" + std::to_string(i) + std::string(1, '\0');
    }
    EXPECT_EQ(readFile(out), expected);
}

TEST_F(DBWriterTest, file_operations_move_whole_databases) {
    std::string a = db("a");
    writeFile(a + ".0", "x");
    writeFile(a + ".1", "y");
    writeFile(a + ".index", "i");
    writeFile(a + ".dbtype", "tttt");
    writeFile(a + ".lookup", "l");
    writeFile(a + ".source", "s");
    writeFile(a + "_h", "h");
    std::string b = db("b");
    // A split file with a higher number than those moved in. It would count as a third part of the
    // moved database, so the move has to remove it.
    writeFile(b + ".2", "stale");
    DBReader<unsigned int>::moveDb(a, b);
    EXPECT_EQ(readFile(b + ".0"), "x");
    EXPECT_EQ(readFile(b + ".1"), "y");
    EXPECT_FALSE(exists(b + ".2"));
    EXPECT_TRUE(exists(b + ".lookup"));
    // The move takes data, index, type and lookup; the source file and the header database stay
    // under the old name.
    EXPECT_TRUE(exists(a + ".source"));
    EXPECT_TRUE(exists(a + "_h"));

    std::string c = db("c");
    DBReader<unsigned int>::softlinkDb(b, c, DBFiles::Everything);
    char target[4096];
    // readlink does not terminate the string, so one byte of the buffer is kept for the null.
    ssize_t n = readlink((c + ".1").c_str(), target, sizeof(target) - 1);
    ASSERT_GT(n, 0);
    target[n] = '\0';
    // Links are made with absolute targets, since a relative target would be resolved from the
    // directory of the link.
    EXPECT_EQ(target[0], '/');
    EXPECT_EQ(readFile(c + ".1"), "y");

    DBReader<unsigned int>::removeDb(b);
    EXPECT_FALSE(exists(b + ".0"));
    EXPECT_FALSE(exists(b + ".index"));
    EXPECT_FALSE(exists(b + ".lookup"));

    std::string d = db("d");
    writeFile(d, "plain");
    writeFile(d + ".0", "split");
    // A plain file and a split file under one name leave open which of them is the database, so
    // the move stops.
    EXPECT_EXIT(DBReader<unsigned int>::moveDatafiles({d, d + ".0"}, db("e")), testing::ExitedWithCode(1),
                "Both merged and unmerged database exist at the same path");
    std::string x5 = db("x.5");
    writeFile(x5, "data");
    // A name that itself ends in a dot and a number is a whole database here, not split file 5 of
    // "x"; its data arrives under the plain target name.
    DBReader<unsigned int>::moveDb(x5, db("moved"));
    EXPECT_EQ(readFile(db("moved")), "data");
}

TEST_F(DBWriterTest, memory_counter_returns_to_its_start) {
    std::string out = db("counted");
    // The counter is shared by the process, so the test compares with its value at the start
    // rather than with zero.
    uint64_t before = MemoryTracker::getSize();
    DBWriter writer(out.c_str(), (out + ".index").c_str(), 3, DBWriter::ModeCompressed, Dbtype::Generic);
    writer.open(1 << 16);
    // Each slot accounts for its buffer of 65536 bytes and, in compressed mode, two more blocks of
    // 2097152. That is 4259840 per slot and 12779520 for three.
    EXPECT_EQ(MemoryTracker::getSize(), before + 3 * ((1 << 16) + 2 * 2097152));
    writer.writeData("x", 1, 1, 2);
    writer.close();
    // Just slot 2 was written to, but close has to give back the memory of the unused slots as
    // well.
    EXPECT_EQ(MemoryTracker::getSize(), before);
}

// A step of a killed run whose run directory was removed and made anew by a
// rerun while it wrote: its thread files went with the old directory, and
// the names it would merge into and write the type file under are the
// rerun's. It stops at close and touches none of them.
TEST_F(DBWriterTest, writerOfAReplacedRunDirectoryPublishesNothing) {
    const std::string run = path("run");
    const std::string out = run + "/out";
    const std::string idx = out + ".index";
    // The files are checked here afterwards: the child must work in this
    // process's scratch directory.
    testing::FLAGS_gtest_death_test_style = "fast";
    // The claim comes before the writer opens, so that the run is tied to the first directory. The
    // path is the same afterwards, but the new directory holds another ".run" content, and close
    // must go by that and not by the name.
    EXPECT_EXIT(
        {
            ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
            RunOwnership::claim(run);
            DBWriter w(out.c_str(), idx.c_str(), 2, DBWriter::ModePlain, 0);
            w.open();
            w.writeData("old", 3, 1, 0);
            w.writeData("run", 3, 2, 1);
            // The run directory goes, the rerun makes it anew and starts the
            // same step in it.
            ASSERT_EQ(rename(run.c_str(), (run + ".gone").c_str()), 0);
            ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
            writeFile(run + "/.run", "ffffffffffffffffffffffffffffffff");
            writeFile(out + ".0", "rerun");
            writeFile(out + ".lock", "");
            w.close();
        },
        testing::ExitedWithCode(1), "made anew by another run since this run started; the step stops");
    struct stat st;
    // The rerun's files use names this writer could also claim, so their unchanged content and
    // presence show that it neither renamed onto them nor cleaned them up.
    EXPECT_EQ(readFile(out + ".0"), "rerun");
    EXPECT_EQ(stat((out + ".lock").c_str(), &st), 0) << "the rerun's lock file was removed";
    // Names a finished close could have produced, merged or split, with index and type file; none
    // may appear in the new directory.
    for (const char *suffix : {"", ".index", ".dbtype", ".1", ".index.0"}) {
        EXPECT_NE(stat((out + suffix).c_str(), &st), 0) << "written: out" << suffix;
    }
}
