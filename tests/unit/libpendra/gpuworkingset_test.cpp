// A GPU's working set: the memory tests of its constructors, the resident
// prefix, its resets, and the device tables that map GPU-local subject
// indices to database indices on 1, 2 and 4 GPUs.
#include "gpuworkingset.cuh"

#include "GpuTest.h"
#include "GpuTestUtil.h"
#include "PendraTestUtil.h"
#include "gpudatabaseallocation.cuh"
#include "workingsetsizing.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace trelvik;
using pendratest::PaddedDb;

namespace {

// Reads a.size elements back from the device, so hostCopy(ws.topScores) after resize(6) yields six
// floats. Work queued on a stream has to be synchronized first, because this copy does not wait
// for other streams.
template <class T> std::vector<T> hostCopy(const helpers::DeviceAllocation<T> &a) {
    std::vector<T> out(a.size);
    // An empty allocation may have no buffer behind it, so the copy is skipped and an empty vector
    // returned.
    if (!out.empty()) {
        CUDACHECK(cudaMemcpy(out.data(), a.data, out.size() * sizeof(T), cudaMemcpyDeviceToHost));
    }
    return out;
}

constexpr size_t kTemp = 1000;
constexpr int kReduce = 64;
// The smallest limit the constructor accepts for these sizes: 1000 bytes of temp storage plus 16
// bytes for each of the 64 reduce entries, 2024 in total.
constexpr size_t kCommon = kTemp + 16 * kReduce;

} // namespace

class GpuWorkingSetTest : public GpuTest {};

TEST_F(GpuWorkingSetTest, CommonBudgetTest) {
    const std::vector<DBdataView> noPartitions;
    // The limit matches the need to the byte, so this has to succeed, while the same call with
    // 2023 bytes below has to throw.
    GpuWorkingSet exact(kCommon, 4096, 64, kTemp, noPartitions, {}, false, kReduce);
    EXPECT_EQ(kTemp, exact.tempBytes);
    EXPECT_EQ(kTemp, exact.tempStorage.size);
    EXPECT_EQ(static_cast<size_t>(kReduce), exact.reduceEndPositions.size);
    EXPECT_EQ(21, exact.queryPssm.numRows);
    // 210000 is 21 rows of 10000 elements. That is far above the 2024-byte limit, so the
    // construction above also shows that the PSSM is not charged to it.
    EXPECT_EQ(210000u, exact.queryPssm.data.size);
    try {
        GpuWorkingSet tooSmall(kCommon - 1, 4096, 64, kTemp, noPartitions, {}, false, kReduce);
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("Out of memory working set", e.what());
    }
    // Temp storage takes the whole limit: the reduce arrays can never fit.
    EXPECT_THROW(GpuWorkingSet(kCommon, 4096, 64, kCommon, noPartitions, {}, false, kReduce), std::runtime_error);
}

TEST_F(GpuWorkingSetTest, WholeShareWhenItsBytesFitTheLimit) {
    PaddedDb db(std::vector<int>(40, 100)); // 4000 residues
    std::vector<DBdataView> parts{db.view()};
    // The plans add up to the database: 2400 + 1600 = 4000 residues and 24 + 16 = 40 subjects.
    auto plans = pendratest::plansOf({{2400, 24}, {1600, 16}});
    const size_t dbBytes = wholeShareBytes(4000, 40);
    // Guards the setup: the limit passed next is then set by the database and not by the temp and
    // reduce storage.
    ASSERT_GT(dbBytes, kCommon);
    GpuWorkingSet whole(dbBytes, 4096, 64, kTemp, parts, plans, true, kReduce);
    EXPECT_EQ(2u, whole.numCachedBatches);
    EXPECT_EQ(4000u, whole.numCachedChars);
    EXPECT_EQ(40u, whole.numCachedSubjects);
    EXPECT_EQ(4000u, whole.cachedDb->getNumChars());
    EXPECT_EQ(40u, whole.cachedDb->getNumSubjects());
    // Both batches are resident, so the two device staging slots exist but hold nothing. The
    // pinned slots are still sized, because that flag is true here.
    EXPECT_EQ(2u, whole.deviceChars.size());
    EXPECT_EQ(0u, whole.deviceChars[0].size);
    EXPECT_EQ(0u, whole.deviceOffsets[1].size);
    EXPECT_EQ(4096u, whole.pinnedChars[0].size);
    // A batch of up to 64 subjects needs 64 + 1 offsets, the last one closing the final subject.
    EXPECT_EQ(65u, whole.pinnedOffsets[1].size);
    EXPECT_EQ(1, whole.numWorkStreams);
    EXPECT_EQ(2u, whole.copyStreams.size());
}

