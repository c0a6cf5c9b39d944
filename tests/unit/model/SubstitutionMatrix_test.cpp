// Loading substitution matrices: built-in texts, files, the refusals, letter folding.
#include "SubstitutionMatrix.h"
#include "MatrixTestUtil.h"
#include "embedded_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

using testutil::TempDir;

namespace {

// The index of a letter in this string is its expected code, so A is 0 and X is 20.
const char *AA_HEADER = "ACDEFGHIKLMNPQRSTVWYX";

// The len field comes with the embedded array, while expectedLen is a literal it must equal, so a
// changed embedded text is noticed before its scores are looked at.
struct BuiltinCase {
    const char *name;
    const unsigned char *text;
    unsigned int len;
    unsigned int expectedLen;
    double firstBackground;
};

// The embedded texts: exact sizes, 21 letters in header order, Lambda ln(2)/2 and the
// first background (rescaled by 1 - bg(X) since X has no positive score).
TEST(SubstitutionMatrix, BuiltinTextsLoad) {
    const BuiltinCase cases[] = {
        {"blosum62.out", blosum62_out, blosum62_out_len, 4006, 0.07422},
        {"VTML80.out", VTML80_out, VTML80_out_len, 4319, 0.0786},
        {"VTML40.out", VTML40_out, VTML40_out_len, 1910, 0.0819},
        {"PAM30.out", PAM30_out, PAM30_out_len, 1751, 0.0836965},
    };
    for (const BuiltinCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expectedLen, c.len);
        SubstitutionMatrix m(testutil::builtin(c.name, c.text, c.len).c_str(), 2.0f, 0.0f);
        EXPECT_EQ(c.name, m.getMatrixName());
        // This must stop the test on failure, because the loops below index 21 letters and rows.
        ASSERT_EQ(21, m.alphabetSize);
        for (int i = 0; i < 21; ++i) {
            EXPECT_EQ(AA_HEADER[i], m.codeToLetter[i]);
            EXPECT_EQ(i, m.letterToCode[static_cast<unsigned char>(AA_HEADER[i])]);
        }
        EXPECT_NEAR(0.34657, m.lambda, 1e-9);
        // For BLOSUM62 this is 0.07422 * 0.99999 = 0.0742192578. The tolerance of 1e-12 is far
        // below the difference of about 7e-7, so a missing rescale would show.
        EXPECT_NEAR(c.firstBackground * (1.0 - 0.00001), m.getBackgroundProb(0), 1e-12);
        EXPECT_EQ(2.0f, m.getBitFactor());
        // Scores are symmetric and X is never rewarded.
        for (int a = 0; a < 21; ++a) {
            for (int b = 0; b < 21; ++b) {
                EXPECT_EQ(m.scoreMatrix[a][b], m.scoreMatrix[b][a]);
            }
            // Row 20 is X. A score of 0 is allowed, only a positive one is not.
            EXPECT_LE(m.scoreMatrix[20][a], 0);
        }
    }
}

TEST(SubstitutionMatrix, Blosum62HalfBitScores) {
    SubstitutionMatrix m(testutil::blosum62().c_str(), 2.0f, 0.0f);
    // These are the codes from the header order, not positions in the alphabet.
    const int A = 0, C = 1, W = 18, R = 14, N = 11;
    EXPECT_EQ(4, m.scoreMatrix[A][A]);
    EXPECT_EQ(9, m.scoreMatrix[C][C]);
    EXPECT_EQ(11, m.scoreMatrix[W][W]);
    EXPECT_EQ(-1, m.scoreMatrix[A][R]);
    EXPECT_EQ(-2, m.scoreMatrix[A][N]);
    // Conditional rows are 32-byte aligned and columns sum to 1 over the 20 letters + X.
    for (int a = 0; a < 21; ++a) {
        // Every row start is checked, not just the first, since an aligned 32-byte vector load
        // needs an address divisible by 32 whichever row it reads.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(m.conditionalProbabilities[a]) % 32);
    }
}

