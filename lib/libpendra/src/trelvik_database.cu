// Database installation in the engine: split over the GPUs, batch plans,
// working sets sized to each GPU's memory, batch destinations, and the upload
// of the resident batches ahead of the first query.
#include "trelvik.cuh"

#include "dbbatching_device.cuh"
#include "hpc_helpers/cpu_timer.h"
#include "gpudatabaseallocation.cuh"

#include <algorithm>
#include <iostream>

namespace trelvik {

namespace {
void doNothing(void *) {}
} // namespace

template <class AllocateWorkingSets> void Trelvik::install(std::shared_ptr<QuelmoDB> db, AllocateWorkingSets allocate) {
    helpers::ScopedDevice restore(helpers::currentDevice());
    haveDatabase = false;
    dbWrapper = AnyDBWrapper{};
    dbWrapper.quelmoDb = db;
    fullDbView = DBdataView(*db);
    dbLengthStatistics.reset();
    DBdataMetaData counts;
    countSequencesPerLengthPartition(fullDbView.lengths + fullDbView.firstSequence, fullDbView.numSequences(), counts);
    lengthPartitionCounts = counts.numSequencesPerLengthPartition;
    partitionDBAmongstGpus();
    createDBBatchesForGpus();
    allocate();
    assignBatchesToGpuMem();
    haveDatabase = true;
    const size_t n = fullDbView.numSequences();
    results_per_query =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(std::min(numTop, maxReduceArraySize)), n));
    if (targetSubjectIds) {
        std::vector<int> &ids = targetSubjectIds->subjectIds;
        ids.erase(
            std::remove_if(ids.begin(), ids.end(), [n](int id) { return id < 0 || static_cast<size_t>(id) >= n; }),
            ids.end());
    }
}

void Trelvik::makeReady(std::shared_ptr<QuelmoDB> db) {
    install(std::move(db), [this] { allocateGpuWorkingSets(); });
}

void Trelvik::makeReadyWithExistingFullGpuDB(
    std::shared_ptr<QuelmoDB> db, const std::vector<std::shared_ptr<GpuDatabaseAllocationBase>> &fullGpuDbs) {
    install(std::move(db), [&] { allocateGpuWorkingSetsWithExistingFullGpuDB(fullGpuDbs); });
    for (size_t g = 0; g < workingSets.size(); g++) {
        const size_t cached = workingSets[g]->numCachedBatches;
        if (cached > 0) {
            gpuCachedDbDstInfos[g][0].isUploaded = true;
            for (size_t l = 0; l < cached; l++) {
                gpuBatchDstInfos[g][l].isUploaded = true;
            }
        }
    }
}

void Trelvik::partitionDBAmongstGpus() {
    GpuDbPartitioning p = partitionDbAmongGpus(fullDbView, lengthPartitionCounts, static_cast<int>(deviceIds.size()));
    lengthPartitionBegins = std::move(p.lengthPartitionBegins);
    lengthPartitionViews = std::move(p.lengthPartitionViews);
    gpuDbPartitions = std::move(p.gpuDbPartitions);
    gpuLengthPartitionIds = std::move(p.gpuLengthPartitionIds);
    gpuSubjectCounts = std::move(p.gpuSubjectCounts);
    hostPartitionOffsets = std::move(p.hostPartitionOffsets);
}

std::vector<DeviceBatchCopyToPinnedPlan> Trelvik::computeDbCopyPlan(const std::vector<DBdataView> &dbPartitions,
                                                                    const std::vector<int> &partitionLengthIds,
                                                                    size_t maxChars, size_t maxSubjects) const {
    return trelvik::computeDbCopyPlan(dbPartitions, partitionLengthIds, maxChars, maxSubjects);
}

void Trelvik::createDBBatchesForGpus() {
    const size_t n = deviceIds.size();
    gpuBatchPlans.assign(n, {});
    gpuCachedDbPlans.assign(n, {});
    for (size_t g = 0; g < n; g++) {
        gpuBatchPlans[g] = computeDbCopyPlan(gpuDbPartitions[g], gpuLengthPartitionIds[g], memoryConfig.maxBatchBytes,
                                             memoryConfig.maxBatchSequences);
        if (verbose) {
            std::cout << "Batch plan gpu " << g << ": " << gpuBatchPlans[g].size() << " batches\n";
        }
    }
}

