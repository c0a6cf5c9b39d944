// FASTA/FASTQ readers: record rules, offsets and line counts on every source kind,
// and the failures that must not pass for an early end of input.
#include "KSeqWrapper.h"
#include "MatrixTestUtil.h"

#include <gtest/gtest.h>

#include <bzlib.h>
#include <zlib.h>

#include <string>
#include <unistd.h>
#include <vector>

using testutil::TempDir;

namespace {

// Each reader is drained into Record values that own their bytes, and these are compared field by
// field with records worked out by hand or, for the large multi-source input, with those of the
// in-memory reader. readAll is the common path: it pulls entries until the end, checks the end and
// deletes the reader. The compression helpers build gzip and bzip2 inputs in a scratch directory,
// so one text can pass through several source kinds. Damaged and missing inputs are run in child
// processes, because the expected outcome there is an exit with code 1 and a message.
struct Record {
    std::string name, comment, sequence, qual;
    size_t headerOffset, sequenceOffset;
    int lineCount;
};

// Takes ownership: the reader must come from new or KSeqFactory, and the caller must not touch it
// afterwards. Each field is copied by pointer and length, so the records stay valid once the
// reader and its entry are gone.
std::vector<Record> readAll(KSeqWrapper *reader) {
    std::vector<Record> out;
    while (reader->ReadEntry()) {
        const KSeqWrapper::KSeqEntry &e = reader->entry;
        out.push_back({std::string(e.name.s, e.name.l), std::string(e.comment.s, e.comment.l),
                       std::string(e.sequence.s, e.sequence.l), std::string(e.qual.s, e.qual.l), e.headerOffset,
                       e.sequenceOffset, e.lineCount});
    }
    // The end must be lasting: one more call after the first false has to return false again, not
    // start over or repeat the last record.
    EXPECT_FALSE(reader->ReadEntry());
    delete reader;
    return out;
}

// The reader gets a bare pointer into text. That is enough because readAll deletes the reader
// before this call returns, while text is still alive.
std::vector<Record> readBuffer(const std::string &text) {
    return readAll(new KSeqBuffer(text.data(), text.size()));
}

// The function returns void because ASSERT_EQ needs that. A size mismatch leaves only this helper,
// before got[i] could be indexed past its end; the calling test goes on.
void expectRecords(const std::vector<Record> &expected, const std::vector<Record> &got) {
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].name, got[i].name);
        EXPECT_EQ(expected[i].comment, got[i].comment);
        EXPECT_EQ(expected[i].sequence, got[i].sequence);
        EXPECT_EQ(expected[i].qual, got[i].qual);
        EXPECT_EQ(expected[i].headerOffset, got[i].headerOffset);
        EXPECT_EQ(expected[i].sequenceOffset, got[i].sequenceOffset);
        EXPECT_EQ(expected[i].lineCount, got[i].lineCount);
    }
}

// Offsets by hand: '>' is byte 0, so the first header starts at 1, and its seven characters and
// line end put the sequence at 9. The second '>' is byte 17, giving 18 and 21. Line counts are 2
// and 0, since the final "GG" has no line end to count.
const std::string WORKED = ">s1 desc\nACGT\nAC\n>s2\nGG";

struct ParseCase {
    const char *label;
    std::string input;
    std::vector<Record> records;
};

