// The CPU emulation's runtime: devices, memory checks, stream order, events,
// last error and the library's CUDA error report.
#include "GpuTest.h"
#include "gpu_devices.h"

#include <cstring>
#include <vector>

namespace {

// Drives the emulated runtime through the ordinary CUDA calls and checks return codes, the last
// error and the effect on memory. Tests set up their devices with useDevices or configureDevices
// where the default does not suit them. Ordering tests select the Deferred schedule with a seed,
// which varies when queued work runs, and use small host functions that append to a Log. An
// expected failure is followed by cudaGetLastError, because the error otherwise stays pending and
// could be taken for that of a later call.
class GpuRuntime : public GpuTest {};

TEST_F(GpuRuntime, DevicesAsConfigured) {
    cudaemu::DeviceSpec a;
    a.major = 9;
    a.minor = 0;
    a.multiProcessorCount = 132;
    a.memoryBytes = 1 << 20;
    cudaemu::DeviceSpec b;
    b.major = 7;
    b.minor = 5;
    b.multiProcessorCount = 40;
    cudaemu::configureDevices({a, b});
    int count = 0;
    ASSERT_EQ(cudaGetDeviceCount(&count), cudaSuccess);
    EXPECT_EQ(count, 2);
    int value = 0;
    ASSERT_EQ(cudaDeviceGetAttribute(&value, cudaDevAttrMultiProcessorCount, 0), cudaSuccess);
    EXPECT_EQ(value, 132);
    // Reads the second device, whose minor version 5 differs from the first one's 0, so an ignored
    // ordinal is noticed.
    ASSERT_EQ(cudaDeviceGetAttribute(&value, cudaDevAttrComputeCapabilityMinor, 1), cudaSuccess);
    EXPECT_EQ(value, 5);
    cudaDeviceProp prop;
    ASSERT_EQ(cudaGetDeviceProperties(&prop, 0), cudaSuccess);
    EXPECT_EQ(prop.totalGlobalMem, size_t(1) << 20);

    // With two devices the valid ordinals are 0 and 1, so 2 is the first one refused. The refusal
    // must leave device 0 current.
    EXPECT_EQ(cudaSetDevice(2), cudaErrorInvalidDevice);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidDevice);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "fetching clears the last error";
    EXPECT_EQ(currentDevice(), 0);
}

TEST_F(GpuRuntime, NoDeviceFailsLikeAMachineWithoutGpu) {
    useDevices(0);
    // Starting at -1 shows that the count is written as 0 even though the call reports an error.
    int count = -1;
    EXPECT_EQ(cudaGetDeviceCount(&count), cudaErrorNoDevice);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cudaGetLastError(), cudaErrorNoDevice);
    void *p = nullptr;
    EXPECT_EQ(cudaMalloc(&p, 16), cudaErrorNoDevice);
    cudaGetLastError();
}

