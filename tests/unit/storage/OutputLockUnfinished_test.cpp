// Unfinished outputs: what a run notes while it writes is removed when the
// process ends with a failure (a fatal error, a failed status, a library's own
// exit()), kept when it ends with success; what was there before the run and
// what the run has finished (forgotten) stays either way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DBWriter.h"
#include "Debug.h"
#include "OutputLock.h"
#include "StorageTestUtil.h"

// The child of a death test must write into this test's scratch directory:
// it is forked, not started again (which would make a directory of its own).
class OutputLockUnfinishedTest : public StorageTest {
  public:
    void SetUp() override {
        StorageTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "fast");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

namespace {
// How the child process ends.
enum class Ending { FatalError, FatalSuccess, FailedStatus, SucceededStatus, LibraryExit };

[[noreturn]] void endProcess(Ending ending) {
    switch (ending) {
    case Ending::FatalError:
        EXIT(EXIT_FAILURE);
    case Ending::FatalSuccess:
        EXIT(EXIT_SUCCESS);
    case Ending::FailedStatus:
        setProcessExitStatus(EXIT_FAILURE);
        exit(EXIT_FAILURE);
    case Ending::SucceededStatus:
        setProcessExitStatus(EXIT_SUCCESS);
        exit(EXIT_SUCCESS);
    case Ending::LibraryExit:
        break;
    }
    // What a library that reports its own error does: the status is unknown.
    exit(EXIT_FAILURE);
}
} // namespace

TEST_F(OutputLockUnfinishedTest, removedOnlyWhenTheRunFails) {
    const struct {
        const char *name;
        Ending ending;
        int status;
        bool kept;
    } rows[] = {
        {"fatal_error", Ending::FatalError, 1, false},     {"fatal_success", Ending::FatalSuccess, 0, true},
        {"failed_status", Ending::FailedStatus, 1, false}, {"succeeded", Ending::SucceededStatus, 0, true},
        {"library_exit", Ending::LibraryExit, 1, false},
    };
    for (const auto &row : rows) {
        const std::string made = path(std::string(row.name) + ".made");
        const std::string finished = path(std::string(row.name) + ".finished");
        const std::string before = path(std::string(row.name) + ".before");
        const std::string scratchDir = path(std::string(row.name) + ".scratch");
        writeFile(before, "old");
        EXPECT_EXIT(
            {
                writeFile(made, "new");
                writeFile(finished, "done");
                OutputLock::noteUnfinished(made);
                OutputLock::noteUnfinished(finished);
                OutputLock::forgetUnfinished(finished);
                ASSERT_EQ(mkdir(scratchDir.c_str(), 0700), 0);
                writeFile(scratchDir + "/collected", "x");
                OutputLock::noteUnfinishedDirectory(scratchDir);
                endProcess(row.ending);
            },
            testing::ExitedWithCode(row.status), "")
            << row.name;
        EXPECT_EQ(exists(made), row.kept) << row.name;
        EXPECT_EQ(exists(scratchDir), row.kept) << row.name;
        EXPECT_TRUE(exists(finished)) << row.name;
        EXPECT_EQ(readFile(before), "old") << row.name;
    }
}

// A writer that fails before close leaves none of its thread files, and the
// finished output it was to replace is still there.
TEST_F(OutputLockUnfinishedTest, failedWriterLeavesOnlyTheOldOutput) {
    const std::string out = path("out");
    writeFile(out, "old data\n");
    writeFile(out + ".index", "0\t0\t9\n");
    EXPECT_EXIT(
        {
            DBWriter writer(out.c_str(), (out + ".index").c_str(), 3, DBWriter::ModePlain, 0);
            writer.open();
            writer.writeData("abc", 3, 1, 2);
            EXIT(EXIT_FAILURE);
        },
        testing::ExitedWithCode(1), "");
    for (int t = 0; t < 3; ++t) {
        EXPECT_FALSE(exists(out + "." + std::to_string(t))) << t;
        EXPECT_FALSE(exists(out + ".index." + std::to_string(t))) << t;
    }
    EXPECT_FALSE(exists(out + ".lock"));
    EXPECT_EQ(readFile(out), "old data\n");
    EXPECT_EQ(readFile(out + ".index"), "0\t0\t9\n");
}
