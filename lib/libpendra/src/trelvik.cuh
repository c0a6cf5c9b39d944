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
#include <stdexcept>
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
    int minLength = 2147483647;
    int maxLength = 0;
    size_t databaseResidueTotal = 0;
};

// The query of one scan: residue codes 0 to 20, one byte per position.
struct QueryView {
    const char *ptr;
    int length;

    QueryView(const char *ptr_, int length_) : ptr(ptr_), length(length_) {
        if (ptr == nullptr) {
            throw std::runtime_error("QueryView constructed from nullptr");
        }
    }
};

// The best results_per_query hits of one query, best first, with global subject indices.
struct ScanResult {
    struct Stats {
        int numOverflows = 0;
        double seconds = 0;
        double gcups = 0;
    };
    std::vector<int> scores;
    std::vector<int> referenceIds;
    std::vector<AlignmentEndPosition> endPositions;
    Stats stats;
};

// Longest query setQuery accepts.
constexpr int maxQueryLength = 2147483515;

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

    // One query against the installed database on every GPU (scan type 0
    // gapless, 1 Smith-Waterman with end positions, 2 gapless then
    // Smith-Waterman on the gapless hits). Restores the current device.
    ScanResult scan(QueryView query, std::optional<const int8_t *> pssm);
    // Uploads the query PSSM to every GPU and builds the permuted copies the
    // kernels of the current scan type read.
    void setQuery(QueryView query, std::optional<const int8_t *> pssm);
    // Whole database (or, in the second stage of scan type 2, the target
    // list) with one kernel kind; leaves results_per_query hits in the host buffers.
    void scanDatabaseForQuery_gapless();
    void scanDatabaseForQuery_sw_endpos();
    // Every GPU over its batch plans; each GPU's best hits end in its top list.
    void processQueryOnGpus();
    // The subjects of targetSubjectIds on the home GPU; results indexed by list position.
    void processQueryOnGpusWithTargetSubjectIds();

    // Kernel choice and launch for one run over numSelected subjects (Iter:
    // thrust::counting_iterator<int> from a start position, or int* of a device
    // list); the working set's device is current.
    template <bool subjectIsCaseSensitive, bool withEndPosition, class View, class Iter>
    void run_SW_endposition_kernels_PSSM(View &view, const GpuPermutedPSSMforSW &pssm, const char *residues,
                                         const int *lengths, const size_t *offsets, Iter selection,
                                         size_t numSelected, char *temp, size_t tempBytes, cudaStream_t stream);
    // Length statistics of fullDbView, computed on first use after an installation.
    const DatabaseLengthStatistics &lengthStatistics();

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
    // An empty selection enqueues nothing. The device of the stream must be current.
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
    // Fork from the home stream, the per-GPU work, the merge of the per-GPU top
    // lists on the home GPU and the copy of the best hits to the host.
    void collectBestHits(bool withEndPositions);
    void initializeGpus();
    void releaseAll();
    template <class MakeWorkingSet> void allocateWorkingSetsWith(MakeWorkingSet make);
    template <class AllocateWorkingSets> void install(std::shared_ptr<QuelmoDB> db, AllocateWorkingSets allocate);
};

} // namespace trelvik

#endif
