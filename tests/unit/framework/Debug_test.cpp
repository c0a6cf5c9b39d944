// Logging: which levels reach which stream at each threshold, colour framing,
// flushing order, the terminal decision with its TTY override, and EXIT.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Debug.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {
class DebugLevel : public testing::Test {
  protected:
    void SetUp() override { saved = Debug::debugLevel; }
    void TearDown() override { Debug::setDebugLevel(saved); }
    int saved = 3;
};

struct Captured {
    std::string out;
    std::string err;
};

Captured writeAllLevels(bool colour) {
    CaptureStdout();
    CaptureStderr();
    Debug(Debug::ERROR, colour) << "e" << 1 << "\n";
    Debug(Debug::WARNING, colour) << "w" << 2 << "\n";
    Debug(Debug::INFO, colour) << "i" << 3 << "\n";
    Captured c;
    c.err = GetCapturedStderr();
    c.out = GetCapturedStdout();
    return c;
}
} // namespace

TEST_F(DebugLevel, thresholdSelectsLevels) {
    struct Row {
        int threshold;
        const char *out;
        const char *err;
    };
    const Row rows[] = {
        {0, "", ""},
        {1, "", "e1\n"},
        {2, "w2\n", "e1\n"},
        {3, "w2\ni3\n", "e1\n"},
    };
    for (const Row &row : rows) {
        Debug::setDebugLevel(row.threshold);
        const Captured c = writeAllLevels(false);
        EXPECT_EQ(c.out, row.out) << "threshold " << row.threshold;
        EXPECT_EQ(c.err, row.err) << "threshold " << row.threshold;
    }
}

TEST_F(DebugLevel, coloursFrameErrorsAndWarningsOnly) {
    Debug::setDebugLevel(3);
    const Captured c = writeAllLevels(true);
    EXPECT_EQ(c.err, "\033[31me1\n\033[39m");
    EXPECT_EQ(c.out, "\033[33mw2\n\033[39mi3\n");
}

TEST_F(DebugLevel, emptyErrorStillWritesColourCodes) {
    CaptureStderr();
    Debug(Debug::ERROR, true);
    EXPECT_EQ(GetCapturedStderr(), "\033[31m\033[39m");
}

TEST_F(DebugLevel, messagesAddNoLineEnd) {
    CaptureStdout();
    Debug(Debug::INFO, false) << "a ";
    Debug(Debug::INFO, false) << "b";
    EXPECT_EQ(GetCapturedStdout(), "a b");
}

TEST_F(DebugLevel, levelsAboveThreeNeedAHigherThreshold) {
    CaptureStdout();
    Debug(4, false) << "hidden";
    Debug::setDebugLevel(4);
    Debug(4, false) << "shown";
    EXPECT_EQ(GetCapturedStdout(), "shown");
}

TEST(Debug, streamsEveryConvertibleType) {
    CaptureStdout();
    char text[] = "t";
    Debug(Debug::INFO, false) << "s" << std::string("S") << text << 'c' << true << static_cast<short>(-2) << -3 << 4u
                              << -5L << 6UL << 7LL << 8ULL << 0.5f << 0.00001;
    EXPECT_EQ(GetCapturedStdout(), "sStc1-2-34-5678"
                                   "0.500"
                                   "1.000E-05");
}

// A reader over an index block has no file names: its error lines show them
// as missing instead of throwing.
TEST(Debug, streamsMissingNames) {
    CaptureStdout();
    char *noName = nullptr;
    const char *noConstName = nullptr;
    Debug(Debug::INFO, false) << "file=" << noName << ", index=" << noConstName;
    EXPECT_EQ(GetCapturedStdout(), "file=(none), index=(none)");
}

// Information written before an error reaches standard output first: the error
// flushes it. In a child with stdout and stderr joined into one pipe, the
// order on the pipe shows the flush.
TEST(Debug, errorFlushesEarlierInformationFirst) {
    EXPECT_EXIT(
        {
            dup2(fileno(stderr), fileno(stdout));
            Debug(Debug::INFO, false) << "info-line\n";
            Debug(Debug::ERROR, false) << "error-line\n";
            exit(0);
        },
        testing::ExitedWithCode(0), "info-line\nerror-line\n");
}

