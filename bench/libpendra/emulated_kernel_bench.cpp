// Speed of the CPU emulation of GPU kernels, which bounds how large the GPU
// library's tests can be: a gapless-filter-like kernel (512 threads, tiles of
// 8 lanes, two shuffles per position, reads of a shared table) with and
// without the shared-memory race check.
// usage: emulated_kernel_bench [blocks] [positions] [shared words]
#include "gpu_runtime.cuh"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace cg = cooperative_groups;

namespace {

QUELMO_EXTERN_SHARED(int, table);

__global__ void diagonalLike(int *out, int positions, int words) {
    for (int i = threadIdx.x; i < words; i += blockDim.x) {
        table[i] = i;
    }
    __syncthreads();
    const auto tile = cg::tiled_partition<8>(cg::this_thread_block());
    int v = threadIdx.x;
    for (int p = 0; p < positions; ++p) {
        v += tile.shfl_up(v, 1) + tile.shfl_down(v, 7) + table[v & (words - 1)];
    }
    out[blockIdx.x * blockDim.x + threadIdx.x] = v;
}

double run(int blocks, int positions, int words, bool raceCheck) {
    cudaemu::setSharedRaceCheck(raceCheck);
    int *out = nullptr;
    CUDACHECK(cudaMalloc(reinterpret_cast<void **>(&out), sizeof(int) * 512 * blocks));
    CUDACHECK(cudaFuncSetAttribute(diagonalLike, cudaFuncAttributeMaxDynamicSharedMemorySize, words * 4));
    const auto start = std::chrono::steady_clock::now();
    QUELMO_LAUNCH(blocks, 512, words * 4, 0, diagonalLike)(out, positions, words);
    CUDACHECK(cudaGetLastError());
    CUDACHECK(cudaDeviceSynchronize());
    const auto end = std::chrono::steady_clock::now();
    CUDACHECK(cudaFree(out));
    return std::chrono::duration<double>(end - start).count();
}

} // namespace

int main(int argc, char **argv) {
    const int blocks = argc > 1 ? atoi(argv[1]) : 4;
    const int positions = argc > 2 ? atoi(argv[2]) : 100;
    int words = argc > 3 ? atoi(argv[3]) : 1024;
    while ((words & (words - 1)) != 0) {
        words &= words - 1; // a power of two for the index mask
    }
    const double switches = 2.0 * blocks * 512.0 * positions;
    for (bool check : {false, true}) {
        const double seconds = run(blocks, positions, words, check);
        printf("blocks %d positions %d shared %d bytes race check %s: %.3f s, %.0f ns per lane switch\n", blocks,
               positions, words * 4, check ? "on " : "off", seconds, seconds / switches * 1e9);
    }
    return 0;
}
