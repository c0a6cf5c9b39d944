// Memory arithmetic of a GPU's working set: how much of its free memory a GPU
// may use, whether its whole database share fits, the fixed cost of the
// streaming copy buffers, which leading batches stay resident, and where on
// the device every batch lives during a scan.
#ifndef PENDRA_WORKINGSETSIZING_H
#define PENDRA_WORKINGSETSIZING_H

#include <cstddef>
#include <vector>

#include "dbbatching.h"

namespace trelvik {

constexpr size_t gpuMemoryReserve = 268435456; // kept free on every GPU when more is free

// min(free, maxGpuMem), less the reserve when that is above the reserve.
size_t gpuMemoryAllowance(size_t freeBytes, size_t maxGpuMem);

// Device bytes of a share held whole: residues, int lengths, size_t offsets plus one.
size_t wholeShareBytes(size_t totalChars, size_t totalSubjects);

// Bytes of each reduce entry: float score, int index, 8-byte end position.
constexpr size_t bytesPerReduceEntry = 16;

// Copy buffers, temp storage and reduce arrays of a streaming working set.
size_t streamingFixedBytes(int numCopyBuffers, size_t maxBatchBytes, size_t maxBatchSequences, size_t tempBytes,
                           int maxReduceArraySize);

struct CachedPrefix {
    size_t numBatches = 0;
    size_t numChars = 0;
    size_t numSubjects = 0;
};

// Longest prefix of plans with fixedBytes + 8 + sum(residues + 12 x subjects) <= gpuMemLimit.
CachedPrefix chooseCachedPrefix(size_t gpuMemLimit, size_t fixedBytes,
                                const std::vector<DeviceBatchCopyToPinnedPlan> &plans);

// Longest prefix of plans that an existing device database of numChars
// residues and numSubjects subjects holds (subjects tested first).
CachedPrefix existingDbPrefix(size_t numChars, size_t numSubjects,
                              const std::vector<DeviceBatchCopyToPinnedPlan> &plans);

// Device destination of one batch.
struct BatchDstInfo {
    bool isUploaded = false;
    char *charsPtr = nullptr;
    int *lengthsPtr = nullptr;
    size_t *offsetsPtr = nullptr;
};

// Cached batches back to back from the cached region's base pointers (offset
// slots of neighbours share one element); streamed batches take the copy
// buffers in turn, the first streamed batch buffer 0.
std::vector<BatchDstInfo> assignBatchDestinations(const std::vector<DeviceBatchCopyToPinnedPlan> &plans,
                                                  size_t numCachedBatches, const BatchDstInfo &cachedBase,
                                                  const std::vector<BatchDstInfo> &copyBuffers);

} // namespace trelvik

#endif
