// Smith-Waterman kernel choice and launch for one run of the scan (the
// gapless one is in trelvik_kernelchoice.cu).
#include "trelvik.cuh"

#include "pssmkernels_smithwaterman_dispatch.cuh"

#include <algorithm>
#include <iostream>

namespace trelvik {

namespace {

int multiProcessorsOfCurrentDevice() {
    int device = 0;
    CUDACHECK(cudaGetDevice(&device));
    int count = 0;
    CUDACHECK(cudaDeviceGetAttribute(&count, cudaDevAttrMultiProcessorCount, device));
    return count;
}

template <class T> PSSM_2D_View<T> swKernelView(const GpuPermutedPSSMforSW &pssm) {
    return PSSM_2D_View<T>{pssm.numRows, pssm.paddedColumns, pssm.paddedColumns,
                           reinterpret_cast<const T *>(pssm.storage.data)};
}

template <class T, class View, class Iter>
void launchSw(bool multiTile, const SmithWatermanKernelConfig &c, int numBlocks, const GpuPermutedPSSMforSW &pssm,
              View view, const char *residues, const int *lengths, const size_t *offsets, Iter selection,
              int numSelected, int q, int gapOpen, int gapExtend, char *temp, size_t bytesPerGroup,
              cudaStream_t stream) {
    const PSSM_2D_View<T> kernelPssm = swKernelView<T>(pssm);
    if (multiTile) {
        call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile<T, 512, true, true, View, Iter>(
            numBlocks, c.groupsize, c.numRegs, residues, view, offsets, lengths, selection, numSelected, q,
            kernelPssm, static_cast<T>(gapOpen), static_cast<T>(gapExtend), temp, bytesPerGroup, stream);
    } else {
        call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile<T, 512, true, true, View, Iter>(
            numBlocks, c.groupsize, c.numRegs, residues, view, offsets, lengths, selection, numSelected, q,
            kernelPssm, static_cast<T>(gapOpen), static_cast<T>(gapExtend), stream);
    }
}

} // namespace

template <bool subjectIsCaseSensitive, bool withEndPosition, class View, class Iter>
void Trelvik::run_SW_endposition_kernels_PSSM(View &view, const GpuPermutedPSSMforSW &pssm, const char *residues,
                                              const int *lengths, const size_t *offsets, Iter selection,
                                              size_t numSelected, char *temp, size_t tempBytes,
                                              cudaStream_t stream) {
    const KernelChoice<SmithWatermanKernelConfig> choice =
        chooseKernelConfig(queryLength, availableKernelConfigs_sw_singletile, availableKernelConfigs_sw_multitile);
    const SmithWatermanKernelConfig &c = choice.config;
    const int numSMs = multiProcessorsOfCurrentDevice();
    const int n = static_cast<int>(numSelected);
    int numBlocks = std::min(n, numSMs);
    size_t bytesPerGroup = 0;
    if (!choice.singleTile) {
        const SwMultiTileLaunch plan = planSwMultiTile(maxDbLength(), c.groupsize, tempBytes, numSMs, numSelected);
        if (plan.numBlocks == 0) {
            std::cout << notEnoughTempStorageMessage(queryLength) << std::flush;
            view.setAllScoresToZero(stream);
            return;
        }
        numBlocks = plan.numBlocks;
        bytesPerGroup = plan.bytesPerGroup;
    }
    if (c.dpx) {
        launchSw<int>(!choice.singleTile, c, numBlocks, pssm, view, residues, lengths, offsets, selection, n,
                      queryLength, gapOpen, gapExtend, temp, bytesPerGroup, stream);
    } else {
        launchSw<float>(!choice.singleTile, c, numBlocks, pssm, view, residues, lengths, offsets, selection, n,
                        queryLength, gapOpen, gapExtend, temp, bytesPerGroup, stream);
    }
}

template void Trelvik::run_SW_endposition_kernels_PSSM<true, true, SwScoreOutput, thrust::counting_iterator<int>>(
    SwScoreOutput &, const GpuPermutedPSSMforSW &, const char *, const int *, const size_t *,
    thrust::counting_iterator<int>, size_t, char *, size_t, cudaStream_t);
template void Trelvik::run_SW_endposition_kernels_PSSM<true, true, SwScoreOutput, int *>(
    SwScoreOutput &, const GpuPermutedPSSMforSW &, const char *, const int *, const size_t *, int *, size_t, char *,
    size_t, cudaStream_t);

} // namespace trelvik
