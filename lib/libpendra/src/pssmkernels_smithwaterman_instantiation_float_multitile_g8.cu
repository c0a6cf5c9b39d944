// Smith-Waterman multi-tile launchers with float scores, groupsize 8, for both subject selections.
#include "pssmkernels_smithwaterman.cuh"

#define PENDRA_SW_UNIT(g, r)                                                                                           \
    PENDRA_SW_INSTANTIATE_MULTITILE_LAUNCHER(float, thrust::counting_iterator<int>, g, r) \
    PENDRA_SW_INSTANTIATE_MULTITILE_LAUNCHER(float, int *, g, r)
PENDRA_SW_MULTITILE_G8(PENDRA_SW_UNIT)
