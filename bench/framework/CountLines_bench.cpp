// Line counting over a mapped index-like buffer: Util::countLines (the
// branch-free pass the database reader uses) and Util::ompCountLines (four
// threads over page blocks) against a plain branching loop and memchr.
#include <cstring>
#include <random>
#include <string>

#include "Util.h"

#ifdef QUELMO_HAVE_GBENCH
#include <benchmark/benchmark.h>

namespace {
// Index-file-like text: lines of 12 to 40 bytes.
const std::string &buffer(size_t bytes) {
    // One cached text shared by all benchmarks. It is rebuilt only when another size is asked for,
    // which also changes the contents behind references returned earlier. The fixed seed gives
    // every counter the same text for a given size.
    static std::string text;
    if (text.size() != bytes) {
        std::mt19937 rng(5);
        text.assign(bytes, 'x');
        size_t pos = 0;
        while (true) {
            // Steps of 12 to 40 bytes from one newline to the next; the text normally ends in an
            // unfinished line.
            pos += 12 + rng() % 29;
            if (pos >= bytes) {
                break;
            }
            text[pos] = '\n';
        }
    }
    return text;
}

// Baseline with one conditional branch per byte.
size_t plainLoop(const char *data, size_t length) {
    size_t lines = 0;
    for (size_t i = 0; i < length; i++) {
        if (data[i] == '\n') {
            lines++;
        }
    }
    return lines;
}

// Baseline with one library call per line, so its cost depends on line length as well as on buffer
// size.
size_t memchrLoop(const char *data, size_t length) {
    size_t lines = 0;
    const char *p = data;
    const char *end = data + length;
    // After a newline in the last byte p equals end; memchr then searches zero bytes and returns
    // null, which ends the loop.
    while ((p = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
        lines++;
        p++;
    }
    return lines;
}

void setBytes(benchmark::State &state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_UtilCountLines(benchmark::State &state) {
    const std::string &text = buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Util::countLines(text.data(), text.size()));
    }
    setBytes(state, text.size());
}

void BM_UtilOmpCountLines4(benchmark::State &state) {
    // The text is made before the timed loop, so its generation is not measured.
    const std::string &text = buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Util::ompCountLines(text.data(), text.size(), 4));
    }
    setBytes(state, text.size());
}

void BM_PlainLoop(benchmark::State &state) {
    const std::string &text = buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainLoop(text.data(), text.size()));
    }
    setBytes(state, text.size());
}

void BM_Memchr(benchmark::State &state) {
    const std::string &text = buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(memchrLoop(text.data(), text.size()));
    }
    setBytes(state, text.size());
}
} // namespace

// The sizes are 64 KiB and 64 MiB, to show the speed on a small buffer and on one that exceeds
// typical caches.
BENCHMARK(BM_UtilCountLines)->Arg(1 << 16)->Arg(64 << 20);
// Wall time is used because the work is spread over four threads, and the CPU time of the calling
// thread alone would not show the full cost.
BENCHMARK(BM_UtilOmpCountLines4)->Arg(1 << 16)->Arg(64 << 20)->UseRealTime();
BENCHMARK(BM_PlainLoop)->Arg(1 << 16)->Arg(64 << 20);
BENCHMARK(BM_Memchr)->Arg(1 << 16)->Arg(64 << 20);

BENCHMARK_MAIN();
#else
// Keeps the program buildable when Google Benchmark is not available.
int main() {
    return 0;
}
#endif
