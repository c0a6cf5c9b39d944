// Gapless filter instances: __half2 score pairs, zero passed as a kernel argument; multi-tile, groupsize 16.
#include "pssmkernels_gapless_instantiation.cuh"

PENDRA_INSTANTIATE_GAPLESS_MULTITILE(kernelparamzero, __half2, 16)
