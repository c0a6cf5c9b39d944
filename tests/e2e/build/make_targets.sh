#!/bin/bash
# make demo builds only the executable the demo runs; make test builds the
# suite's targets (executable and unit tests) and no benchmarks.
. "$QUELMO_E2E_LIB"
SRC="$(cd "$(dirname "$QUELMO_E2E_LIB")/../.." && pwd)"
command -v make >/dev/null || { echo "SKIP: no make"; exit 0; }

# Dry runs: the commands make would run, with the build directories here.
builds() { # target -> the cmake --build lines of its recipe
  make -n -C "$SRC" "$1" BUILD="$T/b" ASAN_BUILD="$T/a" JOBS=2 2>/dev/null | grep 'cmake --build'
}

builds demo > demo.txt
[ "$(wc -l < demo.txt)" -eq 1 ] || fail "make demo runs $(wc -l < demo.txt) builds"
grep -q -- '--target quelmo$' demo.txt || { fail "make demo builds more than quelmo"; cat demo.txt >&2; }

for target in test-release test-asan; do
  builds "$target" > "$target.txt"
  [ -s "$target.txt" ] || fail "make $target builds nothing"
  grep -v -q -- '--target test_targets$' "$target.txt" && { fail "make $target builds other targets"; cat "$target.txt" >&2; }
done

# The suite's target holds the executable and every unit test, and no benchmark.
BUILD_DIR="$(dirname "$(dirname "$QUELMO")")"
if [ -f "$BUILD_DIR/build.ninja" ]; then
  { ninja -C "$BUILD_DIR" -t query test_targets; ninja -C "$BUILD_DIR" -t query tests/test_targets; } > deps.txt 2>/dev/null
  grep -q "unit_" deps.txt || fail "no test_targets in $BUILD_DIR"
  expect_contains deps.txt "bin/quelmo"
  for unit in "$SRC"/tests/unit/*/; do
    name=$(basename "$unit")
    ls "$unit"*_test.cpp >/dev/null 2>&1 && expect_contains deps.txt "unit_$name"
  done
  grep -q '_bench' deps.txt && fail "test_targets builds benchmarks"
fi
finish