TEST_F(GpuRuntime, DeviceMemoryBudgetAndBounds) {
    useDevices(2, 4096);
    void *a = nullptr;
    ASSERT_EQ(cudaMalloc(&a, 3000), cudaSuccess);
    void *b = nullptr;
    // 3000 of 4096 bytes are taken, so only 1096 remain. The failed request must leave b null and
    // the usage at exactly 3000.
    EXPECT_EQ(cudaMalloc(&b, 2000), cudaErrorMemoryAllocation) << "over the device's budget";
    EXPECT_EQ(b, nullptr);
    cudaGetLastError();
    EXPECT_EQ(cudaemu::deviceBytesInUse(0), 3000u);
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    ASSERT_EQ(cudaMalloc(&b, 2000), cudaSuccess) << "each device has its own budget";
    size_t freeBytes = 0;
    size_t total = 0;
    ASSERT_EQ(cudaMemGetInfo(&freeBytes, &total), cudaSuccess);
    EXPECT_EQ(total, 4096u);
    // 4096 - 2000; the 3000 bytes held on device 0 do not count here.
    EXPECT_EQ(freeBytes, 2096u);

    // One byte longer than a, so that the 3001-byte copy below overruns only the device side.
    std::vector<char> host(3001, 'x');
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
    EXPECT_EQ(cudaMemcpy(a, host.data(), 3000, cudaMemcpyHostToDevice), cudaSuccess);
    struct Case {
        void *dst;
        const void *src;
        size_t count;
        cudaMemcpyKind kind;
    };
    const Case bad[] = {
        {a, host.data(), 3001, cudaMemcpyHostToDevice},                          // past the end
        {static_cast<char *>(a) + 1, host.data(), 3000, cudaMemcpyHostToDevice}, // shifted past the end
        {host.data(), a, 3000, cudaMemcpyHostToDevice},                          // wrong direction
        {b, a, 3000, cudaMemcpyDeviceToDevice},                                  // longer than b
    };
    for (const Case &c : bad) {
        EXPECT_EQ(cudaMemcpy(c.dst, c.src, c.count, c.kind), cudaErrorInvalidValue) << c.count;
        // Fetched on every pass, so each row has to raise its own error instead of inheriting the
        // previous one.
        EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    }
    // Starts on the last valid byte, 2999, and reaches one past the end.
    EXPECT_EQ(cudaMemset(static_cast<char *>(a) + 2999, 0, 2), cudaErrorInvalidValue);
    cudaGetLastError();
    // Device 0 is current but b belongs to device 1. The refused call must leave b allocated, as
    // the later free on device 1 succeeds.
    EXPECT_EQ(cudaFree(b), cudaErrorInvalidResourceHandle) << "freed while another device is current";
    cudaGetLastError();
    ASSERT_EQ(cudaFree(a), cudaSuccess);
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    ASSERT_EQ(cudaFree(b), cudaSuccess);
    EXPECT_EQ(cudaFree(b), cudaErrorInvalidDevicePointer) << "double free";
    cudaGetLastError();
}

TEST_F(GpuRuntime, WriteOutsideAnAllocationIsCaughtAtFree) {
    // The statement runs in a child process, so the damaged heap and the abort do not touch this
    // one. The volatile access keeps the compiler from dropping a write that nobody reads.
    EXPECT_DEATH(
        {
            cudaemu::setSharedRaceCheck(true);
            void *p = nullptr;
            cudaMalloc(&p, 100);
            static_cast<volatile char *>(p)[-1] = 0;
            cudaFree(p);
        },
        // The sanitizer build catches the write itself.
        "guard zone damaged|use-after-poison");
}

// Records the order in which the host functions ran. Queued functions hold its address, so the
// work has to finish before the Log goes out of scope.
struct Log {
    std::vector<int> order;
};
void appendOne(void *log) {
    static_cast<Log *>(log)->order.push_back(1);
}
void appendTwo(void *log) {
    static_cast<Log *>(log)->order.push_back(2);
}

TEST_F(GpuRuntime, EventOrdersWorkAcrossStreams) {
    // Stream b's host function waits for the event recorded after stream a's:
    // 1 before 2 in every schedule.
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        cudaemu::setSchedule(cudaemu::Schedule::Deferred, seed);
        Log log;
        cudaStream_t a, b;
        cudaEvent_t done;
        ASSERT_EQ(cudaStreamCreate(&a), cudaSuccess);
        ASSERT_EQ(cudaStreamCreate(&b), cudaSuccess);
        ASSERT_EQ(cudaEventCreateWithFlags(&done, cudaEventDisableTiming), cudaSuccess);
        ASSERT_EQ(cudaLaunchHostFunc(a, appendOne, &log), cudaSuccess);
        // The record has to be issued before the wait: waiting on an event that was never recorded
        // holds nothing back.
        ASSERT_EQ(cudaEventRecord(done, a), cudaSuccess);
        ASSERT_EQ(cudaStreamWaitEvent(b, done, 0), cudaSuccess);
        ASSERT_EQ(cudaLaunchHostFunc(b, appendTwo, &log), cudaSuccess);
        // Waiting for b alone is enough, since b's function cannot run until the event behind a's
        // function has completed.
        ASSERT_EQ(cudaStreamSynchronize(b), cudaSuccess);
        EXPECT_EQ(log.order, (std::vector<int>{1, 2})) << "seed " << seed;
        cudaStreamDestroy(a);
        cudaStreamDestroy(b);
        cudaEventDestroy(done);
    }
}

