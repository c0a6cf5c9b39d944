// Tar reader/writer: header parsing of hand-made blocks (checksums, number
// forms, long names, null records, truncation, oversized members) and
// write/read round trips through plain and gzip streams.
#include "io/TarArchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "ScratchDir.h"

namespace {

std::string tmpPath(const std::string &name) {
    return testscratch::processDir().file(name);
}

// Binary mode keeps the archive bytes as they are. A file that cannot be opened reads as an empty
// string, so callers notice it only through the size or content they compare.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever an earlier call left at this path. The stream closes when the function
// returns, so the bytes are in the file before a reader opens it.
void spit(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), bytes.size());
}

// A header block with the given raw fields and a correct checksum.
std::string makeBlock(const std::string &name, const std::string &mode, const std::string &size, char type,
                      bool fixChecksum = true) {
    // Fields that are not filled in stay zero. Each replace below swaps equal lengths, so the
    // block keeps its 512 bytes.
    std::string b(512, '\0');
    // A name of 100 characters fills its field completely and leaves no terminating zero, which
    // the 99-character test relies on.
    b.replace(0, std::min<size_t>(name.size(), 100), name.substr(0, 100));
    b.replace(100, mode.size(), mode);
    b.replace(124, size.size(), size);
    b[156] = type;
    // The sum covers the fields above, so it has to be computed after they are all in place.
    if (fixChecksum) {
        unsigned sum = 0;
        for (size_t i = 0; i < 512; i++) {
            // The eight checksum bytes count as spaces whatever they hold, because the sum cannot
            // include itself. They add 8 * 32 = 256.
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(b[i]);
        }
        char text[8];
        // Six octal digits are always enough: the sum is at most 512 * 255 = 130560, which is
        // 377000 in octal. The seventh byte copied below is the terminating zero, and a space
        // closes the field.
        snprintf(text, sizeof(text), "%06o", sum);
        b.replace(148, 7, std::string(text, 7));
        b[155] = ' ';
    }
    return b;
}

// Writes the bytes to one reused file and returns the code of the first header read. The archive
// stays open so that the caller can read on, and the caller must close it. The open check is an
// EXPECT because the ASSERT macros need a function returning void.
int readFirst(const std::string &bytes, mtar_member_header &h, mtar_t &tar) {
    std::string path = tmpPath("read.tar");
    spit(path, bytes);
    EXPECT_EQ(mtar_open(&tar, path.c_str(), "r"), MTAR_ESUCCESS);
    return mtar_read_header(&tar, &h);
}

} // namespace

TEST(TarArchive, strerror_table) {
    struct {
        int code;
        const char *text;
    } rows[] = {
        {0, "success"},          {-1, "failure"},        {-2, "could not open"}, {-3, "could not read"},
        {-4, "could not write"}, {-5, "could not seek"}, {-6, "bad checksum"},   {-7, "null record"},
        {-8, "file not found"},  {-9, "unknown error"},  {1, "unknown error"},
    };
    // Codes just outside the table, -9 below it and 1 above it, must both fall back to the unknown
    // text.
    for (const auto &r : rows) {
        EXPECT_STREQ(mtar_strerror(r.code), r.text) << r.code;
    }
}

TEST(TarArchive, mode_field_forms_all_read_as_420) {
    // Octal 644 is 6 * 64 + 4 * 8 + 4 = 420. The forms differ in padding: leading zeros with a
    // closing space, a zero terminator, and leading spaces. The explicit length 4 keeps the zero
    // byte in the second string.
    const std::string forms[] = {std::string("0000644 "), std::string("644\0", 4), std::string("  644")};
    for (const auto &mode : forms) {
        mtar_t tar;
        mtar_member_header h;
        ASSERT_EQ(readFirst(makeBlock("f", mode, "1", '0'), h, tar), MTAR_ESUCCESS) << mode;
        EXPECT_EQ(h.mode, 420u) << mode;
        mtar_close(&tar);
    }
}

