// Gapless filter instances: short2 score pairs (the dpx configurations), zero passed as a kernel argument; multi-tile,
// groupsize 16.
#include "pssmkernels_gapless_instantiation.cuh"

PENDRA_INSTANTIATE_GAPLESS_MULTITILE(kernelparamzero, short2, 16)
