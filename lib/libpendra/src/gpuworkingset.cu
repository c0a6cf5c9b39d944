// Construction, resets and index tables of a GPU's working set.
#include "gpuworkingset.cuh"

#include "gpudatabaseallocation.cuh"
#include "gpu_algorithms.cuh"
#include "workingsetsizing.h"

#include <algorithm>
#include <stdexcept>

namespace trelvik {

DeviceGpuPartitionOffsets::DeviceGpuPartitionOffsets(const HostGpuPartitionOffsets &host)
    : numGpus(host.numGpus), numPartitions(host.numPartitions) {
    const size_t cells = static_cast<size_t>(numGpus) * static_cast<size_t>(numPartitions);
    subjectCounts.resize(cells);
    localPartitionStarts.resize(cells);
    gpuStartsInPartition.resize(cells);
    globalPartitionStarts.resize(static_cast<size_t>(numPartitions));
    const size_t bytes = cells * sizeof(size_t);
    CUDACHECK(cudaMemcpyAsync(subjectCounts.data, host.subjectCounts.data(), bytes, cudaMemcpyHostToDevice, 0));
    CUDACHECK(
        cudaMemcpyAsync(localPartitionStarts.data, host.localPartitionStarts.data(), bytes, cudaMemcpyHostToDevice, 0));
    CUDACHECK(
        cudaMemcpyAsync(gpuStartsInPartition.data, host.gpuStartsInPartition.data(), bytes, cudaMemcpyHostToDevice, 0));
    CUDACHECK(cudaMemcpyAsync(globalPartitionStarts.data, host.globalPartitionStarts.data(),
                              static_cast<size_t>(numPartitions) * sizeof(size_t), cudaMemcpyHostToDevice, 0));
    // The host tables are pageable and the next installation replaces them as
    // soon as this returns; CUDA copies such sources before returning, the
    // emulation does not, so wait for the copies here.
    CUDACHECK(cudaStreamSynchronize(0));
}

DeviceGpuPartitionOffsets::View DeviceGpuPartitionOffsets::getDeviceView() const {
    return View{numGpus,
                numPartitions,
                subjectCounts.data,
                localPartitionStarts.data,
                gpuStartsInPartition.data,
                globalPartitionStarts.data};
}

__global__ void transformLocalSequenceIndicesToGlobalIndices(int gpu, int n, DeviceGpuPartitionOffsets::View offsets,
                                                             int *ids) {
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) {
        ids[i] = localToGlobalSubjectIndex(gpu, ids[i], offsets);
    }
}

void GpuWorkingSet::commonSetup(size_t gpuMemLimit, size_t maxTempBytes, const std::vector<DBdataView> &dbPartitions,
                                int numWorkStreams_) {
    copyBufferIndex = 0;
    CUDACHECK(cudaGetDevice(&deviceId));
    for (const DBdataView &v : dbPartitions) {
        totalSubjects += v.numSequences();
        totalChars += v.numChars();
    }
    queryPssm.numRows = 21;
    queryPssm.numColumns = 10000;
    queryPssm.data.resize(210000);
    tempBytes = std::min(gpuMemLimit, maxTempBytes);
    tempStorage.resize(tempBytes);
    const size_t reduceEntries = static_cast<size_t>(std::max(maxReduceArraySize, 0));
    reduceScores.resize(reduceEntries);
    reduceSubjectIds.resize(reduceEntries);
    reduceEndPositions.resize(reduceEntries);
    if (gpuMemLimit < tempBytes + bytesPerReduceEntry * reduceEntries) {
        throw std::runtime_error("Out of memory working set");
    }
    syncEvent = CudaEvent(cudaEventDisableTiming);
    CUDACHECK(cudaGetLastError());
    numWorkStreams = numWorkStreams_;
    workStreams.resize(static_cast<size_t>(numWorkStreams));
    numCopyBuffers = 2;
    const size_t k = static_cast<size_t>(numCopyBuffers);
    pinnedChars.resize(k);
    pinnedLengths.resize(k);
    pinnedOffsets.resize(k);
    deviceChars.resize(k);
    deviceLengths.resize(k);
    deviceOffsets.resize(k);
    copyStreams.resize(k);
    pinnedBufferFreeEvents.resize(k);
    deviceBufferFreeEvents.resize(k);
}

