// Everything one GPU needs to scan a query against its share of the target
// database: the resident leading batches, double-buffered pinned and device
// copy buffers for the others, streams and events, kernel temp storage, the
// reduce arrays (one result per subject of a chunk), the top-N arrays of the
// current query, the query PSSM and its permuted copies, and the device copy
// of the tables that map a GPU-local subject index to its database index.
#ifndef PENDRA_GPUWORKINGSET_CUH
#define PENDRA_GPUWORKINGSET_CUH

#include "dbbatching.h"
#include "gpu_runtime.cuh"
#include "hpc_helpers/cuda_raiiwrappers.cuh"
#include "hpc_helpers/simple_allocation.cuh"
#include "pssm.cuh"
#include "topn.cuh"

#include <memory>
#include <vector>

class GpuDatabaseAllocationBase;

namespace trelvik {

// Device copy of HostGpuPartitionOffsets (numGpus x numPartitions tables, row-major by GPU).
struct DeviceGpuPartitionOffsets {
    struct View {
        int numGpus;
        int numPartitions;
        const size_t *subjectCounts;
        const size_t *localPartitionStarts;
        const size_t *gpuStartsInPartition;
        const size_t *globalPartitionStarts;
    };

    int numGpus = 0;
    int numPartitions = 0;
    helpers::DeviceAllocation<size_t> subjectCounts;
    helpers::DeviceAllocation<size_t> localPartitionStarts;
    helpers::DeviceAllocation<size_t> gpuStartsInPartition;
    helpers::DeviceAllocation<size_t> globalPartitionStarts;

    DeviceGpuPartitionOffsets() = default;
    // Copies the tables on the legacy default stream of the current device.
    explicit DeviceGpuPartitionOffsets(const HostGpuPartitionOffsets &host);
    DeviceGpuPartitionOffsets(DeviceGpuPartitionOffsets &&) = default;
    DeviceGpuPartitionOffsets &operator=(DeviceGpuPartitionOffsets &&) = default;
    DeviceGpuPartitionOffsets(const DeviceGpuPartitionOffsets &) = delete;
    DeviceGpuPartitionOffsets &operator=(const DeviceGpuPartitionOffsets &) = delete;

