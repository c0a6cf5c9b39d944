// The automatic settings of the clustering workflows: sensitivity, number of
// cascaded steps and cluster mode from the wanted identity and coverage mode,
// and the per-step strings of the cascaded script.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "../framework/RegistryFixture.h"
#include "ClusterSettings.h"
#include "ClusterVariables.h"
#include "CommandCaller.h"

namespace {
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Returns a marker for a missing variable, so a test can tell it from one that is set to an empty
// string.
std::string env(const char *name) {
    const char *value = getenv(name);
    return value == nullptr ? "<unset>" : value;
}

class ClusterSettingsTest : public RegistryTest {
  protected:
    void SetUp() override {
        RegistryTest::SetUp();
        setWorkflowDefaults(par);
        // A value inherited from the calling shell or left by another test must not reach the code
        // under test.
        unsetenv("QUELMO_CALL_DEPTH");
    }
};

TEST_F(ClusterSettingsTest, automaticRuleFromTheWantedIdentity) {
    struct Case {
        float minSeqId;
        float sensitivity;
        int steps;
        int compBiasCorr;
        int minUngappedScore;
        const char *log;
    };
    // From 0.3 to 0.7 the values follow 1 + 10 * (0.7 - identity): 0.5 gives 3 and 0.6 gives 2. At
    // 0 the line would give 8, but the result is 6. At 0.75 it gives 0.5, which is raised to 1.
    // From that row on the composition correction is off and the ungapped score is 60.
    const Case cases[] = {
        {0.0f, 6.0f, 3, 1, 15, "Set cluster sensitivity to -s 6.000000\n"},
        {0.3f, 4.99999905f, 3, 1, 15, nullptr},
        {0.5f, 3.0f, 3, 1, 15, "Set cluster sensitivity to -s 3.000000\n"},
        // 1.9999998: prints as 2.000000 but gives one step.
        {0.6f, 1.99999988f, 1, 1, 15, "Set cluster sensitivity to -s 2.000000\n"},
        // 0.7 is stored below 0.7: no prefilter changes.
        {0.7f, 1.00000012f, 1, 1, 15, nullptr},
        // Between 0.7 and 0.8 the line falls below 1; 1 is the floor.
        {0.75f, 1.0f, 1, 0, 60, "Set cluster sensitivity to -s 1.000000\n"},
        {0.79f, 1.0f, 1, 0, 60, nullptr},
        {0.9f, 1.0f, 1, 0, 60, nullptr},
    };
    for (const Case &c : cases) {
        // The rule marks its results as set. Without a fresh registry the next case would take
        // them for values given by the user and keep them.
        freshRegistry();
        setWorkflowDefaults(par);
        par->minSeqId = c.minSeqId;
        CaptureStdout();
        setClusterAutomagicParameters(*par);
        const std::string log = GetCapturedStdout();
        EXPECT_FLOAT_EQ(par->sensitivity, c.sensitivity) << c.minSeqId;
        // EXPECT_FLOAT_EQ accepts a value a few rounding steps below 1, so the floor needs its own
        // check.
        EXPECT_GE(par->sensitivity, 1.0f) << c.minSeqId;
        EXPECT_EQ(par->clusterSteps, c.steps) << c.minSeqId;
        EXPECT_EQ(par->compBiasCorr, c.compBiasCorr) << c.minSeqId;
        EXPECT_EQ(par->minUngappedScore, c.minUngappedScore) << c.minSeqId;
        EXPECT_TRUE(par->PARAM_S.wasSet && par->PARAM_CLUSTER_STEPS.wasSet && par->PARAM_CLUSTER_MODE.wasSet);
        if (c.log != nullptr) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
}

// An identity of 0.9 alone would give sensitivity 1, one step and no composition correction.
// Values marked as set stay.
TEST_F(ClusterSettingsTest, givenValuesWin) {
    par->minSeqId = 0.9f;
    par->sensitivity = 5;
    par->PARAM_S.wasSet = true;
    par->compBiasCorr = 1;
    par->PARAM_COMP_BIAS_CORR.wasSet = true;
    CaptureStdout();
    setClusterAutomagicParameters(*par);
    GetCapturedStdout();
    EXPECT_FLOAT_EQ(par->sensitivity, 5.0f);
    // The number of steps follows the sensitivity that was kept, 5, and not the one the identity
    // would suggest.
    EXPECT_EQ(par->clusterSteps, 3);
    EXPECT_EQ(par->compBiasCorr, 1);
    EXPECT_EQ(par->minUngappedScore, 60);
}

TEST_F(ClusterSettingsTest, clusterModeFollowsTheCoverageMode) {
    struct Case {
        int covMode;
        int givenClusterMode;
        int clusterMode;
        bool warns;
    };
    // The -1 only tells this test to give no cluster mode. Coverage modes 1 and 2 then select mode
    // 3. A given mode 0 is kept with coverage mode 1, but a warning is printed.
    const Case cases[] = {{0, -1, 0, false}, {1, -1, 3, false}, {2, -1, 3, false}, {1, 0, 0, true}, {2, 2, 2, false}};
    for (const Case &c : cases) {
        freshRegistry();
        setWorkflowDefaults(par);
        par->covMode = c.covMode;
        if (c.givenClusterMode >= 0) {
            par->clusterMode = c.givenClusterMode;
            par->PARAM_CLUSTER_MODE.wasSet = true;
        }
        CaptureStdout();
        setClusterAutomagicParameters(*par);
        const std::string log = GetCapturedStdout();
        EXPECT_EQ(par->clusterMode, c.clusterMode) << c.covMode;
        EXPECT_EQ(log.find("can produce wrong results") != std::string::npos, c.warns) << log;
    }
}

TEST_F(ClusterSettingsTest, cascadedStepsRiseInSensitivity) {
    // Three steps spread evenly from 1 to 6, so the distance is (6 - 1) / 2 = 2.5 and the values
    // are 1, 3.5 and 6.
    par->sensitivity = 6;
    par->clusterSteps = 3;
    // Starts switched off, so the 1 expected in the later steps has to come from the export
    // itself.
    par->compBiasCorr = 0;
    CommandCaller caller;
    ClusterVariables(*par, caller).exportCascaded();
    EXPECT_EQ(env("STEPS"), "3");
    // The space after the number is part of the search, so that "-s 1 " does not match a value
    // such as 1.5.
    EXPECT_NE(env("PREFILTER0_PAR").find("-s 1 "), std::string::npos) << env("PREFILTER0_PAR");
    EXPECT_NE(env("PREFILTER1_PAR").find("-s 3.5 "), std::string::npos) << env("PREFILTER1_PAR");
    EXPECT_NE(env("PREFILTER2_PAR").find("-s 6 "), std::string::npos) << env("PREFILTER2_PAR");
    // Step 0 runs without diagonal scoring and composition correction; the
    // later steps and the reassignment with it.
    EXPECT_NE(env("PREFILTER0_PAR").find("--comp-bias-corr 0 "), std::string::npos);
    EXPECT_NE(env("PREFILTER1_PAR").find("--comp-bias-corr 1 "), std::string::npos);
    EXPECT_NE(env("PREFILTER0_PAR").find("--diag-score 0 "), std::string::npos);
    EXPECT_NE(env("PREFILTER2_PAR").find("--diag-score 1 "), std::string::npos);
    EXPECT_NE(env("TESSALY_PAR").find("--alph-size aa:13,nucl:5 "), std::string::npos) << env("TESSALY_PAR");
    EXPECT_NE(env("TESSALY_PAR").find("-k 0 "), std::string::npos);
    // Only the redundancy step runs with these.
    EXPECT_EQ(par->kmerSize, 0);
    EXPECT_EQ(env("REASSIGN"), "<unset>");
    // The variable belongs to the whole process and would otherwise stay set for the tests that
    // follow.
    unsetenv("QUELMO_CALL_DEPTH");
}
} // namespace
