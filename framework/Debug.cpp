// Writing of log messages and the terminal test that decides on colours.
// Writing takes no lock: a message is one to three stream insertions, and
// messages of concurrent threads are not serialised against each other. Only
// the record of held-back warnings (below) is guarded.
#include "Debug.h"

#include <cerrno>
#include <deque>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

int Debug::debugLevel = Debug::INFO;

bool TtyCheck::decide(bool stdinIsCharDevice, bool stdoutIsTty, bool stderrIsTty, const char *ttyEnv) {
    bool result = stdinIsCharDevice && stdoutIsTty && stderrIsTty;
    if (ttyEnv != nullptr) {
        if (strcasecmp(ttyEnv, "1") == 0) {
            result = true;
        }
        if (strcasecmp(ttyEnv, "0") == 0) {
            result = false;
        }
    }
    return result;
}

TtyCheck::TtyCheck() : tty(false) {
    // isatty sets errno on a non-terminal; the first message of a process is
    // often built from errno, so the test leaves it as it found it.
    const int savedErrno = errno;
    const bool stdoutIsTty = isatty(fileno(stdout)) != 0;
    const bool stderrIsTty = isatty(fileno(stderr)) != 0;
    struct stat st;
    const bool stdinIsCharDevice = fstat(fileno(stdin), &st) == 0 && S_ISCHR(st.st_mode);
    tty = decide(stdinIsCharDevice, stdoutIsTty, stderrIsTty, getenv("TTY"));
    errno = savedErrno;
}

bool Debug::processTty() {
    // Thread-safe one-time construction: concurrent first messages see one result.
    static const TtyCheck check;
    return check.tty;
}

namespace {
// The warnings held back at -v 1 (at most heldLimit, the latest), and
// whether an error was written. Warnings are rare: the lock costs nothing.
std::mutex heldMutex;
std::deque<std::string> heldWarnings;
bool errorWritten = false;
constexpr size_t heldLimit = 8;

void holdWarning(const std::string &text) {
    std::lock_guard<std::mutex> lock(heldMutex);
    heldWarnings.push_back(text);
    if (heldWarnings.size() > heldLimit) {
        heldWarnings.pop_front();
    }
}
} // namespace

void Debug::writeHeldWarnings(int exitStatus) {
    std::deque<std::string> held;
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        if (exitStatus == 0 || errorWritten) {
            return;
        }
        held.swap(heldWarnings);
    }
    for (const std::string &text : held) {
        Debug(Debug::ERROR) << text;
    }
}

Debug::~Debug() {
    if (level <= ERROR) {
        if (level <= debugLevel) {
            {
                std::lock_guard<std::mutex> lock(heldMutex);
                errorWritten = true;
            }
            std::cout.flush();
            if (interactive) {
                std::cerr << "\033[31m" << buffer << "\033[39m";
            } else {
                std::cerr << buffer;
            }
            std::cerr.flush();
        }
    } else if (level == WARNING) {
        if (debugLevel >= WARNING) {
            if (interactive) {
                std::cout << "\033[33m" << buffer << "\033[39m";
            } else {
                std::cout << buffer;
            }
            std::cout.flush();
        } else if (debugLevel >= ERROR) {
            holdWarning(buffer);
        }
    } else if (level <= debugLevel) {
        std::cout << buffer;
    }
}

namespace {
// Whether the process has threads besides the caller, from the kernel's count
// (no OpenMP call: that would start the runtime in a process without one).
bool otherThreadsRun() {
    FILE *status = fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return false;
    }
    char line[256];
    int threads = 1;
    while (fgets(line, sizeof(line), status) != nullptr) {
        if (sscanf(line, "Threads: %d", &threads) == 1) {
            break;
        }
    }
    fclose(status);
    return threads > 1;
}

// Set by the first thread that ends the process.
std::atomic<bool> exiting(false);

[[noreturn]] void waitForTheEnd() {
    // Another thread is already ending the process; it never returns.
    for (;;) {
        pause();
    }
}

void flushStandardStreams() {
    std::cerr.flush();
    fflush(stderr);
    std::cout.flush();
    fflush(stdout);
}

// The end of the process for the thread that claimed it.
[[noreturn]] void endProcess(int exitCode) {
    if (otherThreadsRun()) {
        fflush(nullptr);
        quick_exit(exitCode);
    }
    exit(exitCode);
}
std::atomic<int> exitStatus(-1);
} // namespace

int processExitStatus() {
    return exitStatus.load();
}

void setProcessExitStatus(int status) {
    exitStatus.store(status);
}

void quelmoExit(int exitCode) {
    setProcessExitStatus(exitCode);
    Debug::writeHeldWarnings(exitCode);
    flushStandardStreams();
#ifdef QUELMO_FUZZ
    throw QuelmoExit{exitCode};
#endif
    if (exiting.exchange(true)) {
        waitForTheEnd();
    }
    endProcess(exitCode);
}

void quelmoFatal(const std::string &message) {
    setProcessExitStatus(EXIT_FAILURE);
#ifdef QUELMO_FUZZ
    Debug(Debug::ERROR) << message;
    quelmoExit(EXIT_FAILURE);
#else
    if (exiting.exchange(true)) {
        waitForTheEnd();
    }
    Debug(Debug::ERROR) << message;
    flushStandardStreams();
    endProcess(EXIT_FAILURE);
#endif
}

void atProcessExit(void (*handler)()) {
    atexit(handler);
    at_quick_exit(handler);
}
