// Owning wrappers of CUDA streams and events that remember the device they
// were created on and release their handle with that device current, so they
// may be destroyed while another device is current. ScopedDevice switches the
// current device for a scope and restores the caller's, also when the scope
// ends by an exception.
#pragma once

#include "gpu_runtime.cuh"

#include <utility>

namespace helpers {

inline int currentDevice() {
    int device = 0;
    CUDACHECK(cudaGetDevice(&device));
    return device;
}

class ScopedDevice {
  public:
    explicit ScopedDevice(int device) : previous_(currentDevice()) { CUDACHECK(cudaSetDevice(device)); }
    ScopedDevice(const ScopedDevice &) = delete;
    ScopedDevice &operator=(const ScopedDevice &) = delete;
    ~ScopedDevice() { CUDACHECK(cudaSetDevice(previous_)); }

  private:
    int previous_;
};

} // namespace helpers

class CudaEvent {
  public:
    CudaEvent() : deviceId(helpers::currentDevice()) { CUDACHECK(cudaEventCreate(&event)); }
    explicit CudaEvent(unsigned int flags) : deviceId(helpers::currentDevice()) {
        CUDACHECK(cudaEventCreateWithFlags(&event, flags));
    }
    CudaEvent(const CudaEvent &) = delete;
    CudaEvent &operator=(const CudaEvent &) = delete;
    CudaEvent(CudaEvent &&other) noexcept : deviceId(other.deviceId), event(std::exchange(other.event, nullptr)) {}
    CudaEvent &operator=(CudaEvent &&other) noexcept {
        if (this != &other) {
            destroy();
            deviceId = other.deviceId;
            event = std::exchange(other.event, nullptr);
        }
        return *this;
    }
    ~CudaEvent() { destroy(); }

    void destroy() {
        if (event != nullptr) {
            helpers::ScopedDevice onOwnDevice(deviceId);
            CUDACHECK(cudaEventDestroy(event));
            event = nullptr;
        }
    }

    int getDeviceId() const { return deviceId; }
    cudaEvent_t getEvent() const { return event; }
    operator cudaEvent_t() const { return event; }

  private:
    int deviceId;
    cudaEvent_t event = nullptr;
};

class CudaStream {
  public:
    CudaStream() : deviceId(helpers::currentDevice()) { CUDACHECK(cudaStreamCreate(&stream)); }
    CudaStream(const CudaStream &) = delete;
    CudaStream &operator=(const CudaStream &) = delete;
    CudaStream(CudaStream &&other) noexcept : deviceId(other.deviceId), stream(std::exchange(other.stream, nullptr)) {}
    CudaStream &operator=(CudaStream &&other) noexcept {
        if (this != &other) {
            destroy();
            deviceId = other.deviceId;
            stream = std::exchange(other.stream, nullptr);
        }
        return *this;
    }
    ~CudaStream() { destroy(); }

    void destroy() {
        if (stream != nullptr) {
            helpers::ScopedDevice onOwnDevice(deviceId);
            CUDACHECK(cudaStreamDestroy(stream));
            stream = nullptr;
        }
    }

    int getDeviceId() const { return deviceId; }
    cudaStream_t getStream() const { return stream; }
    operator cudaStream_t() const { return stream; }

  private:
    int deviceId;
    cudaStream_t stream = nullptr;
};
