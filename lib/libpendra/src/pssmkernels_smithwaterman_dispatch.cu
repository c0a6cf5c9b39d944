// The eight Smith-Waterman dispatchers of the engine.
#include "pssmkernels_smithwaterman_dispatch.cuh"

namespace trelvik {

PENDRA_SW_DISPATCHERS(template, float, thrust::counting_iterator<int>)
PENDRA_SW_DISPATCHERS(template, int, thrust::counting_iterator<int>)
PENDRA_SW_DISPATCHERS(template, float, int *)
PENDRA_SW_DISPATCHERS(template, int, int *)

} // namespace trelvik
