// Nucleotide folding/complements and the mutual-information alphabet reduction.
#include "NucleotideMatrix.h"
#include "ReducedMatrix.h"
#include "SubstitutionMatrix.h"
#include "MatrixTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how letters fold into the nucleotide alphabet and how BLOSUM62 shrinks to fewer letters.
// For the reduction, reduce() builds both matrices and writes the letter table as one string of
// groups, which the tests compare with the expected merges. Building a reduced matrix prints an
// information line, so the callers of reduce() capture stdout around it.
TEST(NucleotideMatrix, IupacFoldingAndComplements) {
    NucleotideMatrix m(testutil::nucleotide().c_str(), 2.0f, 0.0f);
    ASSERT_EQ(5, m.alphabetSize);
    const struct {
        unsigned char letter;
        int code;
    } rows[] = {
        {'A', 0}, {'c', 1}, {'T', 2}, {'g', 3}, {'N', 4}, {'n', 4}, {'X', 4}, {'-', 4}, {'7', 4}, {'R', 3}, {'K', 3},
        {'S', 3}, {'B', 3}, {'D', 3}, {'V', 3}, {'Y', 1}, {'M', 1}, {'H', 1}, {'U', 2}, {'u', 2}, {'W', 2}, {254, 4},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.letter);
        EXPECT_EQ(r.code, m.letterToCode[r.letter]);
    }
    // Codes run A, C, T, G, N, so A (0) pairs with T (2), C (1) with G (3), and N (4) with itself.
    const int complement[] = {2, 3, 0, 1, 4};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(complement[c], m.complementCodes[c]);
        EXPECT_EQ(complement[c], m.reverseResidue(c));
    }
}

// Returns the groups in code order. With out set, the caller owns the matrix and must delete it;
// otherwise it is deleted here. The full matrix dies on return, so a matrix handed out has to hold
// its own tables.
std::string reduce(size_t size, ReducedMatrix **out = nullptr) {
    SubstitutionMatrix full(testutil::blosum62().c_str(), 2.0f, 0.0f);
    ReducedMatrix *r = new ReducedMatrix(full.pairProbabilities, full.conditionalProbabilities, full.letterToCode,
                                         full.codeToLetter, full.alphabetSize, size, 2.0f);
    std::string groups;
    for (int code = 0; code < r->alphabetSize; ++code) {
        groups += "(";
        // Walking from A to Z sorts each group alphabetically, whichever letter represents it.
        for (int c = 'A'; c <= 'Z'; ++c) {
            if (r->letterToCode[c] == code) groups += static_cast<char>(c);
        }
        groups += ")";
    }
    if (out != nullptr)
        *out = r;
    else
        delete r;
    return groups;
}

// The groups of blosum62 reduced to 13 letters, with B, Z and J in the groups of
// D, E and L; the information line names the representative first.
TEST(ReducedMatrix, Blosum62ThirteenGroups) {
    testing::internal::CaptureStdout();
    ReducedMatrix *r = nullptr;
    std::string groups = reduce(13, &r);
    std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        "Reduced amino acid alphabet: (A S T) (C) (D B N) (E Q Z) (F Y) (G) (H) (I V) (K R) (L J M) (P) (W) (X) \n",
        line);
    // O and U fold to X, which also holds every non-letter.
    EXPECT_EQ("(AST)(C)(BDN)(EQZ)(FY)(G)(H)(IV)(KR)(JLM)(P)(W)(OUX)", groups);
    ASSERT_EQ(13, r->alphabetSize);
    EXPECT_EQ(12, r->letterToCode['*']);
    EXPECT_EQ(r->letterToCode['S'], r->letterToCode['s']);
    // Slot 255 is an exception to the folding: it keeps 255 instead of the X code 12.
    EXPECT_EQ(255, r->letterToCode[255]);
    // The matrix reports a bit factor of 1 although it was built with 2.0.
    EXPECT_FLOAT_EQ(1.0f, r->getBitFactor());
    // X gets a fixed tiny background, so the sum below covers just the twelve real groups.
    EXPECT_NEAR(1e-5, r->backgroundProbabilities[12], 1e-20);
    double sum = 0;
    for (int a = 0; a < 12; ++a)
        sum += r->backgroundProbabilities[a];
    EXPECT_NEAR(1.0, sum, 0.01);
    // The representative of each group in code order; code 0 holds A, S and T and prints as A.
    const char letters[] = "ACDEFGHIKLPWX";
    for (int c = 0; c < 13; ++c) {
        EXPECT_EQ(letters[c], r->codeToLetter[c]);
        EXPECT_EQ(r->scoreMatrix[c][12], r->scoreMatrix[12][c]);
        if (c < 12) EXPECT_GT(r->scoreMatrix[c][c], 0) << letters[c];
    }
    delete r;
}

TEST(ReducedMatrix, MergeOrder) {
    testing::internal::CaptureStdout();
    std::string one = reduce(20);
    std::string two = reduce(19);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("(A)(C)(BD)(EZ)(F)(G)(H)(IV)(K)(JL)(M)(N)(P)(Q)(R)(S)(T)(W)(Y)(OUX)", one);
    EXPECT_EQ("(A)(C)(BD)(EZ)(F)(G)(H)(IV)(K)(JLM)(N)(P)(Q)(R)(S)(T)(W)(Y)(OUX)", two);
}

// 21 equals the full alphabet size, so an equal size is refused as well as a larger one.
TEST(ReducedMatrixDeath, SizeMustShrink) {
    SubstitutionMatrix full(testutil::blosum62().c_str(), 2.0f, 0.0f);
    EXPECT_EXIT(ReducedMatrix(full.pairProbabilities, full.conditionalProbabilities, full.letterToCode,
                              full.codeToLetter, full.alphabetSize, 21, 2.0f),
                ::testing::ExitedWithCode(1), "Reduced alphabet has to be smaller than the original one!");
}

} // namespace
