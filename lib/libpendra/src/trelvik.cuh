// The multi-GPU scan engine: one query profile at a time against a
// length-sorted protein database spread over the GPUs of its device list.
// This header holds the engine's state and its set-up side: construction
// (device contexts, streams, events, timers, result buffers, kernel
// configuration lists), database installation (split over the GPUs, batch
// plans, working sets, batch destinations, prefetch) and teardown, which
// releases the members in reverse declaration order.
#ifndef PENDRA_TRELVIK_CUH
#define PENDRA_TRELVIK_CUH

#include "blosum.h"
#include "dbbatching.h"
#include "dbdata.h"
#include "gpuworkingset.cuh"
#include "hpc_helpers/cuda_raiiwrappers.cuh"
#include "hpc_helpers/simple_allocation.cuh"
#include "hpc_helpers/timers.cuh"
#include "kernelchoice.h"
#include "kernelconfigs.h"
#include "topn.cuh"
#include "workingsetsizing.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class GpuDatabaseAllocationBase;

namespace trelvik {

struct MemoryConfig {
    size_t maxBatchBytes = 134217728;
    size_t maxBatchSequences = 10000000;
    size_t maxTempBytes = 4294967296;
    size_t maxGpuMem = SIZE_MAX;
};

// The installed database; at most one handle is set (the facade uses quelmoDb).
struct AnyDBWrapper {
    std::shared_ptr<DB> db;
    std::shared_ptr<DBWithVectors> dbWithVectors;
    std::shared_ptr<PseudoDB> pseudoDb;
    std::shared_ptr<QuelmoDB> quelmoDb;
    std::shared_ptr<ExternalDB> externalDb;
};

struct TargetSubjectIds {
    std::vector<int> subjectIds;
};

struct DatabaseLengthStatistics {
    size_t databaseResidueTotal = 0;
};

class Trelvik {
  public:
    using GpuWorkingSet = trelvik::GpuWorkingSet;
    using BatchDstInfo = trelvik::BatchDstInfo;

    Trelvik(std::vector<int> deviceIds, int numTop, BlosumType blosumType, const MemoryConfig &memoryConfig,
            bool verbose, const KernelConfigFilenames &kernelConfigFilenames);
    ~Trelvik();
    Trelvik(const Trelvik &) = delete;
    Trelvik &operator=(const Trelvik &) = delete;

    // Number of results kept per query (at most 524288); sizes the result
    // buffers. A negative value changes nothing.
    void setNumTop(int value);

    // Installs a database held in caller memory: split over the GPUs, batch
    // plans, working sets and batch destinations; restores the current device.
    void makeReady(std::shared_ptr<QuelmoDB> db);
    // The same over device allocations that already hold the database, one per GPU.
    void makeReadyWithExistingFullGpuDB(std::shared_ptr<QuelmoDB> db,
                                        const std::vector<std::shared_ptr<GpuDatabaseAllocationBase>> &fullGpuDbs);

    void partitionDBAmongstGpus();
    void createDBBatchesForGpus();
    std::vector<DeviceBatchCopyToPinnedPlan> computeDbCopyPlan(const std::vector<DBdataView> &dbPartitions,
                                                               const std::vector<int> &partitionLengthIds,
                                                               size_t maxChars, size_t maxSubjects) const;
    void allocateGpuWorkingSets();
    void allocateGpuWorkingSetsWithExistingFullGpuDB(
        const std::vector<std::shared_ptr<GpuDatabaseAllocationBase>> &fullGpuDbs);
    void assignBatchesToGpuMem();
    // Uploads every GPU's resident batches that are not on the device yet and waits.
    void prefetchDBToGpus();

    std::vector<GroupRegConfig> getSupportedGroupRegConfigs_gapless_singletile() const;
    std::vector<GroupRegConfig> getSupportedGroupRegConfigs_swendpos_singletile() const;
    std::vector<GaplessKernelConfig> loadKernelConfigsFromFile_gapless(const std::string &filename) const;
    std::vector<SmithWatermanKernelConfig> loadKernelConfigsFromFile_sw(const std::string &filename) const;
    void initializeListOfAvailableKernelConfigs(const KernelConfigFilenames &filenames);

