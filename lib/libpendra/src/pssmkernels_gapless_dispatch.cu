// The gapless filter dispatchers: a chain of equality tests over the
// compiled (groupsize, numRegs) pairs, then one call of the matching launcher.
#include "pssmkernels_gapless_dispatch.cuh"

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace trelvik {
namespace gapless_dispatch_detail {

using CompiledNumRegs = std::integer_sequence<int, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64>;

template <int... numRegs> constexpr bool isWholeNumRegsRange(std::integer_sequence<int, numRegs...>) {
    int expected = gaplessFirstNumRegs;
    bool same = true;
    ((same = same && numRegs == expected, expected += gaplessNumRegsStep), ...);
    return same && expected == gaplessLastNumRegs + gaplessNumRegsStep;
}
static_assert(isWholeNumRegsRange(CompiledNumRegs{}), "the numRegs of pssmkernels_gapless_grid.h");

template <int groupsize, class Launch, int... numRegs>
bool tryGroupsize(int g, int r, Launch &launch, std::integer_sequence<int, numRegs...>) {
    if (g != groupsize) {
        return false;
    }
    return ((r == numRegs
                 ? (launch(std::integral_constant<int, groupsize>{}, std::integral_constant<int, numRegs>{}), true)
                 : false) ||
            ...);
}

// launch(groupsize, numRegs) with both as compile-time constants, for the
// pair among groupsizes x CompiledNumRegs that equals (g, r).
template <int... groupsizes, class Launch> void dispatchPair(int g, int r, Launch launch) {
    if (!(tryGroupsize<groupsizes>(g, r, launch, CompiledNumRegs{}) || ...)) {
        throw std::runtime_error("invalid groupsize/numregs config");
    }
}

} // namespace gapless_dispatch_detail

// Both approaches dispatch alike; each reaches only its own namespace's launchers.
#define PENDRA_DEFINE_GAPLESS_DISPATCHERS                                                                              \
    template <class T, int blocksize, class ScoreOutput, class Iter>                                                   \
    void call_GaplessFilter_strided_PSSM_singletile_kernel(                                                            \
        int groupsize, int numRegs, const char *dbChars, ScoreOutput topN, const size_t *offsets, const int *lengths,  \
        Iter selected, int numSelected, int queryLength, const PSSM_2D_View<T> &pssm, cudaStream_t stream) {           \
        gapless_dispatch_detail::dispatchPair<4, 8, 16>(groupsize, numRegs, [&](auto g, auto r) {                      \
            call_GaplessFilter_strided_PSSM_singletile_kernel<T, blocksize, decltype(g)::value, decltype(r)::value,    \
                                                              true, ScoreOutput, Iter>(                                \
                dbChars, topN, offsets, lengths, selected, numSelected, queryLength, pssm, stream);                    \
        });                                                                                                            \
    }                                                                                                                  \
    template <class T, int blocksize, class ScoreOutput, class Iter>                                                   \
    void call_GaplessFilter_strided_PSSM_multitile_kernel(                                                             \
        int numBlocks, int groupsize, int numRegs, const char *dbChars, ScoreOutput topN, const size_t *offsets,       \
        const int *lengths, Iter selected, int numSelected, int queryLength, const PSSM_2D_View<T> &pssm,              \
        float2 *temp, size_t tempStride, cudaStream_t stream) {                                                        \
        gapless_dispatch_detail::dispatchPair<8, 16>(groupsize, numRegs, [&](auto g, auto r) {                         \
            call_GaplessFilter_strided_PSSM_multitile_kernel<T, blocksize, decltype(g)::value, decltype(r)::value,     \
                                                             true, ScoreOutput, Iter>(                                 \
                numBlocks, dbChars, topN, offsets, lengths, selected, numSelected, queryLength, pssm, temp,            \
                tempStride, stream);                                                                                   \
        });                                                                                                            \
    }

#define PENDRA_INSTANTIATE_GAPLESS_DISPATCHERS(T, Iter)                                                                \
    template void call_GaplessFilter_strided_PSSM_singletile_kernel<T, 512, TopNMaximaArray, Iter>(                    \
        int, int, const char *, TopNMaximaArray, const size_t *, const int *, Iter, int, int, const PSSM_2D_View<T> &, \
        cudaStream_t);                                                                                                 \
    template void call_GaplessFilter_strided_PSSM_multitile_kernel<T, 512, TopNMaximaArray, Iter>(                     \
        int, int, int, const char *, TopNMaximaArray, const size_t *, const int *, Iter, int, int,                     \
        const PSSM_2D_View<T> &, float2 *, size_t, cudaStream_t);

#define PENDRA_GAPLESS_DISPATCHERS_OF_APPROACH                                                                         \
    PENDRA_DEFINE_GAPLESS_DISPATCHERS                                                                                  \
    PENDRA_INSTANTIATE_GAPLESS_DISPATCHERS(short2, thrust::counting_iterator<int>)                                     \
    PENDRA_INSTANTIATE_GAPLESS_DISPATCHERS(short2, int *)                                                              \
    PENDRA_INSTANTIATE_GAPLESS_DISPATCHERS(__half2, thrust::counting_iterator<int>)                                    \
    PENDRA_INSTANTIATE_GAPLESS_DISPATCHERS(__half2, int *)

namespace hardcodedzero {
PENDRA_GAPLESS_DISPATCHERS_OF_APPROACH
} // namespace hardcodedzero

namespace kernelparamzero {
PENDRA_GAPLESS_DISPATCHERS_OF_APPROACH
} // namespace kernelparamzero

} // namespace trelvik
