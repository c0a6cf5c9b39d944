// Kernels on the CPU emulation: indices, barriers, shared memory and its race
// check, cooperative-groups tiles and warp shuffles, votes, atomics, constant
// symbols per device, the dynamic shared memory opt-in and injected failures.
#include "GpuTest.h"

#include <numeric>
#include <vector>

namespace cg = cooperative_groups;

namespace {

// Runs small kernels on the emulated device and checks on the host what their threads wrote.
// Outside the death tests, a test creates a zeroed DeviceInts, launches with grid, block and
// dynamic shared bytes, reads cudaGetLastError, then compares the copy from host(). Kernels mostly
// write to slots computed from their own indices, so the expected values do not depend on lane
// order. The death tests put buffer, launch and synchronization inside EXPECT_DEATH, because the
// failure ends the process that runs them.
class GpuKernel : public GpuTest {};

// Device buffer of n ints, read back to the host on demand.
struct DeviceInts {
    // The zero fill matters to callers: a word no kernel wrote reads back as 0, which is how a
    // refused launch is recognised. EXPECT is used because gtest's fatal assertions cannot be used
    // in a constructor.
    explicit DeviceInts(size_t n) : size(n) {
        EXPECT_EQ(cudaMalloc(reinterpret_cast<void **>(&data), n * sizeof(int)), cudaSuccess);
        EXPECT_EQ(cudaMemset(data, 0, n * sizeof(int)), cudaSuccess);
    }
    // The struct owns the buffer, so kernels are handed the bare pointer; a copy of the struct
    // would free the same memory twice.
    ~DeviceInts() { cudaFree(data); }
    // ASSERT needs a function returning void, so a failed copy is only recorded here and the
    // caller still gets a vector of the full size.
    std::vector<int> host() const {
        std::vector<int> out(size);
        EXPECT_EQ(cudaMemcpy(out.data(), data, size * sizeof(int), cudaMemcpyDeviceToHost), cudaSuccess);
        return out;
    }
    int *data = nullptr;
    size_t size;
};

// Flattens block and thread indices with x running fastest. In the 3 by 2 grid of 4x2x2 blocks,
// block (2,1) has rank 2 + 3 * 1 = 5 and thread (1,1,1) has rank 1 + 4 * (1 + 2 * 1) = 13, so
// out[93] becomes 5013. The z index of the block is left out, so the grid must be flat.
__global__ void writeGlobalIndex(int *out) {
    const int block = blockIdx.x + gridDim.x * blockIdx.y;
    const int thread = threadIdx.x + blockDim.x * (threadIdx.y + blockDim.y * threadIdx.z);
    const int threads = blockDim.x * blockDim.y * blockDim.z;
    // Slot and value both encode the indices, so a wrong index shows up either as a misplaced
    // value or as a slot left at 0. Ranks below 1000 keep the two parts of the value apart.
    out[block * threads + thread] = block * 1000 + thread;
}

TEST_F(GpuKernel, EveryThreadOfEveryBlockRunsWithItsIndices) {
    const dim3 grid(3, 2);
    const dim3 block(4, 2, 2);
    DeviceInts out(6 * 16);
    QUELMO_LAUNCH(grid, block, 0, 0, writeGlobalIndex)(out.data);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<int> got = out.host();
    for (int b = 0; b < 6; ++b) {
        for (int t = 0; t < 16; ++t) {
            EXPECT_EQ(got[b * 16 + t], b * 1000 + t);
        }
    }
}

// Reverses each block's slice through static shared memory.
template <int N> __global__ void reverseInBlock(int *data) {
    // N must equal the launched block width, since it sizes the tile and also gives the stride
    // between the blocks' slices.
    __shared__ int tile[N];
    const int base = blockIdx.x * N;
    tile[threadIdx.x] = data[base + threadIdx.x];
    // Thread 0 reads tile[N - 1], which the last thread stores, so every store has to be finished
    // before the first read. Writing back in place is fine because each thread already took its
    // own data word before the barrier.
    __syncthreads();
    data[base + threadIdx.x] = tile[N - 1 - threadIdx.x];
}

TEST_F(GpuKernel, BarrierOrdersSharedMemoryOfTheBlock) {
    constexpr int n = 64;
    std::vector<int> values(2 * n);
    // The input is 0 to 127, so block 0 must end as 63 down to 0 and block 1 as 127 down to 64. A
    // mix-up between the blocks' tiles would show as values from the wrong half.
    std::iota(values.begin(), values.end(), 0);
    DeviceInts data(values.size());
    ASSERT_EQ(cudaMemcpy(data.data, values.data(), values.size() * sizeof(int), cudaMemcpyHostToDevice), cudaSuccess);
    QUELMO_LAUNCH(2, n, 0, 0, reverseInBlock<n>)(data.data);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<int> got = data.host();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(got[i], n - 1 - i);
        EXPECT_EQ(got[n + i], 2 * n - 1 - i);
    }
}

