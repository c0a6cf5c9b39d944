// The vector segment scan against the letter loop it replaces: segments of
// known score, and a table of generated diagonals (random, identical, close,
// blocks of substitutions, N runs, lower case, bytes outside the alphabet,
// ties, resets at exactly 0) at lengths about the 16- and 32-letter blocks,
// read from unaligned starts, under three matrices.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AlignmentTestData.h"
#include "DiagonalSegmentScan.h"

using namespace aligntest;

namespace {
// The nucleotide matrix with letters outside its alphabet ('Z', '*', 'z')
// and X against X at +3, so that such a letter (scoring as X against X
// whatever it meets) differs from 'N' (X against the other letter).
std::unique_ptr<NucleotideMatrix> outsideLetters() {
    std::unique_ptr<NucleotideMatrix> m(new NucleotideMatrix(
        serializedMatrix("nucleotide.out", nucleotide_out, nucleotide_out_len).c_str(), 1.0f, 0.0f));
    m->letterToCode[(unsigned char)'Z'] = 5;
    m->letterToCode[(unsigned char)'*'] = 9;
    m->letterToCode[(unsigned char)'z'] = 255;
    m->scoreMatrix[4][4] = 3;
    m->scoreMatrix[0][4] = -1;
    return m;
}

// The letters offset bytes into a buffer that ends with them (a read past
// their end leaves it).
std::vector<char> placed(size_t offset, const std::string &letters) {
    std::vector<char> b(offset, 'C');
    b.insert(b.end(), letters.begin(), letters.end());
    return b;
}

DiagonalSegmentScan::Segment fastScan(const DiagonalSegmentScan &scan, const std::string &q, const std::string &t,
                                      size_t qOffset = 0, size_t tOffset = 0) {
    const std::vector<char> qBuffer = placed(qOffset, q), tBuffer = placed(tOffset, t);
    return scan.scan(qBuffer.data() + qOffset, tBuffer.data() + tOffset, (int)q.size());
}

void expectSegment(const DiagonalSegmentScan::Segment &s, const DiagonalSegmentScan::Segment &e) {
    EXPECT_EQ(s.best, e.best);
    EXPECT_EQ(s.start, e.start);
    EXPECT_EQ(s.end, e.end);
    EXPECT_EQ(s.drop, e.drop);
}
} // namespace