template <class MakeWorkingSet> void Trelvik::allocateWorkingSetsWith(MakeWorkingSet make) {
    for (auto &ws : workingSets) {
        if (ws) {
            CUDACHECK(cudaSetDevice(ws->deviceId));
            ws.reset();
        }
    }
    const size_t n = deviceIds.size();
    workingSets.clear();
    workingSets.resize(n);
    if (verbose) {
        std::cout << "Allocate Memory: \n";
    }
    helpers::CpuTimer timer("ALLOC_MEM", std::cout);
    for (size_t g = 0; g < n; g++) {
        CUDACHECK(cudaSetDevice(deviceIds[g]));
        size_t freeBytes = 0, totalBytes = 0;
        CUDACHECK(cudaMemGetInfo(&freeBytes, &totalBytes));
        const size_t allowance = gpuMemoryAllowance(freeBytes, memoryConfig.maxGpuMem);
        if (verbose) {
            std::cout << "gpu " << g << " may use " << allowance << " bytes. ";
        }
        workingSets[g] = make(g, allowance);
        GpuWorkingSet &ws = *workingSets[g];
        if (verbose) {
            std::cout << "Using " << ws.tempBytes << " temp bytes. " << ws.numCachedBatches << " out of "
                      << gpuBatchPlans[g].size() << " DB batches will be cached in gpu memory\n";
        }
        ws.partitionOffsets = DeviceGpuPartitionOffsets(hostPartitionOffsets);
        if (n > 1) {
            cudaLaunchHostFunc(deviceStreams[g].getStream(), doNothing, nullptr);
            CUDACHECK(cudaGetLastError());
        }
        const size_t topEntries = 2 * static_cast<size_t>(results_per_query);
        ws.topScores.resize(topEntries);
        ws.topSubjectIds.resize(topEntries);
        ws.topScoresSpare.resize(topEntries);
        ws.topSubjectIdsSpare.resize(topEntries);
        ws.topEndPositions.resize(topEntries);
        ws.topEndPositionsSpare.resize(topEntries);
    }
    if (verbose) {
        timer.print();
    }
}

void Trelvik::allocateGpuWorkingSets() {
    const bool pinned = deviceIds.size() > 1;
    allocateWorkingSetsWith([&](size_t g, size_t allowance) {
        return std::make_unique<GpuWorkingSet>(allowance, memoryConfig.maxBatchBytes, memoryConfig.maxBatchSequences,
                                               memoryConfig.maxTempBytes, gpuDbPartitions[g], gpuBatchPlans[g], pinned,
                                               maxReduceArraySize);
    });
}

void Trelvik::allocateGpuWorkingSetsWithExistingFullGpuDB(
    const std::vector<std::shared_ptr<GpuDatabaseAllocationBase>> &fullGpuDbs) {
    const bool pinned = deviceIds.size() > 1;
    allocateWorkingSetsWith([&](size_t g, size_t allowance) {
        return std::make_unique<GpuWorkingSet>(allowance, memoryConfig.maxBatchBytes, memoryConfig.maxBatchSequences,
                                               memoryConfig.maxTempBytes, gpuDbPartitions[g], gpuBatchPlans[g],
                                               fullGpuDbs.at(g), pinned, maxReduceArraySize);
    });
}

void Trelvik::assignBatchesToGpuMem() {
    const size_t n = deviceIds.size();
    gpuBatchDstInfos.assign(n, {});
    gpuCachedDbDstInfos.assign(n, {});
    gpuCachedDbPlans.assign(n, {});
    for (size_t g = 0; g < n; g++) {
        CUDACHECK(cudaSetDevice(deviceIds[g]));
        GpuWorkingSet &ws = *workingSets[g];
        const BatchDstInfo base{false, ws.cachedDb->getCharData(), ws.cachedDb->getLengthData(),
                                ws.cachedDb->getOffsetData()};
        if (ws.numCachedBatches > 0) {
            std::vector<DeviceBatchCopyToPinnedPlan> plans = computeDbCopyPlan(
                gpuDbPartitions[g], gpuLengthPartitionIds[g], ws.numCachedChars, ws.numCachedSubjects);
            if (!plans.empty()) {
                gpuCachedDbPlans[g].push_back(std::move(plans[0]));
            }
            gpuCachedDbDstInfos[g].push_back(base);
        }
        std::vector<BatchDstInfo> copyBuffers;
        for (int k = 0; k < ws.numCopyBuffers; k++) {
            copyBuffers.push_back(
                BatchDstInfo{false, ws.deviceChars[k].data, ws.deviceLengths[k].data, ws.deviceOffsets[k].data});
        }
        gpuBatchDstInfos[g] = assignBatchDestinations(gpuBatchPlans[g], ws.numCachedBatches, base, copyBuffers);
    }
}

void Trelvik::prefetchDBToGpus() {
    helpers::ScopedDevice restore(helpers::currentDevice());
    helpers::CpuTimer timer("transfer DB to GPUs", std::cout);
    std::vector<size_t> uploaded;
    for (size_t g = 0; g < deviceIds.size(); g++) {
        CUDACHECK(cudaSetDevice(deviceIds[g]));
        GpuWorkingSet &ws = *workingSets[g];
        if (ws.numCachedBatches > 0 && !gpuCachedDbDstInfos[g][0].isUploaded) {
            executeCopyPlanH2DDirect(gpuCachedDbPlans[g][0], ws.cachedDb->getCharData(), ws.cachedDb->getLengthData(),
                                     ws.cachedDb->getOffsetData(), gpuDbPartitions[g], ws.copyStreams[0].getStream());
            uploaded.push_back(g);
            gpuCachedDbDstInfos[g][0].isUploaded = true;
            for (size_t l = 0; l < ws.numCachedBatches; l++) {
                gpuBatchDstInfos[g][l].isUploaded = true;
            }
        }
    }
    for (size_t g : uploaded) {
        CUDACHECK(cudaSetDevice(deviceIds[g]));
        CUDACHECK(cudaDeviceSynchronize());
        CUDACHECK(cudaGetLastError());
    }
    timer.stop();
    if (!uploaded.empty() && verbose) {
        std::cout << "Transferred DB data in advance to GPU(s) ";
        for (size_t g : uploaded) {
            std::cout << g << " ";
        }
        std::cout << "\n";
        timer.print();
    }
}

} // namespace trelvik
