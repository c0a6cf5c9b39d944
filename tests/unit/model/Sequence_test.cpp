// Sequence: mapping text, codes and profiles; k-mer stepping for every pattern; the
// refusals of user patterns.
#include "Sequence.h"
#include "FastMath.h"
#include "MatrixTestUtil.h"
#include "SubstitutionMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The matrix is built once for the suite and every Sequence in these tests gets the same pointer,
// so a test that changed it would affect the ones that run after it.
class SequenceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { matrix = new SubstitutionMatrix(testutil::blosum62().c_str(), 2.0f, 0.0f); }
    static void TearDownTestSuite() { delete matrix; }
    static SubstitutionMatrix *matrix;
};
SubstitutionMatrix *SequenceTest::matrix = nullptr;

// Spans of the built-in spaced patterns for k = 4..30.
const unsigned int SPANS[] = {5,  12, 10, 11, 12, 14, 15, 17, 19, 20, 21, 23, 25, 26,
                              28, 29, 30, 32, 33, 34, 36, 37, 38, 39, 40, 41, 43};

std::string residues(size_t n) {
    const char *aa = "ACDEFGHIKLMNPQRSTVWY";
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += aa[(i * 7 + i / 3) % 20];
    return s;
}

TEST_F(SequenceTest, KmerSteppingForEveryPattern) {
    for (unsigned int k = 1; k <= 32; ++k) {
        for (bool spaced : {false, true}) {
            SCOPED_TRACE(std::to_string(k) + (spaced ? " spaced" : " contiguous"));
            // The longest text below has 43 + 37 = 80 residues, so a maximum length of 200 holds
            // each of them without growing.
            Sequence seq(200, 0, matrix, k, spaced, false);
            // Outside 4..30 a request for spaced k-mers still yields the contiguous pattern, whose
            // span is k itself.
            const unsigned int span = (spaced && k >= 4 && k <= 30) ? SPANS[k - 4] : k;
            ASSERT_EQ(span, seq.spacedPatternSize);
            unsigned int ones = 0;
            // The span counts gaps as well, so the ones are added up separately: they must number
            // k, and the pattern must begin and end with a one, or the span would be longer than
            // needed.
            for (unsigned int i = 0; i < span; ++i)
                ones += seq.spacedPattern[i];
            EXPECT_EQ(k, ones);
            EXPECT_EQ(1, seq.spacedPattern[0]);
            EXPECT_EQ(1, seq.spacedPattern[span - 1]);
            // Integer division: k = 31 still needs one block, k = 32 already needs two.
            EXPECT_EQ(k / 32 + 1, seq.kmerWindowBlocks);

            // The three lengths give no k-mer, exactly one, and 38. For k = 1 the first length is
            // 0, so mapping an empty text is covered as well.
            for (size_t length :
                 {static_cast<size_t>(span) - 1, static_cast<size_t>(span), static_cast<size_t>(span) + 37}) {
                const std::string text = residues(length);
                seq.mapSequence(0, 1, text.c_str(), static_cast<unsigned int>(text.size()));
                ASSERT_EQ(static_cast<int>(length), seq.length);
                size_t count = 0;
                // The null pointer ends the walk; kmerPosition and kmerXMask describe the window
                // that the latest call returned.
                while (const unsigned char *kmer = seq.nextKmer()) {
                    const int p = seq.kmerPosition;
                    EXPECT_EQ(static_cast<int>(count), p);
                    for (unsigned int i = 0; i < k; ++i) {
                        // Entry i of the window is the residue at the i-th one of the pattern,
                        // counted from the window start, so gap residues never appear in it.
                        EXPECT_EQ(seq.codes[p + seq.kmerPatternPositions[i]], kmer[i]);
                    }
                    EXPECT_EQ(0u, seq.kmerXMask);
                    ++count;
                }
                // Adding 1 before subtracting keeps the unsigned result at 0 for length span - 1
                // instead of wrapping.
                EXPECT_EQ(length + 1 - span, count);
                // A further call after the end must keep returning null and not start over.
                EXPECT_EQ(nullptr, seq.nextKmer());
            }
        }
    }
    Sequence five(100, 0, matrix, 5, true, false);
    std::string pattern;
    for (unsigned int i = 0; i < five.spacedPatternSize; ++i)
        pattern += static_cast<char>('0' + five.spacedPattern[i]);
    // Five ones at offsets 0, 1, 4, 9 and 11 give the span of 12 listed second in SPANS.
    EXPECT_EQ("110010000101", pattern);
}