// Header offsets point behind the marker, and sequence offsets at the byte after the header's line
// end, even if a blank line follows: in the Windows case the second record has 21 although "MK"
// starts at 23. The line count covers ended sequence lines, blank ones included, but not the '+'
// and quality lines of FASTQ. For ">\n" the sequence offset is 2, the size of the input itself.
TEST(KSeq, RecordRules) {
    const ParseCase cases[] = {
        {"worked example", WORKED, {{"s1", "desc", "ACGTAC", "", 1, 9, 2}, {"s2", "", "GG", "", 18, 21, 0}}},
        {"empty input", "", {}},
        {"banner before first record", "banner line\n\n>a\nMK\n", {{"a", "", "MK", "", 14, 16, 1}}},
        {"header alone", ">\n", {{"", "", "", "", 1, 2, 0}}},
        {"header without sequence", ">a x\n>b\nC", {{"a", "x", "", "", 1, 5, 0}, {"b", "", "C", "", 6, 8, 0}}},
        {"blank lines counted", ">a\nAC\n\nGT\n", {{"a", "", "ACGT", "", 1, 3, 3}}},
        {"marker inside a line is data", ">a\nA>C@+\n", {{"a", "", "A>C@+", "", 1, 3, 1}}},
        {"tab separates comment", ">a\tb c\nM\n", {{"a", "b c", "M", "", 1, 7, 1}}},
        {"bytes kept as they are", ">a\nac *-1 x\n", {{"a", "", "ac *-1 x", "", 1, 3, 1}}},
        {"fastq",
         "@r1 c\nACGT\n+\nIIII\n@r2\nGG\n+r2\n#!\n",
         {{"r1", "c", "ACGT", "IIII", 1, 6, 1}, {"r2", "", "GG", "#!", 19, 22, 1}}},
        {"fastq quality starting with @", "@r\nAC\n+\n@I\n", {{"r", "", "AC", "@I", 1, 3, 1}}},
        {"fastq multi-line", "@r\nAC\nGT\n+\nII\nII\n", {{"r", "", "ACGT", "IIII", 1, 3, 2}}},
        {"fastq, blank line, fasta",
         "@r\nAC\n+\nII\n\r\n\n>f\nMK\n",
         {{"r", "", "AC", "II", 1, 3, 1}, {"f", "", "MK", "", 15, 17, 1}}},
        {"@ record without + is fasta", "@a\nMK\n@b\nV", {{"a", "", "MK", "", 1, 3, 1}, {"b", "", "V", "", 7, 9, 0}}},
        {"fasta line starting with + stays fasta",
         ">a\nAC\n+GT\n>b\nM\n",
         {{"a", "", "AC+GT", "", 1, 3, 2}, {"b", "", "M", "", 11, 13, 1}}},
        {"windows line ends",
         ">a desc\r\nAC\r\nGT\r\n>b\r\n\r\nMK\r\n",
         {{"a", "desc", "ACGT", "", 1, 9, 2}, {"b", "", "MK", "", 18, 21, 2}}},
        {"windows fastq", "@r\r\nAC\r\n+\r\nII\r\n", {{"r", "", "AC", "II", 1, 4, 1}}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.label);
        expectRecords(c.records, readBuffer(c.input));
    }
}

// Records and headers crossing the 16 KiB block boundary read like small ones.
TEST(KSeq, LongRecordsAcrossBlocks) {
    std::string longSeq;
    for (int i = 0; i < 50000; ++i)
        longSeq += "ACGT"[i % 4];
    // The banner of 16380 bytes, its line end, '>', 'h' and the blank fill bytes 0 to 16383, so
    // the first 'c' of the comment is byte 16384 and the header is cut exactly at the boundary.
    std::string text = std::string(16380, 'x') + "\n>h " + std::string(100, 'c') + "\n" + longSeq.substr(0, 30000) +
                       "\n" + longSeq.substr(30000) + "\n>t\nA";
    const size_t h = 16382;
    // Behind the header offset come "h ", 100 comment characters and a line end, so the sequence
    // starts at 16485. Its 50000 residues and two line ends take 50002 bytes, then come '>' at s +
    // 50002, 't' at s + 50003 and the last "A" at s + 50005.
    const size_t s = h + 2 + 100 + 1;
    expectRecords({{"h", std::string(100, 'c'), longSeq, "", h, s, 2}, {"t", "", "A", "", s + 50002 + 1, s + 50005, 0}},
                  readBuffer(text));
}

// The file is closed before the path is returned, because gzclose writes the pending data and the
// stream's trailer. Callers can read or cut the file at once.
std::string writeGzip(const TempDir &dir, const std::string &name, const std::string &text) {
    std::string path = dir.path + "/" + name;
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
    return path;
}

std::string bzipBytes(const std::string &text) {
    // Incompressible text can grow, so the buffer has 2 % and 1024 bytes to spare: 10000 bytes of
    // text get 11224. The length goes in as this capacity and comes back as the compressed size,
    // which sets the length of the result.
    std::vector<char> out(text.size() + text.size() / 50 + 1024);
    unsigned int len = static_cast<unsigned int>(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char *>(text.data()), static_cast<unsigned int>(text.size()),
                             9, 0, 0);
    return std::string(out.data(), len);
}

