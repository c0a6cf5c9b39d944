// Kernel choice for a query and the gapless scan launch that follows it.
#include "trelvik.cuh"

#include "pssmkernels_gapless_dispatch.cuh"

#include <iostream>

namespace trelvik {

namespace {

// The permuted PSSM as the kernels read it: score pairs of T.
template <class T> PSSM_2D_View<T> pairView(const GpuPermutedPSSMforGapless &pssm) {
    const int pairs = pssm.paddedColumns / 2;
    return PSSM_2D_View<T>{pssm.numRows, pairs, pairs, reinterpret_cast<const T *>(pssm.storage.data)};
}

template <class T, class ScoreOutput, class Iter>
void launchSingleTile(const GaplessKernelConfig &c, const char *residues, ScoreOutput &view, const size_t *offsets,
                      const int *lengths, Iter selection, int numSelected, int queryLength, const PSSM_2D_View<T> &pssm,
                      cudaStream_t stream) {
    if (c.approach == GaplessKernelConfig::Approach::kernelparamzero) {
        kernelparamzero::call_GaplessFilter_strided_PSSM_singletile_kernel<T, 512, ScoreOutput, Iter>(
            c.groupsize, c.numRegs, residues, view, offsets, lengths, selection, numSelected, queryLength, pssm,
            stream);
    } else {
        hardcodedzero::call_GaplessFilter_strided_PSSM_singletile_kernel<T, 512, ScoreOutput, Iter>(
            c.groupsize, c.numRegs, residues, view, offsets, lengths, selection, numSelected, queryLength, pssm,
            stream);
    }
}

template <class T, class ScoreOutput, class Iter>
void launchMultiTile(const GaplessKernelConfig &c, int numBlocks, const char *residues, ScoreOutput &view,
                     const size_t *offsets, const int *lengths, Iter selection, int numSelected, int queryLength,
                     const PSSM_2D_View<T> &pssm, float2 *temp, size_t tempStride, cudaStream_t stream) {
    if (c.approach == GaplessKernelConfig::Approach::kernelparamzero) {
        kernelparamzero::call_GaplessFilter_strided_PSSM_multitile_kernel<T, 512, ScoreOutput, Iter>(
            numBlocks, c.groupsize, c.numRegs, residues, view, offsets, lengths, selection, numSelected, queryLength,
            pssm, temp, tempStride, stream);
    } else {
        hardcodedzero::call_GaplessFilter_strided_PSSM_multitile_kernel<T, 512, ScoreOutput, Iter>(
            numBlocks, c.groupsize, c.numRegs, residues, view, offsets, lengths, selection, numSelected, queryLength,
            pssm, temp, tempStride, stream);
    }
}

} // namespace

KernelChoice<GaplessKernelConfig> Trelvik::chooseGaplessKernelConfig() const {
    return chooseKernelConfig(queryLength, availableKernelConfigs_gapless_singletile,
                              availableKernelConfigs_gapless_multitile);
}

int Trelvik::maxDbLength() const {
    if (fullDbView.numSequences() == 0) {
        return 0;
    }
    return fullDbView.lengths[fullDbView.lastSequence - 1];
}

template <class ScoreOutput, class Iter>
void Trelvik::runGaplessFilterKernels_PSSM(ScoreOutput &view, GpuPermutedPSSMforGapless &pssm, const char *residues,
                                           const int *lengths, const size_t *offsets, Iter selection,
                                           size_t numSelected, char *temp, size_t tempBytes, cudaStream_t stream) {
    // A grid of no blocks would be a launch error, which ends the process.
    if (numSelected == 0) {
        return;
    }
    const KernelChoice<GaplessKernelConfig> choice = chooseGaplessKernelConfig();
    const GaplessKernelConfig &c = choice.config;
    const int n = static_cast<int>(numSelected);
    if (choice.singleTile) {
        if (c.dpx) {
            launchSingleTile<short2>(c, residues, view, offsets, lengths, selection, n, queryLength,
                                     pairView<short2>(pssm), stream);
        } else {
            launchSingleTile<__half2>(c, residues, view, offsets, lengths, selection, n, queryLength,
                                      pairView<__half2>(pssm), stream);
        }
        return;
    }
    int device = 0;
    CUDACHECK(cudaGetDevice(&device));
    int numSMs = 0;
    CUDACHECK(cudaDeviceGetAttribute(&numSMs, cudaDevAttrMultiProcessorCount, device));
    const GaplessMultiTileLaunch plan = planGaplessMultiTile(maxDbLength(), c.groupsize, tempBytes, numSMs);
    if (plan.numBlocks == 0) {
        std::cout << notEnoughTempStorageMessage(queryLength) << std::flush;
        gpu::fill(view.scores, view.size, 0.0f, stream);
        gpu::sequence(view.indices, view.size, 0, stream);
        return;
    }
    float2 *rows = reinterpret_cast<float2 *>(temp);
    if (c.dpx) {
        launchMultiTile<short2>(c, plan.numBlocks, residues, view, offsets, lengths, selection, n, queryLength,
                                pairView<short2>(pssm), rows, plan.tempStride, stream);
    } else {
        launchMultiTile<__half2>(c, plan.numBlocks, residues, view, offsets, lengths, selection, n, queryLength,
                                 pairView<__half2>(pssm), rows, plan.tempStride, stream);
    }
}

template void Trelvik::runGaplessFilterKernels_PSSM<TopNMaximaArray, thrust::counting_iterator<int>>(
    TopNMaximaArray &, GpuPermutedPSSMforGapless &, const char *, const int *, const size_t *,
    thrust::counting_iterator<int>, size_t, char *, size_t, cudaStream_t);
template void Trelvik::runGaplessFilterKernels_PSSM<TopNMaximaArray, int *>(TopNMaximaArray &,
                                                                            GpuPermutedPSSMforGapless &, const char *,
                                                                            const int *, const size_t *, int *, size_t,
                                                                            char *, size_t, cudaStream_t);

} // namespace trelvik
