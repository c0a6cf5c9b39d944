// Wall-clock stopwatch for the closing "Time for processing: " line of a
// module run, the timing lines of long steps and the elapsed time shown on
// progress lines. Microsecond resolution from gettimeofday.
#ifndef QUELMO_TIMER_H
#define QUELMO_TIMER_H

#include <cstdint>
#include <sstream>
#include <string>
#include <sys/time.h>

class Timer {
  public:
    Timer() { reset(); }

    // Restarts the stopwatch; modules reuse one timer for several steps.
    void reset() {
        struct timeval now;
        gettimeofday(&now, nullptr);
        startSeconds = now.tv_sec;
        startMicroseconds = now.tv_usec;
    }

    // Seconds since the start, as microseconds * 1e-6 plus whole seconds.
    double elapsedSeconds() const {
        struct timeval now;
        gettimeofday(&now, nullptr);
        return elapsed(now.tv_sec - startSeconds, now.tv_usec - startMicroseconds);
    }

    // "0h 0m 2s 500ms": hours and minutes always present.
    std::string lap() const { return formatLap(elapsedSeconds()); }

    // "2s 500ms", "1m 5s 0ms", "1h 0m 12s 250ms": leading zero fields left out.
    std::string lapProgress() const { return formatLapProgress(elapsedSeconds()); }

    static double elapsed(int64_t seconds, int64_t microseconds) {
        return static_cast<double>(microseconds) * 1e-6 + static_cast<double>(seconds);
    }

    static std::string formatLap(double x) {
        int64_t s, ms;
        split(x, s, ms);
        std::ostringstream out;
        out << s / 3600 << "h " << (s % 3600) / 60 << "m " << s % 60 << "s " << ms << "ms";
        return out.str();
    }

    static std::string formatLapProgress(double x) {
        int64_t s, ms;
        split(x, s, ms);
        std::ostringstream out;
        if (s >= 3600) {
            out << s / 3600 << "h " << (s % 3600) / 60 << "m ";
        } else if (s >= 60) {
            out << s / 60 << "m ";
        }
        out << s % 60 << "s " << ms << "ms";
        return out.str();
    }

  private:
    static void split(double x, int64_t &s, int64_t &ms) {
        s = static_cast<int64_t>(x);
        ms = static_cast<int64_t>((x - static_cast<double>(s)) * 1000);
    }

    int64_t startSeconds;
    int64_t startMicroseconds;
};

#endif