TEST_F(GpuWorkingSetTest, StreamingPrefixStopsAtTheFirstMisfit) {
    PaddedDb db(std::vector<int>(200, 100)); // far more than the limits below
    std::vector<DBdataView> parts{db.view()};
    const size_t fixed = streamingFixedBytes(2, 4096, 64, kTemp, kReduce);
    // Costs: 100 + 12, 2000 + 12 x 20, 100 + 12.
    auto plans = pendratest::plansOf({{100, 1}, {2000, 20}, {100, 1}});
    // 8 bytes pay for the closing offset and 112 for the first batch (100 residues, one 4-byte
    // length, one 8-byte offset). The second batch costs 2000 + 240 = 2240, one byte more than the
    // 2239 left. The third would fit in that remainder, but the resident batches must form a
    // prefix, so it is not cached either.
    GpuWorkingSet ws(fixed + 8 + 112 + 2239, 4096, 64, kTemp, parts, plans, false, kReduce);
    EXPECT_EQ(1u, ws.numCachedBatches);
    EXPECT_EQ(100u, ws.numCachedChars);
    EXPECT_EQ(1u, ws.numCachedSubjects);
    EXPECT_EQ(100u, ws.cachedDb->getNumChars());
    EXPECT_EQ(4096u, ws.deviceChars[1].size);
    EXPECT_EQ(64u, ws.deviceLengths[0].size);
    EXPECT_EQ(2u, ws.pinnedChars.size());
    EXPECT_EQ(0u, ws.pinnedChars[0].size) << "no pinned staging asked for";

    // With the fixed part alone and no plans the resident database is empty, yet its offset array
    // must still exist.
    GpuWorkingSet none(fixed, 4096, 64, kTemp, parts, {}, false, kReduce);
    EXPECT_EQ(0u, none.numCachedBatches);
    EXPECT_EQ(0u, none.cachedDb->getNumChars());
    EXPECT_EQ(0u, none.cachedDb->getNumSubjects());
    EXPECT_NE(nullptr, none.cachedDb->getOffsetData());

    try {
        // One byte below the fixed part has to fail outright; streaming every batch cannot make up
        // for missing buffers.
        GpuWorkingSet below(fixed - 1, 4096, 64, kTemp, parts, plans, false, kReduce);
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("Out of memory working set", e.what());
    }
}

TEST_F(GpuWorkingSetTest, ExistingDatabaseThatLacksSubjectsStreams) {
    PaddedDb db(std::vector<int>(10, 100));
    std::vector<DBdataView> parts{db.view()};
    auto plans = pendratest::plansOf({{500, 5}, {500, 5}});
    // Residues and subjects are checked separately. The first batch needs 5 of the 9 subject slots
    // and fits; both together need 10 and do not, although all 1000 residues would.
    auto full = std::make_shared<GpuDatabaseAllocation>(1000, 9); // all residues, one subject short
    {
        GpuWorkingSet ws(kCommon, 4096, 64, kTemp, parts, plans, full, false, kReduce);
        EXPECT_EQ(10, ws.numWorkStreams);
        EXPECT_EQ(1u, ws.numCachedBatches);
        EXPECT_EQ(5u, ws.numCachedSubjects);
        // A 4096-byte staging buffer under a 2024-byte limit shows that this constructor does not
        // charge the staging buffers to the limit.
        EXPECT_EQ(4096u, ws.deviceChars[0].size);
        // The working set shares the allocation it was given instead of making its own.
        EXPECT_EQ(full.get(), ws.cachedDb.get());
    }
    auto enough = std::make_shared<GpuDatabaseAllocation>(1000, 10);
    // With the tenth subject slot both batches are resident, so nothing streams and the device
    // staging stays empty.
    GpuWorkingSet ws(kCommon, 4096, 64, kTemp, parts, plans, enough, false, kReduce);
    EXPECT_EQ(2u, ws.numCachedBatches);
    EXPECT_EQ(0u, ws.deviceChars[0].size);
}

