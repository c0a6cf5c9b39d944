// The scanner over its block buffer: however the source splits the input into
// reads (single bytes, odd sizes, whole blocks), every record comes out the
// same, including lines, headers and FASTQ qualities that straddle a block end.
#include "KSeqScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Record {
    std::string name, comment, sequence, qual;
    size_t headerOffset, sequenceOffset;
    int lineCount;
    bool operator==(const Record &o) const {
        return name == o.name && comment == o.comment && sequence == o.sequence && qual == o.qual &&
               headerOffset == o.headerOffset && sequenceOffset == o.sequenceOffset && lineCount == o.lineCount;
    }
};

// Reads text with reads of at most `step` bytes.
std::vector<Record> scan(const std::string &text, size_t step) {
    size_t position = 0;
    KSeqScanner scanner([&](char *buffer, size_t capacity) {
        const size_t n = std::min(std::min(capacity, step), text.size() - position);
        memcpy(buffer, text.data() + position, n);
        position += n;
        return n;
    });
    std::vector<Record> out;
    KSeqWrapper::KSeqEntry e;
    while (scanner.readRecord(e)) {
        out.push_back({std::string(e.name.s, e.name.l), std::string(e.comment.s, e.comment.l),
                       std::string(e.sequence.s, e.sequence.l), std::string(e.qual.s, e.qual.l), e.headerOffset,
                       e.sequenceOffset, e.lineCount});
    }
    return out;
}

std::string residues(size_t n, size_t seed) {
    std::string s(n, 'A');
    for (size_t i = 0; i < n; ++i)
        s[i] = "ACDEFGHIKLMNPQRSTVWY"[(i * 7 + seed) % 20];
    return s;
}

} // namespace

TEST(KSeqScannerBlocks, RecordsDoNotDependOnReadSizes) {
    const size_t block = KSeqScanner::BUFFER_SIZE;
    struct Case {
        const char *label;
        std::string text;
    };
    std::string fasta;
    for (size_t i = 0; fasta.size() < 2 * block + 5000; ++i) {
        fasta += ">r" + std::to_string(i) + (i % 3 ? " comment " + std::to_string(i) : "") + (i % 5 ? "\n" : "\r\n");
        fasta += residues(60 + (i * 131) % 9000, i) + "\n";
        if (i % 4 == 0) fasta += residues(17, i) + "\r\n\n";
    }
    std::string fastq;
    for (size_t i = 0; fastq.size() < block + 3000; ++i) {
        const std::string s = residues(50 + (i * 53) % 700, i);
        fastq += "@q" + std::to_string(i) + "\n" + s + "\n+\n" + std::string(s.size(), 'I') + "\n";
    }
    // A header line and a long sequence line both cut by the first block end.
    std::string straddle = std::string(block - 3, 'x') + "\n>long name here\n" + residues(3 * block, 1) + "\n>t\nA";
    const Case cases[] = {{"fasta", fasta}, {"fastq", fastq}, {"straddle", straddle}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<Record> whole = scan(c.text, block);
        ASSERT_GT(whole.size(), 1u);
        for (size_t step : {size_t(1), size_t(7), size_t(4093), block - 1}) {
            SCOPED_TRACE(step);
            EXPECT_TRUE(scan(c.text, step) == whole);
        }
    }
    const std::vector<Record> s = scan(straddle, block);
    ASSERT_EQ(2u, s.size());
    EXPECT_EQ("long", s[0].name);
    EXPECT_EQ("name here", s[0].comment);
    EXPECT_EQ(residues(3 * block, 1), s[0].sequence);
    EXPECT_EQ(block - 1, s[0].headerOffset);
    EXPECT_EQ(1, s[0].lineCount);
}
