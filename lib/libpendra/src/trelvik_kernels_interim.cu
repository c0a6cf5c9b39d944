// Interim scalar gapless kernel behind the gapless runner, one thread per
// subject, used until the tuned gapless kernels are merged (the
// emulated build only; the CUDA build refuses to scan).
#include "trelvik.cuh"

#ifdef QUELMO_GPU_EMULATION
namespace trelvik {

namespace {

template <class T> __device__ float stepGapless(float prev, float p);
template <> __device__ inline float stepGapless<short>(float prev, float p) {
    float v = prev + p;
    return v > 0 ? v : 0;
}
template <> __device__ inline float stepGapless<__half>(float prev, float p) {
    float v = __half2float(__float2half(prev + p));
    return v > 0 ? v : 0;
}
template <class T> __device__ float toF(T v);
template <> __device__ inline float toF<short>(short v) {
    return v;
}
template <> __device__ inline float toF<__half>(__half v) {
    return __half2float(v);
}

template <class T, class Iter>
__global__ void naiveGapless(const char *dbChars, TopNMaximaArray topN, const size_t *offsets, const int *lengths,
                             Iter selected, int numSelected, int q, const T *pssm, int stride, int gs, int nr) {
    for (int k = blockIdx.x * blockDim.x + threadIdx.x; k < numSelected; k += blockDim.x * gridDim.x) {
        const int s = selected[k];
        const unsigned char *sub = reinterpret_cast<const unsigned char *>(dbChars + offsets[s] - offsets[0]);
        const int L = lengths[s];
        float best = 0;
        for (int d = -(L - 1); d < q; d++) {
            float h = 0;
            for (int i = d < 0 ? 0 : d; i < q && i - d < L; i++) {
                const int a = sub[i - d] < 20 ? sub[i - d] : 20;
                h = stepGapless<T>(h, toF(pssm[a * stride + gaplessPermutedColumn(i, gs, nr)]));
                best = h > best ? h : best;
            }
        }
        topN.scores[k] = best;
        topN.indices[k] = static_cast<int>(topN.offset + k);
    }
}

} // namespace

template <class View, class Iter>
void Trelvik::runGaplessFilterKernels_PSSM(View &view, const GpuPermutedPSSMforGapless &pssm, const char *residues,
                                           const int *lengths, const size_t *offsets, Iter selection,
                                           size_t numSelected, char *, size_t, cudaStream_t stream) {
    const KernelConfigChoice<GaplessKernelConfig> c = chooseKernelConfig(
        queryLength, availableKernelConfigs_gapless_singletile, availableKernelConfigs_gapless_multitile);
    if (c.config.dpx) {
        QUELMO_LAUNCH(dim3(4), dim3(128), 0, stream, naiveGapless<short, Iter>)(
            residues, view, offsets, lengths, selection, static_cast<int>(numSelected), queryLength,
            reinterpret_cast<const short *>(pssm.storage.data), pssm.paddedColumns, pssm.groupsize, pssm.numRegs);
    } else {
        QUELMO_LAUNCH(dim3(4), dim3(128), 0, stream, naiveGapless<__half, Iter>)(
            residues, view, offsets, lengths, selection, static_cast<int>(numSelected), queryLength,
            reinterpret_cast<const __half *>(pssm.storage.data), pssm.paddedColumns, pssm.groupsize, pssm.numRegs);
    }
    CUDACHECK(cudaGetLastError());
}

template void Trelvik::runGaplessFilterKernels_PSSM<TopNMaximaArray, thrust::counting_iterator<int>>(
    TopNMaximaArray &, const GpuPermutedPSSMforGapless &, const char *, const int *, const size_t *,
    thrust::counting_iterator<int>, size_t, char *, size_t, cudaStream_t);

} // namespace trelvik
#else
namespace trelvik {
template <class View, class Iter>
void Trelvik::runGaplessFilterKernels_PSSM(View &, const GpuPermutedPSSMforGapless &, const char *, const int *,
                                           const size_t *, Iter, size_t, char *, size_t, cudaStream_t) {
    throw std::runtime_error("kernels not built");
}
template void Trelvik::runGaplessFilterKernels_PSSM<TopNMaximaArray, thrust::counting_iterator<int>>(
    TopNMaximaArray &, const GpuPermutedPSSMforGapless &, const char *, const int *, const size_t *,
    thrust::counting_iterator<int>, size_t, char *, size_t, cudaStream_t);
} // namespace trelvik
#endif
