// Profile-state libraries: the four built-in libraries, scores and discretisation.
#include "ProfileStates.h"

#include "FastMath.h"
#include "ProfileFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Builds the profile-state libraries of sizes 8, 32, 219 and 255 from the BLOSUM62 background and
// checks their loaded values, scores and parser warnings. The fixture makes a new matrix for each
// test, and each test builds its own ProfileStates from that matrix's background probabilities.
// One table pins state 0 of each library to known numbers, and another feeds broken library texts
// to read(). Tests that look at printed text have to start the stdout capture before the call that
// prints.
struct FirstState {
    int size;
    const char *name;
    float rawPrior; // 0: priors derived from the background at load
    double color[3];
    int firstValues[3]; // -1000 log2 p of A, R, N
};

class ProfileStatesTest : public testing::Test {
  protected:
    // Runs before each test, so a matrix is in place before a test body takes its background
    // probabilities.
    void SetUp() override { matrix = profile_test::blosum62(); }
    std::unique_ptr<SubstitutionMatrix> matrix;
};

TEST_F(ProfileStatesTest, FirstStateOfEachLibrary) {
    const FirstState cases[] = {
        {8, "0", 0.30735178f, {0.5, 0.5, 0.5}, {4900, 6478, 7240}},
        {32, "0", 0.0f, {0.0, 0.0, 0.0}, {3427, 3184, 4363}},
        {219, "0", 0.01685367f, {0.8, 0.6, 0.8}, {5722, 8301, 7211}},
        {255, "0", 0.0f, {0.0, 0.0, 0.0}, {3543, 4454, 4546}},
    };
    for (const FirstState &c : cases) {
        ProfileStates states(c.size, matrix->backgroundProbabilities);
        // An assertion rather than an expectation, because the loops below use alphSize as their
        // bound.
        ASSERT_EQ(states.alphSize, static_cast<size_t>(c.size));
        EXPECT_EQ(states.names[0], c.name);
        EXPECT_EQ(states.colors[0].red, c.color[0]);
        EXPECT_EQ(states.colors[0].green, c.color[1]);
        EXPECT_EQ(states.colors[0].blue, c.color[2]);
        // The stored integers are negative logarithms: 4900 stands for 2^-4.9, about 0.033. The
        // library text lists A, R, N, but profiles are indexed by residue code, so the three
        // values land in columns 0, 14 and 11. Exact equality holds only if the loader computes
        // with the same fastPow2 and the same float argument.
        EXPECT_EQ(states.profiles[0][0], fastPow2(-c.firstValues[0] / 1000.0f)) << c.size;
        EXPECT_EQ(states.profiles[0][14], fastPow2(-c.firstValues[1] / 1000.0f)) << c.size;
        EXPECT_EQ(states.profiles[0][11], fastPow2(-c.firstValues[2] / 1000.0f)) << c.size;

        float total = 0.0f;
        std::vector<float> overlap(states.alphSize, 0.0f);
        for (size_t k = 0; k < states.alphSize; k++) {
            total += states.prior[k];
            for (size_t a = 0; a < 20; a++) {
                // Gathers the sum over residues of state probability times background probability,
                // the quantity that derived priors must follow.
                overlap[k] += states.profiles[k][a] * states.background[a];
            }
        }
        EXPECT_NEAR(total, 1.0f, 1e-5f) << c.size;
        // The zero comes straight from a literal in the table, so comparing floats with == is
        // reliable here.
        if (c.rawPrior == 0.0f) {
            // Priors proportional to the overlap of the state with the background.
            for (size_t k = 1; k < states.alphSize; k++) {
                // Dividing by the values of state 0 cancels the normalisation constant, so only
                // proportionality is tested.
                EXPECT_NEAR(states.prior[k] / states.prior[0], overlap[k] / overlap[0], 1e-4f);
            }
        } else {
            EXPECT_NEAR(states.prior[0], c.rawPrior, 1e-4f) << c.size;
        }
    }
}

TEST_F(ProfileStatesTest, StateNames) {
    ProfileStates eight(8, matrix->backgroundProbabilities);
    // All eight states share one name, so a name can't identify a state; only its index can.
    for (const std::string &name : eight.names) {
        EXPECT_EQ(name, "0");
    }
    ProfileStates cs219(219, matrix->backgroundProbabilities);
    for (size_t k = 0; k < cs219.alphSize; k++) {
        // Names are the last decimal digit of the index and repeat every ten states: state 218 is
        // called "8".
        EXPECT_EQ(cs219.names[k], std::to_string(k % 10));
    }
}

