// Smith-Waterman configuration dispatch: the engine picks (groupsize,
// numRegs) at run time; these call the launcher compiled for exactly that
// pair and throw "invalid groupsize/numregs config" for any other. One
// template per kind of kernel; they are instantiated for float and int and
// both subject selections (a counting iterator over a batch, or a device list
// of subject ids) in pssmkernels_smithwaterman_dispatch.cu.
#ifndef PENDRA_PSSMKERNELS_SMITHWATERMAN_DISPATCH_CUH
#define PENDRA_PSSMKERNELS_SMITHWATERMAN_DISPATCH_CUH

#include "pssmkernels_smithwaterman_launchers.cuh"

#include <stdexcept>

namespace trelvik {

template <class T, int blocksize, bool withEndPosition, bool softMasked, class ScoreOutput, class Iter>
void call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile(
    int numBlocks, int groupsize, int numRegs, const char *dbChars, ScoreOutput out, const size_t *offsets,
    const int *lengths, Iter selected, int numSelected, int queryLength, const PSSM_2D_View<T> &pssm, T gapOpen,
    T gapExtend, cudaStream_t stream) {
#define PENDRA_SW_CALL(g, r)                                                                                           \
    if (groupsize == g && numRegs == r) {                                                                              \
        call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile<T, blocksize, g, r, withEndPosition,  \
                                                                                 softMasked, ScoreOutput, Iter>(       \
            numBlocks, dbChars, out, offsets, lengths, selected, numSelected, queryLength, pssm, gapOpen, gapExtend,   \
            stream);                                                                                                   \
        return;                                                                                                        \
    }
    PENDRA_SW_SINGLETILE_GRID(PENDRA_SW_CALL)
#undef PENDRA_SW_CALL
    throw std::runtime_error("invalid groupsize/numregs config");
}

template <class T, int blocksize, bool withEndPosition, bool softMasked, class ScoreOutput, class Iter>
void call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile(
    int numBlocks, int groupsize, int numRegs, const char *dbChars, ScoreOutput out, const size_t *offsets,
    const int *lengths, Iter selected, int numSelected, int queryLength, const PSSM_2D_View<T> &pssm, T gapOpen,
    T gapExtend, char *temp, size_t bytesPerGroup, cudaStream_t stream) {
#define PENDRA_SW_CALL(g, r)                                                                                           \
    if (groupsize == g && numRegs == r) {                                                                              \
        call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile<T, blocksize, g, r, withEndPosition,   \
                                                                                softMasked, ScoreOutput, Iter>(        \
            numBlocks, dbChars, out, offsets, lengths, selected, numSelected, queryLength, pssm, gapOpen, gapExtend,   \
            temp, bytesPerGroup, stream);                                                                              \
        return;                                                                                                        \
    }
    PENDRA_SW_MULTITILE_GRID(PENDRA_SW_CALL)
#undef PENDRA_SW_CALL
    throw std::runtime_error("invalid groupsize/numregs config");
}

// The eight dispatchers the engine calls (compiled once, in the dispatch unit).
#define PENDRA_SW_DISPATCHERS(PREFIX, T, Iter)                                                                         \
    PREFIX void call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile<T, 512, true, true,           \
                                                                                          SwScoreOutput, Iter>(        \
        int, int, int, const char *, SwScoreOutput, const size_t *, const int *, Iter, int, int,                       \
        const PSSM_2D_View<T> &, T, T, cudaStream_t);                                                                  \
    PREFIX void call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile<T, 512, true, true,            \
                                                                                         SwScoreOutput, Iter>(         \
        int, int, int, const char *, SwScoreOutput, const size_t *, const int *, Iter, int, int,                       \
        const PSSM_2D_View<T> &, T, T, char *, size_t, cudaStream_t);
PENDRA_SW_DISPATCHERS(extern template, float, thrust::counting_iterator<int>)
PENDRA_SW_DISPATCHERS(extern template, int, thrust::counting_iterator<int>)
PENDRA_SW_DISPATCHERS(extern template, float, int *)
PENDRA_SW_DISPATCHERS(extern template, int, int *)

} // namespace trelvik

#endif
