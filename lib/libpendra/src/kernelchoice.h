// Kernel choice for a query: which configuration of the available lists
// scores a query of a given length, and how a multi-tile launch is sized
// from the temporary storage. Shared by the scan runners and the query
// preparation, whose permuted PSSM must match the kernel chosen here.
#ifndef PENDRA_KERNELCHOICE_H
#define PENDRA_KERNELCHOICE_H

#include "kernelconfigs.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelvik {

template <class Config> struct KernelChoice {
    Config config;
    bool singleTile;
};

// singleList: ascending tilesize. A query that fits the largest single tile
// takes the smallest single tile that covers it; a longer one the multi-tile
// entry whose last tile it fills best (the share q mod tilesize / tilesize,
// 1.0 for a whole multiple), a later entry winning a tie.
template <class Config>
KernelChoice<Config> chooseKernelConfig(int queryLength, const std::vector<Config> &singleList,
                                        const std::vector<Config> &multiList) {
    int maxSingle = 0;
    for (const Config &c : singleList) {
        maxSingle = std::max(maxSingle, c.tilesize);
    }
    if (queryLength <= maxSingle) {
        for (const Config &c : singleList) {
            if (c.tilesize >= queryLength) {
                return {c, true};
            }
        }
        throw std::runtime_error("kernel config does not exist");
    }
    if (multiList.empty()) {
        throw std::runtime_error("kernel config does not exist");
    }
    auto share = [queryLength](const Config &c) {
        const int rest = queryLength % c.tilesize;
        return rest == 0 ? 1.0 : static_cast<double>(rest) / static_cast<double>(c.tilesize);
    };
    const Config *best = &multiList.front();
    double bestShare = share(*best);
    for (size_t i = 1; i < multiList.size(); ++i) {
        const double s = share(multiList[i]);
        if (s >= bestShare) {
            best = &multiList[i];
            bestShare = s;
        }
    }
    return {*best, false};
}

// A multi-tile gapless launch: each of the 512 / groupsize groups of a block
// needs one temp row of tempStride float2 values for the longest subject.
struct GaplessMultiTileLaunch {
    size_t tempStride = 0;     // float2 values per group: ceil(maxDbLength / 4)
    size_t valuesPerBlock = 0; // float2 values of one block's rows
    int numBlocks = 0;         // 0: the temp storage holds no block
};
GaplessMultiTileLaunch planGaplessMultiTile(int maxDbLength, int groupsize, size_t tempBytes, int numSMs);

// A multi-tile Smith-Waterman launch: (maxDbLength + groupsize) x 8 bytes per
// group, at most one block per multiprocessor and per selected subject.
struct SwMultiTileLaunch {
    size_t bytesPerGroup = 0;
    size_t bytesPerBlock = 0;
    int numBlocks = 0; // 0: the temp storage holds no block
};
SwMultiTileLaunch planSwMultiTile(int maxDbLength, int groupsize, size_t tempBytes, int numSMs, size_t numSelected);

// The line printed when a multi-tile launch does not fit the temp storage.
std::string notEnoughTempStorageMessage(int queryLength);

} // namespace trelvik

#endif
