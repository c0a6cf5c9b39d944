// Declarations of the gapless filter launchers: one function per compiled
// kernel instance, in trelvik::hardcodedzero (zero score compiled in) and
// trelvik::kernelparamzero (zero score passed as the kernel's last argument).
// The instantiation units define them (pssmkernels_gapless.cuh holds the
// templates); the dispatchers call them through these declarations only, so
// that no other unit compiles a kernel.
//
// Template arguments: T (short2 or __half2 score pairs), threads per block
// (512), groupsize, numRegs (see pssmkernels_gapless_grid.h), a flag that is
// true in every instance (residue codes above 20 are scored as X), the result
// view and Iter (thrust::counting_iterator<int> or int*).
#ifndef PENDRA_PSSMKERNELS_GAPLESS_LAUNCHERS_CUH
#define PENDRA_PSSMKERNELS_GAPLESS_LAUNCHERS_CUH

#include "gpu_runtime.cuh"
#include "pssm.cuh"
#include "pssmkernels_gapless_grid.h"
#include "topn.cuh"

#include <cstddef>

// Single tile: queryLength at most 2 x groupsize x numRegs. Multi tile: any
// queryLength; temp holds min(numBlocks, numSelected) x (512 / groupsize)
// rows of tempStride float2 values, tempStride >= ceil(longest subject / 4).
#define PENDRA_DECLARE_GAPLESS_LAUNCHERS                                                                               \
    template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>        \
    void call_GaplessFilter_strided_PSSM_singletile_kernel(                                                            \
        const char *dbChars, ScoreOutput topN, const size_t *offsets, const int *lengths, Iter selected,               \
        int numSelected, int queryLength, const PSSM_2D_View<T> &pssm, cudaStream_t stream);                           \
    template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>        \
    void call_GaplessFilter_strided_PSSM_multitile_kernel(                                                             \
        int numBlocks, const char *dbChars, ScoreOutput topN, const size_t *offsets, const int *lengths,               \
        Iter selected, int numSelected, int queryLength, const PSSM_2D_View<T> &pssm, float2 *temp, size_t tempStride, \
        cudaStream_t stream);

namespace trelvik {
namespace hardcodedzero {
PENDRA_DECLARE_GAPLESS_LAUNCHERS
} // namespace hardcodedzero
namespace kernelparamzero {
PENDRA_DECLARE_GAPLESS_LAUNCHERS
} // namespace kernelparamzero
} // namespace trelvik

#undef PENDRA_DECLARE_GAPLESS_LAUNCHERS

#endif
