// Gapless filter instances: __half2 score pairs, zero compiled in; multi-tile, groupsize 16.
#include "pssmkernels_gapless_instantiation.cuh"

PENDRA_INSTANTIATE_GAPLESS_MULTITILE(hardcodedzero, __half2, 16)
