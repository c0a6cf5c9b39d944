#!/bin/sh
# Runs the core-service benchmarks (integer-to-text against std::to_chars,
# line counting against a plain loop and memchr, the per-entry cost of a
# silent progress line against an atomic add) with repetitions and random
# interleaving, so that a busy machine affects both sides alike.
# Usage: bench/core_bench.sh [build-dir]   (default: build)
set -eu
build="${1:-build}"
for b in Itoa_bench CountLines_bench Progress_bench; do
    "$build/bench/$b" --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true
done