TEST_F(GpuRuntime, DeferredScheduleReordersUnorderedStreams) {
    // Without the event some seed must run stream b's work first, or the
    // deferred schedule would not find a missing wait.
    bool sawReordered = false;
    // Both orders must turn up over the 40 seeds; a schedule that always ran b first would be as
    // blind as one that never did.
    bool sawInOrder = false;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        cudaemu::setSchedule(cudaemu::Schedule::Deferred, seed);
        Log log;
        cudaStream_t a, b;
        ASSERT_EQ(cudaStreamCreate(&a), cudaSuccess);
        ASSERT_EQ(cudaStreamCreate(&b), cudaSuccess);
        ASSERT_EQ(cudaLaunchHostFunc(a, appendOne, &log), cudaSuccess);
        ASSERT_EQ(cudaLaunchHostFunc(b, appendTwo, &log), cudaSuccess);
        ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
        // Checks that both functions ran before the first entry is read.
        ASSERT_EQ(log.order.size(), 2u);
        sawReordered = sawReordered || log.order[0] == 2;
        sawInOrder = sawInOrder || log.order[0] == 1;
        cudaStreamDestroy(a);
        cudaStreamDestroy(b);
    }
    EXPECT_TRUE(sawReordered);
    EXPECT_TRUE(sawInOrder);
}

TEST_F(GpuRuntime, AsyncCopyCompletesOnlyBySynchronisation) {
    cudaemu::setSchedule(cudaemu::Schedule::Deferred, 3);
    int *pinned = nullptr;
    int *device = nullptr;
    ASSERT_EQ(cudaMallocHost(reinterpret_cast<void **>(&pinned), 4 * sizeof(int)), cudaSuccess);
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void **>(&device), 4 * sizeof(int)), cudaSuccess);
    cudaStream_t s;
    ASSERT_EQ(cudaStreamCreate(&s), cudaSuccess);
    const int values[4] = {1, 2, 3, 4};
    memcpy(pinned, values, sizeof(values));
    ASSERT_EQ(cudaMemcpyAsync(device, pinned, sizeof(values), cudaMemcpyHostToDevice, s), cudaSuccess);
    // Clears only the first of the four ints, between the copy in and the copy back. In stream
    // order the result is {0, 2, 3, 4}; a copy back that ran too early would still show 1 in
    // front.
    ASSERT_EQ(cudaMemsetAsync(device, 0, sizeof(int), s), cudaSuccess);
    ASSERT_EQ(cudaMemcpyAsync(pinned, device, sizeof(values), cudaMemcpyDeviceToHost, s), cudaSuccess);
    // Before the synchronisation either answer is legitimate; any other code is an error.
    EXPECT_EQ(cudaStreamQuery(s) == cudaSuccess || cudaStreamQuery(s) == cudaErrorNotReady, true);
    ASSERT_EQ(cudaStreamSynchronize(s), cudaSuccess);
    EXPECT_EQ(pinned[0], 0);
    EXPECT_EQ(pinned[3], 4);
    ASSERT_EQ(cudaStreamDestroy(s), cudaSuccess);
    ASSERT_EQ(cudaFree(device), cudaSuccess);
    ASSERT_EQ(cudaFreeHost(pinned), cudaSuccess);
}

TEST_F(GpuRuntime, ResourcesOfAnotherDeviceAreRefused) {
    useDevices(2);
    cudaStream_t s;
    cudaEvent_t e;
    ASSERT_EQ(cudaStreamCreate(&s), cudaSuccess);
    ASSERT_EQ(cudaEventCreate(&e), cudaSuccess);
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    // The stream and event were created on device 0, so each call that touches them is refused
    // while device 1 is current.
    EXPECT_EQ(cudaEventRecord(e, s), cudaErrorInvalidResourceHandle);
    EXPECT_EQ(cudaStreamDestroy(s), cudaErrorInvalidResourceHandle);
    EXPECT_EQ(cudaEventDestroy(e), cudaErrorInvalidResourceHandle);
    cudaGetLastError();
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
    // Works again on device 0, which also shows that the refused destroy calls left both handles
    // alive.
    EXPECT_EQ(cudaEventRecord(e, s), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(s), cudaSuccess);
    EXPECT_EQ(cudaEventDestroy(e), cudaSuccess);
}

