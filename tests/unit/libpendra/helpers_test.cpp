// The GPU library's resource helpers: grow-only buffers and their failure
// messages, streams and events released on their own device, timers, the
// device database allocations and the base64 text of IPC handles.
#include "GpuTest.h"
#include "base64.h"
#include "gpudatabaseallocation.cuh"
#include "hpc_helpers/cuda_raiiwrappers.cuh"
#include "hpc_helpers/simple_allocation.cuh"
#include "hpc_helpers/timers.cuh"

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using helpers::DataLocation;

class GpuHelpers : public GpuTest {};

// Runs the same steps for either kind of memory. It counts live allocations, so none may exist on
// entry; its own last buffer goes when it returns, which lets it be called again. resize returns
// true exactly when a new buffer was allocated.
template <DataLocation location> void checkGrowOnly() {
    helpers::SimpleAllocation<location, int> a;
    EXPECT_FALSE(a.resize(0)) << "resize to 0 of an empty allocation";
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(cudaemu::liveAllocationCount(), 0u);

    ASSERT_TRUE(a.resize(10));
    EXPECT_EQ(a.size, 10u);
    EXPECT_EQ(a.capacity, 10u);
    // The fill value is written to every byte, so each int becomes 0x07070707, the value probed
    // below.
    ASSERT_EQ(cudaMemset(a.data, 7, 10 * sizeof(int)), cudaSuccess);
    int *first = a.data;

    EXPECT_FALSE(a.resize(10)) << "resize to the capacity keeps the buffer";
    EXPECT_FALSE(a.resize(4));
    EXPECT_EQ(a.data, first);
    EXPECT_EQ(a.size, 4u);
    EXPECT_EQ(a.capacity, 10u);
    int probe = 0;
    // Element 9 lies beyond the current size of 4 but inside the capacity of 10, so it shows that
    // shrinking kept the buffer untouched. cudaMemcpyDefault takes the direction from the
    // pointers, which suits device and pinned memory alike.
    ASSERT_EQ(cudaMemcpy(&probe, a.data + 9, sizeof(int), cudaMemcpyDefault), cudaSuccess);
    EXPECT_EQ(probe, 0x07070707) << "contents stay";

    EXPECT_TRUE(a.resize(11)) << "capacity + 1 reallocates";
    EXPECT_EQ(a.capacity, 11u) << "exactly the new count";
    EXPECT_EQ(cudaemu::liveAllocationCount(), 1u) << "the old buffer was released";
    // The device byte counter does not cover pinned memory, so the 44 bytes are checked for the
    // device case alone.
    if (location == DataLocation::Device) {
        EXPECT_EQ(cudaemu::deviceBytesInUse(0), 11 * sizeof(int));
    }

    helpers::SimpleAllocation<location, int> moved(std::move(a));
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(moved.capacity, 11u);
}

TEST_F(GpuHelpers, SimpleAllocationOnlyGrows) {
    checkGrowOnly<DataLocation::Device>();
    checkGrowOnly<DataLocation::PinnedHost>();
    // Both the moved-from and the moved-to objects have been destroyed by now; a buffer still
    // owned by one of them would be counted here.
    EXPECT_EQ(cudaemu::liveAllocationCount(), 0u);
}

TEST_F(GpuHelpers, FailedAllocationsReportCountsAndThrow) {
    struct Case {
        const char *what;
        // Fault::Launch stands for "inject nothing" in this table: the loop skips injectFault for
        // it, and the allocation has to fail because of its size.
        cudaemu::Fault fault;
        bool pinned;
        size_t count;
        const char *message;
    };
    // The third case asks for 1048576 ints, 4194304 bytes, from a device that has 1048576. In the
    // last, the product is 2^65 - 4 and does not fit in size_t, so the message must show the full
    // value and not a wrapped one.
    const Case cases[] = {
        {"device, injected", cudaemu::Fault::DeviceAllocation, false, 1000,
         "SimpleAllocator: Failed to allocate 1000 * 4 = 4000 bytes using cudaMalloc!\n"},
        {"pinned, injected", cudaemu::Fault::PinnedAllocation, true, 1000,
         "SimpleAllocator: Failed to allocate 1000 * 4 = 4000 bytes using cudaMallocHost!\n"},
        {"device, over the budget", cudaemu::Fault::Launch, false, 1 << 20,
         "SimpleAllocator: Failed to allocate 1048576 * 4 = 4194304 bytes using cudaMalloc!\n"},
        {"byte count beyond size_t", cudaemu::Fault::Launch, false, SIZE_MAX / 2,
         "SimpleAllocator: Failed to allocate 9223372036854775807 * 4 = 36893488147419103228 bytes using "
         "cudaMalloc!\n"},
    };
    useDevices(1, 1 << 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both allocations start with 8 elements, so the failing one has an old buffer to give up
        // and the other serves as the untouched neighbour.
        helpers::SimpleAllocation<DataLocation::Device, int> device(8);
        helpers::SimpleAllocation<DataLocation::PinnedHost, int> pinned(8);
        if (c.fault != cudaemu::Fault::Launch) {
            cudaemu::injectFault(c.fault);
        }
        ::testing::internal::CaptureStderr();
        // The conditional evaluates just the chosen resize, so the other allocation takes no part
        // in the failure.
        EXPECT_THROW(c.pinned ? pinned.resize(c.count) : device.resize(c.count), std::bad_alloc);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        // The old buffer is gone; the object is empty and safe to destroy.
        auto &failed = c.pinned ? static_cast<void *&>(reinterpret_cast<void *&>(pinned.data))
                                : reinterpret_cast<void *&>(device.data);
        EXPECT_EQ(failed, nullptr);
        EXPECT_EQ(c.pinned ? pinned.capacity : device.capacity, 0u);
        EXPECT_EQ(c.pinned ? pinned.size : device.size, 0u);
        // CUDA keeps the last error until it is read. Left in place, this one would be blamed on
        // the next unrelated call that checks.
        EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "the failure is not left for the next check";
        // The one remaining buffer belongs to the allocation that was not resized.
        EXPECT_EQ(cudaemu::liveAllocationCount(), 1u);
    }
}

