// ORF finding in every start mode and frame on both strands, and the ORF header line.
#include "Orf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the checked fields of an Orf::SequenceLocation without the id, so that a whole result
// vector can be compared with a literal list, element by element and in order.
struct Found {
    size_t from, to;
    bool incompleteStart, incompleteEnd;
    int strand;
    bool operator==(const Found &o) const {
        return from == o.from && to == o.to && incompleteStart == o.incompleteStart &&
               incompleteEnd == o.incompleteEnd && strand == o.strand;
    }
};

// gtest finds this operator through the namespace of Found and prints readable values on a
// mismatch; the first case shows up as {0-5 s1 e0 followed by the strand value.
std::ostream &operator<<(std::ostream &os, const Found &f) {
    return os << "{" << f.from << "-" << f.to << " s" << f.incompleteStart << " e" << f.incompleteEnd << " " << f.strand
              << "}";
}

struct OrfCase {
    const char *label;
    std::string bases;
    // forward and reverse are bit masks of reading frames: 1, 2 and 4 pick frames 1, 2 and 3, 7
    // picks all three and 0 skips the strand. In mode 2 an ORF begins at a start codon if the
    // stretch has one (AAAATGTAG gives 3-5), while modes 0 and 1 keep an open stretch from the
    // sequence start. After a stop, mode 1 restarts at the next codon even without a start codon.
    unsigned int forward, reverse, mode;
    // Both limits count codons, not bases. ATGAAA has 2 codons and fails a minimum of 3; in
    // ATGNNNXAATAG the codons NNN and XAA are the two gaps, so a limit of 1 drops the ORF and 2
    // keeps it.
    size_t minLength, maxGaps;
    std::vector<Found> expected;
    unsigned int table;
    bool allStarts;
};

