// Batch copy executors (device side of dbbatching).
#include "dbbatching_device.cuh"

#include "gpu_algorithms.cuh"

#include <algorithm>
#include <cstring>

namespace trelvik {

namespace {

// offsets[i] += delta for i < n (delta may be negative, in two's complement).
__global__ void rebaseOffsetsKernel(size_t *offsets, size_t n, size_t delta) {
    for (size_t i = blockIdx.x * static_cast<size_t>(blockDim.x) + threadIdx.x; i < n;
         i += static_cast<size_t>(blockDim.x) * gridDim.x) {
        offsets[i] += delta;
    }
}

struct HostCallbackRecord {
    const DeviceBatchCopyToPinnedPlan *plan;
    char *chars;
    int *lengths;
    size_t *offsets;
    const std::vector<DBdataView> *dbPartitions;
};

// Length rounded up to 4, widened to 64 bits.
struct PaddedLength {
    __host__ __device__ size_t operator()(int length) const { return (static_cast<size_t>(length) + 3) / 4 * 4; }
};

} // namespace

void executeCopyPlanH2DDirect(const DeviceBatchCopyToPinnedPlan &plan, char *deviceChars, int *deviceLengths,
                              size_t *deviceOffsets, const std::vector<DBdataView> &dbPartitions, cudaStream_t stream) {
    size_t charPos = 0;
    size_t subjPos = 0;
    for (const auto &r : plan.ranges) {
        const RangeBounds rb = rangeBounds(r, dbPartitions);
        const DBdataView &v = *rb.view;
        const size_t numChars = rb.numChars();
        const size_t numSubjects = static_cast<size_t>(r.numSubjects);
        CUDACHECK(cudaMemcpyAsync(deviceChars + charPos, v.chars + v.offsets[rb.b], numChars, cudaMemcpyHostToDevice,
                                  stream));
        CUDACHECK(cudaMemcpyAsync(deviceLengths + subjPos, v.lengths + rb.b, sizeof(int) * numSubjects,
                                  cudaMemcpyHostToDevice, stream));
        CUDACHECK(cudaMemcpyAsync(deviceOffsets + subjPos, v.offsets + rb.b, sizeof(size_t) * (numSubjects + 1),
                                  cudaMemcpyHostToDevice, stream));
        const size_t delta = charPos - v.offsets[rb.b];
        const size_t count = numSubjects + 1;
        const unsigned blocks = static_cast<unsigned>(std::min<size_t>((count + 255) / 256, 1024));
        QUELMO_LAUNCH(dim3(blocks), dim3(256), 0, stream, rebaseOffsetsKernel)(deviceOffsets + subjPos, count, delta);
        CUDACHECK(cudaGetLastError());
        charPos += numChars;
        subjPos += numSubjects;
    }
}

void executePinnedCopyPlanCallback(void *record) {
    HostCallbackRecord *rec = static_cast<HostCallbackRecord *>(record);
    executePinnedCopyPlanSerial(*rec->plan, rec->chars, rec->lengths, rec->offsets, *rec->dbPartitions);
    delete rec;
}

void executePinnedCopyPlanWithHostCallback(const DeviceBatchCopyToPinnedPlan &plan, char *hostChars, int *hostLengths,
                                           size_t *hostOffsets, const std::vector<DBdataView> &dbPartitions,
                                           cudaStream_t stream) {
    HostCallbackRecord *rec = new HostCallbackRecord{&plan, hostChars, hostLengths, hostOffsets, &dbPartitions};
    cudaError_t status = cudaLaunchHostFunc(stream, executePinnedCopyPlanCallback, rec);
    if (status != cudaSuccess) {
        // The record was never handed to the stream.
        delete rec;
    }
    CUDACHECK(cudaGetLastError());
}

void executePinnedCopyPlanSerialAndTransferToGpu(const DeviceBatchCopyToPinnedPlan &plan, char *pinnedChars,
                                                 int *pinnedLengths, size_t *, char *deviceChars, int *deviceLengths,
                                                 size_t *deviceOffsets, const std::vector<DBdataView> &dbPartitions,
                                                 cudaStream_t stream) {
    size_t charPos = 0;
    for (const auto &r : plan.ranges) {
        const RangeBounds rb = rangeBounds(r, dbPartitions);
        const DBdataView &v = *rb.view;
        const size_t numChars = rb.numChars();
        for (size_t start = 0; start < numChars; start += stagedCopyChunkBytes) {
            const size_t bytes = std::min(stagedCopyChunkBytes, numChars - start);
            std::memcpy(pinnedChars + charPos + start, v.chars + v.offsets[rb.b] + start, bytes);
            CUDACHECK(cudaMemcpyAsync(deviceChars + charPos + start, pinnedChars + charPos + start, bytes,
                                      cudaMemcpyHostToDevice, stream));
        }
        charPos += numChars;
    }
    size_t subjPos = 0;
    for (const auto &r : plan.ranges) {
        const RangeBounds rb = rangeBounds(r, dbPartitions);
        std::copy(rb.view->lengths + rb.b, rb.view->lengths + rb.e, pinnedLengths + subjPos);
        subjPos += static_cast<size_t>(r.numSubjects);
    }
    CUDACHECK(cudaMemcpyAsync(deviceLengths, pinnedLengths, sizeof(int) * plan.batchSubjects, cudaMemcpyHostToDevice,
                              stream));
    CUDACHECK(cudaMemsetAsync(deviceOffsets, 0, sizeof(size_t), stream));
    gpu::transformInclusiveScan(deviceLengths, plan.batchSubjects, deviceOffsets + 1, PaddedLength{}, stream);
}

} // namespace trelvik