TEST_F(SequenceTest, UserPatterns) {
    // The pattern has four ones, matching k = 4, and its gap at offset 2 is left out of the
    // positions: 0, 1, 3, 4.
    Sequence seq(100, 0, matrix, 4, true, false, true, "11011");
    EXPECT_EQ(5u, seq.spacedPatternSize);
    const unsigned char positions[] = {0, 1, 3, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(positions[i], seq.kmerPatternPositions[i]);
    // A user pattern is ignored without spaced k-mers.
    Sequence plain(100, 0, matrix, 4, false, false, true, "11011");
    EXPECT_EQ(4u, plain.spacedPatternSize);

    // Each row breaks one rule: 1111 has the right number of ones but no gap although spaced
    // k-mers are requested, 11a11 holds a character other than 0 and 1, and 11011 has four ones
    // where k is 5.
    const struct {
        unsigned int k;
        const char *pattern;
        const char *message;
    } refusals[] = {
        {4, "1111", "User-specified k-mer pattern is not consistent with spaced k-mer true/false\n"},
        {4, "11a11", "Invalid character in user-specified k-mer pattern\n"},
        {5, "11011", "User-specified k-mer pattern is not consistent with stated k-mer size\n"},
    };
    for (const auto &r : refusals) {
        EXPECT_EXIT(Sequence(100, 0, matrix, r.k, true, false, true, r.pattern), ::testing::ExitedWithCode(1),
                    r.message);
    }
}

TEST_F(SequenceTest, TextAndCodeMapping) {
    Sequence seq(10, 0, matrix, 3, false, false);
    // The given length is 9, yet mapping stops at the line break, so only ACDX counts and the M
    // residues are ignored.
    seq.mapSequence(3, 7, "ACDX\nMMMM", 9);
    ASSERT_EQ(4, seq.length);
    EXPECT_EQ(3u, seq.id);
    EXPECT_EQ(7u, seq.dbKey);
    const unsigned char expected[] = {0, 1, 2, 20};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], seq.codes[i]);

    seq.mapSequence(0, 0, "acdb", 4);
    EXPECT_EQ(0, seq.codes[0]);
    EXPECT_EQ(2, seq.codes[3]); // b folds to D

    // Byte 0xFF has no letter code; it must map to X, not to 255.
    const char bad[] = {'A', static_cast<char>(0xFF), 'C'};
    seq.mapSequence(0, 0, bad, 3);
    EXPECT_EQ(20, seq.codes[1]);

    // Longer than maxLen: the residue buffer grows.
    const std::string longText = residues(1000);
    seq.mapSequence(0, 0, longText.c_str(), 1000);
    EXPECT_EQ(1000, seq.length);
    EXPECT_EQ(1000u, seq.maxLen);

    // Padded databases: bytes >= 32 are masked codes, out-of-alphabet codes become X.
    const unsigned char padded[] = {52, 20, 32, 3, 250, 21};
    // The pair overload takes codes, not letters. 52 is 32 + 20 and gives 20, and 32 gives 0. 250
    // is still outside the alphabet once unmasked, and 21 is outside it without a mask, so both
    // end as 20.
    seq.mapSequence(0, 0, std::make_pair(static_cast<const unsigned char *>(padded), 6u));
    const unsigned char decoded[] = {20, 20, 0, 3, 20, 20};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(decoded[i], seq.codes[i]) << i;
    // Mapping puts the position back to -1, so that the first nextKmer lands on 0.
    EXPECT_EQ(-1, seq.kmerPosition);
}

TEST_F(SequenceTest, XMaskOfKmers) {
    Sequence seq(100, 0, matrix, 3, false, false);
    seq.mapSequence(0, 0, "AXCDE", 5);
    // Bit i of the mask stands for window entry i: AXC has X at entry 1 and gives 2, XCD gives 1,
    // CDE gives 0.
    const unsigned int masks[] = {2, 1, 0};
    for (unsigned int m : masks) {
        ASSERT_NE(nullptr, seq.nextKmer());
        EXPECT_EQ(m, seq.kmerXMask);
    }
    EXPECT_EQ(nullptr, seq.nextKmer());
}

