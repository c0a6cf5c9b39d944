// Smith-Waterman single-tile launchers with float scores, groupsize 16,
// for both subject selections; the configurations with the most registers per thread.
#include "pssmkernels_smithwaterman.cuh"

#define PENDRA_SW_UNIT(g, r)                                                                                           \
    PENDRA_SW_INSTANTIATE_SINGLETILE_LAUNCHER(float, thrust::counting_iterator<int>, g, r) \
    PENDRA_SW_INSTANTIATE_SINGLETILE_LAUNCHER(float, int *, g, r)
PENDRA_SW_SINGLETILE_G16_WIDE(PENDRA_SW_UNIT)
