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
# CUDA= reaches every release configure line and is left out when not given,
# so that the build directory keeps its choice.
for target in demo test-release; do
  make -n -C "$SRC" "$target" BUILD="$T/b" JOBS=2 CUDA=OFF 2>/dev/null | grep '^cmake -S' > "cuda_$target.txt"
  grep -q -- '-DQUELMO_CUDA=OFF' "cuda_$target.txt" || { fail "make $target CUDA=OFF does not pass it"; cat "cuda_$target.txt" >&2; }
  make -n -C "$SRC" "$target" BUILD="$T/b" JOBS=2 2>/dev/null | grep -q -- '-DQUELMO_CUDA' &&
    fail "make $target without CUDA= overrides the build directory's choice"
done
# The value is read in any case; another word is refused at configure time
# (it used to count as "not OFF" and build the kernels).
configure_cuda() { # value -> configure log in cfg_value.log, status returned
  cmake -S "$SRC" -B "$T/cfg_$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELMO_BUILD_TESTS=OFF \
    -DQUELMO_BUILD_BENCH=OFF "-DQUELMO_CUDA=$1" > "cfg_$1.log" 2>&1
}
if command -v cmake >/dev/null && command -v ninja >/dev/null; then
  configure_cuda off || { fail "QUELMO_CUDA=off does not configure"; tail -5 cfg_off.log >&2; }
  expect_contains cfg_off.log "CUDA: off (QUELMO_CUDA=OFF)"
  configure_cuda yes && fail "QUELMO_CUDA=yes configures"
  expect_contains cfg_yes.log "QUELMO_CUDA is 'yes': it takes AUTO, ON or OFF"
fi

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
