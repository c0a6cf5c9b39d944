// The process-wide list of exported device database allocations.
#include "gpudatabaseallocation.cuh"

std::vector<std::shared_ptr<GpuDatabaseAllocationBase>> allocations_all;