TEST_F(GpuHelpers, StreamsAndEventsAreReleasedOnTheirOwnDevice) {
    useDevices(2);
    // Stream and event take the device that is current when they are constructed, so the switch
    // has to come before them.
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    CudaStream stream;
    CudaEvent event(cudaEventDisableTiming);
    EXPECT_EQ(stream.getDeviceId(), 1);
    EXPECT_EQ(event.getDeviceId(), 1);
    ASSERT_EQ(cudaEventRecord(event, stream), cudaSuccess);

    CudaStream moved(std::move(stream));
    EXPECT_EQ(stream.getStream(), nullptr);
    // Destroying from another device is the point of the test: destroy must switch to device 1 for
    // the release and back to 0 afterwards, which the last expectation checks.
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
    stream.destroy(); // moved from: nothing to do
    moved.destroy();  // the emulation refuses a stream of device 1 destroyed on device 0
    event.destroy();
    EXPECT_EQ(moved.getStream(), nullptr);
    EXPECT_EQ(currentDevice(), 0);
}

TEST_F(GpuHelpers, ScopedDeviceRestoresTheCallersDeviceOnThrow) {
    useDevices(4);
    // The exception is caught inside the lambda. Unwinding destroys onThree before the handler
    // runs, so the caller's device must be back by the time the lambda returns.
    expectKeepsCurrentDevice([] {
        try {
            helpers::ScopedDevice onThree(3);
            EXPECT_EQ(helpers::currentDevice(), 3);
            throw std::runtime_error("x");
        } catch (const std::runtime_error &) {
        }
    });
}

TEST_F(GpuHelpers, FailingStreamCreationEndsWithTheCudaErrorReport) {
    // The statement runs in a child process, so setting the device count to 0 there leaves this
    // process alone. The pattern is matched against stderr, hence the redirection of stdout, and
    // it accepts any line number so that edits to the header do not break it.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            cudaemu::configureDevices(0);
            CudaStream s;
        },
        ::testing::ExitedWithCode(1),
        "^CUDA error: no CUDA-capable device is detected : lib/libpendra/src/hpc_helpers/cuda_raiiwrappers.cuh, "
        "line [0-9]+\n$");
}

TEST_F(GpuHelpers, GpuTimerSumsItsIntervals) {
    cudaemu::setSchedule(cudaemu::Schedule::Immediate);
    // The clock moves only through advanceVirtualClock, which makes the expected sums exact: 2.0 +
    // 3.5 = 5.5.
    cudaemu::useVirtualClock(true);
    useDevices(2);
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    std::ostringstream out;
    {
        // Construction already starts the first interval, on device 1; the 2.0 below counts
        // without a call to start.
        helpers::GpuTimer timer(0, "Scan", out);
        ASSERT_EQ(cudaSetDevice(0), cudaSuccess); // the timer works on its own device
        cudaemu::advanceVirtualClock(2.0);
        timer.stop();
        cudaemu::advanceVirtualClock(100.0); // between the intervals: not counted
        timer.start();
        cudaemu::advanceVirtualClock(3.5);
        EXPECT_FLOAT_EQ(timer.elapsed(), 5.5f) << "elapsed stops a running timer";
        // The elapsed call above stopped the timer, so this advance must not change the result.
        cudaemu::advanceVirtualClock(1.0);
        EXPECT_FLOAT_EQ(timer.elapsed(), 5.5f);
        // Restarted and left running, so that the destructor at the end of the block meets a
        // running timer while device 0 is current. The check after the block shows that the device
        // is kept.
        timer.start();
        cudaemu::advanceVirtualClock(1.0);
        EXPECT_EQ(currentDevice(), 0);
    }
    EXPECT_EQ(currentDevice(), 0);
    // The virtual clock is a setting of the emulation and not of this test, so it is switched off
    // again.
    cudaemu::useVirtualClock(false);
}