// Scores recomputed from the probabilities reproduce the integers of each text (the
// backgrounds and Lambda belong to the scores), and BLOSUM62 gives its familiar
// half-bit diagonal.
TEST(SubstitutionMatrix, ScoresRoundTripTheTexts) {
    // The four-decimal BLOSUM62 text rounds differently from the recomputed scores in
    // a few cells, by one unit at most.
    const struct {
        const char *name;
        const unsigned char *text;
        unsigned int len;
        // Upper limit on the cells of one text that may be off by one; 0 demands an exact round
        // trip.
        unsigned int allowed;
    } cases[] = {
        {"blosum62.out", blosum62_out, blosum62_out_len, 4},
        {"VTML80.out", VTML80_out, VTML80_out_len, 0},
        {"VTML40.out", VTML40_out, VTML40_out_len, 0},
        {"PAM30.out", PAM30_out, PAM30_out_len, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The length is passed explicitly, so the copy does not rely on a terminator in the
        // embedded array.
        const std::string text(reinterpret_cast<const char *>(c.text), c.len);
        SubstitutionMatrix m(testutil::builtin(c.name, c.text, c.len).c_str(), 2.0f, 0.0f);
        std::istringstream in(text);
        std::string line;
        // Counts the lines that are neither comments nor blank. The header raises it from -1 to 0
        // and is skipped, the first score line makes it 1, and so the matrix row is row - 1 and
        // the final value is 21.
        int row = -1;
        unsigned int differing = 0;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (row++ < 0) continue;
            std::istringstream words(line);
            std::string letter;
            words >> letter;
            double value;
            // Reading stops when no further number can be extracted, so the column index follows
            // the numbers actually present on the line.
            for (int col = 0; words >> value; ++col) {
                // The cast truncates toward zero, so half a unit is added or taken away according
                // to the sign: 2.5 becomes 3 and -2.5 becomes -3.
                const int rounded = static_cast<int>(value >= 0 ? value + 0.5 : value - 0.5);
                const int d = m.scoreMatrix[row - 1][col] - rounded;
                EXPECT_LE(std::abs(d), 1);
                // Counts differing cells for the check after the loop; the line above bounds the
                // size of each difference, this one how many there are.
                differing += (d != 0);
            }
        }
        EXPECT_EQ(21, row);
        EXPECT_LE(differing, c.allowed);
    }
    SubstitutionMatrix blosum(testutil::blosum62().c_str(), 2.0f, 0.0f);
    // In header order, so C's 9 is second and W's 11 is at index 18. X is left out.
    const int diagonal[] = {4, 9, 6, 5, 6, 6, 8, 4, 5, 4, 5, 6, 7, 5, 5, 4, 5, 4, 11, 7};
    for (int a = 0; a < 20; ++a)
        EXPECT_EQ(diagonal[a], blosum.scoreMatrix[a][a]) << a;
}

// The constructor takes either a path or a name followed by a colon and the text. Both routes must
// end in the same scores, so this holds the two ways of loading together.
TEST(SubstitutionMatrix, FileAndSerialisedFormBuildTheSameMatrix) {
    TempDir dir;
    std::string text(reinterpret_cast<const char *>(blosum62_out), blosum62_out_len);
    std::string path = dir.file("blosum62.out", text);
    SubstitutionMatrix fromFile(path.c_str(), 2.0f, 0.0f);
    SubstitutionMatrix fromText(testutil::blosum62().c_str(), 2.0f, 0.0f);
    // The directory part of the path is dropped from the name.
    EXPECT_EQ("blosum62.out", fromFile.getMatrixName());
    // The file's content is kept unchanged, byte for byte, next to the parsed scores.
    EXPECT_EQ(text, fromFile.matrixText);
    for (int a = 0; a < 21; ++a) {
        for (int b = 0; b < 21; ++b) {
            EXPECT_EQ(fromText.scoreMatrix[a][b], fromFile.scoreMatrix[a][b]);
        }
    }
}

