// Cost of Debug::Progress::updateProgress per entry when nothing is printed
// (verbosity below 3, or a terminal line that is not due), against a bare
// atomic fetch-and-add: the progress call must stay at that cost.
#include <atomic>
#include <cstddef>

#include "Debug.h"

#ifdef QUELMO_HAVE_GBENCH
#include <benchmark/benchmark.h>

namespace {
void BM_AtomicAdd(benchmark::State &state) {
    std::atomic<size_t> counter(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(counter.fetch_add(1, std::memory_order_relaxed));
    }
}

void BM_ProgressSilent(benchmark::State &state) {
    const int saved = Debug::debugLevel;
    Debug::setDebugLevel(Debug::WARNING);
    Debug::Progress progress(SIZE_MAX - 1);
    for (auto _ : state) {
        progress.updateProgress();
    }
    Debug::setDebugLevel(saved);
}

// Verbose, not a terminal, known total: only bar cells print; the total is
// huge so that no cell is due during the run.
void BM_ProgressBarNotDue(benchmark::State &state) {
    Debug::Progress progress(SIZE_MAX - 1);
    progress.interactive = false;
    progress.currentPos = 1;
    for (auto _ : state) {
        progress.updateProgress();
    }
}
} // namespace

BENCHMARK(BM_AtomicAdd);
BENCHMARK(BM_ProgressSilent);
BENCHMARK(BM_ProgressBarNotDue);

BENCHMARK_MAIN();
#else
int main() {
    return 0;
}
#endif
