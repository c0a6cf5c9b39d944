// Batch copy executors on emulated devices: the direct copy, the gather run
// as a host function on a stream and the staged transfer give the same batch
// layout as the host gather, for every batch of 1, 2 and 4 GPU shares.
#include "dbbatching_device.cuh"

#include "GpuTest.h"
#include "GpuTestUtil.h"
#include "PendraTestUtil.h"
#include "hpc_helpers/cuda_raiiwrappers.cuh"
#include "hpc_helpers/simple_allocation.cuh"

#include <gtest/gtest.h>

using namespace trelvik;
using pendratest::PaddedDb;

namespace {
// Gathers each planned batch with the serial host executor and uses that as the reference for the
// other executors, comparing characters, lengths and offsets by value. Plans come from the
// database views of one GPU, and the same views must be passed to every executor. The executors
// work through a stream, so each result is read only after a synchronize. Two further tests cover
// the order of work on one stream and a subject larger than one staging chunk.
struct Batch {
    std::vector<char> chars;
    std::vector<int> lengths;
    std::vector<size_t> offsets;
    bool operator==(const Batch &o) const { return chars == o.chars && lengths == o.lengths && offsets == o.offsets; }
};

// Sizes the vectors from the plan's totals. There is one more offset than subjects, because the
// last one marks the end of the characters.
Batch gatherOnHost(const DeviceBatchCopyToPinnedPlan &plan, const std::vector<DBdataView> &parts) {
    Batch b{std::vector<char>(plan.batchChars), std::vector<int>(plan.batchSubjects),
            std::vector<size_t>(plan.batchSubjects + 1)};
    executePinnedCopyPlanSerial(plan, b.chars.data(), b.lengths.data(), b.offsets.data(), parts);
    return b;
}

// Device buffers with room for the largest batch, reused for one plan after another. Reading back
// copies only the current plan's part, since the rest may hold bytes of an earlier, larger batch.
struct DeviceBatch {
    helpers::DeviceAllocation<char> chars;
    helpers::DeviceAllocation<int> lengths;
    helpers::DeviceAllocation<size_t> offsets;
    DeviceBatch(size_t maxChars, size_t maxSubjects) {
        chars.resize(maxChars);
        lengths.resize(maxSubjects);
        offsets.resize(maxSubjects + 1);
    }
    Batch toHost(const DeviceBatchCopyToPinnedPlan &plan) const {
        return Batch{gputest::toHost(chars.data, plan.batchChars), gputest::toHost(lengths.data, plan.batchSubjects),
                     gputest::toHost(offsets.data, plan.batchSubjects + 1)};
    }
};
} // namespace

class GpuBatchCopy : public GpuTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Devices, GpuBatchCopy, ::testing::Values(1, 2, 4));

TEST_P(GpuBatchCopy, EveryExecutorGivesTheHostLayout) {
    const int n = GetParam();
    // Replaces the single device from SetUp before anything is allocated.
    useDevices(n);
    PaddedDb db(pendratest::randomLengths(300, 17));
    GpuDbPartitioning part = partitionDbAmongGpus(db.view(), db.db.metaData.numSequencesPerLengthPartition, n);
    // The longest subject takes 700 bytes, so each one fits into a batch. Slots averaging 120
    // bytes would reach both limits together, as 25 x 120 = 3000; shorter ones meet the subject
    // limit first and longer ones the character limit.
    const size_t maxChars = 3000, maxSubjects = 25;
    for (int g = 0; g < n; g++) {
        // CUDA creates streams and device memory on the current device, so this has to come before
        // the stream and the buffers below.
        ASSERT_EQ(cudaSetDevice(g), cudaSuccess);
        const auto &parts = part.gpuDbPartitions[g];
        // Keeps the planner's output out of the test log. The capture must be ended before the
        // next round, as gtest allows only one at a time.
        testing::internal::CaptureStdout();
        auto plans = computeDbCopyPlan(parts, part.gpuLengthPartitionIds[g], maxChars, maxSubjects);
        testing::internal::GetCapturedStdout();
        ASSERT_GT(plans.size(), 2u);
        CudaStream stream;
        DeviceBatch direct(maxChars, maxSubjects), staged(maxChars, maxSubjects);
        helpers::PinnedAllocation<char> pinnedChars;
        helpers::PinnedAllocation<int> pinnedLengths;
        helpers::PinnedAllocation<size_t> pinnedOffsets;
        pinnedChars.resize(maxChars);
        pinnedLengths.resize(maxSubjects);
        pinnedOffsets.resize(maxSubjects + 1);
        for (const auto &plan : plans) {
            const Batch want = gatherOnHost(plan, parts);
            // Checks the reference itself first: offsets start at 0 and end at the batch's
            // character count.
            ASSERT_EQ(0u, want.offsets.front());
            ASSERT_EQ(plan.batchChars, want.offsets.back());

            executeCopyPlanH2DDirect(plan, direct.chars.data, direct.lengths.data, direct.offsets.data, parts,
                                     stream.getStream());
            CUDACHECK(cudaStreamSynchronize(stream.getStream()));
            EXPECT_TRUE(want == direct.toHost(plan)) << "direct, gpu " << g;

            executePinnedCopyPlanWithHostCallback(plan, pinnedChars.data, pinnedLengths.data, pinnedOffsets.data, parts,
                                                  stream.getStream());
            // The gather runs later, as a host function on the stream, so the pinned buffers may
            // be read only after this wait.
            CUDACHECK(cudaStreamSynchronize(stream.getStream()));
            Batch gathered{std::vector<char>(pinnedChars.data, pinnedChars.data + plan.batchChars),
                           std::vector<int>(pinnedLengths.data, pinnedLengths.data + plan.batchSubjects),
                           std::vector<size_t>(pinnedOffsets.data, pinnedOffsets.data + plan.batchSubjects + 1)};
            EXPECT_TRUE(want == gathered) << "host callback, gpu " << g;

            // The padded database stores every subject in its length rounded up to 4,
            // so offsets rebuilt from the lengths are the stored ones.
            executePinnedCopyPlanSerialAndTransferToGpu(plan, pinnedChars.data, pinnedLengths.data, nullptr,
                                                        staged.chars.data, staged.lengths.data, staged.offsets.data,
                                                        parts, stream.getStream());
            // The next plan writes to the same pinned buffers, so the transfer has to be finished
            // by then.
            CUDACHECK(cudaStreamSynchronize(stream.getStream()));
            EXPECT_TRUE(want == staged.toHost(plan)) << "staged, gpu " << g;
        }
    }
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
}

