// Declarations of the Smith-Waterman launchers (defined with their kernels
// in pssmkernels_smithwaterman.cuh, compiled once per configuration in the
// pssmkernels_smithwaterman_instantiation_* units) and the grid of compiled
// (groupsize, numRegs) pairs. Code that only calls launchers includes this
// header, not the kernels.
#ifndef PENDRA_PSSMKERNELS_SMITHWATERMAN_LAUNCHERS_CUH
#define PENDRA_PSSMKERNELS_SMITHWATERMAN_LAUNCHERS_CUH

#include "gpu_runtime.cuh"
#include "pssm.cuh"
#include "topn.cuh"

#include <cstddef>

namespace trelvik {

template <class T, int blocksize, int groupsize, int numRegs, bool withEndPosition, bool softMasked,
          class ScoreOutput, class Iter>
void call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile(
    int numBlocks, const char *dbChars, ScoreOutput out, const size_t *offsets, const int *lengths, Iter selected,
    int numSelected, int queryLength, const PSSM_2D_View<T> &pssm, T gapOpen, T gapExtend, cudaStream_t stream);

template <class T, int blocksize, int groupsize, int numRegs, bool withEndPosition, bool softMasked,
          class ScoreOutput, class Iter>
void call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile(
    int numBlocks, const char *dbChars, ScoreOutput out, const size_t *offsets, const int *lengths, Iter selected,
    int numSelected, int queryLength, const PSSM_2D_View<T> &pssm, T gapOpen, T gapExtend, char *temp,
    size_t bytesPerGroup, cudaStream_t stream);

using SwScoreOutput = TopNMaximaArrayWithExtra<AlignmentEndPosition>;

} // namespace trelvik

// The grid, one X(groupsize, numRegs) per pair: single tile 4, 8, 16 with
// numRegs 4 to 44 and 32 with 4 to 32; multi tile 8 with 24 to 36, 16 with
// 20 to 32, 32 with 20 to 28 (numRegs in steps of 4). Each list is one
// instantiation unit, in the nvcc build and in the emulated test build alike,
// so that both choose among the same kernels; the _WIDE lists hold the
// configurations with the most registers per thread, whose units the build
// compiles with ptxas -O1 (its default scheduling would spill them).
#define PENDRA_SW_REGS_4_TO_32(X, g) X(g, 4) X(g, 8) X(g, 12) X(g, 16) X(g, 20) X(g, 24) X(g, 28) X(g, 32)
#define PENDRA_SW_SINGLETILE_G4(X) PENDRA_SW_REGS_4_TO_32(X, 4) X(4, 36)
#define PENDRA_SW_SINGLETILE_G4_WIDE(X) X(4, 40) X(4, 44)
#define PENDRA_SW_SINGLETILE_G8(X) PENDRA_SW_REGS_4_TO_32(X, 8) X(8, 36)
#define PENDRA_SW_SINGLETILE_G8_WIDE(X) X(8, 40) X(8, 44)
#define PENDRA_SW_SINGLETILE_G16(X) PENDRA_SW_REGS_4_TO_32(X, 16) X(16, 36)
#define PENDRA_SW_SINGLETILE_G16_WIDE(X) X(16, 40) X(16, 44)
#define PENDRA_SW_SINGLETILE_G32(X) PENDRA_SW_REGS_4_TO_32(X, 32)
#define PENDRA_SW_MULTITILE_G8(X) X(8, 24) X(8, 28) X(8, 32)
#define PENDRA_SW_MULTITILE_G8_WIDE(X) X(8, 36)
#define PENDRA_SW_MULTITILE_G16(X) X(16, 20) X(16, 24) X(16, 28) X(16, 32)
#define PENDRA_SW_MULTITILE_G32(X) X(32, 20) X(32, 24) X(32, 28)
#define PENDRA_SW_SINGLETILE_GRID(X)                                                                                   \
    PENDRA_SW_SINGLETILE_G4(X) PENDRA_SW_SINGLETILE_G4_WIDE(X) PENDRA_SW_SINGLETILE_G8(X)                              \
        PENDRA_SW_SINGLETILE_G8_WIDE(X) PENDRA_SW_SINGLETILE_G16(X) PENDRA_SW_SINGLETILE_G16_WIDE(X)                   \
            PENDRA_SW_SINGLETILE_G32(X)
#define PENDRA_SW_MULTITILE_GRID(X)                                                                                    \
    PENDRA_SW_MULTITILE_G8(X) PENDRA_SW_MULTITILE_G8_WIDE(X) PENDRA_SW_MULTITILE_G16(X) PENDRA_SW_MULTITILE_G32(X)

// Explicit instantiations of the launchers of one element type and selection.
#define PENDRA_SW_INSTANTIATE_SINGLETILE_LAUNCHER(T, Iter, g, r)                                                       \
    template void trelvik::call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile<                  \
        T, 512, g, r, true, true, trelvik::SwScoreOutput, Iter>(int, const char *, trelvik::SwScoreOutput,            \
                                                                 const size_t *, const int *, Iter, int, int,          \
                                                                 const trelvik::PSSM_2D_View<T> &, T, T, cudaStream_t);
#define PENDRA_SW_INSTANTIATE_MULTITILE_LAUNCHER(T, Iter, g, r)                                                        \
    template void trelvik::call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile<                   \
        T, 512, g, r, true, true, trelvik::SwScoreOutput, Iter>(                                                       \
        int, const char *, trelvik::SwScoreOutput, const size_t *, const int *, Iter, int, int,                        \
        const trelvik::PSSM_2D_View<T> &, T, T, char *, size_t, cudaStream_t);

#endif
