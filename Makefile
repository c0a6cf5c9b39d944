# Convenience entry points; the build itself is CMake + Ninja.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS ?= 20000
TSAN_BUILD ?= build-tsan
# CUDA=OFF builds without the GPU kernels (CUDA=ON insists on them); unset, the
# build directory keeps its choice, at first AUTO: on when nvcc 13 is found.
CUDA ?=
CUDA_FLAG = $(if $(CUDA),-DQUELMO_CUDA=$(CUDA))
# LLVM OpenMP's ThreadSanitizer tool: without it TSan cannot see the runtime's barriers.
ARCHER ?= /usr/lib/llvm-14/lib/libarcher.so
# The threaded writer and progress tests and the pipelines that run every
# parallel module with several threads (prefilter, align, alignall, kmer
# matching, rescoring, compression, splits).
# A TSan process of these tests takes up to about 3 GB: fewer at once.
TSAN_JOBS ?= 4
TSAN_TESTS ?= DBWriter|Progress|e2e\.pipeline\.(determinism|output_locked|protein|nucleotide|other_aligners)$$|e2e\.align\.protein$$|e2e\.kmermatcher\.kmermatcher$$|e2e\.rescorediagonal\.modes$$

.PHONY: deps deps-build configure build demo test test-release test-asan test-fuzz test-tsan bench clean

# Everything the builds, tests and benchmarks need.
deps:
	sh scripts/setup-deps.sh all

# What the quelmo executable alone needs.
deps-build:
	sh scripts/setup-deps.sh build

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELMO_BUILD_TESTS=ON $(CUDA_FLAG)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo runs the executable only: it installs what the build needs, and
# tests and benchmarks are not built (the unit tests are not even configured,
# so their libraries need not be there).
demo: deps-build
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELMO_BUILD_TESTS=OFF $(CUDA_FLAG)
	cmake --build $(BUILD) -j $(JOBS) --target quelmo
	sh examples/demo.sh $(BUILD)/bin/quelmo

# What the suite runs: the executable and the unit tests, no benchmarks.
test-release: configure
	cmake --build $(BUILD) -j $(JOBS) --target test_targets
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELMO_SANITIZE=ON -DQUELMO_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target test_targets
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang build), each run briefly over its seed corpus.
test-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELMO_FUZZ=ON -DQUELMO_BUILD_TESTS=OFF -DQUELMO_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	sh tests/clean-env.sh sh tests/fuzz/run.sh $(FUZZ_BUILD)/fuzz $(FUZZ_RUNS)

# ThreadSanitizer build (clang, LLVM OpenMP): the threaded tests only.
test-tsan: deps
	@test -f $(ARCHER) || { echo "missing $(ARCHER) (libomp-14-dev)"; exit 1; }
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELMO_TSAN=ON -DQUELMO_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target quelmo unit_storage unit_framework
	cd $(TSAN_BUILD) && OMP_TOOL_LIBRARIES=$(ARCHER) \
	  TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=1 exitcode=66" \
	  ctest --output-on-failure -j $(TSAN_JOBS) -R '$(TSAN_TESTS)'; \
	  status=$$?; sh $(CURDIR)/scripts/clean-omp-registrations.sh; exit $$status

test: test-release test-asan test-fuzz test-tsan

bench: build
	@ls $(BUILD)/bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