TEST_F(GpuHelpers, CpuTimerPrintStopsARunningTimer) {
    std::ostringstream out;
    // The timer runs from construction. The first print stops it; if it did not, the second could
    // show a later time.
    helpers::CpuTimer timer("ALLOC_MEM", out);
    timer.print();
    const std::string first = out.str();
    timer.print();
    const std::string second = out.str().substr(first.size());
    EXPECT_EQ(first, second) << "the second print shows the same value";
    // rfind with position 0 can match at the very start and nowhere else, so this tests the
    // prefix.
    EXPECT_EQ(first.rfind("# elapsed time (ALLOC_MEM): ", 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 2), "s\n");
}

TEST_F(GpuHelpers, DatabaseAllocationsReportTheirBuffers) {
    auto owned = std::make_shared<GpuDatabaseAllocation>(100, 7);
    EXPECT_EQ(owned->getNumChars(), 100u);
    EXPECT_EQ(owned->getNumSubjects(), 7u);
    EXPECT_EQ(owned->getCharData(), owned->d_fulldb_chardata.data);
    // 100 bytes of residues, 7 lengths of 4 bytes and 8 offsets of 8 bytes: 100 + 28 + 64 = 192.
    // There is one offset more than there are subjects.
    EXPECT_EQ(cudaemu::deviceBytesInUse(0), 100 + 7 * sizeof(int) + 8 * sizeof(size_t));

    // The view wraps raw pointers and owns nothing: it is still in scope when the live count drops
    // to 0 below. Its pointers are dead from then on and must not be used.
    GpuDatabaseAllocationView view(owned->getCharData(), owned->getLengthData(), owned->getOffsetData(), 100, 7);
    const GpuDatabaseAllocationBase &base = view;
    EXPECT_EQ(base.getLengthData(), owned->getLengthData());
    EXPECT_EQ(base.getNumSubjects(), 7u);

    // The list is shared state outside this test, so it has to be empty before the counts below
    // mean anything, and it is cleared again at the end.
    EXPECT_TRUE(allocations_all.empty());
    allocations_all.push_back(owned);
    owned.reset();
    // Three buffers: residues, lengths and offsets. After owned.reset() the list holds the last
    // reference to them.
    EXPECT_EQ(cudaemu::liveAllocationCount(), 3u) << "kept alive by the list";
    allocations_all.clear();
    EXPECT_EQ(cudaemu::liveAllocationCount(), 0u);
}

TEST(GpuBase64, EncodesWithPaddingAndDecodesBack) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The lengths cover each remainder modulo 3, hence two, one or no padding characters. The last
    // entry needs its explicit length because it starts with a zero byte; its bits 000000 001111
    // 111110 000000 give A, P, + and A.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\x80", 3), "AP+A"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(b64::base64_encode(c.bytes.data(), static_cast<int>(c.bytes.size())), c.text) << c.text;
        EXPECT_EQ(b64::base64_decode(c.text.data(), static_cast<int>(c.text.size())), c.bytes) << c.text;
    }
    cudaIpcMemHandle_t handle;
    for (int i = 0; i < CUDA_IPC_HANDLE_SIZE; ++i) {
        // Multiplying by the odd number 37 makes all 64 bytes distinct modulo 256, including
        // zero-crossing and high values, so a swapped or sign-extended byte would be noticed.
        handle.reserved[i] = static_cast<char>(i * 37 + 11);
    }
    const std::string text = b64::base64_encode(&handle, sizeof(handle));
    // 64 bytes are 21 groups of three plus one byte, so 22 groups of four characters, 88 in all,
    // the last ending in two padding characters.
    EXPECT_EQ(text.size(), 88u);
    EXPECT_EQ(text.substr(86), "==");
    EXPECT_EQ(b64::base64_decode(text.data(), 88), std::string(handle.reserved, sizeof(handle.reserved)));
}

TEST(GpuBase64, MalformedTextDecodesWithoutChecks) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    // In "Zm9!" the last character counts as 000000, so the bits 011001 100110 111101 000000 give
    // f, o and 0x40, which is "@". Zero bytes in the results count too, since std::string compares
    // its full length.
    const Case cases[] = {
        {"Z", ""},                             // shorter than 2
        {"Zm9!", "fo@"},                       // outside the alphabet: zero bits
        {"==", std::string("\0", 1)},          // padding only
        {"A=", ""},                            // a tail that is not there is not read
        {"Zm9vYg=", std::string("foob\0", 5)}, // one "=": three characters give two bytes
    };
    for (const Case &c : cases) {
        EXPECT_EQ(b64::base64_decode(c.text.data(), static_cast<int>(c.text.size())), c.bytes) << c.text;
    }
}

} // namespace