TEST(Orf, FindAllModesAndFrames) {
    const int P = Orf::STRAND_PLUS, M = Orf::STRAND_MINUS;
    // Positions are 0-based and inclusive, and the stop codon is left out: ATGAAATAG gives 0-5,
    // with TAG at 6-8. On the minus strand they count along the reverse complement, so CTATTTCAT
    // also gives 0-5.
    const OrfCase cases[] = {
        {"ATG at frame start, mode 0", "ATGAAATAG", 1, 0, 0, 1, 100, {{0, 5, true, false, P}}, 1, false},
        {"ATG at frame start, mode 1", "ATGAAATAG", 1, 0, 1, 1, 100, {{0, 5, true, false, P}}, 1, false},
        {"ATG at frame start, mode 2", "ATGAAATAG", 1, 0, 2, 1, 100, {{0, 5, false, false, P}}, 1, false},
        {"late start, mode 0", "AAAATGTAG", 1, 0, 0, 1, 100, {{0, 5, true, false, P}}, 1, false},
        {"late start, mode 2", "AAAATGTAG", 1, 0, 2, 1, 100, {{3, 5, false, false, P}}, 1, false},
        {"two ORFs, mode 0",
         "ATGAAATAGATGCCCTAA",
         1,
         0,
         0,
         1,
         100,
         {{0, 5, true, false, P}, {9, 14, false, false, P}},
         1,
         false},
        {"mode 1 restarts after the stop",
         "ATGAAATAGCCCCCCTAA",
         1,
         0,
         1,
         1,
         100,
         {{0, 5, true, false, P}, {9, 14, false, false, P}},
         1,
         false},
        {"no stop: last codon closes", "ATGAAA", 1, 0, 0, 1, 100, {{0, 5, true, true, P}}, 1, false},
        {"stop after stop, mode 1",
         "AAATAGTAGCCC",
         1,
         0,
         1,
         1,
         100,
         {{0, 2, true, false, P}, {9, 11, false, true, P}},
         1,
         false},
        {"min length drops short", "ATGAAATAG", 1, 0, 0, 3, 100, {}, 1, false},
        {"frame 2 only", "CATGAAATAGC", 2, 0, 2, 1, 100, {{1, 6, false, false, P}}, 1, false},
        {"frame 3 only", "CCATGAAATAG", 4, 0, 2, 1, 100, {{2, 7, false, false, P}}, 1, false},
        {"all frames, ends ordered by stop position",
         "ATGCCCTGAATGTAA",
         7,
         0,
         2,
         1,
         100,
         {{0, 5, false, false, P}, {1, 12, true, true, P}, {2, 13, true, true, P}, {9, 11, false, false, P}},
         1,
         false},
        {"gaps over the limit drop the ORF", "ATGNNNXAATAG", 1, 0, 2, 1, 1, {}, 1, false},
        {"gaps at the limit keep the ORF", "ATGNNNXAATAG", 1, 0, 2, 1, 2, {{0, 8, false, false, P}}, 1, false},
        {"RNA read as DNA", "AUGAAAUAG", 1, 0, 2, 1, 100, {{0, 5, false, false, P}}, 1, false},
        {"lower case", "atgaaatag", 1, 0, 2, 1, 100, {{0, 5, false, false, P}}, 1, false},
        {"reverse strand", "CTATTTCAT", 0, 1, 2, 1, 100, {{0, 5, false, false, M}}, 1, false},
        {"both strands", "ATGAAATAG", 1, 1, 2, 1, 100, {{0, 5, false, false, P}, {0, 8, true, true, M}}, 1, false},
        {"table 11 alternative start", "CCCGTGAAATAG", 1, 0, 2, 1, 100, {{3, 8, false, false, P}}, 11, true},
        {"only ATG without all starts", "CCCGTGAAATAG", 1, 0, 2, 1, 100, {{0, 8, true, false, P}}, 11, false},
        {"no stop codons in table 27", "ATGTAATAGTGA", 1, 0, 0, 1, 100, {{0, 11, true, true, P}}, 27, false},
    };
    for (const OrfCase &c : cases) {
        SCOPED_TRACE(c.label);
        Orf orf(c.table, c.allStarts);
        // findAll works on the sequence stored here. A failed ASSERT leaves the whole test, so the
        // remaining cases would not run.
        ASSERT_TRUE(orf.setSequence(c.bases.c_str(), c.bases.size()));
        std::vector<Orf::SequenceLocation> result;
        orf.findAll(result, c.minLength, 1000, c.maxGaps, c.forward, c.reverse, c.mode);
        std::vector<Found> got;
        for (const auto &r : result) {
            EXPECT_EQ(0u, r.id);
            got.push_back({r.from, r.to, r.hasIncompleteStart, r.hasIncompleteEnd, r.strand});
            // Both ends are inclusive, hence the + 1; an ORF covers whole codons even when no stop
            // closes it, as in 1-12 of the 15-base case, where the last two bases are left over.
            EXPECT_EQ(0u, (r.to - r.from + 1) % 3);
        }
        EXPECT_EQ(c.expected, got);
    }
}

TEST(Orf, SequenceBuffers) {
    Orf orf(1, false);
    // Input shorter than one codon is refused.
    EXPECT_FALSE(orf.setSequence("AT", 2));
    EXPECT_FALSE(orf.setSequence("", 0));
    std::string longSeq(40000, 'A');
    longSeq += "TAG";
    ASSERT_TRUE(orf.setSequence(longSeq.c_str(), longSeq.size()));
    // The buffer keeps 8 bytes beyond the sequence: 40003 bases give 40011.
    EXPECT_EQ(longSeq.size() + 8, orf.bufferSize);
    ASSERT_TRUE(orf.setSequence("ACGTNRYacgx", 11));
    Orf::SequenceLocation minus(0, 0, 10, false, false, Orf::STRAND_MINUS);
    std::pair<const char *, size_t> rc = orf.getSequence(minus);
    // Case survives complementing, R and Y swap, N stays N, and the unknown x, whose complement
    // comes first, is returned as N.
    EXPECT_EQ("NcgtRYNACGT", std::string(rc.first, rc.second));
    Orf::SequenceLocation plus(0, 2, 4, false, false, Orf::STRAND_PLUS);
    std::pair<const char *, size_t> fw = orf.getSequence(plus);
    EXPECT_EQ("GTN", std::string(fw.first, fw.second));
    // Index 11 is the first byte after the 11 bases; it must hold the filler 127 and not a base of
    // the longer sequence set before.
    EXPECT_EQ(127, orf.sequence[11]);
    EXPECT_EQ('.', Orf::iupacReverseComplementTable[static_cast<unsigned char>('X')]);
    EXPECT_EQ('a', Orf::iupacReverseComplementTable[static_cast<unsigned char>('u')]);
}