TEST_F(ProfileStatesTest, ScoresDistancesAndDiscretisation) {
    for (int size : {8, 32, 219, 255}) {
        ProfileStates states(size, matrix->backgroundProbabilities);
        const float zero[20] = {0.0f};
        for (size_t j = 0; j < states.alphSize; j++) {
            // Exact zero is expected, because both arguments are the same profile.
            EXPECT_EQ(states.distance(states.profiles[j], states.profiles[j]), 0.0f);
            // A column without any probability mass gets the fixed score -128 against every state.
            EXPECT_EQ(states.score(zero, j), -128.0f);
            for (size_t k = 0; k < states.alphSize; k++) {
                // The pairwise table must be symmetric. ASSERT ends the test at the first mismatch
                // instead of reporting up to 255 * 255 of them.
                ASSERT_EQ(states.discProfScores[j][k], states.discProfScores[k][j]);
            }
        }
        // A column equal to a state is closest to that state.
        std::vector<float> columns;
        for (size_t j = 0; j < states.alphSize; j++) {
            // Columns lie back to back with 20 floats each, so column j starts at offset 20 * j.
            columns.insert(columns.end(), states.profiles[j], states.profiles[j] + 20);
        }
        // The starting letter shows that discretize appends to the string: the size grows by
        // alphSize, and the code of column j is found at j + 1.
        std::string out = "x";
        states.discretize(columns.data(), states.alphSize, out);
        ASSERT_EQ(out.size(), states.alphSize + 1);
        for (size_t j = 0; j < states.alphSize; j++) {
            // State numbers go up to 254, which a signed char would turn negative, hence the cast.
            // State 0 is a zero byte, so the result has to be handled by size and not as a C
            // string.
            EXPECT_EQ(static_cast<unsigned char>(out[j + 1]), j) << size;
        }
        std::string cs;
        states.discretizeCs219(columns.data(), 3, cs);
        ASSERT_EQ(cs.size(), 3u);
    }
}

TEST_F(ProfileStatesTest, EntropyOfUniformColumn) {
    ProfileStates states(8, matrix->backgroundProbabilities);
    float uniform[20];
    std::fill(uniform, uniform + 20, 0.05f);
    // Twenty equal probabilities of 0.05 have an entropy of log2(20), about 4.3219 bits.
    EXPECT_NEAR(states.entropy(uniform), 4.3219f, 1e-3f);
}

TEST_F(ProfileStatesTest, ScoreNormalizationIsReportedNotApplied) {
    ProfileStates states(8, matrix->backgroundProbabilities);
    testing::internal::CaptureStdout();
    EXPECT_EQ(states.getScoreNormalization(), 1.0f);
    // With a start position of 0, rfind can only match at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Score normalization : ", 0), 0u);
}

TEST_F(ProfileStatesTest, MalformedLibraryTexts) {
    // Ends right after the row label "1", so each case can append its own values. The short_row
    // case adds two values and is reported as 3 columns, so the label is counted too.
    const std::string good = "ContextProfile\nPRIOR\t1\nISLOG\tF\nLENG\t1\nALPH\t20\nPROBS\tA\n1";
    const std::string values = "\t1000\t1000\t1000\t1000\t1000\t1000\t1000\t1000\t1000\t1000\t1000\t1000\t1000\t1000\t1"
                               "000\t1000\t1000\t1000\t1000\t1000";
    struct Case {
        const char *name;
        std::string text;
        const char *warning;
        int result; // a malformed record is reported, only a short library fails the read
    } cases[] = {
        {"header", "Library\nSIZE\t1\n", "LibraryData does not start with ContextLibrary!", -1},
        {"alphabet", "ContextLibrary\nSIZE\t1\nLENG\t1\nContextProfile\nPRIOR\t1\nISLOG\tF\nLENG\t1\nALPH\t21\n",
         "Alphabet size of serialized context profile should be 20 but is actually 21!", 0},
        {"no_probs", "ContextLibrary\nSIZE\t1\nLENG\t1\nContextProfile\nPRIOR\t1\nISLOG\tF\nLENG\t1\nALPH\t20\nX\n",
         "Cannot find the probabilities of the state in the file !", 0},
        {"short_row", "ContextLibrary\nSIZE\t1\nLENG\t1\n" + good + "\t1000\t1000\n//\n",
         "Context profile should have 20 columns but actually has 3!", 0},
        {"no_end", "ContextLibrary\nSIZE\t1\nLENG\t1\n" + good + values + "\nXX\n",
         "Expected end of profile description!", 0},
        {"missing_states", "ContextLibrary\nSIZE\t2\nLENG\t1\n" + good + values + "\n//",
         "Serialized context library should have 2 profiles but actually has 1", -1},
    };
    for (const Case &c : cases) {
        // A new object and a new capture per case keep the states and warnings of one text from
        // affecting the next.
        ProfileStates states(8, matrix->backgroundProbabilities);
        testing::internal::CaptureStdout();
        EXPECT_EQ(states.read(c.text), c.result) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStdout().find(c.warning), std::string::npos) << c.name;
    }
}

TEST_F(ProfileStatesTest, UnknownAlphabetSizeIsFatal) {
    // The constructor ends the process with code 1, so it runs in a child process, whose stderr is
    // matched against the message.
    EXPECT_EXIT(ProfileStates(20, matrix->backgroundProbabilities), testing::ExitedWithCode(1),
                "Could not load library for alphabet size 20\n");
}

} // namespace
