// The engine's device algorithm wrappers on the emulation: orders, stability,
// tie rules, stream order and their failure exceptions.
#include "GpuTest.h"
#include "gpu_algorithms.cuh"
#include "hpc_helpers/cuda_raiiwrappers.cuh"
#include "hpc_helpers/simple_allocation.cuh"

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

using helpers::DataLocation;

// Runs the wrappers on arrays of a few elements whose results can be worked out by hand. Each test
// copies its input into device buffers, enqueues calls on its own stream, synchronizes that stream
// and only then compares host copies, because work may still be pending when a call returns. The
// base fixture's teardown also fails a test that leaves an allocation or an unchecked CUDA error
// behind.
class GpuAlgorithms : public GpuTest {};

// The size is fixed by the host values, so output buffers are made from zero vectors of the wanted
// length. Copies are checked with EXPECT because gtest's ASSERT macros cannot be used in a
// constructor or in a function that returns a value.
template <class T> struct Buffer {
    explicit Buffer(const std::vector<T> &values) : device(values.size()) {
        EXPECT_EQ(cudaMemcpy(device.data, values.data(), values.size() * sizeof(T), cudaMemcpyHostToDevice),
                  cudaSuccess);
    }
    std::vector<T> host() const {
        std::vector<T> out(device.size);
        EXPECT_EQ(cudaMemcpy(out.data(), device.data, out.size() * sizeof(T), cudaMemcpyDeviceToHost), cudaSuccess);
        return out;
    }
    helpers::SimpleAllocation<DataLocation::Device, T> device;
};

// A strict order, as sorting and merging need: no pair precedes itself. Equal scores fail both
// comparisons and fall to the index, so (5, 7) comes before (5, 8), and both before (2, 3).
struct ScoreDescendingIndexAscending {
    bool operator()(float scoreA, int indexA, float scoreB, int indexB) const {
        return scoreA > scoreB || (!(scoreB > scoreA) && indexA < indexB);
    }
};

TEST_F(GpuAlgorithms, StableSortByDescendingKeyMovesEveryValueArray) {
    CudaStream stream;
    Buffer<float> keys({1.0f, 3.0f, 1.0f, 2.0f, 3.0f});
    Buffer<int> ids({0, 1, 2, 3, 4});
    Buffer<int2> extra({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    trelvik::gpu::stableSortByKeyDescending(keys.device.data, 5, stream, ids.device.data, extra.device.data);
    ASSERT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    EXPECT_EQ(keys.host(), (std::vector<float>{3, 3, 2, 1, 1}));
    EXPECT_EQ(ids.host(), (std::vector<int>{1, 4, 3, 0, 2})) << "equal keys keep their order";
    // Element 2 is the later of the two 1.0 keys, so it must end up last; the int2 array has to
    // follow the same permutation as the ids.
    EXPECT_EQ(extra.host()[4].y, 2);
}

TEST_F(GpuAlgorithms, SortAndMergeOfScoreIndexPairs) {
    CudaStream stream;
    Buffer<float> scores({2.0f, 5.0f, 2.0f, 5.0f});
    Buffer<int> ids({9, 7, 3, 8});
    Buffer<int> extra({90, 70, 30, 80});
    trelvik::gpu::sortPairs(scores.device.data, ids.device.data, 4, ScoreDescendingIndexAscending(), stream,
                            extra.device.data);
    ASSERT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    EXPECT_EQ(ids.host(), (std::vector<int>{7, 8, 3, 9}));
    EXPECT_EQ(extra.host(), (std::vector<int>{70, 80, 30, 90}));

    // Merging: of two equivalent pairs the first list's comes first.
    Buffer<float> aScores({4.0f, 1.0f});
    Buffer<int> aIds({5, 5});
    // The pair (4, 5) is in both lists, so only these extra values, negative here and positive in
    // the second list, show whose copy came first: -1 before 2.
    Buffer<int> aExtra({-1, -2});
    Buffer<float> bScores({6.0f, 4.0f, 1.0f});
    Buffer<int> bIds({1, 5, 6});
    Buffer<int> bExtra({1, 2, 3});
    Buffer<float> outScores(std::vector<float>(5));
    Buffer<int> outIds(std::vector<int>(5));
    Buffer<int> outExtra(std::vector<int>(5));
    trelvik::gpu::mergePairs(
        aScores.device.data, aIds.device.data, 2, bScores.device.data, bIds.device.data, 3, outScores.device.data,
        outIds.device.data, ScoreDescendingIndexAscending(), stream,
        std::tuple<const int *, const int *, int *>(aExtra.device.data, bExtra.device.data, outExtra.device.data));
    ASSERT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    EXPECT_EQ(outScores.host(), (std::vector<float>{6, 4, 4, 1, 1}));
    EXPECT_EQ(outIds.host(), (std::vector<int>{1, 5, 5, 5, 6}));
    EXPECT_EQ(outExtra.host(), (std::vector<int>{1, -1, 2, -2, 3}));
}

TEST_F(GpuAlgorithms, ScanFillAndSequence) {
    CudaStream stream;
    Buffer<int> lengths({5, 4, 1, 0, 9});
    Buffer<size_t> offsets(std::vector<size_t>(5));
    // The lengths round up to 8, 4, 4, 0 and 12, which sum to 8, 12, 16, 16 and 28; an empty
    // sequence repeats the previous offset.
    trelvik::gpu::transformInclusiveScan(
        lengths.device.data, 5, offsets.device.data, [](int l) { return (static_cast<size_t>(l) + 3) / 4 * 4; },
        stream);
    Buffer<float> scores(std::vector<float>(4, 0.0f));
    // Fills three of the four elements, so the last one would reveal a write past the count.
    trelvik::gpu::fill(scores.device.data, 3, -1.0f, stream);
    Buffer<int> ids(std::vector<int>(4, 0));
    trelvik::gpu::sequence(ids.device.data, 4, 10, stream);
    ASSERT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    EXPECT_EQ(offsets.host(), (std::vector<size_t>{8, 12, 16, 16, 28}));
    EXPECT_EQ(scores.host(), (std::vector<float>{-1, -1, -1, 0}));
    EXPECT_EQ(ids.host(), (std::vector<int>{10, 11, 12, 13}));
}

TEST_F(GpuAlgorithms, FailuresThrowTheLibrarysExceptions) {
    CudaStream stream;
    Buffer<float> scores({1.0f, 2.0f});
    Buffer<int> ids({0, 1});
    // Injected after the buffers exist, so that their own allocations are not the ones to fail.
    cudaemu::injectFault(cudaemu::Fault::DeviceAllocation);
    try {
        trelvik::gpu::sortPairs(scores.device.data, ids.device.data, 2, ScoreDescendingIndexAscending(), stream);
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "thrust_async_allocator error allocate");
    }
    cudaemu::injectFault(cudaemu::Fault::Launch);
    try {
        trelvik::gpu::fill(scores.device.data, 2, 0.0f, stream);
        FAIL() << "no exception";
    } catch (const std::system_error &e) {
        // Searching backwards from position 0 is a prefix test; std::system_error adds the text of
        // its error code to the message.
        EXPECT_EQ(std::string(e.what()).rfind("parallel_for failed", 0), 0u) << e.what();
    }
    ASSERT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    EXPECT_EQ(scores.host(), (std::vector<float>{1, 2})) << "neither call changed anything";
}

} // namespace
