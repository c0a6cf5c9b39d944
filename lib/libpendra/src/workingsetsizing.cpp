// Memory arithmetic of a GPU's working set.
#include "workingsetsizing.h"

#include <algorithm>

namespace trelvik {

// The subtraction runs only when the smaller value is above the reserve, so it cannot wrap around
// in size_t. With 1 GiB free and no lower limit the result is 768 MiB; with 200 MiB free it stays
// 200 MiB.
size_t gpuMemoryAllowance(size_t freeBytes, size_t maxGpuMem) {
    size_t allowance = std::min(freeBytes, maxGpuMem);
    return allowance > gpuMemoryReserve ? allowance - gpuMemoryReserve : allowance;
}

size_t wholeShareBytes(size_t totalChars, size_t totalSubjects) {
    return totalChars + sizeof(int) * totalSubjects + sizeof(size_t) * (totalSubjects + 1);
}

size_t streamingFixedBytes(int numCopyBuffers, size_t maxBatchBytes, size_t maxBatchSequences, size_t tempBytes,
                           int maxReduceArraySize) {
    // Each copy buffer pays for its own closing offset, while temp storage and reduce arrays are
    // counted once. Two buffers of 1000 residues and 10 sequences cost 2 x (1000 + 40 + 88) = 2256
    // bytes.
    return static_cast<size_t>(numCopyBuffers) *
               (maxBatchBytes + sizeof(int) * maxBatchSequences + sizeof(size_t) * (maxBatchSequences + 1)) +
           tempBytes + bytesPerReduceEntry * static_cast<size_t>(maxReduceArraySize);
}

CachedPrefix chooseCachedPrefix(size_t gpuMemLimit, size_t fixedBytes,
                                const std::vector<DeviceBatchCopyToPinnedPlan> &plans) {
    CachedPrefix prefix;
    // Budget left for the resident batches after the fixed bytes and the one extra offset.
    if (fixedBytes > gpuMemLimit || gpuMemLimit - fixedBytes < sizeof(size_t)) {
        return prefix;
    }
    // Cannot wrap: the test above left at least one offset's worth of room.
    size_t left = gpuMemLimit - fixedBytes - sizeof(size_t);
    for (const DeviceBatchCopyToPinnedPlan &plan : plans) {
        const size_t bytes = plan.batchChars + (sizeof(int) + sizeof(size_t)) * plan.batchSubjects;
        if (bytes > left) {
            // Stops instead of trying a smaller later batch, because assignBatchDestinations takes
            // the resident batches to be the first numCachedBatches plans.
            break;
        }
        left -= bytes;
        prefix.numBatches++;
        prefix.numChars += plan.batchChars;
        prefix.numSubjects += plan.batchSubjects;
    }
    return prefix;
}

CachedPrefix existingDbPrefix(size_t numChars, size_t numSubjects,
                              const std::vector<DeviceBatchCopyToPinnedPlan> &plans) {
    CachedPrefix prefix;
    for (const DeviceBatchCopyToPinnedPlan &plan : plans) {
        if (prefix.numSubjects + plan.batchSubjects > numSubjects || prefix.numChars + plan.batchChars > numChars) {
            break;
        }
        prefix.numBatches++;
        prefix.numChars += plan.batchChars;
        prefix.numSubjects += plan.batchSubjects;
    }
    return prefix;
}

std::vector<BatchDstInfo> assignBatchDestinations(const std::vector<DeviceBatchCopyToPinnedPlan> &plans,
                                                  size_t numCachedBatches, const BatchDstInfo &cachedBase,
                                                  const std::vector<BatchDstInfo> &copyBuffers) {
    std::vector<BatchDstInfo> out;
    BatchDstInfo cur = cachedBase;
    cur.isUploaded = false;
    for (size_t l = 0; l < numCachedBatches && l < plans.size(); l++) {
        out.push_back(cur);
        cur.charsPtr += plans[l].batchChars;
        cur.lengthsPtr += plans[l].batchSubjects;
        // Advances by the subject count, not one more: a batch of 10 subjects uses slots 0 to 10
        // and the next one starts at slot 10, whose value both need.
        cur.offsetsPtr += plans[l].batchSubjects;
    }
    size_t c = 0;
    for (size_t l = numCachedBatches; l < plans.size(); l++) {
        // Needs at least one copy buffer as soon as a batch is streamed. With 5 plans, 2 cached
        // and 2 buffers, batches 2, 3 and 4 get buffers 0, 1 and 0, so a buffer's contents last
        // only until its next turn.
        BatchDstInfo dst = copyBuffers[c];
        dst.isUploaded = false;
        out.push_back(dst);
        c = (c + 1) % copyBuffers.size();
    }
    return out;
}

} // namespace trelvik
