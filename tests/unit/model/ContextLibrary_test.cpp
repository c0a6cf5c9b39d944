// Parsing of the CRF context library: the built-in 4000-state text and malformed texts.
#include "ContextLibrary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace {

// A library of `states` states with window `leng`; `rows` weight rows per state
// (numbered from `firstRow`), every weight -1000 * (row), PC values all 0.
std::string makeLibrary(int declaredStates, int states, int leng, int rows, int firstRow = 1, int alph = 20,
                        bool finalNewline = true) {
    std::ostringstream out;
    out << "CRF\nSIZE\t" << declaredStates << "\nLENG\t" << leng << "\n";
    for (int s = 0; s < states; s++) {
        out << "CrfState\nBIAS\t-" << (s + 1) << ".5 \nLENG\t" << leng << "\nALPH\t" << alph
            << "\nWEIGHTS\tA\tR\tN\tD\tC\tQ\tE\tG\tH\tI\tL\tK\tM\tF\tP\tS\tT\tW\tY\tV\n";
        for (int r = firstRow; r < firstRow + rows; r++) {
            out << r;
            for (int a = 0; a < 20; a++) {
                out << "\t" << -1000 * r - a;
            }
            out << "\n";
        }
        out << "PC";
        for (int a = 0; a < 20; a++) {
            out << "\t0";
        }
        out << "\n//";
        if (s + 1 < states || finalNewline) {
            out << "\n";
        }
    }
    return out.str();
}

TEST(ContextLibrary, BuiltInLibrary) {
    ContextLibrary library;
    EXPECT_EQ(library.libSize, 4000u);
    EXPECT_EQ(library.wlen, 13u);
    EXPECT_EQ(library.center, 6u);
    EXPECT_TRUE(library.names.empty());
    ASSERT_EQ(library.bias.size(), 4000u);
    EXPECT_EQ(library.bias[0], -10.777338f);
    // First weight row of the first state: "1 -1873 -1221 -1924 ..." in the column
    // order A R N D, stored by residue code (A 0, R 14, N 11).
    EXPECT_EQ(library.contextWeights[0][0][0], -1.873f);
    EXPECT_EQ(library.contextWeights[0][0][14], -1.221f);
    EXPECT_EQ(library.contextWeights[0][0][11], -1.924f);
    for (size_t k = 0; k < library.libSize; k += 397) {
        for (size_t j = 0; j < library.wlen; j++) {
            for (size_t a = 20; a < 24; a++) {
                EXPECT_EQ(library.contextWeights[k][j][a], 0.0f);
            }
        }
        float sum = 0.0f;
        for (size_t a = 0; a < 20; a++) {
            sum += library.pcProb[k][a];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
        EXPECT_EQ(library.pcProb[k][20], 0.0f);
        EXPECT_EQ(library.pcLog[k][20], 0.0f);
    }
}

TEST(ContextLibrary, SmallLibraryValuesAndNormalisation) {
    ContextLibrary library(makeLibrary(2, 2, 3, 3));
    EXPECT_EQ(library.libSize, 2u);
    EXPECT_EQ(library.wlen, 3u);
    EXPECT_EQ(library.center, 1u);
    EXPECT_EQ(library.bias[1], -2.5f);
    // Row r, file column a holds -1000 r - a; file column 1 (R) is residue code 14.
    EXPECT_EQ(library.contextWeights[0][2][0], -3.0f);
    EXPECT_EQ(library.contextWeights[0][2][14], -3.001f);
    for (size_t a = 0; a < 20; a++) {
        EXPECT_FLOAT_EQ(library.pcProb[1][a], 0.05f);
    }
}

struct Malformed {
    const char *name;
    std::string text;
    const char *message;
};

TEST(ContextLibraryDeathTest, MalformedTexts) {
    const Malformed cases[] = {
        {"not_crf", "XYZ\nSIZE\t1\n", "Stream does not start with class id 'CRF'!"},
        {"fewer_states_newline", makeLibrary(2, 1, 3, 3), "Stream does not start with class id 'CrfState'!"},
        {"fewer_states_no_newline", makeLibrary(2, 1, 3, 3, 1, 20, false),
         "Serialized context library should have 2 profiles but actually has 1!"},
        {"alphabet", makeLibrary(1, 1, 3, 3, 1, 21),
         "Alphabet size of serialized CRF state should be 20 but is actually21!"},
        {"missing_row", makeLibrary(1, 1, 3, 2), "CRF state should have 3 columns but actually has 2!"},
        {"row_outside_window", makeLibrary(1, 1, 3, 3, 2), "CRF state has weight row 4 outside 1..3!"},
        {"row_zero", makeLibrary(1, 1, 3, 3, 0), "CRF state has weight row 0 outside 1..3!"},
        {"window_too_long", makeLibrary(1, 1, 14, 14), "is not supported"},
    };
    for (const Malformed &c : cases) {
        // Some of these messages are warnings, which go to standard output.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                ContextLibrary library(c.text);
            },
            testing::ExitedWithCode(1), c.message)
            << c.name;
    }
}

} // namespace