TEST_F(GpuWorkingSetTest, Resets) {
    const std::vector<DBdataView> noPartitions;
    CudaStream stream;
    GpuWorkingSet ws(kCommon, 4096, 64, kTemp, noPartitions, {}, false, kReduce);
    // Never-sized top arrays: nothing to fill.
    ws.resetTopNArrays(stream.getStream());
    ws.resetMaxReduceArray(stream.getStream());
    // Six differs from the 64 reduce entries, so a reset that used the wrong array's size would
    // show up in the comparisons below.
    ws.topScores.resize(6);
    ws.topSubjectIds.resize(6);
    ws.topEndPositions.resize(6);
    ws.resetTopNArrays(stream.getStream());
    // The resets are queued on the stream; reading the arrays back before it has drained could see
    // old contents.
    CUDACHECK(cudaStreamSynchronize(stream.getStream()));
    EXPECT_EQ(std::vector<float>(kReduce, -1.0f), hostCopy(ws.reduceScores));
    EXPECT_EQ(std::vector<int>(kReduce, 0), hostCopy(ws.reduceSubjectIds));
    EXPECT_EQ(std::vector<float>(6, -1.0f), hostCopy(ws.topScores));
    EXPECT_EQ(std::vector<int>(6, 0), hostCopy(ws.topSubjectIds));
    for (const AlignmentEndPosition &e : hostCopy(ws.topEndPositions)) {
        EXPECT_EQ(0, e.x);
        EXPECT_EQ(0, e.y);
    }
    // With zero reduce entries the need shrinks to the 1000 bytes of temp storage, so kTemp is
    // enough as the limit. Resetting the empty arrays must be harmless.
    GpuWorkingSet empty(kTemp, 4096, 64, kTemp, noPartitions, {}, false, 0);
    empty.resetMaxReduceArray(stream.getStream());
    CUDACHECK(cudaStreamSynchronize(stream.getStream()));
}

class GpuPartitionOffsets : public GpuTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Devices, GpuPartitionOffsets, ::testing::Values(1, 2, 4));

TEST_P(GpuPartitionOffsets, DeviceMappingGivesDatabaseIndices) {
    const int n = GetParam();
    useDevices(n);
    // Gaps between the length partitions leave empty partitions with repeated starts.
    std::vector<int> lens = pendratest::randomLengths(150, 7, 40);
    std::vector<int> more = pendratest::randomLengths(150, 8, 400);
    for (int &l : more) {
        l += 300;
    }
    lens.insert(lens.end(), more.begin(), more.end());
    PaddedDb db(lens);
    GpuDbPartitioning part = partitionDbAmongGpus(db.view(), db.db.metaData.numSequencesPerLengthPartition, n);
    for (int g = 0; g < n; g++) {
        // The offset tables, the index array and the stream are all created on the current device,
        // so it has to be g before any of them.
        ASSERT_EQ(cudaSetDevice(g), cudaSuccess);
        DeviceGpuPartitionOffsets offsets(part.hostPartitionOffsets);
        std::vector<int> local(part.gpuSubjectCounts[g]);
        std::vector<int> expected;
        for (const DBdataView &v : part.gpuDbPartitions[g]) {
            for (size_t k = 0; k < v.numSequences(); k++) {
                // A view starting at database index 150 with three sequences contributes 150, 151
                // and 152. Views are appended in partition order, which is the order the local
                // indices must follow.
                expected.push_back(static_cast<int>(v.globalSequenceOffset + k));
            }
        }
        // The kernel input is simply 0, 1, 2 and so on; the kernel replaces each entry in place by
        // its database index.
        std::iota(local.begin(), local.end(), 0);
        {
            gputest::DeviceArray<int> ids(local);
            CudaStream stream;
            const int count = static_cast<int>(local.size());
            // Rounds up to whole blocks of 128 threads: 300 indices give (300 + 127) / 128 = 3
            // blocks, or 384 threads. The count is passed along because there can be more threads
            // than indices.
            QUELMO_LAUNCH(dim3((count + 127) / 128), dim3(128), 0, stream.getStream(),
                          transformLocalSequenceIndicesToGlobalIndices)
            (g, count, offsets.getDeviceView(), ids.data());
            // A kernel launch returns no status, so a failed launch has to be picked up here.
            CUDACHECK(cudaGetLastError());
            CUDACHECK(cudaStreamSynchronize(stream.getStream()));
            EXPECT_EQ(expected, ids.toHost()) << "gpu " << g;
        }
    }
    // Leaves the thread on device 0 instead of the last GPU of the loop.
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
}
