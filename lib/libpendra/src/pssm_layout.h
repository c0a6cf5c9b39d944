// Element order of the permuted query PSSMs the scan kernels read. A kernel
// configuration spreads the query columns of one tile (W columns) over the
// groupsize threads of a group, numRegs registers each, and every thread loads
// its next four registers as one 16-byte chunk; the permutation puts each
// thread's chunks where the group's threads read consecutive chunks.
#ifndef PENDRA_PSSM_LAYOUT_H
#define PENDRA_PSSM_LAYOUT_H

#if defined(__CUDACC__)
#define PENDRA_HOST_DEVICE __host__ __device__
#else
#define PENDRA_HOST_DEVICE
#endif

namespace trelvik {

// Gapless kernels: W = 2 x groupsize x numRegs query columns per tile, stored
// as H = W / 2 element pairs; columns tileStart + j and tileStart + H + j form
// pair j (low, high), thread t owns pairs t x numRegs .. t x numRegs + numRegs - 1,
// and chunk q x groupsize + t (8 elements) holds its pairs t x numRegs + 4q .. + 3.
PENDRA_HOST_DEVICE inline int gaplessTileWidth(int groupsize, int numRegs) {
    return 2 * groupsize * numRegs;
}

PENDRA_HOST_DEVICE inline int gaplessPermutedColumn(int c, int groupsize, int numRegs) {
    const int W = gaplessTileWidth(groupsize, numRegs);
    const int H = W / 2;
    const int k = c % W;
    const int tileStart = c - k;
    const int h = k / H;
    const int j = k % H;
    return tileStart + ((2 * j + h) % 8) + 8 * (((j % numRegs) / 4) * groupsize + (j / numRegs));
}

// Smith-Waterman kernels: W = groupsize x numRegs columns per tile; thread t
// owns columns t x numRegs .. t x numRegs + numRegs - 1 and chunk q x groupsize + t
// (4 elements) holds its columns t x numRegs + 4q .. + 3.
PENDRA_HOST_DEVICE inline int swTileWidth(int groupsize, int numRegs) {
    return groupsize * numRegs;
}

PENDRA_HOST_DEVICE inline int swPermutedColumn(int c, int groupsize, int numRegs) {
    const int W = swTileWidth(groupsize, numRegs);
    const int Q = numRegs / 4;
    const int k = c % W;
    const int tileStart = c - k;
    const int m = k / 4;
    return tileStart + (k % 4) + 4 * ((m % Q) * groupsize + (m / Q));
}

// Row length of the permuted storage: the query length rounded up to whole tiles.
PENDRA_HOST_DEVICE inline int paddedPssmColumns(int numColumns, int tileWidth) {
    return (numColumns + tileWidth - 1) / tileWidth * tileWidth;
}

} // namespace trelvik

#endif