TEST(TarArchive, header_cases) {
    struct Row {
        const char *what;
        std::string bytes;
        int code;
    };
    std::string nullWithName = makeBlock("named", "644", "0", '0');
    // Clearing only the first checksum byte is enough to make a null record. The name and the
    // other checksum digits stay in place and must not change the result.
    nullWithName[148] = '\0';
    std::string badSum = makeBlock("x", "644", "5", '0');
    // Changed after the checksum was computed: 'y' is one more than 'x', so the stored sum is off
    // by one.
    badSum[0] = 'y';
    // Sizes are octal and must fit 32 bits. 37777777777 is 2^32 - 1 and passes, 40000000000 is
    // 2^32 and fails, and 77777777777 is 2^33 - 1. The base-256 row encodes 2^32 too: its first
    // byte has the high bit set, and the 1 is followed by four zero bytes.
    Row rows[] = {
        {"null record even with a name", nullWithName, MTAR_ENULLRECORD},
        {"wrong checksum", badSum, MTAR_EBADCHKSUM},
        {"file ends inside a header", makeBlock("x", "644", "0", '0').substr(0, 300), MTAR_EREADFAIL},
        {"empty file", std::string(), MTAR_EREADFAIL},
        {"octal size past 32 bits", makeBlock("big", "644", "77777777777", '0'), MTAR_EFAILURE},
        {"size exactly 4 GiB", makeBlock("big", "644", "40000000000", '0'), MTAR_EFAILURE},
        {"base-256 size", makeBlock("big", "644", std::string("\x80\0\0\0\0\0\0\1\0\0\0\0", 12), '0'), MTAR_EFAILURE},
        {"largest 32-bit size", makeBlock("ok", "644", "37777777777", '0'), MTAR_ESUCCESS},
    };
    for (auto &r : rows) {
        mtar_t tar;
        mtar_member_header h;
        memset(&h, 0, sizeof(h));
        // A marker that shows whether a failed read touched the caller's header. It must survive
        // each error code in the table.
        strcpy(h.name, "previous");
        int code = readFirst(r.bytes, h, tar);
        EXPECT_EQ(code, r.code) << r.what;
        if (code != MTAR_ESUCCESS) {
            EXPECT_STREQ(h.name, "previous") << r.what;
        }
        mtar_close(&tar);
    }
}

TEST(TarArchive, name_of_100_chars_keeps_99) {
    std::string name(100, 'n');
    mtar_t tar;
    mtar_member_header h;
    ASSERT_EQ(readFirst(makeBlock(name, "644", "0", '0'), h, tar), MTAR_ESUCCESS);
    // The last of the 100 characters gives way to the terminating zero in h.name.
    EXPECT_EQ(std::string(h.name), std::string(99, 'n'));
    mtar_close(&tar);
}

TEST(TarArchive, long_name_record_has_empty_names_and_its_size) {
    mtar_t tar;
    mtar_member_header h;
    // The size field is octal, so "15" means 13 bytes. They hold the real name, which is why both
    // name fields of this header come back empty instead of showing the placeholder.
    ASSERT_EQ(readFirst(makeBlock("././@LongLink", "644", "15", 'L'), h, tar), MTAR_ESUCCESS);
    EXPECT_EQ(h.type, 'L');
    EXPECT_STREQ(h.name, "");
    EXPECT_STREQ(h.linkname, "");
    EXPECT_EQ(h.size, 13u);
    // The archive object keeps the size of the current member as well, and it must agree with the
    // header handed to the caller.
    EXPECT_EQ(tar.member_size, 13u);
    mtar_close(&tar);
}

