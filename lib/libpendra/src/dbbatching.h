// From an installed database to per-GPU work: every length partition is split
// over the GPUs by residue count (with the tables that map a GPU-local subject
// index back to its database index), each GPU's share is cut into batches that
// fit one copy buffer, and a batch is gathered or copied into one compact
// layout (residues back to back, lengths, offsets rebased to 0).
#ifndef PENDRA_DBBATCHING_H
#define PENDRA_DBBATCHING_H

#include <cstddef>
#include <vector>

#include "dbdata.h"

namespace trelvik {

// Subjects copied together into one copy buffer and scanned together.
struct DeviceBatchCopyToPinnedPlan {
    // A contiguous piece of one DB partition.
    struct CopyRange {
        int lengthPartitionId;
        int partitionIndex; // index into the GPU's DB partition list
        int firstSubject;   // relative to the DB partition's first subject
        int numSubjects;
    };

    size_t batchChars = 0;
    size_t batchSubjects = 0;
    std::vector<int> lengthPartitionIds;
    std::vector<size_t> subjectsPerLengthPartition;
    std::vector<CopyRange> ranges;
};

// numGpus x numPartitions tables, row-major by GPU. Subject
// localPartitionStarts[g][p] + k of GPU g is database subject
// globalPartitionStarts[p] + gpuStartsInPartition[g][p] + k.
struct HostGpuPartitionOffsets {
    int numGpus = 0;
    int numPartitions = 0;
    std::vector<size_t> subjectCounts;
    std::vector<size_t> localPartitionStarts;
    std::vector<size_t> gpuStartsInPartition;
    std::vector<size_t> globalPartitionStarts;
};

struct GpuDbPartitioning {
    std::vector<size_t> lengthPartitionBegins;
    std::vector<DBdataView> lengthPartitionViews;
    std::vector<std::vector<DBdataView>> gpuDbPartitions; // per GPU, one per length partition
    std::vector<std::vector<int>> gpuLengthPartitionIds;  // 0 for an empty DB partition
    std::vector<size_t> gpuSubjectCounts;
    HostGpuPartitionOffsets hostPartitionOffsets;
};

// Splits every length partition by residues into at most numGpus pieces, GPU
// g taking piece g. A partition whose subjects have no residues goes whole to
// GPU 0, so that local indices still map onto database indices.
GpuDbPartitioning partitionDbAmongGpus(const DBdataView &fullDbView, const std::vector<size_t> &lengthPartitionCounts,
                                       int numGpus);

// Greedy batches in subject order of at most maxChars residues and maxSubjects
// subjects each. A subject that fits no empty batch stops the planning with a
// warning; the subjects from there on are in no plan.
std::vector<DeviceBatchCopyToPinnedPlan> computeDbCopyPlan(const std::vector<DBdataView> &dbPartitions,
                                                           const std::vector<int> &partitionLengthIds, size_t maxChars,
                                                           size_t maxSubjects);

// Subjects [b, e) of the DB partition that range r addresses, in that view's indexing.
struct RangeBounds {
    const DBdataView *view;
    size_t b;
    size_t e;
    size_t numChars() const { return view->offsets[e] - view->offsets[b]; }
};
RangeBounds rangeBounds(const DeviceBatchCopyToPinnedPlan::CopyRange &r, const std::vector<DBdataView> &dbPartitions);

// Host gather of a batch into the three arrays (offsets rebased per range).
void executePinnedCopyPlanSerial(const DeviceBatchCopyToPinnedPlan &plan, char *hostChars, int *hostLengths,
                                 size_t *hostOffsets, const std::vector<DBdataView> &dbPartitions);

} // namespace trelvik

#endif