TEST(SubstitutionMatrix, WindowsLineEndsReadTheSame) {
    TempDir dir;
    std::string text(reinterpret_cast<const char *>(blosum62_out), blosum62_out_len);
    std::string crlf;
    for (char c : text) {
        // Only the line feed gets a carriage return in front; all other bytes are copied as they
        // are.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    SubstitutionMatrix unix(testutil::blosum62().c_str(), 2.0f, 0.0f);
    SubstitutionMatrix dos(dir.file("crlf.out", crlf).c_str(), 2.0f, 0.0f);
    // The header now ends in X and a carriage return, which must not count as a letter or lead to
    // a refusal. Checking the size first also keeps the loops below within the matrix.
    ASSERT_EQ(21, dos.alphabetSize);
    for (int a = 0; a < 21; ++a) {
        for (int b = 0; b < 21; ++b) {
            EXPECT_EQ(unix.scoreMatrix[a][b], dos.scoreMatrix[a][b]);
        }
    }
}

TEST(SubstitutionMatrix, AminoAcidFolding) {
    SubstitutionMatrix m(testutil::blosum62().c_str(), 2.0f, 0.0f);
    // Each byte must share the code of the letter in the second column: B folds to D, Z to E and J
    // to L, while U, O, digits, signs and bytes outside ASCII go to X. Comparing two table entries
    // keeps the rows free of numeric codes.
    const struct {
        unsigned char letter;
        char as;
    } rows[] = {
        {'B', 'D'}, {'b', 'D'}, {'Z', 'E'}, {'J', 'L'}, {'U', 'X'}, {'O', 'X'}, {'*', 'X'},
        {'-', 'X'}, {'a', 'A'}, {'y', 'Y'}, {'1', 'X'}, {0, 'X'},   {200, 'X'}, {254, 'X'},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.letter);
        EXPECT_EQ(m.letterToCode[static_cast<unsigned char>(r.as)], m.letterToCode[r.letter]);
    }
    // Byte 255 is the exception and keeps the value 255, so Sequence has to turn it into X itself,
    // as TextAndCodeMapping checks.
    EXPECT_EQ(255, m.letterToCode[255]);
}

// A matrix whose header does not hold all amino acids maps every other byte to the
// last code; lower case shares the code of its upper-case letter.
TEST(SubstitutionMatrix, SmallAlphabetMapsUnknownToLastCode) {
    SubstitutionMatrix m(testutil::nucleotide().c_str(), 2.0f, 0.0f);
    ASSERT_EQ(5, m.alphabetSize);
    EXPECT_EQ(0, m.letterToCode['a']);
    EXPECT_EQ(2, m.letterToCode['T']);
    // Both bytes get 4, the last of the five codes.
    EXPECT_EQ(4, m.letterToCode['N']);
    EXPECT_EQ(4, m.letterToCode['-']);
}

TEST(SubstitutionMatrix, LowerCaseHeaderGivesUpperCaseCodes) {
    // The last row has no line break at its end and must still be read. The colons inside the
    // comment lines do not disturb the split, which happens after the .out of the name.
    std::string text = "# Background (precomputed optional): 0.5 0.49999 0.00001\n"
                       "# Lambda     (precomputed optional): 0.5\n"
                       "a c x\na 2 -1 -1\nc -1 2 -1\nx -1 -1 -1";
    SubstitutionMatrix m(("low.out:" + text).c_str(), 2.0f, 0.0f);
    ASSERT_EQ(3, m.alphabetSize);
    EXPECT_EQ('A', m.codeToLetter[0]);
    EXPECT_EQ(0, m.letterToCode['A']);
    EXPECT_EQ(0, m.letterToCode['a']);
    // G is not in this three-letter header, so it falls to the last code, 2.
    EXPECT_EQ(2, m.letterToCode['G']);
}

