// Integer-to-text speed of Itoa::u32toa_sse2 / u64toa_sse2 against
// std::to_chars, on value sets of different magnitudes: the writers of index
// and result lines call Itoa once per numeric field, so it must be at least
// as fast as the standard library.
#include <charconv>
#include <cstdint>
#include <random>
#include <vector>

#include "Itoa.h"

#ifdef QUELMO_HAVE_GBENCH
#include <benchmark/benchmark.h>

namespace {
const size_t kValues = 1 << 16;

// Values with a uniformly drawn number of digits (1 to maxDigits), so every
// branch of the writers is taken about equally often.
template <typename T> std::vector<T> mixedDigits(int maxDigits, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<T> values(kValues);
    for (T &v : values) {
        const int digits = 1 + static_cast<int>(rng() % static_cast<uint64_t>(maxDigits));
        uint64_t lo = 1, hi = 9;
        for (int d = 1; d < digits; d++) {
            lo *= 10;
            hi = hi * 10 + 9;
        }
        if (digits == 1) {
            lo = 0;
        }
        v = static_cast<T>(lo + rng() % (hi - lo + 1));
    }
    return values;
}

template <typename T> std::vector<T> uniformBits(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<T> values(kValues);
    for (T &v : values) {
        v = static_cast<T>(rng());
    }
    return values;
}

template <typename T> std::vector<T> small(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<T> values(kValues);
    for (T &v : values) {
        v = static_cast<T>(rng() % 10000);
    }
    return values;
}

template <typename T> const std::vector<T> &valueSet(int which) {
    static const std::vector<T> sets[3] = {mixedDigits<T>(sizeof(T) == 4 ? 10 : 20, 1), uniformBits<T>(2), small<T>(3)};
    return sets[which];
}

const char *setName(int which) {
    static const char *names[3] = {"mixed_digits", "uniform_bits", "below_10000"};
    return names[which];
}

template <typename T> void BM_Itoa(benchmark::State &state) {
    const std::vector<T> &values = valueSet<T>(static_cast<int>(state.range(0)));
    char buffer[32];
    for (auto _ : state) {
        for (T v : values) {
            char *end = sizeof(T) == 4 ? Itoa::u32toa_sse2(static_cast<uint32_t>(v), buffer)
                                       : Itoa::u64toa_sse2(static_cast<uint64_t>(v), buffer);
            benchmark::DoNotOptimize(end);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(values.size()));
    state.SetLabel(setName(static_cast<int>(state.range(0))));
}

template <typename T> void BM_ToChars(benchmark::State &state) {
    const std::vector<T> &values = valueSet<T>(static_cast<int>(state.range(0)));
    char buffer[32];
    for (auto _ : state) {
        for (T v : values) {
            // The same contract as Itoa: digits and a terminating NUL.
            char *end = std::to_chars(buffer, buffer + sizeof(buffer) - 1, v).ptr;
            *end++ = '\0';
            benchmark::DoNotOptimize(end);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(values.size()));
    state.SetLabel(setName(static_cast<int>(state.range(0))));
}
} // namespace

BENCHMARK_TEMPLATE(BM_Itoa, uint32_t)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(BM_ToChars, uint32_t)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(BM_Itoa, uint64_t)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(BM_ToChars, uint64_t)->DenseRange(0, 2);

BENCHMARK_MAIN();
#else
int main() {
    return 0;
}
#endif
