// Run tokens: a step passes while its run directory is the one its run made,
// and stops once that directory is gone or was made anew by another run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "CoreScratchDir.h"
#include "FileUtil.h"
#include "RunOwnership.h"

namespace {
class RunOwnershipTest : public CoreScratchDir {
  protected:
    void SetUp() override {
        CoreScratchDir::SetUp();
        // A stopped step leaves through _exit: a threadsafe death test's
        // child, which makes a scratch directory of its own, would leave that
        // behind. Forked at the statement, the child sees the parent's run.
        testing::FLAGS_gtest_death_test_style = "fast";
        unsetenv("QUELMO_RUN_DIR");
        unsetenv("QUELMO_RUN_TOKEN");
    }
    void TearDown() override {
        unsetenv("QUELMO_RUN_DIR");
        unsetenv("QUELMO_RUN_TOKEN");
        testing::FLAGS_gtest_death_test_style = "threadsafe";
        CoreScratchDir::TearDown();
    }
    // The run directory "run", made anew and claimed by this process.
    std::string claimFreshRun() {
        const std::string run = path("run");
        EXPECT_EQ(std::system(("rm -rf '" + run + "'").c_str()), 0);
        EXPECT_EQ(mkdir(run.c_str(), 0700), 0);
        RunOwnership::claim(run);
        return run;
    }
    static std::string env(const char *name) {
        const char *value = getenv(name);
        return value == nullptr ? std::string() : std::string(value);
    }
};

const char *const STOPPED = "of this step was removed or made anew by another run since this run started";
const char *const NOT_A_STEP = "Unset QUELMO_RUN_DIR and QUELMO_RUN_TOKEN to run a module by hand";
} // namespace

TEST_F(RunOwnershipTest, tokenIsKeptByItsDirectoryAndNewForANewOne) {
    const std::string run = path("run");
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    RunOwnership::claim(run);
    const std::string token = env("QUELMO_RUN_TOKEN");
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(readText(run + "/.run"), token);
    EXPECT_EQ(env("QUELMO_RUN_DIR"), FileUtil::getRealPathFromSymLink(run));
    RunOwnership::checkStillCurrent();

    // A resumed run keeps the token of its directory.
    unsetenv("QUELMO_RUN_TOKEN");
    RunOwnership::claim(run);
    EXPECT_EQ(env("QUELMO_RUN_TOKEN"), token);

    // The same name made anew gets another token.
    ASSERT_EQ(std::system(("rm -rf '" + run + "'").c_str()), 0);
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    RunOwnership::claim(run);
    EXPECT_NE(env("QUELMO_RUN_TOKEN"), token);
}

TEST_F(RunOwnershipTest, aStepOfAReplacedRunStops) {
    struct Case {
        const char *name;
        const char *change; // shell command run in the scratch directory after the claim
    };
    const Case cases[] = {
        {"directory_removed", "rm -rf run"},
        {"directory_made_anew", "rm -rf run && mkdir run && printf 0123456789abcdef0123456789abcdef > run/.run"},
        {"token_file_missing", "rm -f run/.run"},
        {"token_file_cut", "printf 0123 > run/.run"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string run = claimFreshRun();
        ASSERT_EQ(std::system(("cd '" + dir + "' && " + c.change).c_str()), 0);
        EXPECT_EXIT(RunOwnership::checkStillCurrent(), testing::ExitedWithCode(1), STOPPED);
    }
}

TEST_F(RunOwnershipTest, aProcessOutsideAnyRunPasses) {
    RunOwnership::checkStillCurrent();
    setenv("QUELMO_RUN_DIR", path("missing").c_str(), 1);
    RunOwnership::checkStillCurrent();
    SUCCEED();
}

// A step holds the lock of its run directory (inherited from the workflow); a
// process given the variables by a shell does not. Only a step of a replaced
// run stops; otherwise a workflow drops the variables and a module is refused.
TEST_F(RunOwnershipTest, variablesFromAShellAreToldFromAStepOfAReplacedRun) {
    struct Case {
        const char *name;
        bool holdsLock;
        bool startsOwnRun;
        const char *refusal; // null: passes and the variables are gone
    };
    const Case cases[] = {
        {"step_module", true, false, STOPPED},
        {"step_workflow", true, true, STOPPED},
        {"shell_module", false, false, NOT_A_STEP},
        {"shell_workflow", false, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string run = claimFreshRun();
        const int lock = c.holdsLock ? open(RunOwnership::lockFile(run).c_str(), O_RDWR | O_CREAT, 0600) : -1;
        // Passes while the directory is the run's own.
        RunOwnership::checkAtStart(c.startsOwnRun);
        ASSERT_EQ(std::system(("cd '" + dir + "' && rm -rf run && mkdir run").c_str()), 0);
        if (c.refusal != nullptr) {
            EXPECT_EXIT(RunOwnership::checkAtStart(c.startsOwnRun), testing::ExitedWithCode(1), c.refusal);
        } else {
            RunOwnership::checkAtStart(c.startsOwnRun);
            EXPECT_EQ(getenv("QUELMO_RUN_DIR"), nullptr);
            EXPECT_EQ(getenv("QUELMO_RUN_TOKEN"), nullptr);
        }
        if (lock != -1) {
            close(lock);
        }
    }
}
