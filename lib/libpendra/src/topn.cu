// Fold of a kernel run's results into a GPU's best-so-far list: the reduce
// entries are sorted by descending score (stable, so equal scores keep their
// ascending launch order), then either copied into the top list (first run of
// the query) or merged with it into the spare arrays, which become the top list.
#include "topn.cuh"

#include "gpuworkingset.cuh"
#include "gpu_algorithms.cuh"

#include <algorithm>
#include <tuple>
#include <utility>

namespace trelvik {

namespace {
template <class T> void copyEntries(T *dst, const T *src, size_t n, cudaStream_t stream) {
    CUDACHECK(cudaMemcpyAsync(dst, src, n * sizeof(T), cudaMemcpyDeviceToDevice, stream));
}
} // namespace

void updateTopNWithReduceResults(GpuWorkingSet &ws, size_t n, size_t r, bool withEndPositions, bool firstUpdate,
                                 cudaStream_t stream) {
    if (withEndPositions) {
        gpu::stableSortByKeyDescending(ws.reduceScores.data, n, stream, ws.reduceSubjectIds.data,
                                       ws.reduceEndPositions.data);
    } else {
        gpu::stableSortByKeyDescending(ws.reduceScores.data, n, stream, ws.reduceSubjectIds.data);
    }
    if (firstUpdate) {
        copyEntries(ws.topScores.data, ws.reduceScores.data, r, stream);
        copyEntries(ws.topSubjectIds.data, ws.reduceSubjectIds.data, r, stream);
        if (withEndPositions) {
            copyEntries(ws.topEndPositions.data, ws.reduceEndPositions.data, r, stream);
        }
        return;
    }
    // The reduce entries are the first list, so they come first on ties.
    const size_t m = std::min(n, r);
    if (withEndPositions) {
        gpu::mergePairs(ws.reduceScores.data, ws.reduceSubjectIds.data, m, ws.topScores.data, ws.topSubjectIds.data, r,
                        ws.topScoresSpare.data, ws.topSubjectIdsSpare.data, CompareScoresDescendingRefIdsAscending{},
                        stream,
                        std::tuple<const AlignmentEndPosition *, const AlignmentEndPosition *, AlignmentEndPosition *>(
                            ws.reduceEndPositions.data, ws.topEndPositions.data, ws.topEndPositionsSpare.data));
        std::swap(ws.topEndPositions, ws.topEndPositionsSpare);
    } else {
        gpu::mergePairs(ws.reduceScores.data, ws.reduceSubjectIds.data, m, ws.topScores.data, ws.topSubjectIds.data, r,
                        ws.topScoresSpare.data, ws.topSubjectIdsSpare.data, CompareScoresDescendingRefIdsAscending{},
                        stream);
    }
    std::swap(ws.topScores, ws.topScoresSpare);
    std::swap(ws.topSubjectIds, ws.topSubjectIdsSpare);
}

} // namespace trelvik
