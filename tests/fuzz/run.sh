#!/bin/sh
# Runs every fuzz target of a fuzz build briefly: first over its committed
# seed corpus and regression inputs (tests/fuzz/corpus/<target>/), then a
# fixed number of mutated inputs from a fixed seed, so that a run is
# repeatable. New inputs go to a scratch directory, never into the tree.
# usage: sh tests/fuzz/run.sh BUILD/fuzz [RUNS]
set -eu
bin=$1
runs=${2:-20000}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quelmo-fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
for corpus in "$here"/corpus/*/; do
    name=$(basename "$corpus")
    target="$bin/${name}_fuzz"
    [ -x "$target" ] || { echo "missing fuzz target $target"; status=1; continue; }
    # Targets that go through files run slower: fewer mutations for them.
    n=$runs
    case $name in index | a3m | kmerindex) n=$((runs / 8)) ;; esac
    mkdir "$scratch/$name"
    echo "fuzz $name: $n runs"
    if ! ASAN_OPTIONS=detect_leaks=0 "$target" -runs="$n" -seed=1 -max_len=4096 -rss_limit_mb=2048 \
        -timeout=30 -artifact_prefix="$scratch/" "$scratch/$name" "$corpus" >"$scratch/$name.log" 2>&1; then
        echo "fuzz $name FAILED:"; tail -40 "$scratch/$name.log"
        ls "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* 2>/dev/null || true
        status=1
    fi
done
exit $status