TEST_F(SequenceTest, InvalidType) {
    // Building a Sequence with type 5 succeeds; the type is refused only when something is mapped,
    // so construction stays outside the death test.
    Sequence seq(10, 5, matrix, 3, false, false);
    EXPECT_EXIT(seq.mapSequence(0, 0, "ACD", 3), ::testing::ExitedWithCode(1), "Invalid sequence type!\n");
    Sequence profile(10, 2, matrix, 3, false, false);
    const unsigned char codes[] = {1, 2};
    // Type 2 is a profile, which the code-pair overload does not accept, although the text
    // overload does.
    EXPECT_EXIT(profile.mapSequence(0, 0, std::make_pair(static_cast<const unsigned char *>(codes), 2u)),
                ::testing::ExitedWithCode(1), "Invalid sequence type!\n");
}

// Builds one profile position as 25 bytes: 20 scores, the residue code, the consensus code, the
// encoded Neff and two zero bytes. Scores left out of the list become 0.
std::string profileRecord(const std::vector<signed char> &scores, unsigned char code, unsigned char consensus,
                          unsigned char neff) {
    std::string r;
    for (int a = 0; a < 20; ++a)
        r += static_cast<char>(a < static_cast<int>(scores.size()) ? scores[a] : 0);
    r += static_cast<char>(code);
    r += static_cast<char>(consensus);
    r += static_cast<char>(neff);
    r += '\0';
    r += '\0';
    return r;
}

TEST_F(SequenceTest, ProfileMapping) {
    // The Neff byte b decodes to 2^((b - 1) / 64): 1 gives 1, 65 gives about 2, 129 gives 4, 0
    // gives 0.98923 and 255 gives 15.6571. Position 2 has code 20, that is X, for the mask check
    // further down.
    std::string entry = profileRecord({-10, -3, 5}, 0, 1, 1) + profileRecord({3, 3, 9, 3}, 18, 19, 65) +
                        profileRecord({}, 20, 20, 129) + profileRecord({}, 2, 3, 0) + profileRecord({}, 4, 5, 255);
    // The score rows are sorted only when k is not 0, so both forms are mapped from the same
    // entry.
    for (unsigned int k : {0u, 3u}) {
        SCOPED_TRACE(k);
        Sequence seq(10, 2, matrix, k, false, false);
        seq.mapSequence(0, 9, entry.c_str(), 5);
        ASSERT_EQ(5, seq.length);
        EXPECT_EQ(18, seq.codes[1]);
        EXPECT_EQ(19, seq.consensusCodes[1]);
        // The alignment profile is stored letter by letter, index = letter * length + position,
        // with length 5 here. Scores are divided by 4 toward zero, so 5 becomes 1.
        EXPECT_EQ(-2, seq.alignmentProfile[0 * 5 + 0]); // -10 / 4 truncates to -2
        EXPECT_EQ(0, seq.alignmentProfile[1 * 5 + 0]);  // -3 / 4 is 0
        EXPECT_EQ(1, seq.alignmentProfile[2 * 5 + 0]);
        EXPECT_EQ(0, seq.alignmentProfile[20 * 5 + 0]); // X row cleared (alphabet 21)
        EXPECT_EQ(1.0f, seq.neffPerPosition[0]);
        EXPECT_EQ(fastPow2(1.0f), seq.neffPerPosition[1]);
        EXPECT_NEAR(1.99999, seq.neffPerPosition[1], 1e-5);
        EXPECT_EQ(4.0f, seq.neffPerPosition[2]);
        EXPECT_NEAR(0.98923, seq.neffPerPosition[3], 1e-5);
        EXPECT_NEAR(15.6571, seq.neffPerPosition[4], 1e-4);
        const short *row0 = seq.profileScores;
        const int *rank0 = seq.profileRankedIndices;
        if (k == 0) {
            // Without k-mers the scores stay in letter order and the ranks are -1.
            EXPECT_EQ(-10, row0[0]);
            EXPECT_EQ(-3, row0[1]);
            EXPECT_EQ(-1, rank0[0]);
        } else {
            EXPECT_EQ(5, row0[0]); // sorted by rank
            EXPECT_EQ(2, rank0[0]);
            // Row 0 in descending order is 5, seventeen zeros, -3, -10, so the last of the 20
            // places holds -10, which belongs to letter 0.
            EXPECT_EQ(-10, row0[19]);
            EXPECT_EQ(0, rank0[19]);
            // Row 1: 9 at letter 2 first, then the three 3s.
            EXPECT_EQ(9, seq.profileScores[32]);
            EXPECT_EQ(2, seq.profileRankedIndices[32]);
        }
        // Each position takes 32 entries but only 20 carry scores; the padding holds -32767 and
        // rank -1.
        EXPECT_EQ(-32767, row0[20]);
        EXPECT_EQ(-1, rank0[31]);
        if (k == 3) {
            // Profile k-mers: the window is cleared but the X mask reflects the codes.
            ASSERT_NE(nullptr, seq.nextKmer());
            // This second step moves the window to position 1, whose codes 18, 20, 2 put X at
            // entry 1 and hence set bit 1.
            ASSERT_NE(nullptr, seq.nextKmer());
            EXPECT_EQ(2u, seq.kmerXMask); // codes 18, 20, 2
            for (int i = 0; i < 32; ++i)
                EXPECT_EQ(0, seq.kmerWindow[i]);
            // The window starts at position 1, so its first row begins at entry 32 and its second
            // at entry 64. The rows point into the sequence's own arrays, so mapping another entry
            // changes what they show.
            EXPECT_EQ(seq.profileScores + 32, seq.profileKmerRows[0]->score);
            EXPECT_EQ(reinterpret_cast<unsigned int *>(seq.profileRankedIndices + 64), seq.profileKmerRows[1]->index);
            EXPECT_EQ(20u, seq.profileKmerRows[0]->elementSize);
            EXPECT_EQ(32u, seq.profileKmerRows[0]->rowSize);
        }
    }

    std::string letters;
    // The byte count covers three records and one byte more; the extra byte adds no letter.
    Sequence::extractProfileConsensus(entry.c_str(), 3 * 25 + 1, *matrix, letters);
    EXPECT_EQ("CYX", letters);
    letters.clear();
    Sequence::extractProfileSequence(entry.c_str(), entry.size() + 1, *matrix, letters);
    EXPECT_EQ("AWXDF", letters);
}

