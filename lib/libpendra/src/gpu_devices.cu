// Device enumeration for callers outside the GPU library.
#include "gpu_devices.h"
#include "gpu_runtime.cuh"

namespace helpers {

int visibleDeviceCount() {
    int count = 0;
    CUDACHECK(cudaGetDeviceCount(&count));
    return count;
}

} // namespace helpers