// The array has no length of its own: the third launch argument gives its bytes, so launches of
// kernels that touch it must pass enough for the highest index used.
QUELMO_EXTERN_SHARED(int, dynamicInts);

// Each thread reads its right neighbour's word of dynamic shared memory.
__global__ void shiftLeft(int *out, bool withBarrier) {
    dynamicInts[threadIdx.x] = threadIdx.x * 3;
    if (withBarrier) {
        __syncthreads();
    }
    // The modulo wraps the last thread round to word 0, which keeps the read inside the n words
    // requested by the launch.
    out[threadIdx.x] = dynamicInts[(threadIdx.x + 1) % blockDim.x];
}

TEST_F(GpuKernel, MissingBarrierReadsTheOldSharedValue) {
    constexpr int n = 32;
    for (bool withBarrier : {true, false}) {
        DeviceInts out(n);
        QUELMO_LAUNCH(1, n, n * sizeof(int), 0, shiftLeft)(out.data, withBarrier);
        ASSERT_EQ(cudaGetLastError(), cudaSuccess);
        const std::vector<int> got = out.host();
        int right = 0;
        for (int i = 0; i < n; ++i) {
            // Thread 31 expects 32 % 32 * 3 = 0, so the count of 0 without a barrier also requires
            // that a shared word not yet written does not read as 0.
            right += got[i] == (i + 1) % n * 3;
        }
        // Without the barrier no thread sees another thread's write, in any
        // lane order, so the fault shows in every run.
        EXPECT_EQ(right, withBarrier ? n : 0) << "barrier " << withBarrier;
    }
}

// All 8 threads store different values in the same word with no barrier between them, so the
// result would depend on lane order.
__global__ void everyoneWritesWordZero(int *) {
    dynamicInts[0] = threadIdx.x;
}

TEST_F(GpuKernel, TwoThreadsWritingOneSharedWordIsARace) {
    // The synchronize call keeps the statement waiting for the kernel, so a failure raised while
    // it runs still falls inside the death check. The text is matched against what the dying
    // process prints to stderr.
    EXPECT_DEATH(
        {
            DeviceInts out(1);
            QUELMO_LAUNCH(1, 8, sizeof(int), 0, everyoneWritesWordZero)(out.data);
            cudaDeviceSynchronize();
        },
        "shared memory race");
}

__global__ void earlyExitBeforeBarrier(int *out) {
    // Seven of the eight threads wait at the barrier while thread 3 has already returned and can
    // never arrive.
    if (threadIdx.x == 3) {
        return;
    }
    __syncthreads();
    out[threadIdx.x] = 1;
}

TEST_F(GpuKernel, BarrierNotReachedByEveryThreadIsADeadlock) {
    EXPECT_DEATH(
        {
            DeviceInts out(8);
            QUELMO_LAUNCH(1, 8, 0, 0, earlyExitBeforeBarrier)(out.data);
            cudaDeviceSynchronize();
        },
        "barrier deadlock");
}

__global__ void writePastTheEnd(int *out, int n) {
    // With n = 4 and two threads this writes words 4 and 5 of a four-word buffer, the first ones
    // past its end.
    out[n + threadIdx.x] = 7;
}

TEST_F(GpuKernel, KernelWriteOutsideAnAllocationIsFatal) {
    // Either of two messages is accepted; the second is the wording of an AddressSanitizer report.
    EXPECT_DEATH(
        {
            DeviceInts out(4);
            QUELMO_LAUNCH(1, 2, 0, 0, writePastTheEnd)(out.data, 4);
            cudaDeviceSynchronize();
        },
        "outside an allocation|use-after-poison");
}

// For tiles of S lanes: out[4 * t + k] holds, for thread t, the result of
// shfl(rank 1), shfl_up(d), shfl_down(d) and shfl_xor(m) of value 100 + t.
template <unsigned S> __global__ void tileShuffles(int *out, unsigned d, unsigned m) {
    // Consecutive threads form the tiles, so a thread's rank in its tile is t % S, which the host
    // check relies on.
    const auto tile = cg::tiled_partition<S>(cg::this_thread_block());
    const int t = threadIdx.x;
    const int v = 100 + t;
    out[4 * t + 0] = tile.shfl(v, 1);
    out[4 * t + 1] = tile.shfl_up(v, d);
    out[4 * t + 2] = tile.shfl_down(v, d);
    out[4 * t + 3] = tile.shfl_xor(v, m);
}

