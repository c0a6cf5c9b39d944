/*
 * Sizes multi-tile launches: the cost of one group times the 512 / groupsize groups of a block
 * gives the block size, and the temp storage divided by that gives the blocks that fit. The
 * multiprocessor count caps the result, as does the number of selected subjects for
 * Smith-Waterman. When not even one block fits, numBlocks keeps its default 0.
 */
#include "kernelchoice.h"

#include <algorithm>

namespace trelvik {

namespace {
constexpr size_t kBlockThreads = 512;
} // namespace

GaplessMultiTileLaunch planGaplessMultiTile(int maxDbLength, int groupsize, size_t tempBytes, int numSMs) {
    GaplessMultiTileLaunch plan;
    plan.tempStride = static_cast<size_t>(maxDbLength + 3) / 4;
    // For maxDbLength 1000 and groupsize 16: 32 groups x 250 = 8000 values, or 64000 bytes.
    plan.valuesPerBlock = kBlockThreads / static_cast<size_t>(groupsize) * plan.tempStride;
    const size_t valuesInTemp = tempBytes / 8;
    if (valuesInTemp < plan.valuesPerBlock) {
        return plan;
    }
    // Avoids dividing by a zero block size.
    const size_t fitting = plan.valuesPerBlock == 0 ? SIZE_MAX : tempBytes / (plan.valuesPerBlock * 8);
    plan.numBlocks = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(numSMs, 0)), fitting));
    return plan;
}

SwMultiTileLaunch planSwMultiTile(int maxDbLength, int groupsize, size_t tempBytes, int numSMs, size_t numSelected) {
    SwMultiTileLaunch plan;
    // The sum in int, then widened.
    plan.bytesPerGroup = static_cast<size_t>(maxDbLength + groupsize) * 8;
    plan.bytesPerBlock = kBlockThreads / static_cast<size_t>(groupsize) * plan.bytesPerGroup;
    if (tempBytes < plan.bytesPerBlock) {
        return plan;
    }
    const size_t fitting = plan.bytesPerBlock == 0 ? SIZE_MAX : tempBytes / plan.bytesPerBlock;
    plan.numBlocks = static_cast<int>(std::min({static_cast<size_t>(std::max(numSMs, 0)), numSelected, fitting}));
    return plan;
}

std::string notEnoughTempStorageMessage(int queryLength) {
    return "query with length " + std::to_string(queryLength) +
           " cannot be processed. Not enough temp storage for a single threadblock. setting all scores to 0\n";
}

} // namespace trelvik