TEST_F(GpuRuntime, CudaErrorReportNamesTheLibrarySource) {
    useDevices(0);
    // The report ends the process, so it runs in a child. Death tests match only stderr, which is
    // why stdout is redirected first. The pattern is anchored at both ends but accepts any line
    // number, so edits to the source file do not break it.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            helpers::visibleDeviceCount();
        },
        ::testing::ExitedWithCode(1),
        "^CUDA error: no CUDA-capable device is detected : lib/libpendra/src/gpu_devices.cu, line [0-9]+\n$");
}

TEST_F(GpuRuntime, PeerAccessIsEnabledOncePerPair) {
    cudaemu::DeviceSpec withPeers;
    cudaemu::DeviceSpec isolated;
    isolated.peerAccess = false;
    cudaemu::configureDevices({withPeers, withPeers, isolated});
    // Starts at -1 so that neither expected answer, 0 or 1, can be there by accident.
    int can = -1;
    ASSERT_EQ(cudaDeviceCanAccessPeer(&can, 0, 1), cudaSuccess);
    EXPECT_EQ(can, 1);
    ASSERT_EQ(cudaDeviceCanAccessPeer(&can, 0, 2), cudaSuccess);
    EXPECT_EQ(can, 0);
    ASSERT_EQ(cudaDeviceCanAccessPeer(&can, 1, 1), cudaSuccess);
    EXPECT_EQ(can, 0) << "a device is not its own peer";

    // The first argument is the peer and the second the flags, so this lets the current device 0
    // reach device 1.
    EXPECT_EQ(cudaDeviceEnablePeerAccess(1, 0), cudaSuccess);
    EXPECT_EQ(cudaDeviceEnablePeerAccess(1, 0), cudaErrorPeerAccessAlreadyEnabled);
    EXPECT_EQ(cudaDeviceEnablePeerAccess(2, 0), cudaErrorInvalidDevice);
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    // Only 0 to 1 was enabled; seen from device 1 there is nothing to disable.
    EXPECT_EQ(cudaDeviceDisablePeerAccess(0), cudaErrorPeerAccessNotEnabled) << "access is per direction";
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
    EXPECT_EQ(cudaDeviceDisablePeerAccess(1), cudaSuccess);
    cudaGetLastError();
}

TEST_F(GpuRuntime, IpcHandleOpensTheSameAllocation) {
    useDevices(2);
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    int *p = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void **>(&p), 16 * sizeof(int)), cudaSuccess);
    cudaIpcMemHandle_t handle;
    // The pointer lies 12 bytes into the block, yet opening the handle gives back its start, p.
    ASSERT_EQ(cudaIpcGetMemHandle(&handle, p + 3), cudaSuccess) << "any pointer into the allocation";
    void *opened = nullptr;
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
    ASSERT_EQ(cudaIpcOpenMemHandle(&opened, handle, cudaIpcMemLazyEnablePeerAccess), cudaSuccess);
    EXPECT_EQ(opened, p);
    EXPECT_EQ(cudaIpcCloseMemHandle(opened), cudaSuccess);

    cudaIpcMemHandle_t garbage;
    // A handle filled with arbitrary bytes is an invalid value, whereas a genuine handle whose
    // memory has been freed is an invalid resource, as checked at the end.
    memset(&garbage, 0x5a, sizeof(garbage));
    EXPECT_EQ(cudaIpcOpenMemHandle(&opened, garbage, 0), cudaErrorInvalidValue);
    int host = 0;
    EXPECT_EQ(cudaIpcGetMemHandle(&handle, &host), cudaErrorInvalidValue) << "not device memory";
    cudaGetLastError();
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    // The block came from device 1, so that device has to be current for the free.
    ASSERT_EQ(cudaFree(p), cudaSuccess);
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
    EXPECT_EQ(cudaIpcOpenMemHandle(&opened, handle, 0), cudaErrorInvalidResourceHandle) << "freed meanwhile";
    cudaGetLastError();
}