// Unlike text, which grows the buffer, a profile over the maximum length is cut: 6 positions
// become 4, and a message naming the database key goes to standard output.
TEST_F(SequenceTest, ProfileLongerThanMaxLenIsCut) {
    std::string entry;
    for (int i = 0; i < 6; ++i)
        entry += profileRecord({1}, 0, 0, 1);
    Sequence seq(4, 2, matrix, 0, false, false);
    testing::internal::CaptureStdout();
    seq.mapSequence(0, 42, entry.c_str(), 6);
    EXPECT_EQ("Entry 42 is longer than max seq. len 4\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(4, seq.length);
}

TEST_F(SequenceTest, Reverse) {
    Sequence seq(10, 0, matrix, 3, false, false);
    seq.mapSequence(0, 0, "ACDEF", 5);
    seq.reverse();
    const unsigned char expected[] = {4, 3, 2, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], seq.codes[i]);
}

TEST(FastMath, Values) {
    // Zero and negative input give a fixed -128, not minus infinity or NaN, so callers can go on
    // calculating with the result.
    EXPECT_EQ(-128.0f, fastLog2(0.0f));
    EXPECT_EQ(-128.0f, fastLog2(-3.0f));
    EXPECT_EQ(0.0f, fastLog2(1.0f));
    EXPECT_EQ(1.0f, fastLog2(2.0f));
    EXPECT_NEAR(1.5849625, fastLog2(3.0f), 1e-4);
    EXPECT_EQ(1.0f, fastPow2(0.0f));
    // The approximation falls just short of 2, which is why the profile test expects 1.99999 for
    // Neff byte 65.
    EXPECT_LT(fastPow2(1.0f), 2.0f);
    EXPECT_NEAR(2.0f, fastPow2(1.0f), 1e-4);
    // 2^128 is just past the float range, so the result is held at the largest finite float and
    // never becomes infinity.
    EXPECT_EQ(3.4028235e38f, fastPow2(128.0f));
    EXPECT_EQ(3.4028235e38f, fastPow2(1000.0f));
    EXPECT_EQ(0.0f, fastPow2(-125.0f));
    EXPECT_NEAR(0.125, fastPow2(-3.0f), 1e-5);
    // Multiplying by 1.37 covers four decades in about thirty steps and avoids exact powers of
    // two, where the approximation would be easiest.
    for (float x = 0.01f; x < 100.0f; x *= 1.37f) {
        EXPECT_NEAR(std::log2(x), fastLog2(x), 1e-3) << x;
        // Dividing by x makes this a relative error, so one tolerance serves both 0.01 and values
        // near 100.
        EXPECT_NEAR(1.0, fastPow2(fastLog2(x)) / x, 1e-3) << x;
    }
}

} // namespace