// Recomputes each shuffle on the host from rank and tile base. A source outside the tile must
// return the caller's own value, never that of a neighbouring tile.
template <unsigned S> void checkTileShuffles(unsigned d, unsigned m) {
    constexpr int n = 64;
    DeviceInts out(4 * n);
    QUELMO_LAUNCH(1, n, 0, 0, tileShuffles<S>)(out.data, d, m);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<int> got = out.host();
    for (int t = 0; t < n; ++t) {
        const int rank = t % S;
        const int base = t - rank;
        SCOPED_TRACE(::testing::Message() << "tile " << S << " thread " << t << " d " << d << " m " << m);
        // The remainder binds first, so this is base + 1 for the tile sizes used here: with S = 4,
        // threads 4 to 7 all receive 105.
        EXPECT_EQ(got[4 * t + 0], 100 + base + 1 % S);
        // With S = 4 and d = 3, thread 5 has rank 1 and keeps 105, while thread 7 has rank 3 and
        // receives 104. The casts keep the arithmetic signed.
        EXPECT_EQ(got[4 * t + 1], rank < static_cast<int>(d) ? 100 + t : 100 + t - static_cast<int>(d));
        // With S = 8 and d = 3, thread 12 has rank 4 and receives 115; thread 13 has rank 5,
        // reaches 8 and keeps 113.
        EXPECT_EQ(got[4 * t + 2], rank + d >= S ? 100 + t : 100 + t + static_cast<int>(d));
        // With S = 8 and m = 5, thread 10 has rank 2, so its source is rank 7 of the tile starting
        // at 8 and it receives 115.
        EXPECT_EQ(got[4 * t + 3], (rank ^ m) >= S ? 100 + t : 100 + base + static_cast<int>(rank ^ m));
    }
}

TEST_F(GpuKernel, TileShufflesStayInsideTheTile) {
    for (unsigned d : {1u, 3u}) {
        checkTileShuffles<4>(d, 1);
        checkTileShuffles<8>(d, 5);
        // Mask 17 sets bit 4, which takes every rank of a 16-lane tile outside it, so the xor
        // shuffle returns each thread's own value; mask 31 on the next line reverses a full
        // 32-lane tile.
        checkTileShuffles<16>(d, 17);
        checkTileShuffles<32>(d, 31);
    }
    checkTileShuffles<4>(7, 4); // every source outside the tile
}

// Warp shuffles with a width: segments of `width` lanes; xor may reach an
// earlier segment but not a later one.
__global__ void warpShuffles(int *out, int width) {
    const int lane = threadIdx.x;
    out[3 * lane + 0] = __shfl_sync(0xffffffffu, lane, 2, width);
    out[3 * lane + 1] = __shfl_down_sync(0xffffffffu, lane, 2, width);
    // Mask 12 flips bit 3 and so always leaves the 8-lane segment. Lane 9 reads lane 5 in an
    // earlier segment, while lane 20 would need lane 24 in a later one and keeps 20.
    out[3 * lane + 2] = __shfl_xor_sync(0xffffffffu, lane, 12, width);
}

TEST_F(GpuKernel, WarpShufflesFollowTheWidthRules) {
    DeviceInts out(3 * 32);
    QUELMO_LAUNCH(1, 32, 0, 0, warpShuffles)(out.data, 8);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<int> got = out.host();
    for (int lane = 0; lane < 32; ++lane) {
        const int segment = lane / 8 * 8;
        EXPECT_EQ(got[3 * lane + 0], segment + 2) << lane;
        // Lane 5 reads lane 7; lanes 6 and 7 of a segment would cross its end and keep their own
        // number.
        EXPECT_EQ(got[3 * lane + 1], lane % 8 + 2 >= 8 ? lane : lane + 2) << lane;
        const int x = lane ^ 12;
        EXPECT_EQ(got[3 * lane + 2], x >= segment + 8 ? lane : x) << lane;
    }
}