TEST_F(GpuRuntime, StreamOrderedAllocationIsFreedInStreamOrder) {
    cudaemu::setSchedule(cudaemu::Schedule::Deferred, 11);
    cudaStream_t s;
    ASSERT_EQ(cudaStreamCreate(&s), cudaSuccess);
    void *p = nullptr;
    ASSERT_EQ(cudaMallocAsync(&p, 256, s), cudaSuccess);
    ASSERT_EQ(cudaMemsetAsync(p, 1, 256, s), cudaSuccess);
    // Queued behind the memset, so the block stays valid until that write has run even though the
    // host has moved on.
    ASSERT_EQ(cudaFreeAsync(p, s), cudaSuccess);
    ASSERT_EQ(cudaStreamSynchronize(s), cudaSuccess);
    EXPECT_EQ(cudaemu::liveAllocationCount(), 0u);
    // The second free is refused by the call itself, without waiting for the stream.
    EXPECT_EQ(cudaFreeAsync(p, s), cudaErrorInvalidDevicePointer) << "already freed";
    cudaGetLastError();
    ASSERT_EQ(cudaStreamDestroy(s), cudaSuccess);
}

TEST_F(GpuRuntime, PageableMemoryIsStagedPinnedMemoryIsLate) {
    // As CUDA does: an async copy reads a pageable source at the call and
    // fills a pageable destination before it returns; with pinned memory
    // only a synchronisation guarantees the copy (some deferred run shows it).
    bool sawLate = false;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        cudaemu::setSchedule(cudaemu::Schedule::Deferred, seed);
        cudaStream_t s;
        ASSERT_EQ(cudaStreamCreate(&s), cudaSuccess);
        int *device = nullptr;
        int *pinned = nullptr;
        ASSERT_EQ(cudaMalloc(reinterpret_cast<void **>(&device), sizeof(int)), cudaSuccess);
        ASSERT_EQ(cudaMallocHost(reinterpret_cast<void **>(&pinned), sizeof(int)), cudaSuccess);
        std::vector<int> pageable{41};
        ASSERT_EQ(cudaMemcpyAsync(device, pageable.data(), sizeof(int), cudaMemcpyHostToDevice, s), cudaSuccess);
        // Overwritten right after the call. Had the copy read its source later, back would be -1
        // instead of 41.
        pageable[0] = -1;
        int back = 0;
        ASSERT_EQ(cudaMemcpyAsync(&back, device, sizeof(int), cudaMemcpyDeviceToHost, s), cudaSuccess);
        // Read without a synchronisation: filling back also required the queued upload to have
        // run.
        EXPECT_EQ(back, 41) << "seed " << seed;
        *pinned = 0;
        ASSERT_EQ(cudaMemcpyAsync(pinned, device, sizeof(int), cudaMemcpyDeviceToHost, s), cudaSuccess);
        // A 0 here means the copy into pinned memory had not run when the call returned. It need
        // not happen for every seed, only for one of the 20.
        sawLate = sawLate || *pinned == 0;
        ASSERT_EQ(cudaStreamSynchronize(s), cudaSuccess);
        EXPECT_EQ(*pinned, 41);
        ASSERT_EQ(cudaFree(device), cudaSuccess);
        ASSERT_EQ(cudaFreeHost(pinned), cudaSuccess);
        ASSERT_EQ(cudaStreamDestroy(s), cudaSuccess);
    }
    EXPECT_TRUE(sawLate);
}

TEST_F(GpuRuntime, ReconfiguringRunsTheQueuedWorkFirst) {
    cudaemu::setSchedule(cudaemu::Schedule::Deferred, 2);
    Log log;
    for (int i = 0; i < 8; ++i) {
        // Stream 0 is the default stream. Nothing synchronises it, so only the reconfiguration can
        // make the eight functions run.
        ASSERT_EQ(cudaLaunchHostFunc(0, appendOne, &log), cudaSuccess);
    }
    useDevices(2);
    // Eight entries show that the queued work was carried out and not discarded with the old
    // devices.
    EXPECT_EQ(log.order.size(), 8u);
    EXPECT_EQ(cudaemu::deviceCount(), 2);
}

} // namespace