void GpuWorkingSet::createCopyBuffers(size_t maxBatchBytes, size_t maxBatchSequences, bool pinned, bool device) {
    for (size_t k = 0; k < static_cast<size_t>(numCopyBuffers); k++) {
        if (pinned) {
            pinnedChars[k].resize(maxBatchBytes);
            pinnedLengths[k].resize(maxBatchSequences);
            pinnedOffsets[k].resize(maxBatchSequences + 1);
        }
        if (device) {
            deviceChars[k].resize(maxBatchBytes);
            deviceLengths[k].resize(maxBatchSequences);
            deviceOffsets[k].resize(maxBatchSequences + 1);
        }
        pinnedBufferFreeEvents[k] = CudaEvent(cudaEventDisableTiming);
        CUDACHECK(cudaGetLastError());
        deviceBufferFreeEvents[k] = CudaEvent(cudaEventDisableTiming);
        CUDACHECK(cudaGetLastError());
    }
}

GpuWorkingSet::GpuWorkingSet(size_t gpuMemLimit, size_t maxBatchBytes, size_t maxBatchSequences, size_t maxTempBytes,
                             const std::vector<DBdataView> &dbPartitions,
                             const std::vector<DeviceBatchCopyToPinnedPlan> &batchPlans, bool needsPinnedStagingBuffers,
                             int maxReduceArraySize_)
    : maxReduceArraySize(maxReduceArraySize_) {
    commonSetup(gpuMemLimit, maxTempBytes, dbPartitions, 1);
    if (wholeShareBytes(totalChars, totalSubjects) <= gpuMemLimit) {
        numCachedBatches = batchPlans.size();
        numCachedChars = totalChars;
        numCachedSubjects = totalSubjects;
        cachedDb = std::make_shared<GpuDatabaseAllocation>(numCachedChars, numCachedSubjects);
        createCopyBuffers(maxBatchBytes, maxBatchSequences, needsPinnedStagingBuffers, false);
        return;
    }
    const size_t fixedBytes =
        streamingFixedBytes(numCopyBuffers, maxBatchBytes, maxBatchSequences, tempBytes, maxReduceArraySize);
    if (gpuMemLimit < fixedBytes) {
        throw std::runtime_error("Out of memory working set");
    }
    createCopyBuffers(maxBatchBytes, maxBatchSequences, needsPinnedStagingBuffers, true);
    const CachedPrefix prefix = chooseCachedPrefix(gpuMemLimit, fixedBytes, batchPlans);
    numCachedBatches = prefix.numBatches;
    numCachedChars = prefix.numChars;
    numCachedSubjects = prefix.numSubjects;
    cachedDb = std::make_shared<GpuDatabaseAllocation>(numCachedChars, numCachedSubjects);
}

GpuWorkingSet::GpuWorkingSet(size_t gpuMemLimit, size_t maxBatchBytes, size_t maxBatchSequences, size_t maxTempBytes,
                             const std::vector<DBdataView> &dbPartitions,
                             const std::vector<DeviceBatchCopyToPinnedPlan> &batchPlans,
                             std::shared_ptr<GpuDatabaseAllocationBase> fullDb, bool needsPinnedStagingBuffers,
                             int maxReduceArraySize_)
    : maxReduceArraySize(maxReduceArraySize_) {
    commonSetup(gpuMemLimit, maxTempBytes, dbPartitions, 10);
    cachedDb = std::move(fullDb);
    if (cachedDb->getNumChars() >= totalChars && cachedDb->getNumSubjects() >= totalSubjects) {
        numCachedBatches = batchPlans.size();
        numCachedChars = totalChars;
        numCachedSubjects = totalSubjects;
        createCopyBuffers(maxBatchBytes, maxBatchSequences, needsPinnedStagingBuffers, false);
        return;
    }
    createCopyBuffers(maxBatchBytes, maxBatchSequences, needsPinnedStagingBuffers, true);
    const CachedPrefix prefix = existingDbPrefix(cachedDb->getNumChars(), cachedDb->getNumSubjects(), batchPlans);
    numCachedBatches = prefix.numBatches;
    numCachedChars = prefix.numChars;
    numCachedSubjects = prefix.numSubjects;
}

void GpuWorkingSet::resetMaxReduceArray(cudaStream_t stream) {
    const size_t n = static_cast<size_t>(std::max(maxReduceArraySize, 0));
    if (n > 0) {
        gpu::fill(reduceScores.data, n, -1.0f, stream);
    }
    CUDACHECK(cudaMemsetAsync(reduceSubjectIds.data, 0, n * sizeof(int), stream));
}

void GpuWorkingSet::resetTopNArrays(cudaStream_t stream) {
    const size_t n = topScores.size;
    if (n > 0) {
        gpu::fill(topScores.data, n, -1.0f, stream);
    }
    CUDACHECK(cudaMemsetAsync(topSubjectIds.data, 0, topSubjectIds.size * sizeof(int), stream));
    CUDACHECK(cudaMemsetAsync(topEndPositions.data, 0, topEndPositions.size * sizeof(AlignmentEndPosition), stream));
}

} // namespace trelvik
