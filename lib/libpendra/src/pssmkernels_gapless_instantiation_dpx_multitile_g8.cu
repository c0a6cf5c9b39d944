// Gapless filter instances: short2 score pairs (the dpx configurations), zero compiled in; multi-tile, groupsize 8.
#include "pssmkernels_gapless_instantiation.cuh"

PENDRA_INSTANTIATE_GAPLESS_MULTITILE(hardcodedzero, short2, 8)
