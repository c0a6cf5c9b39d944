// Gapless filter instances: short2 score pairs (the dpx configurations), zero compiled in; single-tile, groupsize 16.
#include "pssmkernels_gapless_instantiation.cuh"

PENDRA_INSTANTIATE_GAPLESS_SINGLETILE(hardcodedzero, short2, 16)
