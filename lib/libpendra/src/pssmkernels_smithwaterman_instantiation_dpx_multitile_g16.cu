// Smith-Waterman multi-tile launchers with int scores (DPX), groupsize 16, for both subject selections.
#include "pssmkernels_smithwaterman.cuh"

#define PENDRA_SW_UNIT(g, r)                                                                                           \
    PENDRA_SW_INSTANTIATE_MULTITILE_LAUNCHER(int, thrust::counting_iterator<int>, g, r) \
    PENDRA_SW_INSTANTIATE_MULTITILE_LAUNCHER(int, int *, g, r)
PENDRA_SW_MULTITILE_G16(PENDRA_SW_UNIT)
