// Engine construction, device set-up, result buffers, kernel configuration
// lists and teardown.
#include "trelvik.cuh"

#include "hpc_helpers/device_switcher.cuh"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace trelvik {

namespace {
// Releases an owning member now, leaving it empty.
template <class T> void releaseNow(T &member) {
    T gone(std::move(member));
    (void)gone;
}
} // namespace

Trelvik::Trelvik(std::vector<int> deviceIds_, int numTop_, BlosumType blosumType_, const MemoryConfig &memoryConfig_,
                 bool verbose_, const KernelConfigFilenames &kernelConfigFilenames)
    : verbose(verbose_), deviceIds(std::move(deviceIds_)) {
    if (deviceIds.empty()) {
        throw std::runtime_error("No device selected");
    }
    int previous = 0;
    CUDACHECK(cudaGetDevice(&previous));
    try {
        initializeGpus();
        CUDACHECK(cudaSetDevice(deviceIds[0]));
        scanTimer = std::make_unique<helpers::GpuTimer>(cudaStream_t(0), "Scan", std::cout);
        totalTimer = std::make_unique<helpers::GpuTimer>(cudaStream_t(0), "Total", std::cout);
        setProgramWideBlosum(blosumType_, deviceIds);
        // A negative count is ignored; the buffers are then sized for the default.
        setNumTop(numTop_ < 0 ? numTop : numTop_);
        memoryConfig = memoryConfig_;
        initializeListOfAvailableKernelConfigs(kernelConfigFilenames);
        haveDatabase = false;
    } catch (...) {
        CUDACHECK(cudaSetDevice(previous));
        releaseAll();
        throw;
    }
    CUDACHECK(cudaSetDevice(previous));
}

Trelvik::~Trelvik() {
    releaseAll();
}

void Trelvik::initializeGpus() {
    for (int id : deviceIds) {
        CUDACHECK(cudaSetDevice(id));
        CUDACHECK(cudaFree(nullptr));
        CUDACHECK(cudaDeviceSetCacheConfig(cudaFuncCachePreferShared));
        cudaMemPool_t pool;
        CUDACHECK(cudaDeviceGetDefaultMemPool(&pool, id));
        uint64_t threshold = UINT64_MAX;
        CUDACHECK(cudaMemPoolSetAttribute(pool, cudaMemPoolAttrReleaseThreshold, &threshold));
        deviceStreams.emplace_back();
        deviceEvents.emplace_back(cudaEventDisableTiming);
    }
}

void Trelvik::setNumTop(int value) {
    if (value > 524288) {
        throw std::runtime_error("setNumTop: value too large");
    }
    if (value < 0) {
        return;
    }
    numTop = value;
    results_per_query = std::min(value, maxReduceArraySize);
    if (haveDatabase) {
        results_per_query = static_cast<int>(std::min<size_t>(results_per_query, fullDbView.numSequences()));
    }
    helpers::ScopedSetDevice guard(deviceIds[0]);
    const size_t r = static_cast<size_t>(results_per_query);
    hostTopScores.resize(r);
    hostTopReferenceIds.resize(r);
    hostTopEndPositions.resize(r);
    deviceTopScores.resize(r * deviceIds.size());
    deviceTopReferenceIds.resize(r * deviceIds.size());
    deviceTopEndPositions.resize(r * deviceIds.size());
}

std::vector<GroupRegConfig> Trelvik::getSupportedGroupRegConfigs_gapless_singletile() const {
    return trelvik::getSupportedGroupRegConfigs_gapless_singletile();
}

std::vector<GroupRegConfig> Trelvik::getSupportedGroupRegConfigs_swendpos_singletile() const {
    return trelvik::getSupportedGroupRegConfigs_swendpos_singletile();
}

std::vector<GaplessKernelConfig> Trelvik::loadKernelConfigsFromFile_gapless(const std::string &filename) const {
    return trelvik::loadKernelConfigsFromFile_gapless(filename);
}

std::vector<SmithWatermanKernelConfig> Trelvik::loadKernelConfigsFromFile_sw(const std::string &filename) const {
    return trelvik::loadKernelConfigsFromFile_sw(filename);
}

void Trelvik::initializeListOfAvailableKernelConfigs(const KernelConfigFilenames &filenames) {
    const int first = deviceIds[0];
    AvailableKernelConfigs lists = makeAvailableKernelConfigs(filenames, [first] {
        int major = 0, minor = 0;
        CUDACHECK(cudaDeviceGetAttribute(&major, cudaDevAttrComputeCapabilityMajor, first));
        CUDACHECK(cudaDeviceGetAttribute(&minor, cudaDevAttrComputeCapabilityMinor, first));
        return std::make_pair(major, minor);
    });
    availableKernelConfigs_gapless_singletile = std::move(lists.gapless_singletile);
    availableKernelConfigs_gapless_multitile = std::move(lists.gapless_multitile);
    availableKernelConfigs_sw_singletile = std::move(lists.sw_singletile);
    availableKernelConfigs_sw_multitile = std::move(lists.sw_multitile);
}

// Reverse declaration order. Device resources are released with their own
// device current and the caller's device restored.
void Trelvik::releaseAll() {
    int previous = 0;
    CUDACHECK(cudaGetDevice(&previous));
    const int home = deviceIds.empty() ? previous : deviceIds[0];
    releaseNow(deviceIds);
    releaseNow(availableKernelConfigs_sw_multitile);
    releaseNow(availableKernelConfigs_sw_singletile);
    releaseNow(availableKernelConfigs_gapless_multitile);
    releaseNow(availableKernelConfigs_gapless_singletile);
    releaseNow(targetSubjectIds);
    releaseNow(hostPartitionOffsets);
    releaseNow(totalTimer);
    releaseNow(scanTimer);
    CUDACHECK(cudaSetDevice(home));
    releaseNow(deviceTopEndPositions);
    releaseNow(deviceTopReferenceIds);
    releaseNow(deviceTopScores);
    releaseNow(hostTopEndPositions);
    releaseNow(hostTopReferenceIds);
    releaseNow(hostTopScores);
    releaseNow(dbLengthStatistics);
    releaseNow(dbWrapper.externalDb);
    releaseNow(dbWrapper.quelmoDb);
    releaseNow(dbWrapper.pseudoDb);
    releaseNow(dbWrapper.dbWithVectors);
    releaseNow(dbWrapper.db);
    releaseNow(gpuCachedDbDstInfos);
    releaseNow(gpuCachedDbPlans);
    releaseNow(gpuBatchDstInfos);
    releaseNow(gpuBatchPlans);
    for (auto &ws : workingSets) {
        if (ws) {
            CUDACHECK(cudaSetDevice(ws->deviceId));
            ws.reset();
        }
    }
    CUDACHECK(cudaSetDevice(previous));
    releaseNow(workingSets);
    releaseNow(deviceEvents);
    releaseNow(deviceStreams);
    releaseNow(gpuSubjectCounts);
    releaseNow(gpuLengthPartitionIds);
    releaseNow(gpuDbPartitions);
    releaseNow(lengthPartitionViews);
    releaseNow(lengthPartitionBegins);
    releaseNow(lengthPartitionCounts);
    releaseNow(customSwConfig);
    releaseNow(customGaplessConfig);
}

} // namespace trelvik