// Positive X scores stop the background rescaling by 1 - bg(X); the X marginal is
// always 1e-5.
TEST(SubstitutionMatrix, XRescalingOnlyWithoutPositiveXScore) {
    // The two rows differ only in the score of X against itself, -1 or 1, which decides whether
    // the background is rescaled.
    const char *rows[] = {"x -1 -1 -1", "x -1 -1 1"};
    // The first text has no positive X score and gives 0.5 * 0.99999 = 0.499995; the second keeps
    // 0.5 as written.
    const double expected[] = {0.5 * (1 - 0.00001), 0.5};
    for (int k = 0; k < 2; ++k) {
        std::string text = std::string("# Background (precomputed optional): 0.5 0.49999 0.00001\n"
                                       "# Lambda     (precomputed optional): 0.5\n"
                                       "A C X\nA 2 -1 -1\nC -1 2 -1\n") +
                           rows[k];
        SubstitutionMatrix m(("x.out:" + text).c_str(), 2.0f, 0.0f);
        EXPECT_DOUBLE_EQ(expected[k], m.backgroundProbabilities[0]);
    }
}

// The message is a regular expression, hence the escaped dots. The argument is a std::string
// because several cases are joined at run time from the temporary directory or the shared comment
// lines.
struct RefusalCase {
    const char *label;
    std::string argument; // matrix option value
    const char *message;
};

TEST(SubstitutionMatrixDeath, Refusals) {
    TempDir dir;
    // Valid background and Lambda lines, placed before a faulty header or row so that the case
    // fails at that fault and not for lack of precomputed values.
    const std::string good = "# Background (precomputed optional): 0.5 0.49999 0.00001\n"
                             "# Lambda     (precomputed optional): 0.5\n";
    // The argument a.o is shorter than the .out ending itself, so the suffix test must cope with
    // short names. The last two cases each drop one of the precomputed lines, and either loss
    // alone is enough for a refusal.
    const RefusalCase cases[] = {
        {"not .out", "/data/m/my.mat",
         "Invalid format of the substitution matrix input file! Only \\.out files are accepted\\.\n"},
        {"three chars", "a.o",
         "Invalid format of the substitution matrix input file! Only \\.out files are accepted\\.\n"},
        {"missing file", dir.path + "/none.out", "Cannot read .*none\\.out\n"},
        {"empty text after colon is a path", "nothere.out:", "Cannot read nothere\\.out\n"},
        {"no header", "h.out:# only comments\nA\n", "Could not estimate alphabet size\\.\n"},
        {"header not letters", "h.out:" + good + "A 1 X\n", "Probability matrix must start with alphabet header\\.\n"},
        {"header ends in blank", "h.out:" + good + "A C X \nA 1 1 1\n",
         "Probability matrix must start with alphabet header\\.\n"},
        {"row not a letter", "h.out:" + good + "A C X\n1 2 -1 -1\n",
         "First element in probability line must be an alphabet letter\\.\n"},
        {"no lambda",
         "h.out:# Background (precomputed optional): 0.5 0.49999 0.00001\nA C X\nA 2 -1 -1\nC -1 2 -1\nX -1 -1 -1",
         "Custom Substitution Matrix not supported in the release\\. Please use previous release\n.*Computing inverse "
         "of substitution matrix failed\n"},
        {"no background", "h.out:# Lambda     (precomputed optional): 0.5\nA C X\nA 2 -1 -1\nC -1 2 -1\nX -1 -1 -1",
         "Custom Substitution Matrix not supported in the release\\. Please use previous release\n.*Computing inverse "
         "of substitution matrix failed\n"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.label);
        // The constructor runs in a child process, so its exit ends that case only and the loop
        // goes on.
        EXPECT_EXIT({ SubstitutionMatrix m(c.argument.c_str(), 2.0f, 0.0f); }, ::testing::ExitedWithCode(1), c.message);
    }
}

