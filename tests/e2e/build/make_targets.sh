#!/bin/bash
# make demo builds only the executable the demo runs and installs only what
# that build needs; make test builds the suite's targets (executable and unit
# tests) and no benchmarks, and installs everything the tests need.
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

# Packages: the demo installs the build list, which holds no test-only
# package, and configures without the unit tests (GTest is not installed);
# every test target installs the whole list, the build list included.
make -n -C "$SRC" demo BUILD="$T/b" JOBS=2 2>/dev/null > demo_all.txt
grep -qx 'sh scripts/setup-deps.sh build' demo_all.txt || { fail "make demo does not install the build list only"; cat demo_all.txt >&2; }
grep -q -- '-DQUELMO_BUILD_TESTS=OFF' demo_all.txt || fail "make demo configures the unit tests"
for target in test-release test-asan test-fuzz test-tsan; do
  make -n -C "$SRC" "$target" BUILD="$T/b" ASAN_BUILD="$T/a" FUZZ_BUILD="$T/f" TSAN_BUILD="$T/t" JOBS=2 \
    2>/dev/null | grep 'setup-deps' > "deps_$target.txt"
  grep -qx 'sh scripts/setup-deps.sh all' "deps_$target.txt" || fail "make $target does not install every package"
done
make -n -C "$SRC" test-release BUILD="$T/b" JOBS=2 2>/dev/null | grep -q -- '-DQUELMO_BUILD_TESTS=ON' ||
  fail "make test-release does not configure the unit tests (a demo build leaves them off)"
sh "$SRC/scripts/setup-deps.sh" build --print | sort > build_pkgs
sh "$SRC/scripts/setup-deps.sh" --print | sort > all_pkgs
[ -s build_pkgs ] || fail "empty build list"
[ -z "$(comm -23 build_pkgs all_pkgs)" ] || fail "the whole list lacks build packages: $(comm -23 build_pkgs all_pkgs)"
for p in libgtest-dev libbenchmark-dev chromium emboss-data hhsuite-data qemu-user clang kraken2 samtools hmmer; do
  grep -qx "$p" build_pkgs && fail "the build list holds the test package $p"
  grep -qx "$p" all_pkgs || fail "the whole list lacks the test package $p"
done
for p in cmake ninja-build libzstd-dev libfmt-dev; do
  grep -qx "$p" build_pkgs || fail "the build list lacks $p"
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
