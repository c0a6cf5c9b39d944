// Fixture of the GPU library's tests on the CPU emulation: fresh emulated
// devices for every test, and checks that a test released what it allocated.
#pragma once

#include "gpu_runtime.cuh"

#include <gtest/gtest.h>
#include <unistd.h>

class GpuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cudaemu::useDefaultSchedule();
        useDevices(1);
    }

    void TearDown() override {
        cudaemu::drainAll();
        cudaemu::clearFaults();
        EXPECT_EQ(cudaemu::liveAllocationCount(), 0u) << "allocations left behind";
        EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "a CUDA error left unchecked";
    }

    static void useDevices(int count, size_t memoryBytes = size_t(64) << 20) {
        cudaemu::configureDevices(count, memoryBytes);
    }

    static int currentDevice() {
        int device = -1;
        cudaGetDevice(&device);
        return device;
    }
};

// Runs fn once with every device current; each run must leave it current.
template <class F> void expectKeepsCurrentDevice(F fn) {
    for (int d = 0; d < cudaemu::deviceCount(); ++d) {
        ASSERT_EQ(cudaSetDevice(d), cudaSuccess);
        fn();
        int after = -1;
        cudaGetDevice(&after);
        EXPECT_EQ(after, d) << "the current device changed";
    }
}

// Death tests match standard error; the CUDA error report goes to standard
// output, so the dying child sends its output there too.
inline void stdoutToStderr() {
    fflush(stdout);
    dup2(2, 1);
}
