// The (groupsize, numRegs) pairs for which gapless filter kernels are
// compiled, and the sizes that follow from a pair. Shared by the kernels,
// their launchers and dispatchers, the engine's kernel choice and the tests.
#ifndef PENDRA_PSSMKERNELS_GAPLESS_GRID_H
#define PENDRA_PSSMKERNELS_GAPLESS_GRID_H

#include <cstddef>

namespace trelvik {

constexpr int gaplessBlockSize = 512;
constexpr int gaplessFirstNumRegs = 4;
constexpr int gaplessLastNumRegs = 64;
constexpr int gaplessNumRegsStep = 4;
// PSSM rows: residue codes 0 to 19 and X (20), which every larger code maps to.
constexpr int gaplessPssmRows = 21;

constexpr bool isGaplessNumRegs(int numRegs) {
    return numRegs >= gaplessFirstNumRegs && numRegs <= gaplessLastNumRegs && numRegs % gaplessNumRegsStep == 0;
}
constexpr bool isGaplessSingleTilePair(int groupsize, int numRegs) {
    return (groupsize == 4 || groupsize == 8 || groupsize == 16) && isGaplessNumRegs(numRegs);
}
constexpr bool isGaplessMultiTilePair(int groupsize, int numRegs) {
    return (groupsize == 8 || groupsize == 16) && isGaplessNumRegs(numRegs);
}

// Query positions per tile: two per score pair.
constexpr int gaplessTileSize(int groupsize, int numRegs) {
    return 2 * groupsize * numRegs;
}
// Score pairs of one PSSM row held in shared memory: groupsize 4 keeps every
// 16-element block twice, so that the two groups of an aligned run of eight
// threads read different words.
constexpr int gaplessSharedRowPairs(int groupsize, int numRegs) {
    return (groupsize < 8 ? 8 : groupsize) * numRegs;
}
constexpr size_t gaplessSharedBytes(int groupsize, int numRegs) {
    return static_cast<size_t>(gaplessPssmRows) * gaplessSharedRowPairs(groupsize, numRegs) * 4;
}
// Above this a kernel must be allowed its dynamic shared memory on each device.
constexpr size_t gaplessSharedOptInThreshold = 49152;
constexpr bool gaplessNeedsSharedOptIn(int groupsize, int numRegs) {
    return gaplessSharedBytes(groupsize, numRegs) > gaplessSharedOptInThreshold;
}

} // namespace trelvik

#endif