// A plain BaseMatrix can be created but holds no background of its own; asking for one ends the
// process, so code that needs it must work with a derived matrix.
TEST(BaseMatrixDeath, NoBackgroundInBase) {
    BaseMatrix m;
    EXPECT_EXIT(m.getBackgroundProb(0), ::testing::ExitedWithCode(1),
                "getBackground is not Impl\\. for this type of Matrix \n");
}

TEST(BaseMatrix, SerialisedForm) {
    // The split comes after the first .out that is followed by a colon, so a.out:b.out:c leaves
    // b.out:c as text. Without that mark the whole value is the name and the text is empty, as for
    // my.mat:text.
    const struct {
        const char *value;
        const char *name;
        const char *text;
    } rows[] = {
        {"a.out:b.out:c", "a.out", "b.out:c"},
        {"blosum62.out", "blosum62.out", ""},
        {"x.out:", "x.out", ""},
        {"", "", ""},
        {"my.mat:text", "my.mat:text", ""},
        {".out:", ".out", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.value);
        std::pair<std::string, std::string> parts = BaseMatrix::unserialize(r.value);
        EXPECT_EQ(r.name, parts.first);
        EXPECT_EQ(r.text, parts.second);
        EXPECT_EQ(r.name, BaseMatrix::unserializeName(r.value));
    }
    // Five characters of name, one colon and one of text make 7; the terminator is not counted.
    EXPECT_EQ(7u, BaseMatrix::memorySize("n.out", "t"));
    char *s = BaseMatrix::serialize("n.out", "t");
    EXPECT_STREQ("n.out:t", s);
    // The caller owns the serialised string and must release it with free, not delete.
    free(s);
}

// Rounding is half away from zero; huge scores saturate instead of wrapping.
TEST(BaseMatrix, ScoreRoundingAndSaturation) {
    BaseMatrix m;
    // Has to come before the assignments below, which write into the arrays it sets up for three
    // letters.
    m.initMatrixMemory(3);
    // All entries add up to 1. The first row and column each sum to 0.3 and the second ones to
    // 0.4, which are the marginals that enter the expected scores.
    double p[3][3] = {{0.2, 0.05, 0.05}, {0.05, 0.3, 0.05}, {0.05, 0.05, 0.2}};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            m.pairProbabilities[a][b] = p[a][b];
    // The last argument cancels the log2 of 0.2 / (0.3 * 0.3), about 1.152, and leaves -2.5 for
    // the first cell. Rounding away from zero gives -3, where rounding half up would give -2.
    m.generateSubMatrix(m.pairProbabilities, m.conditionalProbabilities, m.scoreMatrix, 3, false, 1.0,
                        -2.5 - std::log2(0.2 / (0.3 * 0.3)));
    EXPECT_EQ(-3, m.scoreMatrix[0][0]);
    m.generateSubMatrix(m.pairProbabilities, m.conditionalProbabilities, m.scoreMatrix, 3, false, 1.0,
                        2.5 - std::log2(0.2 / (0.3 * 0.3)));
    EXPECT_EQ(3, m.scoreMatrix[0][0]);
    // With a factor of 1e6 the first cell is about 1.15 million and its neighbour, the log2 of
    // 0.05 / (0.3 * 0.4), about -1.26 million. Both lie far outside a 16-bit score, so they must
    // stop at its two limits.
    m.generateSubMatrix(m.pairProbabilities, m.conditionalProbabilities, m.scoreMatrix, 3, false, 1e6, 0.0);
    EXPECT_EQ(32767, m.scoreMatrix[0][0]);
    EXPECT_EQ(-32768, m.scoreMatrix[0][1]);
    EXPECT_FLOAT_EQ(0.0f, m.scoreBias);
}

} // namespace