__global__ void votes(int *out) {
    const auto tile = cg::tiled_partition<8>(cg::this_thread_block());
    const int t = threadIdx.x;
    // Bits are numbered by rank within the tile, not by thread: threads 9, 12 and 15 are ranks 1,
    // 4 and 7 of the second tile, which gives 0x92.
    out[4 * t + 0] = static_cast<int>(tile.ballot(t % 3 == 0));
    out[4 * t + 1] = tile.any(t == 9);
    out[4 * t + 2] = tile.all(t < 12);
    // This count covers the whole block: 8 of 16 threads are odd, whereas a count per tile would
    // give 4.
    out[4 * t + 3] = __syncthreads_count(t % 2);
}

TEST_F(GpuKernel, VotesOfTilesAndBlock) {
    DeviceInts out(4 * 16);
    QUELMO_LAUNCH(1, 16, 0, 0, votes)(out.data);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<int> got = out.host();
    for (int t = 0; t < 16; ++t) {
        const bool first = t < 8;
        // Ranks with t % 3 == 0: 0, 3, 6 in the first tile; 9, 12, 15 in the second.
        EXPECT_EQ(got[4 * t + 0], first ? 0x49 : 0x92) << t;
        EXPECT_EQ(got[4 * t + 1], first ? 0 : 1) << t;
        EXPECT_EQ(got[4 * t + 2], first ? 1 : 0) << t;
        EXPECT_EQ(got[4 * t + 3], 8) << t;
    }
}

__global__ void countAndMax(int *counter, int *maximum) {
    atomicAdd(counter, 1);
    // The largest global index is 4 * 96 + 95 = 479. The zeroed buffer is a valid starting maximum
    // because no index is negative.
    atomicMax(maximum, static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x));
}

TEST_F(GpuKernel, AtomicsSeeEveryThread) {
    DeviceInts counter(1);
    DeviceInts maximum(1);
    QUELMO_LAUNCH(5, 96, 0, 0, countAndMax)(counter.data, maximum.data);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(counter.host()[0], 5 * 96);
    EXPECT_EQ(maximum.host()[0], 5 * 96 - 1);
}

__constant__ int deviceTable[4];

__global__ void copyTable(int *out) {
    out[threadIdx.x] = deviceTable[threadIdx.x];
}

TEST_F(GpuKernel, ConstantSymbolsAreKeptPerDevice) {
    useDevices(2);
    // Both devices are filled before either is read. If they shared one copy, device 0 would
    // return the values written last, those of device 1.
    for (int d = 0; d < 2; ++d) {
        ASSERT_EQ(cudaSetDevice(d), cudaSuccess);
        const int table[4] = {d, d + 10, d + 20, d + 30};
        ASSERT_EQ(cudaMemcpyToSymbol(deviceTable, table, sizeof(table)), cudaSuccess);
    }
    for (int d : {1, 0}) {
        ASSERT_EQ(cudaSetDevice(d), cudaSuccess);
        // Created after cudaSetDevice and destroyed within the same pass, so the buffer is
        // allocated and freed with its own device current.
        DeviceInts out(4);
        QUELMO_LAUNCH(1, 4, 0, 0, copyTable)(out.data);
        ASSERT_EQ(cudaGetLastError(), cudaSuccess);
        EXPECT_EQ(out.host(), (std::vector<int>{d, d + 10, d + 20, d + 30})) << "device " << d;
    }
    // Five ints are 20 bytes against the symbol's 16, so the copy must be refused.
    const int tooLong[5] = {};
    EXPECT_EQ(cudaMemcpyToSymbol(deviceTable, tooLong, sizeof(tooLong)), cudaErrorInvalidValue);
    // Reading the error also resets it, so the expected failure does not stay behind for a later
    // check.
    cudaGetLastError();
}

__global__ void touchLastSharedWord(int *out, int words) {
    // Only thread 0 touches the word, which avoids a race; reading it back shows that the end of
    // the requested memory is usable.
    if (threadIdx.x == 0) {
        dynamicInts[words - 1] = 5;
        out[0] = dynamicInts[words - 1];
    }
}

TEST_F(GpuKernel, LargeDynamicSharedMemoryNeedsTheOptIn) {
    // 102400 bytes hold 25600 words, so the kernel touches index 25599.
    const int bytes = 100 * 1024;
    DeviceInts out(1);
    QUELMO_LAUNCH(1, 32, bytes, 0, touchLastSharedWord)(out.data, bytes / 4);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(out.host()[0], 0) << "a refused launch runs nothing";

    EXPECT_EQ(cudaFuncSetAttribute(touchLastSharedWord, cudaFuncAttributeMaxDynamicSharedMemorySize, 1 << 20),
              cudaErrorInvalidValue)
        << "more than the device offers";
    // Without this reset an error left by the refused request could be reported after the launch
    // below and fail its assertion.
    cudaGetLastError();
    ASSERT_EQ(cudaFuncSetAttribute(touchLastSharedWord, cudaFuncAttributeMaxDynamicSharedMemorySize, bytes),
              cudaSuccess);
    QUELMO_LAUNCH(1, 32, bytes, 0, touchLastSharedWord)(out.data, bytes / 4);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(out.host()[0], 5);
}

