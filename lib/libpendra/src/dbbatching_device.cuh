// Executors that move a planned batch to its GPU: straight from the database
// arrays into device memory, gathered into pinned buffers by a host function
// on a stream, or staged through pinned memory in chunks with the offsets
// rebuilt on the device.
#ifndef PENDRA_DBBATCHING_DEVICE_CUH
#define PENDRA_DBBATCHING_DEVICE_CUH

#include "dbbatching.h"
#include "gpu_runtime.cuh"

namespace trelvik {

// Enqueues per range the residue, length and offset copies and the offset
// rebase on stream; the plan, the partitions and the database stay unchanged
// until stream has run them.
void executeCopyPlanH2DDirect(const DeviceBatchCopyToPinnedPlan &plan, char *deviceChars, int *deviceLengths,
                              size_t *deviceOffsets, const std::vector<DBdataView> &dbPartitions, cudaStream_t stream);

// Host function: the gather of executePinnedCopyPlanSerial on a heap record, which it frees.
void executePinnedCopyPlanCallback(void *record);

// Enqueues the host gather on stream; it runs when the stream reaches it.
void executePinnedCopyPlanWithHostCallback(const DeviceBatchCopyToPinnedPlan &plan, char *hostChars, int *hostLengths,
                                           size_t *hostOffsets, const std::vector<DBdataView> &dbPartitions,
                                           cudaStream_t stream);

// Copies residues through pinnedChars in chunks of 8 MiB and lengths through
// pinnedLengths; the offsets are the scan of the lengths rounded up to 4.
void executePinnedCopyPlanSerialAndTransferToGpu(const DeviceBatchCopyToPinnedPlan &plan, char *pinnedChars,
                                                 int *pinnedLengths, size_t *pinnedOffsets, char *deviceChars,
                                                 int *deviceLengths, size_t *deviceOffsets,
                                                 const std::vector<DBdataView> &dbPartitions, cudaStream_t stream);

constexpr size_t stagedCopyChunkBytes = 8388608;

} // namespace trelvik

#endif