TEST(DiagonalSegmentScan, KnownSegments) {
    const std::unique_ptr<NucleotideMatrix> outside = outsideLetters();
    struct Row {
        const char *name;
        const BaseMatrix *matrix;
        std::string q, t;
        DiagonalSegmentScan::Segment expected;
    };
    const std::vector<Row> rows = {
        {"empty", &nucleotides(), "", "", {0, -1, -1, 0}},
        {"one match", &nucleotides(), "A", "A", {2, 0, 0, 0}},
        {"one mismatch", &nucleotides(), "A", "C", {0, -1, -1, 0}},
        {"a fall of 3 inside the run", &nucleotides(), "ACGTACGT", "ACGTTCGT", {11, 0, 7, 3}},
        {"reset at exactly 0", &nucleotides(), "AAAGGAA", "AAATTAA", {6, 0, 2, 0}},
        {"first of two equal bests", &nucleotides(), "AAAAAGGAAA", "AAAAATTAAA", {10, 0, 4, 0}},
        {"lower case as upper", &nucleotides(), "acgTT", "ACGtt", {10, 0, 4, 0}},
        {"N scores as X against the letter", outside.get(), "NA", "AN", {0, -1, -1, 0}},
        {"outside letters score as X against X", outside.get(), "AZ*z", "Z*zA", {12, 0, 3, 0}},
        {"bytes from 123 read as X", outside.get(), "{A\xff", "A{A", {0, -1, -1, 0}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const DiagonalSegmentScan scan(*r.matrix);
        expectSegment(scan.scanLetters(r.q.data(), r.t.data(), (int)r.q.size()), r.expected);
        expectSegment(fastScan(scan, r.q, r.t), r.expected);
    }
}

namespace {
struct Diagonal {
    const char *name;
    std::string alphabet;   // letters drawn for the query
    double substitutions;   // chance a target letter is drawn anew; 1: unrelated
    int blockEvery;         // a block of 12 substitutions every so many letters
    int nRunEvery;          // a run of 5 to 40 N in either sequence every so many letters
    std::string unitQ, unitT; // periodic pair instead of drawn letters
};

void makeDiagonal(const Diagonal &d, int n, std::mt19937 &rng, std::string &q, std::string &t) {
    q.clear();
    t.clear();
    if (!d.unitQ.empty()) {
        for (int l = 0; l < n; ++l) {
            q.push_back(d.unitQ[(size_t)l % d.unitQ.size()]);
            t.push_back(d.unitT[(size_t)l % d.unitT.size()]);
        }
        return;
    }
    auto draw = [&]() { return d.alphabet[rng() % d.alphabet.size()]; };
    std::uniform_real_distribution<double> u(0, 1);
    for (int l = 0; l < n; ++l) {
        q.push_back(draw());
        t.push_back(u(rng) < d.substitutions ? draw() : q.back());
    }
    for (int l = 0; d.blockEvery > 0 && l < n; l += d.blockEvery) {
        const int at = l + (int)(rng() % (unsigned)(d.blockEvery - 12));
        for (int k = at; k < std::min(n, at + 12); ++k) {
            t[(size_t)k] = t[(size_t)k] == 'A' ? 'C' : 'A';
        }
    }
    for (int l = 0; d.nRunEvery > 0 && l < n; l += d.nRunEvery) {
        std::string &s = rng() % 2 ? q : t;
        const int at = l + (int)(rng() % (unsigned)d.nRunEvery);
        const int len = 5 + (int)(rng() % 36);
        for (int k = at; k < std::min(n, at + len); ++k) {
            s[(size_t)k] = 'N';
        }
    }
}
} // namespace

TEST(DiagonalSegmentScan, VectorScanMatchesTheLetterLoop) {
    const std::unique_ptr<NucleotideMatrix> outside = outsideLetters();
    const std::vector<std::pair<const char *, const BaseMatrix *>> matrices = {
        {"nucleotide", &nucleotides()}, {"outside letters", outside.get()}, {"blosum62", &blosum62()}};
    const std::string out("*Z{~\x80\xff-z\x01 0", 11);
    const std::vector<Diagonal> diagonals = {
        {"unrelated", "ACGT", 1.0, 0, 0, "", ""},
        {"identical", "ACGT", 0.0, 0, 0, "", ""},
        {"close", "ACGT", 0.05, 0, 0, "", ""},
        {"blocks of substitutions", "ACGT", 0.02, 300, 0, "", ""},
        {"N runs", "ACGT", 0.05, 0, 200, "", ""},
        {"lower case and ambiguity letters", "acgtACGTryRYnN", 0.2, 0, 0, "", ""},
        {"outside the alphabet", "ACGT" + out, 0.3, 0, 0, "", ""},
        {"ties across and within runs", "", 0, 0, 0, "AAAAAGGAAAGGGG", "AAAAATTAAATTTT"},
        {"resets at exactly 0", "", 0, 0, 0, "AAAGG", "AAATT"},
    };
    const int lengths[] = {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 97, 300, 1000, 4099, 10007};
    std::mt19937 rng(65);
    std::string q, t;
    for (const auto &m : matrices) {
        const DiagonalSegmentScan scan(*m.second);
        for (const Diagonal &d : diagonals) {
            for (int n : lengths) {
                for (int rep = 0; rep < 3; ++rep) {
                    makeDiagonal(d, n, rng, q, t);
                    const size_t qOffset = rng() % 32, tOffset = rng() % 32;
                    SCOPED_TRACE(std::string(m.first) + ", " + d.name + ", n " + std::to_string(n) + ", offsets " +
                                 std::to_string(qOffset) + " " + std::to_string(tOffset));
                    expectSegment(fastScan(scan, q, t, qOffset, tOffset),
                                  scan.scanLetters(q.data(), t.data(), (int)q.size()));
                }
            }
        }
    }
}

// A run above 4096 leaves the 16-bit words of a block: its excess is carried
// beside them, through a deep fall and a new best after it.
TEST(DiagonalSegmentScan, LongRunsKeepTheirScore) {
    std::mt19937 rng(7);
    std::string q = letters(randomCodes(rng, 30000, 4));
    std::string t = q;
    for (size_t k = 12000; k < 12100; ++k) {
        t[k] = q[k] == 'A' ? 'C' : 'A';
    }
    const DiagonalSegmentScan scan(nucleotides());
    const DiagonalSegmentScan::Segment s = fastScan(scan, q, t, 5, 9);
    expectSegment(s, {2 * 29900 - 3 * 100, 0, 29999, 300});
    expectSegment(s, scan.scanLetters(q.data(), t.data(), (int)q.size()));
}