TEST(Debug, exitFlushesAndEndsWithTheCode) {
    EXPECT_EXIT(
        {
            Debug(Debug::ERROR, false) << "fatal thing\n";
            EXIT(EXIT_FAILURE);
        },
        testing::ExitedWithCode(1), "fatal thing");
}

namespace {
// A static object that says when it is destroyed.
struct Announced {
    int uses = 0;
    ~Announced() { (void)!write(STDERR_FILENO, " destroyed", 10); }
};

void announceCleanup() { (void)!write(STDERR_FILENO, "cleanup ran.", 12); }

// Thread 1 of a two-thread parallel region keeps using a static object while
// thread 0 meets a fatal error.
void exitWhileAnotherThreadWorks() {
    static Announced inUse;
    atProcessExit(announceCleanup);
    std::atomic<bool> working(false);
#pragma omp parallel num_threads(2)
    {
        if (omp_get_num_threads() != 2) {
            _exit(4);
        }
        if (omp_get_thread_num() == 0) {
            while (!working.load()) {
                usleep(100);
            }
            EXIT(3);
        }
        for (;;) {
            inUse.uses++;
            working.store(true);
            usleep(100);
        }
    }
}
} // namespace

// A fatal error inside a parallel loop ends the process with its status and
// runs the registered clean-ups, but destroys no static object under a thread
// that still works (exit() did, and the process could crash instead).
TEST(Debug, exitInsideParallelRegionLeavesStaticsAlone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileAnotherThreadWorks(), testing::ExitedWithCode(3), "^cleanup ran\\.$");
}

namespace {
// Eight threads meet a fatal error at the same moment.
void fatalInEveryThread() {
    std::atomic<int> arrived(0);
#pragma omp parallel num_threads(8)
    {
        if (omp_get_num_threads() != 8) {
            _exit(4);
        }
        arrived++;
        while (arrived.load() < 8) {
        }
        quelmoFatal("fault of one entry\n");
    }
}
} // namespace

// The message of a fatal error that every thread of a loop meets is written
// once, and the process ends with status 1.
TEST(Debug, fatalErrorOfManyThreadsIsWrittenOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fatalInEveryThread(), testing::ExitedWithCode(1), "^fault of one entry\n$");
}

TEST(TtyCheck, decision) {
    struct Row {
        bool stdinChar, stdoutTty, stderrTty;
        const char *ttyEnv;
        bool expected;
    };
    const Row rows[] = {
        {true, true, true, nullptr, true},   {false, true, true, nullptr, false}, // input from a pipe
        {true, false, true, nullptr, false},                                      // output redirected
        {true, true, false, nullptr, false},                                      // error stream redirected
        {false, false, false, "1", true},    {true, true, true, "0", false},
        {false, false, false, "yes", false}, // other values leave the detection
        {true, true, true, "yes", true},     {true, true, true, "", true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(TtyCheck::decide(row.stdinChar, row.stdoutTty, row.stderrTty, row.ttyEnv), row.expected)
            << (row.ttyEnv ? row.ttyEnv : "(unset)");
    }
}

TEST(TtyCheck, leavesErrnoAlone) {
    // The first message of a process is often built from errno after the
    // terminal test has run; isatty on a non-terminal would set ENOTTY.
    errno = EINVAL;
    TtyCheck check;
    EXPECT_EQ(errno, EINVAL);
}

TEST(TtyCheck, environmentOverridesRealStreams) {
    // Under the test runner the output streams are not terminals.
    const char *old = getenv("TTY");
    const std::string saved = old ? old : "";
    setenv("TTY", "1", 1);
    EXPECT_TRUE(TtyCheck().tty);
    setenv("TTY", "0", 1);
    EXPECT_FALSE(TtyCheck().tty);
    if (old) {
        setenv("TTY", saved.c_str(), 1);
    } else {
        unsetenv("TTY");
    }
}
