// Timers of the engine's progress reports: GpuTimer measures device time
// between two events recorded on one stream, summing its start/stop
// intervals; CpuTimer (cpu_timer.h) measures wall-clock time on the host.
#pragma once

#include "gpu_runtime.cuh"
#include "hpc_helpers/cpu_timer.h"
#include "hpc_helpers/cuda_raiiwrappers.cuh"

#include <iostream>
#include <string>

namespace helpers {

class GpuTimer {
  public:
    explicit GpuTimer(cudaStream_t stream = 0, std::string name = "", std::ostream &os = std::cout)
        : deviceId(currentDevice()), stream(stream), os(os), name(std::move(name)) {
        {
            ScopedDevice onOwnDevice(deviceId);
            CUDACHECK(cudaEventCreate(&startEvent));
            CUDACHECK(cudaEventCreate(&stopEvent));
        }
        start();
    }
    GpuTimer(const GpuTimer &) = delete;
    GpuTimer &operator=(const GpuTimer &) = delete;

    ~GpuTimer() {
        ScopedDevice onOwnDevice(deviceId);
        if (running) {
            CUDACHECK(cudaEventRecord(stopEvent, stream));
        }
        CUDACHECK(cudaEventDestroy(startEvent));
        CUDACHECK(cudaEventDestroy(stopEvent));
    }

    void start() {
        if (!calculated) {
            fold();
        }
        running = true;
        ScopedDevice onOwnDevice(deviceId);
        CUDACHECK(cudaEventRecord(startEvent, stream));
    }

    // Starts a new measurement from zero, dropping earlier intervals.
    void restart() {
        elapsedMs = 0;
        running = true;
        calculated = true;
        ScopedDevice onOwnDevice(deviceId);
        CUDACHECK(cudaEventRecord(startEvent, stream));
    }

    void stop() {
        {
            ScopedDevice onOwnDevice(deviceId);
            CUDACHECK(cudaEventRecord(stopEvent, stream));
        }
        running = false;
        calculated = false;
    }

    // Milliseconds of all intervals so far; stops a running timer first.
    float elapsed() {
        if (running) {
            stop();
        }
        if (!calculated) {
            fold();
        }
        return elapsedMs;
    }

    const std::string &getName() const { return name; }

  private:
    void fold() {
        ScopedDevice onOwnDevice(deviceId);
        CUDACHECK(cudaEventSynchronize(stopEvent));
        float ms = 0;
        CUDACHECK(cudaEventElapsedTime(&ms, startEvent, stopEvent));
        elapsedMs += ms;
        calculated = true;
    }

    bool running = false;
    bool calculated = true;
    int deviceId;
    float elapsedMs = 0;
    cudaStream_t stream;
    cudaEvent_t startEvent = nullptr;
    cudaEvent_t stopEvent = nullptr;
    std::ostream &os;
    std::string name;
};

} // namespace helpers
