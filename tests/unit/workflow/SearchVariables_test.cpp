// The search mode table and the parameter strings that search hands to its
// scripts: which script runs, the sensitivity steps, the per-iteration
// e-values, the prefilter mode chosen for the GPU and the strand frames.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "../framework/RegistryFixture.h"
#include "CommandCaller.h"
#include "SearchMode.h"
#include "SearchVariables.h"

namespace {
std::string env(const char *name) {
    const char *value = getenv(name);
    return value == nullptr ? "<unset>" : value;
}

class SearchVariablesTest : public RegistryTest {
  protected:
    void SetUp() override {
        RegistryTest::SetUp();
        for (const char *name : {"STEPS", "SENSE_0", "SENSE_1", "SENSE_2", "SENSE_3", "PREFMODE", "ALIGN_MODULE",
                                 "PREFILTER_PAR", "UNGAPPEDPREFILTER_PAR", "EXTRACTFRAMES", "EXTRACT_FRAMES_PAR",
                                 "PREFILTER_PAR_0", "PREFILTER_PAR_1", "PREFILTER_PAR_2", "QUELMO_CALL_DEPTH"}) {
            unsetenv(name);
        }
        setSearchDefaults(par);
    }
    std::string inner(int flags = SearchModeFlags::QUERY_AMINO_ACID | SearchModeFlags::TARGET_AMINO_ACID) {
        CommandCaller caller;
        SearchVariables variables(*par, caller, "run");
        variables.exportCommon();
        return variables.exportInnerScript(flags);
    }
};

TEST_F(SearchVariablesTest, plainSearchIsOnePrefilterAndAlignPass) {
    EXPECT_EQ(inner(), "blastp.sh");
    EXPECT_EQ(env("STEPS"), "1");
    EXPECT_EQ(env("SENSE_0"), "5.7");
    EXPECT_EQ(env("PREFMODE"), "KMER");
    EXPECT_EQ(env("ALIGN_MODULE"), "align");
    // The script appends -s of each pass itself.
    EXPECT_EQ(env("PREFILTER_PAR").find("-s "), std::string::npos);
    EXPECT_NE(env("PREFILTER_PAR").find("-k 0 "), std::string::npos);
}

TEST_F(SearchVariablesTest, risingSensitivitySteps) {
    par->startSens = 1;
    par->sensSteps = 4;
    par->sensitivity = 7;
    EXPECT_EQ(inner(), "blastp.sh");
    EXPECT_EQ(env("STEPS"), "4");
    EXPECT_EQ(env("SENSE_0"), "1.000");
    EXPECT_EQ(env("SENSE_1"), "3.0");
    EXPECT_EQ(env("SENSE_2"), "5.0");
    EXPECT_EQ(env("SENSE_3"), "7.0");
}

TEST_F(SearchVariablesTest, startSensAboveTargetSensitivityIsRefused) {
    par->startSens = 8;
    par->sensSteps = 2;
    par->sensitivity = 7.5;
    EXPECT_EXIT(inner(), testing::ExitedWithCode(1), "--start-sens can not be greater than -s");
}

TEST_F(SearchVariablesTest, iterativeSearchUsesProfileEvalueUntilTheLastIteration) {
    par->numIterations = 3;
    par->evalThr = 1;
    par->eProfile = 0.1;
    EXPECT_EQ(inner(), "blastpgp.sh");
    EXPECT_EQ(env("NUM_IT"), "3");
    const std::string it[] = {env("ALIGNMENT_PAR_0"), env("ALIGNMENT_PAR_1"), env("ALIGNMENT_PAR_2")};
    EXPECT_NE(it[0].find("-e 0.1 "), std::string::npos) << it[0];
    EXPECT_NE(it[1].find("-e 0.1 "), std::string::npos) << it[1];
    EXPECT_NE(it[2].find("-e 1 "), std::string::npos) << it[2];
    EXPECT_NE(it[0].find("--realign 1 "), std::string::npos);
    EXPECT_NE(it[1].find("--realign 0 "), std::string::npos);
    EXPECT_NE(env("PREFILTER_PAR_2"), "<unset>");
    EXPECT_NE(env("PROFILE_PAR_0"), "<unset>");
}

TEST_F(SearchVariablesTest, gpuPicksTheUngappedPrefilter) {
    struct Case {
        int alignmentMode;
        int iterations;
        int givenPrefilterMode;
        const char *prefmode;
    };
    const Case cases[] = {
        {2, 1, -1, "UNGAPPED"},
        {1, 1, -1, "UNGAPPED_AND_GAPPED"},
        {1, 2, -1, "UNGAPPED"},
        {2, 1, 0, "KMER"},
    };
    for (const Case &c : cases) {
        freshRegistry();
        setSearchDefaults(par);
        par->gpu = 1;
        par->alignmentMode = c.alignmentMode;
        par->numIterations = c.iterations;
        if (c.givenPrefilterMode >= 0) {
            par->prefilterMode = c.givenPrefilterMode;
            par->PARAM_PREFILTER_MODE.wasSet = true;
        }
        CommandCaller caller;
        SearchVariables variables(*par, caller, "run");
        variables.exportCommon();
        EXPECT_EQ(env("PREFMODE"), c.prefmode) << c.alignmentMode << " " << c.iterations;
    }
}

TEST_F(SearchVariablesTest, strandFramesReachExtractframesEvenWhenEmpty) {
    struct Case {
        int strand;
        const char *extract;
        const char *frames;
    };
    const Case cases[] = {
        {1, "<unset>", "--forward-frames 1 --reverse-frames b64: "},
        {2, "TRUE", "--forward-frames 1 --reverse-frames 1 "},
        {0, "TRUE", "--forward-frames b64: --reverse-frames 1 "},
    };
    for (const Case &c : cases) {
        par->strand = c.strand;
        CommandCaller caller;
        SearchVariables variables(*par, caller, "run");
        variables.exportNucleotideWrapper(false, "run/blastp.sh");
        EXPECT_EQ(env("EXTRACTFRAMES"), c.extract) << c.strand;
        EXPECT_NE(env("EXTRACT_FRAMES_PAR").find(c.frames), std::string::npos)
            << c.strand << ": " << env("EXTRACT_FRAMES_PAR");
        EXPECT_EQ(env("NEEDTARGETSPLIT"), "TRUE");
        EXPECT_EQ(env("SEARCH"), "run/blastp.sh");
    }
}

TEST(SearchMode, tableOfDatabaseTypes) {
    using namespace SearchModeFlags;
    struct Case {
        int query, target, source, searchType, flags;
    };
    const Case cases[] = {
        {0, 0, -1, 0, QUERY_AMINO_ACID | TARGET_AMINO_ACID},
        {2, 0, -1, 0, QUERY_PROFILE | TARGET_AMINO_ACID},
        {0, 2, -1, 0, QUERY_AMINO_ACID | TARGET_PROFILE},
        {1, 2, -1, 0, QUERY_TRANSLATED | TARGET_PROFILE},
        {1, 0, -1, 0, QUERY_TRANSLATED | TARGET_AMINO_ACID},
        {0, 1, -1, 0, QUERY_AMINO_ACID | TARGET_TRANSLATED},
        {1, 1, -1, 2, QUERY_TRANSLATED | TARGET_TRANSLATED},
        {1, 1, -1, 4, QUERY_TRANSLATED | TARGET_TRANSLATED},
        {1, 1, -1, 3, QUERY_NUCLEOTIDE | TARGET_NUCLEOTIDE},
        // With an index the search type does not count.
        {1, 1, 1, 0, QUERY_NUCLEOTIDE | TARGET_NUCLEOTIDE},
        {1, 0, 1, 3, QUERY_TRANSLATED | TARGET_TRANSLATED},
        {0, 0, 1, 0, QUERY_AMINO_ACID | TARGET_TRANSLATED},
        {2, 0, 1, 0, QUERY_PROFILE | TARGET_TRANSLATED},
        {0, 2, 2, 0, QUERY_AMINO_ACID | TARGET_PROFILE},
        // Compressed type words count by their base type.
        {static_cast<int>(0x80000000u), 0, -1, 0, QUERY_AMINO_ACID | TARGET_AMINO_ACID},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(computeSearchMode(c.query, c.target, c.source, c.searchType), c.flags)
            << c.query << " " << c.target << " " << c.source << " " << c.searchType;
    }
}

TEST(SearchMode, refusedCombinations) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A warning (standard output): the end-to-end search tests check its text.
    EXPECT_EXIT(computeSearchMode(1, 1, -1, 0), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(computeSearchMode(1, 1, -1, 1), testing::ExitedWithCode(1),
                "--search-type 1 \\(amino acid\\) can not used in combination with a nucleotide database");
    EXPECT_EXIT(computeSearchMode(2, 2, -1, 0), testing::ExitedWithCode(1),
                "Invalid input database and --search-type combination\nqueryDbType: Profile\ntargetDbType: "
                "Profile\ntargetSrcDbType: Unknown\nsearchMode: 0");
}
} // namespace