    View getDeviceView() const;
};

// Database index of local subject `local` of GPU gpu: the last partition whose
// first local index is <= local, then its global start plus the subjects of
// the earlier GPUs in it.
__host__ __device__ inline int localToGlobalSubjectIndex(int gpu, int local, const DeviceGpuPartitionOffsets::View &o) {
    const size_t *row = o.localPartitionStarts + static_cast<size_t>(gpu) * o.numPartitions;
    int lo = 0;
    int hi = o.numPartitions;
    while (lo < hi) { // first entry greater than local
        const int mid = lo + (hi - lo) / 2;
        if (row[mid] <= static_cast<size_t>(local)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    const int p = lo - 1;
    return static_cast<int>(static_cast<size_t>(local) - row[p] + o.globalPartitionStarts[p] +
                            o.gpuStartsInPartition[static_cast<size_t>(gpu) * o.numPartitions + p]);
}

// Rewrites n GPU-local subject indices of GPU gpu into database indices, one thread per index.
__global__ void transformLocalSequenceIndicesToGlobalIndices(int gpu, int n, DeviceGpuPartitionOffsets::View offsets,
                                                             int *ids);

struct QueryPssmBuffer {
    int numRows = 0;
    int numColumns = 0;
    helpers::DeviceAllocation<int> data;
};

class GpuWorkingSet {
  public:
    // The working set allocates its resident batches itself (the device current is its GPU).
    GpuWorkingSet(size_t gpuMemLimit, size_t maxBatchBytes, size_t maxBatchSequences, size_t maxTempBytes,
                  const std::vector<DBdataView> &dbPartitions,
                  const std::vector<DeviceBatchCopyToPinnedPlan> &batchPlans, bool needsPinnedStagingBuffers,
                  int maxReduceArraySize);
    // The resident batches are (a prefix of) a database already in device memory.
    GpuWorkingSet(size_t gpuMemLimit, size_t maxBatchBytes, size_t maxBatchSequences, size_t maxTempBytes,
                  const std::vector<DBdataView> &dbPartitions,
                  const std::vector<DeviceBatchCopyToPinnedPlan> &batchPlans,
                  std::shared_ptr<GpuDatabaseAllocationBase> fullDb, bool needsPinnedStagingBuffers,
                  int maxReduceArraySize);
    GpuWorkingSet(const GpuWorkingSet &) = delete;
    GpuWorkingSet &operator=(const GpuWorkingSet &) = delete;

    // Scores -1, subject indices 0, on stream.
    void resetMaxReduceArray(cudaStream_t stream);
    // Top scores -1, subject indices and end positions 0, on stream.
    void resetTopNArrays(cudaStream_t stream);

    int deviceId = 0;
    int numCopyBuffers = 2;
    int numWorkStreams = 1;
    int copyBufferIndex = 0;
    int maxReduceArraySize = 0;
    size_t tempBytes = 0;
    size_t numCachedBatches = 0;
    size_t numCachedChars = 0;
    size_t numCachedSubjects = 0;
    helpers::DeviceAllocation<float> reduceScores;
    helpers::DeviceAllocation<int> reduceSubjectIds;
    helpers::DeviceAllocation<AlignmentEndPosition> reduceEndPositions;
    helpers::DeviceAllocation<float> topScores;
    helpers::DeviceAllocation<int> topSubjectIds;
    helpers::DeviceAllocation<float> topScoresSpare;
    helpers::DeviceAllocation<int> topSubjectIdsSpare;
    helpers::DeviceAllocation<AlignmentEndPosition> topEndPositions;
    helpers::DeviceAllocation<AlignmentEndPosition> topEndPositionsSpare;
    helpers::DeviceAllocation<char> tempStorage;
    CudaStream stagingStream;
    CudaStream auxStream;
    CudaEvent syncEvent;
    std::shared_ptr<GpuDatabaseAllocationBase> cachedDb;
    std::vector<helpers::PinnedAllocation<char>> pinnedChars;
    std::vector<helpers::PinnedAllocation<int>> pinnedLengths;
    std::vector<helpers::PinnedAllocation<size_t>> pinnedOffsets;
    std::vector<helpers::DeviceAllocation<char>> deviceChars;
    std::vector<helpers::DeviceAllocation<int>> deviceLengths;
    std::vector<helpers::DeviceAllocation<size_t>> deviceOffsets;
    std::vector<CudaStream> copyStreams;
    std::vector<CudaEvent> pinnedBufferFreeEvents;
    std::vector<CudaEvent> deviceBufferFreeEvents;
    std::vector<CudaStream> workStreams;
    DeviceGpuPartitionOffsets partitionOffsets;
    QueryPssmBuffer queryPssm;
    GpuPermutedPSSMforGapless gaplessPssm;
    GpuPermutedPSSMforSW swPssm;

  private:
    void commonSetup(size_t gpuMemLimit, size_t maxTempBytes, const std::vector<DBdataView> &dbPartitions,
                     int numWorkStreams_);
    void createCopyBuffers(size_t maxBatchBytes, size_t maxBatchSequences, bool pinned, bool device);

    size_t totalChars = 0;
    size_t totalSubjects = 0;
};

// Folds the n reduce entries a kernel run left in ws into its top list of r
// entries, on stream: stable sort by descending score, then a copy (first run
// of the query on this GPU) or a merge into the spares, which become the top
// list. withEndPositions: Smith-Waterman results, whose end positions travel along.
void updateTopNWithReduceResults(GpuWorkingSet &ws, size_t n, size_t r, bool withEndPositions, bool firstUpdate,
                                 cudaStream_t stream);

} // namespace trelvik

#endif
