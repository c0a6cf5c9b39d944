// Scoped switch of the calling thread's current CUDA device: the previous
// device is current again when the scope ends, also by an exception. Unlike
// helpers::ScopedDevice, failing to query or set the device throws
// helpers::cuda_error ("cudaError <code>: <what>") instead of ending the
// process. (The CUDA C++ library owns the namespace cuda.)
#ifndef PENDRA_DEVICE_SWITCHER_CUH
#define PENDRA_DEVICE_SWITCHER_CUH

#include "gpu_runtime.cuh"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace helpers {

class cuda_error : public ::std::runtime_error {
  public:
    cuda_error(cudaError_t status, const char *what) : ::std::runtime_error(text(status, what)) {}

  private:
    static ::std::string text(cudaError_t status, const char *what) {
        char buf[256];
        snprintf(buf, sizeof(buf), "cudaError %d: %s", static_cast<int>(status), what);
        return buf;
    }
};

class ScopedSetDevice {
  public:
    explicit ScopedSetDevice(int device) {
        cudaError_t status = cudaGetDevice(&previous);
        if (status != cudaSuccess) {
            cudaGetLastError();
            throw cuda_error(status, "Failed to query current device");
        }
        status = cudaSetDevice(device);
        if (status != cudaSuccess) {
            cudaGetLastError();
            throw cuda_error(status, "Failed to set device");
        }
    }
    ~ScopedSetDevice() { CUDACHECK(cudaSetDevice(previous)); }
    ScopedSetDevice(const ScopedSetDevice &) = delete;
    ScopedSetDevice &operator=(const ScopedSetDevice &) = delete;

  private:
    int previous = 0;
};

} // namespace helpers

#endif
