// Masking: tandem repeats, runs of one residue, lower case, profile columns, soft
// masking.
#include "Masker.h"
#include "MatrixTestUtil.h"
#include "NucleotideMatrix.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"
#include "TantanMasker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <string>
#include <vector>

namespace {

// Sequences are mapped to residue codes, masked in place, and then compared as text or code by
// code. One substitution matrix is shared by the whole suite, while maskers and sequences are
// local to each test. Since masking overwrites the codes, a sequence has to be mapped again before
// a second run on the same text. The repeat model is also checked on its own, its fast form
// against its scalar form, and the mask against the threshold applied to those probabilities.
class MaskerTest : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, so the matrix text is parsed once. The tests
    // must leave the shared matrix unchanged.
    static void SetUpTestSuite() { matrix = new SubstitutionMatrix(testutil::blosum62().c_str(), 2.0f, 0.0f); }
    static void TearDownTestSuite() { delete matrix; }
    static SubstitutionMatrix *matrix;

    // Shows code 20 as a lower-case 'x', so masked positions stand out from the matrix letters. An
    // X that was already in the input has the same code and prints the same way.
    std::string masked(Sequence &seq) {
        std::string s;
        for (int i = 0; i < seq.length; ++i)
            s += (seq.codes[i] == 20) ? 'x' : matrix->codeToLetter[seq.codes[i]];
        return s;
    }
};
SubstitutionMatrix *MaskerTest::matrix = nullptr;

// A real protein without repeats (human ubiquitin) and one with a tandem repeat.
const std::string UBIQUITIN = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
const std::string REPEAT = "PSTPPTPSPSTPPTPSPSTPPTPSPSTPPTPSPSTPPTPSPSTPPTPS";

