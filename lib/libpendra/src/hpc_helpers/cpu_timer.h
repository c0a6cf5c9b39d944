// Wall-clock timer of the engine's progress reports: runs from construction
// to stop; print writes "# elapsed time (<name>): <seconds>s".
#pragma once

#include <chrono>
#include <iostream>
#include <string>

namespace helpers {

// Measures one span from construction to stop. Converting that span to seconds is put off until
// elapsed needs it.
class CpuTimer {
  public:
    explicit CpuTimer(std::string name = "", std::ostream &os = std::cout)
        : begin(std::chrono::system_clock::now()), end(begin), os(os), name(std::move(name)) {}
    CpuTimer(const CpuTimer &) = delete;
    CpuTimer &operator=(const CpuTimer &) = delete;
    // Only stops the clock; a report appears only if print was called.
    ~CpuTimer() {
        if (running) {
            stop();
        }
    }

    void stop() {
        end = std::chrono::system_clock::now();
        running = false;
        calculated = false;
    }

    // Seconds measured; stops a running timer first.
    double elapsed() {
        if (running) {
            stop();
        }
        // Adds the interval once per stop, so elapsed followed by print gives the same figure
        // twice instead of a growing one.
        if (!calculated) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count();
            elapsedSeconds += static_cast<double>(ns) / 1e9;
            calculated = true;
        }
        return elapsedSeconds;
    }

    void print() {
        os << "# elapsed time (" << name << "): ";
        os << elapsed() << "s\n";
    }

    const std::string &getName() const { return name; }

  private:
    bool running = true;
    // Starts true with zero seconds; stop clears it.
    bool calculated = true;
    double elapsedSeconds = 0;
    // Must stay declared before end: members initialise in declaration order, and end starts as a
    // copy of begin.
    std::chrono::system_clock::time_point begin;
    std::chrono::system_clock::time_point end;
    std::ostream &os;
    std::string name;
};

} // namespace helpers
