// What the kernel benchmarks share: where the kernels run (in the nvcc build
// a GPU, or without one the emulated twin binary in this process's place),
// the line that says which was measured, and the query cut from the database.
#ifndef QUELMO_BENCH_KERNEL_BENCH_DEVICE_H
#define QUELMO_BENCH_KERNEL_BENCH_DEVICE_H

#include "gpu_runtime.cuh"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace kernelbench {

// Whether the kernels run on a GPU. The nvcc build (NAME_gpu) that finds no
// usable GPU runs the emulated build NAME instead, with the same arguments,
// and ends with status 1 when that cannot be started.
inline bool onGpu(char **argv) {
#ifdef QUELMO_GPU_EMULATION
    (void)argv;
    return false;
#else
    int devices = 0;
    if (cudaGetDeviceCount(&devices) != cudaSuccess || devices == 0) {
        const cudaError_t e = cudaGetLastError();
        printf("no usable GPU (%s): measuring the emulated kernels instead\n", cudaGetErrorString(e));
        fflush(stdout);
        const std::string self = argv[0];
        const std::string emulated = self.substr(0, self.size() - 4); // without "_gpu"
        execv(emulated.c_str(), argv);
        perror(emulated.c_str());
        exit(1);
    }
    return true;
#endif
}

// Prints which kernels are measured and returns the number of multiprocessors
// to launch one block on each (108, an A100's, for the emulation).
inline int announceMeasured(bool gpu) {
    if (gpu) {
        cudaDeviceProp prop;
        CUDACHECK(cudaGetDeviceProperties(&prop, 0));
        printf("measured: GPU %s (compute capability %d.%d)\n", prop.name, prop.major, prop.minor);
        return prop.multiProcessorCount;
    }
#ifdef QUELMO_GPU_EMULATION
    cudaemu::setSharedRaceCheck(false);
#endif
    printf("measured: CPU emulation of the kernels (host throughput, no GPU)\n");
    return 108;
}

// A query of q residues: every 37th subject, end to end, cut to length.
inline std::vector<uint8_t> queryOf(const std::vector<std::vector<uint8_t>> &subjects, int q) {
    std::vector<uint8_t> query;
    for (size_t i = 0; query.size() < static_cast<size_t>(q); ++i) {
        const std::vector<uint8_t> &s = subjects[(i * 37) % subjects.size()];
        query.insert(query.end(), s.begin(), s.end());
    }
    query.resize(static_cast<size_t>(q));
    return query;
}

} // namespace kernelbench

#endif
