// The one header through which the GPU library reaches the CUDA runtime and
// device language (with thrust::counting_iterator, which kernels take as an
// argument): the toolkit's headers under nvcc, the CPU emulation of
// lib/gpuemu in the emulated test build (QUELMO_GPU_EMULATION). Besides CUDA's
// own names it gives two that read the same in both builds:
//   QUELMO_LAUNCH(grid, block, sharedBytes, stream, kernel)(arguments...);
//   QUELMO_EXTERN_SHARED(type, name);   // the dynamic shared array
// and CUDACHECK(call), the library's check of every CUDA call.
#pragma once

#ifdef QUELMO_GPU_EMULATION
#include "cuda_emulation.h"
#else
#include <cooperative_groups.h>
#include <cuda_fp16.h>
#include <cuda_runtime.h>
#include <thrust/iterator/counting_iterator.h>
#define QUELMO_LAUNCH(grid, block, sharedBytes, stream, ...) __VA_ARGS__<<<(grid), (block), (sharedBytes), (stream)>>>
#define QUELMO_EXTERN_SHARED(type, name) extern __shared__ type name[]
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace helpers {

// The source path from lib/libpendra/src/ on, whatever the build's prefix.
inline const char *librarySourcePath(const char *file) {
    const char *p = strstr(file, "lib/libpendra/src/");
    return p != nullptr ? p : file;
}

[[noreturn]] inline void reportCudaError(cudaError_t status, const char *file, int line) {
    printf("CUDA error: %s : %s, line %d\n", cudaGetErrorString(status), librarySourcePath(file), line);
    fflush(stdout);
    exit(EXIT_FAILURE);
}

// A failed call also leaves its error as the runtime's last error; fetching
// that clears it, and catches an earlier asynchronous failure as well.
inline void checkCuda(cudaError_t status, const char *file, int line) {
    const cudaError_t last = cudaGetLastError();
    if (status == cudaSuccess) {
        status = last;
    }
    if (status != cudaSuccess) {
        reportCudaError(status, file, line);
    }
}

} // namespace helpers

#define CUDACHECK(call) ::helpers::checkCuda((call), __FILE__, __LINE__)
