// Gapless filter dispatchers: the engine's kernel choice gives groupsize and
// numRegs at run time; each dispatcher calls the one launcher compiled for
// that pair, with its own approach, score pair T and selection Iter, and
// forwards every other argument unchanged. A pair without a compiled kernel
// (see pssmkernels_gapless_grid.h) throws std::runtime_error
// "invalid groupsize/numregs config" before any CUDA call.
//
// Instantiated for T = short2 or __half2, 512 threads per block,
// trelvik::TopNMaximaArray and Iter = thrust::counting_iterator<int> or int*.
#ifndef PENDRA_PSSMKERNELS_GAPLESS_DISPATCH_CUH
#define PENDRA_PSSMKERNELS_GAPLESS_DISPATCH_CUH

#include "pssmkernels_gapless_launchers.cuh"

#define PENDRA_DECLARE_GAPLESS_DISPATCHERS                                                                             \
    template <class T, int blocksize, class ScoreOutput, class Iter>                                                   \
    void call_GaplessFilter_strided_PSSM_singletile_kernel(                                                            \
        int groupsize, int numRegs, const char *dbChars, ScoreOutput topN, const size_t *offsets, const int *lengths,  \
        Iter selected, int numSelected, int queryLength, const PSSM_2D_View<T> &pssm, cudaStream_t stream);            \
    template <class T, int blocksize, class ScoreOutput, class Iter>                                                   \
    void call_GaplessFilter_strided_PSSM_multitile_kernel(                                                             \
        int numBlocks, int groupsize, int numRegs, const char *dbChars, ScoreOutput topN, const size_t *offsets,       \
        const int *lengths, Iter selected, int numSelected, int queryLength, const PSSM_2D_View<T> &pssm,              \
        float2 *temp, size_t tempStride, cudaStream_t stream);

namespace trelvik {
namespace hardcodedzero {
PENDRA_DECLARE_GAPLESS_DISPATCHERS
} // namespace hardcodedzero
namespace kernelparamzero {
PENDRA_DECLARE_GAPLESS_DISPATCHERS
} // namespace kernelparamzero
} // namespace trelvik

#undef PENDRA_DECLARE_GAPLESS_DISPATCHERS

#endif
