// Query PSSM views and the permuted copies the scan kernels read: the int PSSM
// (21 rows of residue codes x query columns) is rewritten on the device into
// the element order and element type of one kernel configuration (see
// pssm_layout.h): 2-byte elements for the gapless kernels (__half or short,
// read as pairs), 4-byte elements for Smith-Waterman (float or int).
#ifndef PENDRA_PSSM_CUH
#define PENDRA_PSSM_CUH

#include "gpu_runtime.cuh"
#include "hpc_helpers/simple_allocation.cuh"
#include "pssm_layout.h"

#include <stdexcept>

namespace trelvik {

// Element (r, c) is data[r * stride + c].
template <class T> struct PSSM_2D_View {
    int numRows;
    int numColumns;
    int stride;
    const T *data;
};

template <class T> struct PSSM_2D_ModifiableView {
    int numRows;
    int numColumns;
    int stride;
    T *data;
};

template <class T> __device__ T convertPssmScore(int v);
template <> __device__ inline __half convertPssmScore<__half>(int v) {
    return __int2half_rn(v);
}
template <> __device__ inline short convertPssmScore<short>(int v) {
    return static_cast<short>(v);
}
template <> __device__ inline float convertPssmScore<float>(int v) {
    return static_cast<float>(v);
}
template <> __device__ inline int convertPssmScore<int>(int v) {
    return v;
}

// One thread per (row, column) of the source, grid-strided in both dimensions.
template <int blocksize, class InputT, class T>
__global__ void permute_PSSM_for_gapless_kernel(PSSM_2D_ModifiableView<T> out, PSSM_2D_View<InputT> in, int numRegs,
                                                int groupsize) {
    for (int y = blockIdx.y; y < in.numRows; y += gridDim.y) {
        for (int c = blockIdx.x * blockDim.x + threadIdx.x; c < in.numColumns; c += blockDim.x * gridDim.x) {
            const int d = gaplessPermutedColumn(c, groupsize, numRegs);
            out.data[static_cast<size_t>(y) * out.stride + d] =
                convertPssmScore<T>(in.data[static_cast<size_t>(y) * in.stride + c]);
        }
    }
}

template <int blocksize, class InputT, class T>
__global__ void permute_PSSM_for_SW_kernel(PSSM_2D_ModifiableView<T> out, PSSM_2D_View<InputT> in, int numRegs,
                                           int groupsize) {
    for (int y = blockIdx.y; y < in.numRows; y += gridDim.y) {
        for (int c = blockIdx.x * blockDim.x + threadIdx.x; c < in.numColumns; c += blockDim.x * gridDim.x) {
            const int d = swPermutedColumn(c, groupsize, numRegs);
            out.data[static_cast<size_t>(y) * out.stride + d] =
                convertPssmScore<T>(in.data[static_cast<size_t>(y) * in.stride + c]);
        }
    }
}

// Fields shared by both permuted copies; rebuild() stores the configuration,
// sizes the storage to whole tiles of tileWidth columns, zero-fills it and
// launches the permutation kernel on stream.
struct GpuPermutedPSSMBase {
    int numRows = 0;
    int numRegs = 0;
    int groupsize = 0;
    int paddedColumns = 0;
    int numColumns = 0;
    helpers::DeviceAllocation<char> storage;

  protected:
    template <class T, class InputT>
    void rebuild(PSSM_2D_View<InputT> view, int groupsize_, int numRegs_, int tileWidth, cudaStream_t stream,
                 void (*kernel)(PSSM_2D_ModifiableView<T>, PSSM_2D_View<InputT>, int, int)) {
        numRegs = numRegs_;
        groupsize = groupsize_;
        numRows = view.numRows;
        numColumns = view.numColumns;
        paddedColumns = paddedPssmColumns(view.numColumns, tileWidth);
        const size_t bytes = static_cast<size_t>(numRows) * static_cast<size_t>(paddedColumns) * sizeof(T);
        storage.resize(bytes);
        CUDACHECK(cudaMemsetAsync(storage.data, 0, bytes, stream));
        PSSM_2D_ModifiableView<T> out{numRows, view.numColumns, paddedColumns, reinterpret_cast<T *>(storage.data)};
        dim3 grid((view.numColumns + 127) / 128, numRows, 1);
        QUELMO_LAUNCH(grid, dim3(128, 1, 1), 0, stream, kernel)(out, view, numRegs, groupsize);
        CUDACHECK(cudaGetLastError());
    }
};

struct GpuPermutedPSSMforGapless : GpuPermutedPSSMBase {
    // T: __half (half2 kernels) or short (dpx kernels).
    template <class T, int blocksize, class InputT>
    void fromGpuPSSMView(PSSM_2D_View<InputT> view, int groupsize_, int numRegs_, cudaStream_t stream) {
        if ((groupsize_ * numRegs_) % 2 != 0) {
            throw std::runtime_error("GpuPermutedPSSMforGapless resize error. elements per row must be even");
        }
        rebuild(view, groupsize_, numRegs_, gaplessTileWidth(groupsize_, numRegs_), stream,
                &permute_PSSM_for_gapless_kernel<blocksize, InputT, T>);
    }
};

struct GpuPermutedPSSMforSW : GpuPermutedPSSMBase {
    // T: float or int (dpx kernels).
    template <int blocksize, class T, class InputT>
    void fromGpuPSSMView(PSSM_2D_View<InputT> view, int groupsize_, int numRegs_, cudaStream_t stream) {
        rebuild(view, groupsize_, numRegs_, swTileWidth(groupsize_, numRegs_), stream,
                &permute_PSSM_for_SW_kernel<blocksize, InputT, T>);
    }
};

} // namespace trelvik

#endif
