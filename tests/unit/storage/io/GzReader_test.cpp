// GzReader: decoder choice by file name and the line assembly rules (last
// line without line feed, blank lines, long lines, CR kept, NUL inside a piece).
#include "io/GzReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ScratchDir.h"

namespace {

// Writes the same bytes as plain and gzip files, reads them back through GzReader and compares the
// lines, so both decoders are held to one set of rules. The helpers put files in a directory
// shared by the whole process, so tests must not rely on a name another test writes. Further cases
// check which decoder a name selects and how a failed open shows.
std::string tmpPath(const std::string &name) {
    return testscratch::processDir().file(name);
}

void writePlain(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), bytes.size());
}

// gzclose flushes the remaining data and writes the gzip trailer, so it must run before the file
// is read.
void writeGzip(const std::string &path, const std::string &bytes) {
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, bytes.data(), bytes.size());
    gzclose(gz);
}

std::vector<std::string> readAll(const std::string &path) {
    GzReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.getline(line)) {
        lines.push_back(line);
    }
    // Asking again after the end must still give false, not repeat the last line.
    EXPECT_FALSE(reader.getline(line));
    return lines;
}

} // namespace

// In the NUL row the length 12 is explicit because the literal would otherwise stop at the NUL.
// The piece "ab\0cd\n" is cut to "ab", losing its line feed too, so "ef" joins it as "abef".
TEST(GzReader, line_rules_plain_and_gzip) {
    const std::string longLine(10000, 'L');
    struct Row {
        const char *what;
        std::string bytes;
        std::vector<std::string> lines;
    } rows[] = {
        {"last line without line feed", "a\nb", {"a", "b"}},
        {"final line feed adds no empty line", "a\nb\n", {"a", "b"}},
        {"blank line in the middle", "a\n\nb\n", {"a", "", "b"}},
        {"long line returned whole", longLine + "\nz\n", {longLine, "z"}},
        {"carriage return kept", "a\r\nb\n", {"a\r", "b"}},
        {"empty file", "", {}},
        {"NUL drops the rest of its piece", std::string("ab\0cd\nef\ngh\n", 12), {"abef", "gh"}},
    };
    for (const auto &r : rows) {
        std::string plain = tmpPath("plain.txt");
        writePlain(plain, r.bytes);
        EXPECT_EQ(readAll(plain), r.lines) << r.what << " (plain)";
        std::string gz = tmpPath("comp.txt.gz");
        writeGzip(gz, r.bytes);
        EXPECT_EQ(readAll(gz), r.lines) << r.what << " (gzip)";
    }
}

TEST(GzReader, decoder_chosen_by_name) {
    struct Row {
        const char *suffix;
        int kind;
    } rows[] = {{".gz", GzReader::KIND_GZIP},
                {".GZ", GzReader::KIND_PLAIN},
                {".gzip", GzReader::KIND_PLAIN},
                {".txt", GzReader::KIND_PLAIN}};
    // Every file here holds gzip data, so the first line shows whether it was decompressed; only
    // the exact lowercase ".gz" does so.
    for (const auto &r : rows) {
        std::string path = tmpPath(std::string("kind") + r.suffix);
        writeGzip(path, "x\n");
        GzReader reader(path);
        EXPECT_FALSE(reader.failed);
        EXPECT_EQ(reader.kind, r.kind) << r.suffix;
        std::string line;
        ASSERT_TRUE(reader.getline(line));
        if (r.kind == GzReader::KIND_GZIP) {
            EXPECT_EQ(line, "x");
        } else {
            EXPECT_NE(line, "x") << "compressed bytes must be read raw for " << r.suffix;
        }
    }
    // This name is shorter than the suffix ".gz", so the suffix check must cope with that length.
    GzReader shortName("gz");
    EXPECT_EQ(shortName.kind, GzReader::KIND_PLAIN);
}

// zlib passes input without a gzip header through unchanged, so the gzip decoder still yields
// these lines.
TEST(GzReader, gz_name_with_plain_content_is_read_transparently) {
    std::string path = tmpPath("plain_content.gz");
    writePlain(path, "one\ntwo\n");
    EXPECT_EQ(readAll(path), (std::vector<std::string>{"one", "two"}));
}

TEST(GzReader, missing_file_fails_quietly) {
    for (const char *name : {"/nonexistent/x.txt", "/nonexistent/x.gz"}) {
        GzReader reader(name);
        EXPECT_TRUE(reader.failed);
        // The old content shows that a failed getline clears the string.
        std::string line = "junk";
        EXPECT_FALSE(reader.getline(line));
        EXPECT_TRUE(line.empty());
    }
}
