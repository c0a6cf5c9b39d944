// The instances of the device algorithm wrappers that the engine uses,
// compiled here once so that every build checks them.
#include "gpu_algorithms.cuh"

namespace trelvik {
namespace gpu {
namespace {

struct ScoreDescendingIndexAscending {
    __host__ __device__ bool operator()(float scoreA, int indexA, float scoreB, int indexB) const {
        return scoreA > scoreB || (!(scoreB > scoreA) && indexA < indexB);
    }
};

struct RoundUpTo4 {
    __host__ __device__ size_t operator()(int length) const { return (static_cast<size_t>(length) + 3) / 4 * 4; }
};

} // namespace

// Not called: instantiates the wrappers for the compilers of both builds.
void instantiateDeviceAlgorithms(float *scores, int *ids, int2 *extra, size_t *offsets, const int *lengths,
                                 cudaStream_t stream) {
    fill(scores, 1, -1.0f, stream);
    sequence(ids, 1, 0, stream);
    transformInclusiveScan(lengths, 1, offsets, RoundUpTo4(), stream);
    stableSortByKeyDescending(scores, 1, stream, ids);
    stableSortByKeyDescending(scores, 1, stream, ids, extra);
    sortPairs(scores, ids, 1, ScoreDescendingIndexAscending(), stream);
    sortPairs(scores, ids, 1, ScoreDescendingIndexAscending(), stream, extra);
    mergePairs(scores, ids, 1, scores, ids, 1, scores, ids, ScoreDescendingIndexAscending(), stream);
    mergePairs(scores, ids, 1, scores, ids, 1, scores, ids, ScoreDescendingIndexAscending(), stream,
               std::tuple<const int2 *, const int2 *, int2 *>(extra, extra, extra));
}

} // namespace gpu
} // namespace trelvik
