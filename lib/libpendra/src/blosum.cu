// Device copies of the program-wide substitution matrix, in constant memory.
#include "blosum.h"

#include "gpu_runtime.cuh"

namespace trelvik {

__constant__ signed char deviceBlosum[25 * 25];
__constant__ int deviceBlosumDim;
__constant__ int deviceBlosumDimSquared;

void setProgramWideBlosum(BlosumType type, const std::vector<int> &deviceIds) {
    setHostBlosum(type);
    int previous = 0;
    CUDACHECK(cudaGetDevice(&previous));
    for (int id : deviceIds) {
        CUDACHECK(cudaSetDevice(id));
        CUDACHECK(
            cudaMemcpyToSymbol(deviceBlosum, &hostBlosum[0], hostBlosumDim * hostBlosumDim, 0, cudaMemcpyHostToDevice));
        CUDACHECK(cudaMemcpyToSymbol(deviceBlosumDim, &hostBlosumDim, sizeof(int), 0, cudaMemcpyHostToDevice));
        CUDACHECK(
            cudaMemcpyToSymbol(deviceBlosumDimSquared, &hostBlosumDimSquared, sizeof(int), 0, cudaMemcpyHostToDevice));
    }
    CUDACHECK(cudaSetDevice(previous));
}

} // namespace trelvik

namespace trelvik {

void readDeviceBlosum(int device, signed char *matrix, int *dim, int *dimSquared) {
    int previous = 0;
    CUDACHECK(cudaGetDevice(&previous));
    CUDACHECK(cudaSetDevice(device));
    CUDACHECK(cudaMemcpyFromSymbol(matrix, deviceBlosum, 25 * 25, 0, cudaMemcpyDeviceToHost));
    CUDACHECK(cudaMemcpyFromSymbol(dim, deviceBlosumDim, sizeof(int), 0, cudaMemcpyDeviceToHost));
    CUDACHECK(cudaMemcpyFromSymbol(dimSquared, deviceBlosumDimSquared, sizeof(int), 0, cudaMemcpyDeviceToHost));
    CUDACHECK(cudaSetDevice(previous));
}

} // namespace trelvik
