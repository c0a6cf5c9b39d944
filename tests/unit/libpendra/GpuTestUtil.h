// Device buffers for the GPU library's tests: a small owning device array and
// a synchronous copy back to the host.
#ifndef PENDRA_GPU_TEST_UTIL_H
#define PENDRA_GPU_TEST_UTIL_H

#include "gpu_runtime.cuh"

#include <vector>

namespace gputest {

template <class T> class DeviceArray {
  public:
    explicit DeviceArray(const std::vector<T> &host) : n(host.size()) {
        CUDACHECK(cudaMalloc(reinterpret_cast<void **>(&ptr), n * sizeof(T) + 1));
        CUDACHECK(cudaMemcpy(ptr, host.data(), n * sizeof(T), cudaMemcpyHostToDevice));
    }
    ~DeviceArray() { CUDACHECK(cudaFree(ptr)); }
    DeviceArray(const DeviceArray &) = delete;
    DeviceArray &operator=(const DeviceArray &) = delete;
    T *data() const { return ptr; }
    std::vector<T> toHost() const {
        std::vector<T> out(n);
        CUDACHECK(cudaMemcpy(out.data(), ptr, n * sizeof(T), cudaMemcpyDeviceToHost));
        return out;
    }

  private:
    size_t n;
    T *ptr = nullptr;
};

// Copies n elements of device memory to the host (synchronously).
template <class T> std::vector<T> toHost(const T *device, size_t n) {
    std::vector<T> out(n);
    if (n > 0) {
        CUDACHECK(cudaMemcpy(out.data(), device, n * sizeof(T), cudaMemcpyDeviceToHost));
    }
    return out;
}

} // namespace gputest

#endif
