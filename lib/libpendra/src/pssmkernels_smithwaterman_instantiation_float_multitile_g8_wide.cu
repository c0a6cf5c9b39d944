// Smith-Waterman multi-tile launchers with float scores, groupsize 8,
// for both subject selections; the configurations with the most registers per thread.
#include "pssmkernels_smithwaterman.cuh"

#define PENDRA_SW_UNIT(g, r)                                                                                           \
    PENDRA_SW_INSTANTIATE_MULTITILE_LAUNCHER(float, thrust::counting_iterator<int>, g, r) \
    PENDRA_SW_INSTANTIATE_MULTITILE_LAUNCHER(float, int *, g, r)
PENDRA_SW_MULTITILE_G8_WIDE(PENDRA_SW_UNIT)
