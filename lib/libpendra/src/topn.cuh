// Result views the scan kernels write (one score and subject index per launch
// position, plus end positions for Smith-Waterman), the one hit order of the
// GPU search, and the fold of a kernel run's results into a GPU's best-so-far
// list.
#ifndef PENDRA_TOPN_CUH
#define PENDRA_TOPN_CUH

#include "gpu_algorithms.cuh"
#include "gpu_runtime.cuh"

#include <cstddef>

namespace trelvik {

struct AlignmentEndPosition {
    int x; // end position in the query
    int y; // end position in the subject
};
static_assert(sizeof(AlignmentEndPosition) == 8, "two int32");

struct TopNMaximaArray {
    size_t offset; // added to the launch position to give the stored index
    float *scores;
    int *indices;
    size_t size;
};

template <class Extra> struct TopNMaximaArrayWithExtra {
    size_t offset;
    float *scores;
    int *indices;
    Extra *extras;
    size_t size;

    // scores 0, indices 0 .. size - 1 (offset not added), extras zero, on stream.
    void setAllScoresToZero(cudaStream_t stream) {
        gpu::fill(scores, size, 0.0f, stream);
        gpu::sequence(indices, size, 0, stream);
        CUDACHECK(cudaMemsetAsync(extras, 0, size * sizeof(Extra), stream));
    }
};

// Hit a before hit b: higher score first; when neither score is greater, lower index first.
struct CompareScoresDescendingRefIdsAscending {
    __host__ __device__ bool operator()(float scoreA, int indexA, float scoreB, int indexB) const {
        if (scoreA > scoreB) {
            return true;
        }
        if (scoreB > scoreA) {
            return false;
        }
        return indexA < indexB;
    }
};

} // namespace trelvik

#endif