// A limit of 0 turns run masking off; otherwise only runs longer than the limit go. The count adds
// up the steps, not distinct positions: in "aaaa" with limit 3 the run gives 4 and lower case
// gives the same 4 again, so 8.
TEST_F(MaskerTest, RunsAndLowerCase) {
    struct Case {
        const char *label;
        const char *text;
        bool lowComplexity, lowerCase;
        int nRepeat;
        const char *result;
        int count;
    };
    const Case cases[] = {
        {"nothing asked", "AAAAKLLLLL", false, false, 0, "AAAAKLLLLL", 0},
        {"runs longer than 3", "AAAAKLLLLL", false, false, 3, "xxxxKxxxxx", 9},
        {"runs longer than 4", "AAAAKLLLLL", false, false, 4, "AAAAKxxxxx", 5},
        {"run of exactly the limit stays", "KAAAK", false, false, 3, "KAAAK", 0},
        {"one residue repeated", "WWWWWW", false, false, 2, "xxxxxx", 6},
        {"lower case", "ACdeFG", false, true, 0, "ACxxFG", 2},
        {"lower case counted again", "aaaa", false, true, 3, "xxxx", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Masker masker(*matrix);
        Sequence seq(100, 0, matrix, 0, false, false);
        seq.mapSequence(0, 0, c.text, static_cast<unsigned int>(strlen(c.text)));
        EXPECT_EQ(c.count, masker.maskSequence(seq, c.lowComplexity, 0.9, c.lowerCase, c.nRepeat));
        EXPECT_EQ(c.result, masked(seq));
    }
}

TEST_F(MaskerTest, EmptySequenceAndProfiles) {
    Masker masker(*matrix);
    Sequence seq(100, 0, matrix, 0, false, false);
    seq.mapSequence(0, 0, "", 0);
    EXPECT_EQ(0, masker.maskSequence(seq, true, 0.9, true, 3));
    // Lower-case masking does not apply to profiles.
    Sequence profile(100, 2, matrix, 0, false, false);
    std::string entry;
    // Each profile column takes 25 bytes: 20, a zero byte and 4 more. The length passed to
    // mapSequence is 3 columns, not 75 bytes, and strlen would stop at the first zero byte.
    for (int i = 0; i < 3; ++i)
        entry += std::string(20, '\1') + std::string(1, '\0') + std::string(4, '\1');
    profile.mapSequence(0, 0, entry.c_str(), 3);
    EXPECT_EQ(0, masker.maskSequence(profile, false, 0.9, true, 0));
}

TEST_F(MaskerTest, TandemRepeatsAreMaskedOthersNot) {
    Masker masker(*matrix);
    Sequence seq(1000, 0, matrix, 0, false, false);
    seq.mapSequence(0, 0, UBIQUITIN.c_str(), static_cast<unsigned int>(UBIQUITIN.size()));
    EXPECT_EQ(0, masker.maskSequence(seq, true, 0.9, false, 0));

    const std::string text = UBIQUITIN + REPEAT + UBIQUITIN;
    seq.mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
    const int count = masker.maskSequence(seq, true, 0.9, false, 0);
    const std::string result = masked(seq);
    // The last four residues before the repeat are left out of the comparison, because the mask
    // may begin slightly ahead of the repeat.
    EXPECT_EQ(UBIQUITIN.substr(0, UBIQUITIN.size() - 4), result.substr(0, UBIQUITIN.size() - 4));
    // The repeat is masked except possibly its first period, which has nothing to copy,
    // and its last residues, where the model may already expect the repeat to end.
    const std::string middle = result.substr(UBIQUITIN.size() + 10, REPEAT.size() - 12);
    EXPECT_EQ(std::string(middle.size(), 'x'), middle);
    // The repeat has 48 residues, so 38 to 56 masked positions are accepted: up to ten may be
    // missed inside it and a few neighbours may be masked as well.
    EXPECT_GE(count, static_cast<int>(REPEAT.size()) - 10);
    EXPECT_LE(count, static_cast<int>(REPEAT.size()) + 8);
    // A lower threshold never masks fewer positions.
    seq.mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
    // The text was mapped again just above; otherwise this run would start from codes that are
    // already masked.
    EXPECT_GE(masker.maskSequence(seq, true, 0.5, false, 0), count);
}

TEST_F(MaskerTest, NucleotideRepeats) {
    NucleotideMatrix nucl(testutil::nucleotide().c_str(), 2.0f, 0.0f);
    Masker masker(nucl);
    EXPECT_EQ(4, masker.maskLetter);
    const std::string text = "ACGTTGCAATGCCGTAGGCTAACGTGCAGTC" + std::string("CACACACACACACACACACACACACACACA") +
                             "GATTACAGCTTGACCGTAAGCTGGCTATGCA";
    Sequence seq(1000, 1, &nucl, 0, false, false);
    seq.mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
    const int count = masker.maskSequence(seq, true, 0.9, false, 0);
    EXPECT_GE(count, 20);
    EXPECT_LE(count, 40);
    // The leading part is 31 bases long, so the loop starts five bases into the repeat, where
    // there is already something to copy.
    for (int i = 36; i < 60; ++i)
        EXPECT_EQ(4, seq.codes[i]) << i;
}

TEST_F(MaskerTest, PssmColumnsAndSoftMasking) {
    Masker masker(*matrix);
    const std::string text = "MQIFVKXLTG" + REPEAT;
    Sequence seq(1000, 0, matrix, 0, false, false);
    seq.mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
    // Scores lie position by position, 20 to each, so residue a of position i is at 20 * i + a.
    // All start at 3, which makes a blanked column easy to see as -1.
    std::vector<char> pssm(20 * text.size(), 3);
    PSSMCalculator::Profile profile(pssm.data(), nullptr, nullptr, nullptr);
    masker.maskPssm(seq, 0.9f, profile);
    // The X column is blanked although tantan leaves it; the sequence is unchanged.
    for (int a = 0; a < 20; ++a)
        EXPECT_EQ(-1, pssm[20 * 6 + a]);
    EXPECT_EQ(3, pssm[0]);
    EXPECT_EQ(-1, pssm[20 * (text.size() - 1)]);
    // maskPssm changes only the scores: the last residue keeps its code 15 although its column was
    // blanked.
    EXPECT_EQ(20, seq.codes[6]);
    EXPECT_EQ(15, seq.codes[text.size() - 1]);
    EXPECT_GE(masker.workCapacity, text.size());

    seq.mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
    masker.maskSequence(seq, true, 0.9, false, 0);
    // The case is reversed on purpose: kept positions must be raised to upper case and masked ones
    // lowered. The x at position 6 stays lower case because its code is 20, with no repeat
    // involved.
    std::string letters = "mqifvkxltg" + REPEAT;
    masker.applySoftmasking(reinterpret_cast<unsigned char *>(&letters[0]), seq.codes,
                            static_cast<unsigned int>(letters.size()));
    EXPECT_EQ("MQIFVKxLTG", letters.substr(0, 10));
    EXPECT_EQ("s", letters.substr(letters.size() - 1));
}

// The fast loops of the repeat model (vector steps, ratios read in blocks of
// positions) against the scalar reference: the same bits for every position,
// for sequences shorter and longer than the largest offset and than a block,
// remainders of every size, offset limits around the vector width and real
// repeats (probabilities near the 0.9 threshold included).
TEST_F(MaskerTest, RepeatProbabilitiesFastEqualsReference) {
    Masker masker(*matrix);
    // The fixed seed gives the same inputs in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::vector<unsigned char>> inputs;
    for (size_t length : {2, 3, 4, 5, 6, 7, 8, 9, 13, 49, 50, 51, 52, 53, 54, 55, 120, 777, 1023, 1024, 1025, 1074, 2100}) {
        std::vector<unsigned char> codes(length);
        for (unsigned char &c : codes)
            c = static_cast<unsigned char>(random() % 21);
        inputs.push_back(codes);
    }
    for (const std::string &text : {REPEAT, UBIQUITIN + REPEAT + UBIQUITIN, std::string(300, 'Q'),
                                    std::string("ACDEFGHIKLMNPQRSTVWY") + "ACDEFGHIKLMNPQRSTVWY" + "ACDEFGHIKL"}) {
        std::vector<unsigned char> codes;
        for (char c : text)
            codes.push_back(matrix->letterToCode[static_cast<unsigned char>(c)]);
        inputs.push_back(codes);
    }
    // Mutated copies of a random period-k unit, for k around the offsets' limits.
    for (size_t period : {1, 3, 4, 5, 8, 17, 49, 50, 51}) {
        std::vector<unsigned char> codes;
        std::vector<unsigned char> unit(period);
        for (unsigned char &c : unit)
            c = static_cast<unsigned char>(random() % 20);
        // On average one position in five is redrawn, which leaves imperfect repeats with
        // probabilities between the extremes. Redrawn codes can be 20, which the unit itself never
        // contains.
        for (size_t i = 0; i < 1500; ++i)
            codes.push_back(random() % 5 == 0 ? static_cast<unsigned char>(random() % 21) : unit[i % period]);
        inputs.push_back(codes);
    }
    size_t compared = 0;
    for (int maxOffset : {1, 2, 3, 4, 5, 7, 8, 9, 50}) {
        for (const std::vector<unsigned char> &codes : inputs) {
            std::vector<double> fast(codes.size()), scalar(codes.size());
            tantan::repeatProbabilities(codes.data(), codes.data() + codes.size(), maxOffset, masker.ratioRows,
                                        Masker::REPEAT_PROB, Masker::REPEAT_END_PROB,
                                        Masker::REPEAT_OFFSET_PROB_DECAY, true, fast.data());
            tantan::repeatProbabilities(codes.data(), codes.data() + codes.size(), maxOffset, masker.ratioRows,
                                        Masker::REPEAT_PROB, Masker::REPEAT_END_PROB,
                                        Masker::REPEAT_OFFSET_PROB_DECAY, false, scalar.data());
            // Compares bytes, not values within a tolerance, so even a difference in the last bit
            // fails. The fast form must therefore do its floating-point steps with the same
            // rounding as the scalar one.
            ASSERT_EQ(0, memcmp(fast.data(), scalar.data(), codes.size() * sizeof(double)))
                << "length " << codes.size() << ", offsets " << maxOffset;
            // The mask is the threshold of these probabilities.
            std::vector<unsigned char> maskedCodes = codes;
            const int count = tantan::maskSequences(
                maskedCodes.data(), maskedCodes.data() + maskedCodes.size(), maxOffset, masker.ratioRows,
                Masker::REPEAT_PROB, Masker::REPEAT_END_PROB, Masker::REPEAT_OFFSET_PROB_DECAY, 0.0, 0.0, 0.9,
                masker.maskTable);
            int expected = 0;
            for (size_t i = 0; i < codes.size(); ++i) {
                // The threshold is inclusive: a probability of exactly 0.9 is masked.
                const bool masks = scalar[i] >= 0.9;
                expected += masks;
                ASSERT_EQ(masks ? masker.maskLetter : codes[i], maskedCodes[i]) << "position " << i;
            }
            EXPECT_EQ(expected, count);
            compared += codes.size();
        }
    }
    EXPECT_GT(compared, 0u);
}

// The limit is 2 and the replacement code 9 is given by the caller. The four 1s are overwritten,
// while the two 3s just reach the limit and stay, which also checks a run that touches the end of
// the array.
TEST_F(MaskerTest, MaskRepeatsOnBareCodes) {
    Masker masker(*matrix);
    unsigned char codes[] = {1, 1, 1, 1, 2, 3, 3};
    EXPECT_EQ(4, masker.maskRepeats(codes, 7, 2, 9));
    const unsigned char expected[] = {9, 9, 9, 9, 2, 3, 3};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], codes[i]);
}

} // namespace