TEST_F(GpuKernel, InjectedFailuresHitTheChosenCall) {
    DeviceInts out(4);
    // The second argument is the number of matching calls to let through before the failure, here
    // one.
    cudaemu::injectFault(cudaemu::Fault::Launch, 1);
    QUELMO_LAUNCH(1, 4, 0, 0, writeGlobalIndex)(out.data);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "the first launch is skipped";
    // This kernel would overwrite out with the constant table, so finding the 0 to 3 of the first
    // launch shows that it did not run.
    QUELMO_LAUNCH(1, 4, 0, 0, copyTable)(out.data);
    EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);
    EXPECT_EQ(out.host(), (std::vector<int>{0, 1, 2, 3})) << "the failed launch ran nothing";

    void *p = nullptr;
    cudaemu::injectFault(cudaemu::Fault::PinnedAllocation);
    ASSERT_EQ(cudaMalloc(&p, 8), cudaSuccess) << "a device allocation is not the pinned fault";
    ASSERT_EQ(cudaFree(p), cudaSuccess);
    // The earlier device allocation must not have used up the fault. The failure is both returned
    // and recorded, and the next line checks and clears the record.
    EXPECT_EQ(cudaMallocHost(&p, 8), cudaErrorMemoryAllocation);
    EXPECT_EQ(cudaGetLastError(), cudaErrorMemoryAllocation);
    ASSERT_EQ(cudaMallocHost(&p, 8), cudaSuccess) << "one failure per injection";
    ASSERT_EQ(cudaFreeHost(p), cudaSuccess);
}

__global__ void arrivalOrder(int *counter, int *out) {
    // atomicAdd returns the value before the addition, so each thread stores its place in the
    // order of arrival.
    out[threadIdx.x] = atomicAdd(counter, 1);
}

TEST_F(GpuKernel, DeferredScheduleRunsLanesInRandomOrder) {
    constexpr int n = 64;
    for (cudaemu::Schedule schedule : {cudaemu::Schedule::Immediate, cudaemu::Schedule::Deferred}) {
        cudaemu::setSchedule(schedule, 5);
        // Created anew for each schedule so that counting starts at 0 again.
        DeviceInts counter(1);
        DeviceInts out(n);
        QUELMO_LAUNCH(1, n, 0, 0, arrivalOrder)(counter.data, out.data);
        ASSERT_EQ(cudaGetLastError(), cudaSuccess);
        std::vector<int> inOrder(n);
        std::iota(inOrder.begin(), inOrder.end(), 0);
        if (schedule == cudaemu::Schedule::Immediate) {
            EXPECT_EQ(out.host(), inOrder) << "fixed order: thread rank order";
        } else {
            EXPECT_NE(out.host(), inOrder) << "a kernel must not depend on the lane order";
        }
    }
}

// The subject of selection position p: start + p for a counting iterator,
// list[p] for an int array, with one kernel body for both.
template <class Iter> __global__ void selectedSubjects(Iter selected, int *out) {
    // Indexing a counting iterator computes start + index without touching memory, so start 40
    // gives 42 for thread 2.
    out[threadIdx.x] = selected[threadIdx.x];
}

TEST_F(GpuKernel, KernelsTakeCountingIteratorsAndIntLists) {
    static_assert(sizeof(thrust::counting_iterator<int>) == 4, "a counting iterator is its start value");
    DeviceInts out(3);
    // The template argument is spelled out because the kernel is named before the arguments from
    // which Iter could be deduced.
    QUELMO_LAUNCH(1, 3, 0, 0, selectedSubjects<thrust::counting_iterator<int>>)
    (thrust::counting_iterator<int>(40), out.data);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(out.host(), (std::vector<int>{40, 41, 42}));
    DeviceInts list(3);
    const int ids[3] = {7, 2, 9};
    ASSERT_EQ(cudaMemcpy(list.data, ids, sizeof(ids), cudaMemcpyHostToDevice), cudaSuccess);
    QUELMO_LAUNCH(1, 3, 0, 0, selectedSubjects<int *>)(list.data, out.data);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(out.host(), (std::vector<int>{7, 2, 9}));
}

} // namespace