    // The configuration that scores a query of queryLength; query
    // preparation permutes the PSSM for the same one.
    KernelChoice<GaplessKernelConfig> chooseGaplessKernelConfig() const;
    // Length of the longest subject of the installed database (0 without one).
    int maxDbLength() const;
    // Enqueues the gapless scan of numSelected subjects (residues, lengths and
    // offsets of their batch; the selection counts from a start position or
    // lists positions on the device) on stream, with the kernel chosen for
    // queryLength; the view receives one score per selected position. A
    // multi-tile kernel needs tempBytes of temp storage for at least one
    // block; without it every score of the view becomes 0 (index = position).
    // The device of the stream must be current.
    template <class ScoreOutput, class Iter>
    void runGaplessFilterKernels_PSSM(ScoreOutput &view, GpuPermutedPSSMforGapless &pssm, const char *residues,
                                      const int *lengths, const size_t *offsets, Iter selection, size_t numSelected,
                                      char *temp, size_t tempBytes, cudaStream_t stream);

    // Members in declaration order; the destructor releases them bottom up.
    std::optional<GaplessKernelConfig> customGaplessConfig;
    std::optional<SmithWatermanKernelConfig> customSwConfig;
    std::vector<size_t> lengthPartitionCounts;
    std::vector<size_t> lengthPartitionBegins;
    std::vector<DBdataView> lengthPartitionViews;
    std::vector<std::vector<DBdataView>> gpuDbPartitions;
    std::vector<std::vector<int>> gpuLengthPartitionIds;
    std::vector<size_t> gpuSubjectCounts;
    std::vector<CudaStream> deviceStreams;
    std::vector<CudaEvent> deviceEvents;
    std::vector<std::unique_ptr<GpuWorkingSet>> workingSets;
    std::vector<std::vector<DeviceBatchCopyToPinnedPlan>> gpuBatchPlans;
    std::vector<std::vector<BatchDstInfo>> gpuBatchDstInfos;
    std::vector<std::vector<DeviceBatchCopyToPinnedPlan>> gpuCachedDbPlans;
    std::vector<std::vector<BatchDstInfo>> gpuCachedDbDstInfos;
    int results_per_query = 0;
    int queryLength = 0;
    bool haveDatabase = false;
    AnyDBWrapper dbWrapper;
    DBdataView fullDbView;
    std::unique_ptr<DatabaseLengthStatistics> dbLengthStatistics;
    helpers::PinnedAllocation<float> hostTopScores;
    helpers::PinnedAllocation<int> hostTopReferenceIds;
    helpers::PinnedAllocation<AlignmentEndPosition> hostTopEndPositions;
    helpers::DeviceAllocation<float> deviceTopScores;
    helpers::DeviceAllocation<int> deviceTopReferenceIds;
    helpers::DeviceAllocation<AlignmentEndPosition> deviceTopEndPositions;
    std::unique_ptr<helpers::GpuTimer> scanTimer;
    uint64_t totalProcessedQueryLengths = 0;
    std::unique_ptr<helpers::GpuTimer> totalTimer;
    HostGpuPartitionOffsets hostPartitionOffsets;
    std::shared_ptr<TargetSubjectIds> targetSubjectIds;
    std::vector<GaplessKernelConfig> availableKernelConfigs_gapless_singletile;
    std::vector<GaplessKernelConfig> availableKernelConfigs_gapless_multitile;
    std::vector<SmithWatermanKernelConfig> availableKernelConfigs_sw_singletile;
    std::vector<SmithWatermanKernelConfig> availableKernelConfigs_sw_multitile;
    bool verbose = false;
    int gapOpen = -11;
    int gapExtend = -1;
    int numTop = 10;
    BlosumType blosumType = BlosumType::BLOSUM62_20;
    int scanType = 0;
    int maxReduceArraySize = 524288;
    MemoryConfig memoryConfig;
    std::vector<int> deviceIds;

  private:
    void initializeGpus();
    void releaseAll();
    template <class MakeWorkingSet> void allocateWorkingSetsWith(MakeWorkingSet make);
    template <class AllocateWorkingSets> void install(std::shared_ptr<QuelmoDB> db, AllocateWorkingSets allocate);
};

} // namespace trelvik

#endif