TEST(TarArchive, member_sizes_and_padding) {
    // An archive is a 512-byte header, the data padded to a multiple of 512, and 1024 closing zero
    // bytes. Size 513 needs two data blocks: 512 + 1024 + 1024 = 2560. Size 0 has no data block.
    struct {
        uint64_t size;
        size_t archiveBytes;
    } rows[] = {
        {0, 512 + 1024},
        {1, 1024 + 1024},
        {512, 1024 + 1024},
        {513, 512 + 1024 + 1024},
    };
    for (const auto &r : rows) {
        std::string path = tmpPath("sizes.tar");
        mtar_t tar;
        ASSERT_EQ(mtar_open(&tar, path.c_str(), "w"), MTAR_ESUCCESS);
        std::string data(r.size, 'd');
        ASSERT_EQ(mtar_write_file_header(&tar, "m", r.size), MTAR_ESUCCESS);
        ASSERT_EQ(mtar_write_data(&tar, data.data(), data.size()), MTAR_ESUCCESS);
        ASSERT_EQ(mtar_write_finalize(&tar), MTAR_ESUCCESS);
        // Read after finalize, so the counter includes padding and the closing zeros, and it must
        // match the file size checked after close.
        EXPECT_EQ(tar.bytes_written, r.archiveBytes) << r.size;
        ASSERT_EQ(mtar_close(&tar), MTAR_ESUCCESS);
        std::string bytes = slurp(path);
        ASSERT_EQ(bytes.size(), r.archiveBytes) << r.size;
        EXPECT_EQ(bytes.substr(bytes.size() - 1024), std::string(1024, '\0'));
    }
}

TEST(TarArchive, oversized_member_is_refused_by_the_writer) {
    std::string path = tmpPath("huge.tar");
    mtar_t tar;
    ASSERT_EQ(mtar_open(&tar, path.c_str(), "w"), MTAR_ESUCCESS);
    // One byte past the limit. The refusal has to come before any output, otherwise a stray header
    // would remain in the archive.
    EXPECT_EQ(mtar_write_file_header(&tar, "huge", MTAR_MAX_MEMBER_SIZE + 1), MTAR_EFAILURE);
    EXPECT_EQ(tar.bytes_written, 0u);
    mtar_close(&tar);
}

// Several members, one with a long name, written and read back, plain and gzip.
TEST(TarArchive, round_trip_plain_and_gzip) {
    // 154 characters do not fit the 100-byte name field, so this member goes through the long name
    // record.
    const std::string longName = std::string(150, 'a') + ".txt";
    const std::pair<std::string, std::string> members[] = {
        {"first.txt", "hello\n"},
        {"empty", ""},
        {longName, std::string(700, 'x')},
    };
    for (bool gz : {false, true}) {
        std::string path = tmpPath(gz ? "rt.tar.gz" : "rt.tar");
        mtar_t tar;
        ASSERT_EQ(gz ? mtar_gzopenw(&tar, path.c_str()) : mtar_open(&tar, path.c_str(), "w"), MTAR_ESUCCESS);
        for (const auto &m : members) {
            ASSERT_EQ(mtar_write_file_header(&tar, m.first.c_str(), m.second.size()), MTAR_ESUCCESS);
            ASSERT_EQ(mtar_write_data(&tar, m.second.data(), m.second.size()), MTAR_ESUCCESS);
        }
        // Finalize writes the null records that the last header read of this test expects, and it
        // has to come before close.
        ASSERT_EQ(mtar_write_finalize(&tar), MTAR_ESUCCESS);
        ASSERT_EQ(mtar_close(&tar), MTAR_ESUCCESS);

        ASSERT_EQ(gz ? mtar_gzopen(&tar, path.c_str()) : mtar_open(&tar, path.c_str(), "r"), MTAR_ESUCCESS);
        for (const auto &m : members) {
            mtar_member_header h;
            ASSERT_EQ(mtar_read_header(&tar, &h), MTAR_ESUCCESS);
            std::string name = h.name;
            // The long name arrives as the data of a record of its own. The next header, read into
            // the same h, then describes the member itself.
            if (h.type == MTAR_TGNU_LONGNAME) {
                std::string buf(h.size, '\0');
                ASSERT_EQ(mtar_read_data(&tar, &buf[0], h.size), MTAR_ESUCCESS);
                // Taking the text up to the first zero gives the right name whether or not the
                // record's size counts a terminator.
                name = buf.c_str();
                ASSERT_EQ(mtar_read_header(&tar, &h), MTAR_ESUCCESS);
            }
            EXPECT_EQ(name, m.first);
            EXPECT_EQ(h.type, MTAR_TREG);
            EXPECT_EQ(h.mode, 0644u);
            std::string data(h.size, '\0');
            if (h.size > 0) {
                ASSERT_EQ(mtar_read_data(&tar, &data[0], h.size), MTAR_ESUCCESS);
            }
            EXPECT_EQ(data, m.second);
        }
        mtar_member_header h;
        // After the 700-byte member the reader must step over 324 bytes of padding to find the
        // null record.
        EXPECT_EQ(mtar_read_header(&tar, &h), MTAR_ENULLRECORD);
        mtar_close(&tar);
    }
}