// Appends by the count fread returns, so zero bytes inside compressed data are kept.
std::string readFile(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

// Same records and offsets (in decompressed bytes) from every source kind.
TEST(KSeq, EverySourceKind) {
    TempDir dir;
    std::string big;
    for (int i = 0; i < 3000; ++i) {
        big += ">seq" + std::to_string(i) + " some comment\nMKVLAAGIVGLLLAACQAQ\nPEPTIDE\n";
    }
    std::vector<Record> expected = readBuffer(big);
    ASSERT_EQ(3000u, expected.size());

    const std::string plain = dir.file("in.fasta", big);
    const std::string gz = writeGzip(dir, "in.fasta.gz", big);
    const std::string bz2 = dir.file("in.fasta.bz2", bzipBytes(big));
    // Two concatenated bzip2 streams (parallel compressors write these).
    const std::string half = big.substr(0, big.size() / 2);
    const std::string multi = dir.file("multi.fasta.bz2", bzipBytes(half) + bzipBytes(big.substr(half.size())));
    // The text is split by bytes, not at a record start. A reader that stopped after the first
    // gzip member, or began parsing afresh at the second, would not give the expected records and
    // offsets.
    const std::string gzMulti =
        dir.file("multi.fasta.gz",
                 readFile(writeGzip(dir, "a.gz", half)) + readFile(writeGzip(dir, "b.gz", big.substr(half.size()))));

    const struct {
        const char *file;
        int type;
    } sources[] = {
        {plain.c_str(), KSeqWrapper::KSEQ_FILE},   {gz.c_str(), KSeqWrapper::KSEQ_GZIP},
        {bz2.c_str(), KSeqWrapper::KSEQ_BZIP},     {multi.c_str(), KSeqWrapper::KSEQ_BZIP},
        {gzMulti.c_str(), KSeqWrapper::KSEQ_GZIP},
    };
    for (const auto &s : sources) {
        SCOPED_TRACE(s.file);
        KSeqWrapper *reader = KSeqFactory(s.file);
        // The type has to be checked first, since readAll deletes the reader.
        EXPECT_EQ(s.type, reader->type);
        expectRecords(expected, readAll(reader));
    }

    // Standard input: a pipe in place of descriptor 0.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // The real standard input is kept in a spare descriptor so that it can be put back for the
    // tests that run later in this process.
    const int savedStdin = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    const std::string small = WORKED;
    // Nothing reads the pipe yet, so the text must fit into the pipe's own buffer. The 23 bytes
    // here do; a text larger than that buffer would block this write forever.
    ASSERT_EQ(static_cast<ssize_t>(small.size()), write(fds[1], small.data(), small.size()));
    // The write end must be closed before reading, or the reader would wait for more bytes instead
    // of seeing the end of input.
    close(fds[1]);
    KSeqWrapper *stream = KSeqFactory("stdin");
    EXPECT_EQ(KSeqWrapper::KSEQ_STREAM, stream->type);
    std::vector<Record> got = readAll(stream);
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    expectRecords(readBuffer(WORKED), got);
}

// Only a lower-case ending with its dot selects a decompressor. "x.GZ", "x.bz" and a file called
// just "gz" are read as plain text, and a path ending in "/-" is an ordinary file, not standard
// input.
TEST(KSeq, FactoryChoosesByExactEnding) {
    TempDir dir;
    const struct {
        const char *name;
        int type;
    } rows[] = {
        {"-", KSeqWrapper::KSEQ_FILE},
        {"x.GZ", KSeqWrapper::KSEQ_FILE},
        {"x.bz", KSeqWrapper::KSEQ_FILE},
        {"gz", KSeqWrapper::KSEQ_FILE},
    };
    for (const auto &r : rows) {
        std::string path = dir.file(r.name, WORKED);
        KSeqWrapper *reader = KSeqFactory(path.c_str());
        EXPECT_EQ(r.type, reader->type) << r.name;
        EXPECT_EQ(2u, readAll(reader).size());
    }
}

TEST(KSeqDeath, DamagedInputIsAnError) {
    TempDir dir;
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += ">s" + std::to_string(i) + "\nMKVLAAGIVGLLLAACQAQPEPTIDE\n";
    std::string gzBytes = readFile(writeGzip(dir, "full.gz", big));
    std::string bzBytes = bzipBytes(big);
    const std::string truncatedGz = dir.file("cut.fa.gz", gzBytes.substr(0, gzBytes.size() / 2));
    const std::string truncatedBz = dir.file("cut.fa.bz2", bzBytes.substr(0, bzBytes.size() / 2));
    std::string corrupt = bzBytes;
    // Flipping bits with a nonzero mask is sure to change the byte. The length stays the same, so
    // this input must be told apart from the truncated one.
    corrupt[corrupt.size() / 2] ^= 0x55;
    const std::string corruptBz = dir.file("bad.fa.bz2", corrupt);
    // A damaged FASTQ record is no end of the input: the records after it
    // would be lost.
    const std::string fastqHundred = [] {
        std::string text;
        for (int i = 1; i <= 200; ++i) {
            text += "@r" + std::to_string(i) + "\nACGTACGT\n+\n" + (i == 100 ? "IIIIIII" : "IIIIIIII") + "\n";
        }
        return text;
    }();
    const struct {
        std::string file;
        const char *message;
    } cases[] = {
        {truncatedGz, "Could not read .*cut\\.fa\\.gz: truncated gzip stream"},
        {truncatedBz, "Could not read .*cut\\.fa\\.bz2: truncated bzip2 stream"},
        {corruptBz, "Could not read .*bad\\.fa\\.bz2: corrupt bzip2 stream"},
        {dir.path, "Could not read .*: Is a directory"},
        {dir.file("short_mid.fq", fastqHundred),
         "Could not read .*short_mid\\.fq: FASTQ record 100 \\(r100\\): its quality is not as long as its sequence"},
        {writeGzip(dir, "short_mid.fq.gz", fastqHundred),
         "Could not read .*short_mid\\.fq\\.gz: FASTQ record 100 \\(r100\\): its quality is not as long"},
        {dir.file("short_end.fq", "@a\nAC\n+\nII\n@b\nACGT\n+\nII"),
         "short_end\\.fq: FASTQ record 2 \\(b\\): its quality"},
        {dir.file("long_first.fq", "@a\nAC\n+\nIII\n@b\nAC\n+\nII\n"),
         "long_first\\.fq: FASTQ record 1 \\(a\\): its quality"},
        {dir.file("plus_at_end.fq", "@a\nAC\n+"),
         "plus_at_end\\.fq: FASTQ record 1 \\(a\\): the input ends before its quality"},
        // Short by exactly the next header's length: the quality takes that
        // header, and the rest of that record is left over.
        {dir.file("took_header.fq", "@a\nACGT\n+\nII\n@b\nAC\n+\nII\n@c\nGG\n+\nII\n"),
         "took_header\\.fq: FASTQ record 1 \\(a\\): the text after its quality starts no record"},
        {dir.file("junk_at_end.fq", "@a\nAC\n+\nII\nAC\n"), "junk_at_end\\.fq: FASTQ record 1 \\(a\\): the text after"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // The block runs in a child process. exit(0) is reached only when the reader takes the
        // damage for a normal end, and that fails the expected code 1. The message is a regular
        // expression searched in the child's standard error, hence the escaped dots and brackets.
        EXPECT_EXIT(
            {
                KSeqWrapper *r = KSeqFactory(c.file.c_str());
                while (r->ReadEntry()) {
                }
                delete r;
                exit(0);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
    const std::string missing[] = {dir.path + "/none.fa", dir.path + "/none.fa.gz", dir.path + "/none.fa.bz2"};
    for (const std::string &m : missing) {
        // A file that cannot be opened ends the process inside the factory, before any entry is
        // asked for.
        EXPECT_EXIT(KSeqFactory(m.c_str()), ::testing::ExitedWithCode(1), "none\\.fa.*: No such file or directory");
    }
}

} // namespace