TEST_F(GpuTest, HostCallbackGatherWaitsForEarlierWorkOnItsStream) {
    // In the deferred schedule the gather must still run after the copy
    // enqueued before it and before the copy enqueued after it.
    PaddedDb db(std::vector<int>(8, 16));
    std::vector<DBdataView> parts{db.view()};
    // Eight subjects of 16 bytes are 128 bytes, well within both limits, so a single plan covers
    // them all.
    auto plans = computeDbCopyPlan(parts, {0}, 1000, 100);
    ASSERT_EQ(1u, plans.size());
    CudaStream stream;
    helpers::PinnedAllocation<char> pinned;
    helpers::PinnedAllocation<int> lengths;
    helpers::PinnedAllocation<size_t> offsets;
    pinned.resize(128);
    lengths.resize(8);
    offsets.resize(9);
    helpers::DeviceAllocation<char> device;
    device.resize(128);
    // The database holds only codes below 20 here, as length 16 needs no padding. A 99 on the
    // device therefore means that the gather ran before the first copy or after the last one.
    std::vector<char> junk(128, 99);
    CUDACHECK(cudaMemcpyAsync(pinned.data, junk.data(), 128, cudaMemcpyHostToHost, stream.getStream()));
    executePinnedCopyPlanWithHostCallback(plans[0], pinned.data, lengths.data, offsets.data, parts, stream.getStream());
    CUDACHECK(cudaMemcpyAsync(device.data, pinned.data, 128, cudaMemcpyHostToDevice, stream.getStream()));
    // The only wait for all three steps, so nothing but the stream itself orders them.
    CUDACHECK(cudaStreamSynchronize(stream.getStream()));
    EXPECT_EQ(db.chars, gputest::toHost(device.data, 128));
}

TEST_F(GpuTest, StagedTransferCrossesItsChunkBoundary) {
    // One subject one byte longer than a staging chunk, between two short ones.
    useDevices(1, size_t(96) << 20);
    // PaddedDb sorts the lengths, so the long subject is stored last, behind two slots of 8 bytes.
    PaddedDb db({5, static_cast<int>(stagedCopyChunkBytes) + 1, 7});
    std::vector<DBdataView> parts{db.view()};
    // SIZE_MAX lifts the character limit and 10 exceeds the three subjects, so everything lands in
    // one batch.
    auto plans = computeDbCopyPlan(parts, {35}, SIZE_MAX, 10);
    ASSERT_EQ(1u, plans.size());
    const auto &plan = plans[0];
    const Batch want = gatherOnHost(plan, parts);
    CudaStream stream;
    DeviceBatch staged(plan.batchChars, plan.batchSubjects);
    helpers::PinnedAllocation<char> pinnedChars(plan.batchChars);
    helpers::PinnedAllocation<int> pinnedLengths(plan.batchSubjects);
    executePinnedCopyPlanSerialAndTransferToGpu(plan, pinnedChars.data, pinnedLengths.data, nullptr, staged.chars.data,
                                                staged.lengths.data, staged.offsets.data, parts, stream.getStream());
    CUDACHECK(cudaStreamSynchronize(stream.getStream()));
    EXPECT_TRUE(want == staged.toHost(plan));
}
