// Smith-Waterman single-tile launchers with float scores, groupsize 4, for both subject selections.
#include "pssmkernels_smithwaterman.cuh"

#define PENDRA_SW_UNIT(g, r)                                                                                           \
    PENDRA_SW_INSTANTIATE_SINGLETILE_LAUNCHER(float, thrust::counting_iterator<int>, g, r) \
    PENDRA_SW_INSTANTIATE_SINGLETILE_LAUNCHER(float, int *, g, r)
PENDRA_SW_SINGLETILE_G4(PENDRA_SW_UNIT)