TEST(TarArchive, skip_data_reaches_next_member) {
    std::string path = tmpPath("skip.tar");
    mtar_t tar;
    ASSERT_EQ(mtar_open(&tar, path.c_str(), "w"), MTAR_ESUCCESS);
    mtar_write_file_header(&tar, "a", 1000);
    // The temporary string lives until the end of the statement, so its data pointer is valid
    // during the call.
    mtar_write_data(&tar, std::string(1000, 'a').data(), 1000);
    mtar_write_file_header(&tar, "b", 1);
    mtar_write_data(&tar, "b", 1);
    mtar_write_finalize(&tar);
    mtar_close(&tar);
    for (bool gz : {false, true}) {
        // gzopen reads a file that is not compressed as plain bytes.
        ASSERT_EQ(gz ? mtar_gzopen(&tar, path.c_str()) : mtar_open(&tar, path.c_str(), "r"), MTAR_ESUCCESS);
        mtar_member_header h;
        ASSERT_EQ(mtar_read_header(&tar, &h), MTAR_ESUCCESS);
        // Skipping must cover the padding as well: 1000 bytes occupy 1024, so the header of "b"
        // starts at 512 + 1024 = 1536.
        ASSERT_EQ(mtar_skip_data(&tar), MTAR_ESUCCESS);
        ASSERT_EQ(mtar_read_header(&tar, &h), MTAR_ESUCCESS);
        EXPECT_STREQ(h.name, "b");
        char c = 0;
        ASSERT_EQ(mtar_read_data(&tar, &c, 1), MTAR_ESUCCESS);
        EXPECT_EQ(c, 'b');
        EXPECT_EQ(mtar_read_header(&tar, &h), MTAR_ENULLRECORD);
        mtar_close(&tar);
    }
}

TEST(TarArchive, member_without_null_records_then_short_read) {
    // One complete member, 3 bytes of data plus 509 of padding, and then the file just ends.
    std::string bytes = makeBlock("a", "644", "3", '0') + "abc" + std::string(509, '\0');
    mtar_t tar;
    mtar_member_header h;
    ASSERT_EQ(readFirst(bytes, h, tar), MTAR_ESUCCESS);
    char buf[3];
    ASSERT_EQ(mtar_read_data(&tar, buf, 3), MTAR_ESUCCESS);
    // Without null records the end shows up as a read failure, not as MTAR_ENULLRECORD, so a
    // caller can tell the two endings apart.
    EXPECT_EQ(mtar_read_header(&tar, &h), MTAR_EREADFAIL);
    mtar_close(&tar);
}

TEST(TarArchive, open_missing_file_fails) {
    mtar_t tar;
    EXPECT_EQ(mtar_open(&tar, "/nonexistent/dir/x.tar", "r"), MTAR_EOPENFAIL);
    EXPECT_EQ(mtar_gzopen(&tar, "/nonexistent/dir/x.tar.gz"), MTAR_EOPENFAIL);
}
