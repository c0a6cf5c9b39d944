// Explicit instantiation of the gapless filter launchers (and with them
// their kernels). Each instantiation unit holds the instances of one
// approach, score pair, tiling and groupsize: every numRegs of the grid and
// both selection kinds, 32 launchers, small enough that nvcc compiles the
// units side by side in a short time.
#ifndef PENDRA_PSSMKERNELS_GAPLESS_INSTANTIATION_CUH
#define PENDRA_PSSMKERNELS_GAPLESS_INSTANTIATION_CUH

#include "pssmkernels_gapless.cuh"

#define PENDRA_GAPLESS_SINGLETILE_LAUNCHER(approach, T, groupsize, numRegs, Iter)                                      \
    template void trelvik::approach::call_GaplessFilter_strided_PSSM_singletile_kernel<                                \
        T, 512, groupsize, numRegs, true, trelvik::TopNMaximaArray, Iter>(                                             \
        const char *, trelvik::TopNMaximaArray, const size_t *, const int *, Iter, int, int,                           \
        const trelvik::PSSM_2D_View<T> &, cudaStream_t);

#define PENDRA_GAPLESS_MULTITILE_LAUNCHER(approach, T, groupsize, numRegs, Iter)                                       \
    template void trelvik::approach::call_GaplessFilter_strided_PSSM_multitile_kernel<                                 \
        T, 512, groupsize, numRegs, true, trelvik::TopNMaximaArray, Iter>(                                             \
        int, const char *, trelvik::TopNMaximaArray, const size_t *, const int *, Iter, int, int,                      \
        const trelvik::PSSM_2D_View<T> &, float2 *, size_t, cudaStream_t);

#define PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, numRegs)                                      \
    launcher(approach, T, groupsize, numRegs, thrust::counting_iterator<int>)                                          \
        launcher(approach, T, groupsize, numRegs, int *)

// numRegs 4 to 64 in steps of 4 (the grid of pssmkernels_gapless_grid.h).
#define PENDRA_GAPLESS_ALL_NUMREGS(launcher, approach, T, groupsize)                                                   \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 4)                                                \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 8)                                                \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 12)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 16)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 20)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 24)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 28)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 32)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 36)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 40)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 44)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 48)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 52)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 56)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 60)                                               \
    PENDRA_GAPLESS_BOTH_SELECTIONS(launcher, approach, T, groupsize, 64)

// approach: hardcodedzero or kernelparamzero; T: short2 or __half2.
#define PENDRA_INSTANTIATE_GAPLESS_SINGLETILE(approach, T, groupsize)                                                  \
    PENDRA_GAPLESS_ALL_NUMREGS(PENDRA_GAPLESS_SINGLETILE_LAUNCHER, approach, T, groupsize)
#define PENDRA_INSTANTIATE_GAPLESS_MULTITILE(approach, T, groupsize)                                                   \
    PENDRA_GAPLESS_ALL_NUMREGS(PENDRA_GAPLESS_MULTITILE_LAUNCHER, approach, T, groupsize)

#endif