TEST(Orf, StartCodonTables) {
    Orf all(11, true);
    EXPECT_EQ(7u, all.startCodonCount);
    EXPECT_EQ("TTG,CTG,ATT,ATC,ATA,ATG,GTG,", [&] {
        std::string s;
        for (size_t i = 0; i < all.startCodonCount; ++i)
            s += std::string(all.startCodons + 4 * i) + ",";
        return s;
    }());
    Orf one(11, false);
    EXPECT_EQ(1u, one.startCodonCount);
    EXPECT_EQ(3u, one.stopCodonCount);
    EXPECT_STREQ("TAA", one.stopCodons);
    Orf mold(4, true);
    EXPECT_EQ(8u, mold.startCodonCount);
}

TEST(Orf, HeaderLine) {
    // A line holds the key, then from, a sign and the distance to the other end, then optional
    // flags. The distance is not a length: 10 to 99 is written as 10+89. Flag 1 means incomplete
    // start, 2 incomplete end, 3 both, and the field is omitted when neither is set.
    const struct {
        unsigned key;
        size_t from, to;
        bool s, e;
        const char *line;
    } rows[] = {
        {17, 10, 99, false, false, "17\t10+89\n"},
        {17, 99, 10, false, true, "17\t99-89\t2\n"},
        {5, 5, 5, false, false, "5\t5-0\n"},
        {0, 0, 2, true, false, "0\t0+2\t1\n"},
        {4294967295u, 3, 0, true, true, "4294967295\t3-3\t3\n"},
    };
    for (const auto &r : rows) {
        char buffer[64];
        size_t n = Orf::writeOrfHeader(buffer, r.key, r.from, r.to, r.s, r.e);
        EXPECT_EQ(std::string(r.line), std::string(buffer, n));
        EXPECT_EQ('\0', buffer[n]);
        Orf::SequenceLocation back = Orf::parseOrfHeader(buffer);
        EXPECT_EQ(r.key, back.id);
        EXPECT_EQ(r.from, back.from);
        EXPECT_EQ(r.to, back.to);
        EXPECT_EQ(r.s, back.hasIncompleteStart);
        EXPECT_EQ(r.e, back.hasIncompleteEnd);
        // Equal ends are written with a minus sign, as in 5-0, yet parse back as the plus strand,
        // because the strand comes from comparing the two ends.
        EXPECT_EQ(r.to < r.from ? Orf::STRAND_MINUS : Orf::STRAND_PLUS, back.strand);
    }
}

TEST(Orf, ParseHeaderVariants) {
    // This id marks a line that could not be parsed.
    const unsigned NONE = 4294967295u;
    const struct {
        const char *line;
        unsigned id;
        size_t from, to;
        bool s, e;
    } rows[] = {
        {"12\t7+3\t1 \n", 12, 7, 10, false, false},
        {"12 7+3 3", 12, 7, 10, true, true},
        {"12 7-3 2 extra", 12, 7, 4, false, false},
        {"12\t7+3\t9\n", 12, 7, 10, false, false},
        {"abc 7+3", 0, 7, 10, false, false},
        {"12 abc", NONE, 0, 0, false, false},
        {"12 7*3", NONE, 0, 0, false, false},
        {"12 7+", NONE, 0, 0, false, false},
        {"12", NONE, 0, 0, false, false},
        {"\n12 7+3", NONE, 0, 0, false, false},
        {"", NONE, 0, 0, false, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.line);
        Orf::SequenceLocation l = Orf::parseOrfHeader(r.line);
        EXPECT_EQ(r.id, l.id);
        // For a rejected line only the id is checked; the other expected values are placeholders.
        if (r.id == NONE) continue;
        EXPECT_EQ(r.from, l.from);
        EXPECT_EQ(r.to, l.to);
        EXPECT_EQ(r.s, l.hasIncompleteStart);
        EXPECT_EQ(r.e, l.hasIncompleteEnd);
    }
}

} // namespace
