// Logging for everything quelmo prints for a person. A Debug object is one
// message of one level: build it as a temporary, stream values into it, and it
// is written when destroyed at the end of the statement. Errors go to standard
// error (red on terminals, after flushing standard output so earlier lines
// come first), warnings to standard output (yellow, flushed), information to
// standard output (plain, not flushed). One process-wide threshold, set from
// -v, decides whether a message is written at all.
//
// Debug::Progress is the progress line of long loops: one atomic add per entry
// and a few comparisons, printing only when a redraw is due.
//
// Fatal errors: error-level message(s), then EXIT(EXIT_FAILURE).
#ifndef QUELMO_DEBUG_H
#define QUELMO_DEBUG_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Timer.h"
#include "Util.h"

// Ends the process after flushing standard error, then standard output.
// Worker threads of a parallel loop can meet a fatal error at the same time;
// exit() must run only once (its handlers and static destructors are not safe
// to run twice concurrently), so later callers wait for the first to finish.
// While the process has other threads (a parallel loop's team, a reader
// thread) they may still be working, and exit() would destroy the static
// objects they use under them (a crash instead of the error status): then the
// process ends through quick_exit, which runs only the handlers registered
// with atProcessExit, after flushing every stream.
// In the fuzz build (QUELMO_FUZZ) it throws QuelmoExit instead, so that a
// harness feeding one bad input after another keeps running.
[[noreturn]] void quelmoExit(int exitCode);
// A fatal error: message at error level, then quelmoExit(EXIT_FAILURE). Only
// the first thread to meet one prints it; the others of a parallel loop that
// meet the same fault on their own entries wait for the end in silence. (A
// message written first and followed by EXIT would be printed once per
// thread.)
[[noreturn]] void quelmoFatal(const std::string &message);
// Registers a clean-up (removal of lock files, of unfinished outputs) for
// every way quelmoExit ends the process, exit() as well as quick_exit.
void atProcessExit(void (*handler)());
// The status the process is ending with, once quelmoExit or the command
// dispatcher has set it; -1 while unknown (a library calling exit() itself,
// a crash report). A clean-up that removes unfinished outputs keeps them only
// when this is 0.
int processExitStatus();
void setProcessExitStatus(int status);
#ifdef QUELMO_FUZZ
struct QuelmoExit {
    int code;
};
#endif
#define EXIT(exitCode) quelmoExit(exitCode)

// Whether colour escape codes may be written: standard input a character
// device and both output streams terminals, overridden by TTY=1 / TTY=0.
class TtyCheck {
  public:
    TtyCheck();
    // The decision from the three stream tests and the TTY value (null when
    // unset); kept apart so that it can be tested without terminals.
    static bool decide(bool stdinIsCharDevice, bool stdoutIsTty, bool stderrIsTty, const char *ttyEnv);
    bool tty;
};

class Debug {
  public:
    static constexpr int NOTHING = 0;
    static constexpr int ERROR = 1;
    static constexpr int WARNING = 2;
    static constexpr int INFO = 3;

    static int debugLevel;

    explicit Debug(int level) : level(level), interactive(processTty()) {}
    // A message with the colour decision given by the caller instead of the
    // process-wide one.
    Debug(int level, bool colour) : level(level), interactive(colour) {}
    ~Debug();

    Debug(const Debug &) = delete;
    Debug &operator=(const Debug &) = delete;

    template <typename T> Debug &operator<<(T value) {
        buffer.append(SSTR(value));
        return *this;
    }
    Debug &operator<<(const std::string &text) {
        buffer.append(text);
        return *this;
    }
    // A missing name (as SSTR shows it) keeps an error message from
    // becoming an exception.
    Debug &operator<<(const char *text) {
        buffer.append(text != nullptr ? text : "(none)");
        return *this;
    }

    static void setDebugLevel(int newLevel) { debugLevel = newLevel; }

    // At -v 1 only errors are written, yet a module may end on a refusal it
    // states as a warning (a missing --search-type, a setting it cannot
    // use). The warnings -v 1 holds back are kept, the last few of them, and
    // written at error level when the process ends with a failure without
    // having written an error of its own: a failing workflow step then says
    // why at every level that shows errors. quelmoExit and the command
    // dispatcher call this with the exit status.
    static void writeHeldWarnings(int exitStatus);

    // The process-wide terminal decision, computed once on first use.
    static bool processTty();

    class Progress {
      public:
        explicit Progress(size_t totalEntries);
        Progress();

        static constexpr size_t NO_TOTAL = SIZE_MAX;

        // Called once per entry from any thread. The default position takes
        // the next one from the shared counter.
        void updateProgress(size_t id = SIZE_MAX) {
            const size_t pos = (id == SIZE_MAX) ? currentPos.fetch_add(1, std::memory_order_relaxed) : id;
            if (Debug::debugLevel < Debug::INFO) {
                return;
            }
            if (interactive) {
                if (totalEntries == NO_TOTAL) {
                    if (pos > prevPrintedId.load(std::memory_order_relaxed) + 100) {
                        drawInteractiveCount(pos);
                    }
                    return;
                }
                if (totalEntries != 1 && pos != 0 && pos != totalEntries - 1) {
                    const float denom = static_cast<float>(totalEntries - 1);
                    const float f = static_cast<float>(pos) / denom;
                    const float prev = static_cast<float>(prevPrintedId.load(std::memory_order_relaxed)) / denom;
                    if (!(static_cast<double>(f - prev) > 0.01)) {
                        return;
                    }
                }
                drawInteractiveBar(pos);
                return;
            }
            if (totalEntries == NO_TOTAL) {
                if (pos == 0 || pos % 10000 == 0) {
                    writeCountPiece(pos);
                }
                return;
            }
            if (pos != 0 && pos != totalEntries - 1 && barCell(pos - 1) == barCell(pos)) {
                return;
            }
            writeBarPieces(pos);
        }

        // Cell of the 65-cell bar reached at position pos: F(pos) * 65, with
        // F(x) = x / (total - 1) in single precision.
        int barCell(size_t pos) const {
            const float f = static_cast<float>(pos) / static_cast<float>(totalEntries - 1);
            return static_cast<int>(f * 65);
        }

        // "999", "1.00K", "1000.00K", "1.00M", "5.00B" for id + 1 entries.
        static std::string buildItemString(size_t id);
        // The remaining time "eta 1h 0m 0s       " part for e seconds.
        static std::string formatEta(int64_t seconds);

        std::atomic<size_t> currentPos;
        std::atomic<size_t> prevPrintedId;
        size_t totalEntries;
        bool interactive;
        Timer timer;

      private:
        void drawInteractiveBar(size_t pos);
        void drawInteractiveCount(size_t pos);
        void writeBarPieces(size_t pos);
        void writeCountPiece(size_t pos);
    };

  private:
    int level;
    std::string buffer;
    bool interactive;
};

#endif
