// Gapless filter instances: __half2 score pairs, zero passed as a kernel argument; single-tile, groupsize 16.
#include "pssmkernels_gapless_instantiation.cuh"

PENDRA_INSTANTIATE_GAPLESS_SINGLETILE(kernelparamzero, __half2, 16)
