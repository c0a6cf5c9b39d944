// The GPU library facade: engine set-up from five numbers, installation of a
// caller-held padded database, per-query scans into fixed hit records, and
// the export and import of the device-resident database between processes.
#include "pendra.h"

#include "base64.h"
#include "gpudatabaseallocation.cuh"
#include "hpc_helpers/peer_access.cuh"
#include "trelvik.cuh"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

void doNothing(trelvik::QuelmoDB *) {}

// Inter-process handles travel as base64 text; anything that does not decode
// to a whole handle is refused before the runtime sees it.
cudaIpcMemHandle_t decodeIpcHandle(const std::string &field) {
    const std::string bytes = b64::base64_decode(field.data(), static_cast<int>(field.size()));
    cudaIpcMemHandle_t handle;
    if (bytes.size() != sizeof(handle)) {
        throw std::runtime_error("invalid database memory handle");
    }
    memcpy(&handle, bytes.data(), sizeof(handle));
    return handle;
}

std::string encodeIpcHandle(void *devicePointer) {
    cudaIpcMemHandle_t handle;
    CUDACHECK(cudaIpcGetMemHandle(&handle, devicePointer));
    return b64::base64_encode(&handle, static_cast<int>(sizeof(handle)));
}

void *openIpcHandle(const std::string &field) {
    void *p = nullptr;
    CUDACHECK(cudaIpcOpenMemHandle(&p, decodeIpcHandle(field), cudaIpcMemLazyEnablePeerAccess));
    return p;
}

} // namespace

int mapCswScanType(Pendra::AlignmentType type) {
    switch (type) {
    case Pendra::SMITH_WATERMAN:
        return 1;
    case Pendra::GAPLESS_SMITH_WATERMAN:
        return 2;
    default:
        return 0;
    }
}

size_t getMaxTempBytes(int maxSeqLength) {
    int device = 0;
    CUDACHECK(cudaGetDevice(&device));
    int multiProcessors = 0;
    CUDACHECK(cudaDeviceGetAttribute(&multiProcessors, cudaDevAttrMultiProcessorCount, device));
    return static_cast<size_t>(multiProcessors) * static_cast<size_t>((static_cast<int64_t>(maxSeqLength) + 3) / 4) *
           512;
}

std::vector<std::string> split(const std::string &s, const std::string &delimiters) {
    std::vector<std::string> tokens;
    size_t pos = s.find_first_not_of(delimiters);
    while (pos != std::string::npos) {
        const size_t end = s.find_first_of(delimiters, pos);
        tokens.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? end : s.find_first_not_of(delimiters, end);
    }
    return tokens;
}

std::vector<int> Pendra::getDeviceIds() {
    int count = 0;
    CUDACHECK(cudaGetDeviceCount(&count));
    std::vector<int> ids;
    for (int d = 0; d < count; d++) {
        ids.push_back(d);
    }
    return ids;
}

Pendra::Pendra(size_t dbEntries_, int alphabetSize_, int maxSeqLength, size_t maxResults, AlignmentType type)
    : dbEntries(dbEntries_), alphabetSize(alphabetSize_), alignmentType(type) {
    const std::vector<int> ids = getDeviceIds();
    {
        helpers::PeerAccessBase<helpers::PeerAccessDebugMode::Disabled> peers(ids, false);
        peers.enableAllPeerAccesses();
    }
    trelvik::MemoryConfig memory;
    memory.maxBatchBytes = 134217728;
    memory.maxBatchSequences = 10000000;
    memory.maxTempBytes = getMaxTempBytes(maxSeqLength);
    memory.maxGpuMem = SIZE_MAX;
    const int numTop = static_cast<int>(std::min<size_t>(maxResults, 524288));
    engine.reset(new trelvik::Trelvik(ids, numTop, trelvik::BlosumType::BLOSUM62_20, memory, false,
                                      trelvik::KernelConfigFilenames{}));
    engine->scanType = mapCswScanType(type);
    if (engine->verbose) {
        const char *names[] = {"Gapless", "SW with end positions", "Gapless + SW with end positions"};
        std::cout << "Set scan type to " << names[engine->scanType] << "\n";
    }
}

void Pendra::EngineDeleter::operator()(trelvik::Trelvik *engine) const {
    delete engine;
}

Pendra::~Pendra() {
    allocations_all.clear();
    engine.reset();
}

void *Pendra::loadDb(char *residues, size_t *offsets, int *lengths, size_t dbBytes) {
    return new trelvik::QuelmoDB(trelvik::loadQuelmoDB(dbEntries, residues, offsets, lengths, dbBytes));
}

void *Pendra::loadDb(char *, size_t numChars, void *quelmoHandle) {
    const trelvik::QuelmoDB *db = static_cast<const trelvik::QuelmoDB *>(quelmoHandle);
    return new trelvik::ExternalDB(trelvik::loadExternalDB(dbEntries, numChars, db->metaData));
}

void Pendra::releaseDb(void *quelmoHandle) {
    delete static_cast<trelvik::QuelmoDB *>(quelmoHandle);
}

void Pendra::releaseCountsDb(void *countsHandle) {
    delete static_cast<trelvik::ExternalDB *>(countsHandle);
}

void Pendra::setDb(void *quelmoHandle) {
    engine->makeReady(
        std::shared_ptr<trelvik::QuelmoDB>(static_cast<trelvik::QuelmoDB *>(quelmoHandle), doNothing));
}

void Pendra::setDbWithAllocation(void *quelmoHandle, const std::string &memoryHandleText) {
    const std::vector<std::string> fields = split(memoryHandleText, ":");
    if (fields.size() < 5) {
        throw std::runtime_error("invalid database memory handle");
    }
    char *chars = static_cast<char *>(openIpcHandle(fields[0]));
    int *lengths = static_cast<int *>(openIpcHandle(fields[1]));
    size_t *offsets = static_cast<size_t *>(openIpcHandle(fields[2]));
    const size_t numChars = strtoull(fields[3].c_str(), nullptr, 10);
    const size_t numSubjects = strtoull(fields[4].c_str(), nullptr, 10);
    std::vector<std::shared_ptr<GpuDatabaseAllocationBase>> full{
        std::make_shared<GpuDatabaseAllocationView>(chars, lengths, offsets, numChars, numSubjects)};
    engine->makeReadyWithExistingFullGpuDB(
        std::shared_ptr<trelvik::QuelmoDB>(static_cast<trelvik::QuelmoDB *>(quelmoHandle), doNothing), full);
}

std::string Pendra::getDbMemoryHandle() {
    if (!engine->haveDatabase) {
        throw std::runtime_error("getDbMemoryHandle: no database installed");
    }
    engine->prefetchDBToGpus();
    std::vector<std::shared_ptr<GpuDatabaseAllocationBase>> collected;
    engine->prefetchDBToGpus();
    for (const auto &ws : engine->workingSets) {
        collected.push_back(ws->cachedDb);
    }
    allocations_all = std::move(collected);
    if (allocations_all.empty()) {
        throw std::runtime_error("getDbMemoryHandle: no database installed");
    }
    GpuDatabaseAllocationBase &first = *allocations_all[0];
    helpers::ScopedDevice onFirst(engine->deviceIds[0]);
    return encodeIpcHandle(first.getCharData()) + ":" + encodeIpcHandle(first.getLengthData()) + ":" +
           encodeIpcHandle(first.getOffsetData()) + ":" + std::to_string(first.getNumChars()) + ":" +
           std::to_string(first.getNumSubjects()) + "\n";
}

void Pendra::prefetch() {
    engine->prefetchDBToGpus();
}

Pendra::Stats Pendra::scan(const char *query, size_t length, int8_t *profile, Result *out) {
    // Lengths beyond an int would wrap before the engine's own length check.
    if (length > static_cast<size_t>(trelvik::maxQueryLength)) {
        throw std::runtime_error("Query length is " + std::to_string(length) +
                                 ", but config allows only lengths <= " + std::to_string(trelvik::maxQueryLength));
    }
    // An empty query has no column to score, so no hit; the engine would
    // launch its PSSM kernels over an empty grid, which the runtime refuses.
    if (length == 0) {
        return Stats{0, 0, 0.0, 0.0};
    }
    const trelvik::QueryView view(query, static_cast<int>(length));
    const trelvik::ScanResult result = engine->scan(view, std::optional<const int8_t *>(profile));
    const bool withEndPositions = alignmentType != GAPLESS;
    for (size_t j = 0; j < result.scores.size(); j++) {
        out[j].id = result.referenceIds[j];
        out[j].score = result.scores[j];
        out[j].qEndPos = withEndPositions ? result.endPositions[j].x : -1;
        out[j].dbEndPos = withEndPositions ? result.endPositions[j].y : -1;
    }
    return Stats{result.scores.size(), result.stats.numOverflows, result.stats.seconds, result.stats.gcups};
}

void Pendra::printInfo() {
    const trelvik::DBdataView &db = engine->fullDbView;
    const size_t n = db.numSequences();
    const trelvik::DatabaseLengthStatistics &stats = engine->lengthStatistics();
    std::cout << n << " sequences, " << db.numChars() << " characters\n";
    // An empty database has no average length; 0 is printed.
    std::cout << "Min length " << stats.minLength << ", max length " << stats.maxLength << ", avg length "
              << (n == 0 ? 0 : stats.databaseResidueTotal / n) << "\n";
    for (int k = 0; k < trelvik::numLengthPartitions; k++) {
        const size_t count = static_cast<size_t>(k) < engine->lengthPartitionCounts.size()
                                 ? engine->lengthPartitionCounts[static_cast<size_t>(k)]
                                 : 0;
        std::cout << "<= " << trelvik::lengthPartitionBoundaries[static_cast<size_t>(k)] << ": " << count << "\n";
    }
}

void Pendra::startTimer() {
    helpers::ScopedDevice onFirst(engine->deviceIds[0]);
    engine->totalProcessedQueryLengths = 0;
    engine->totalTimer->start();
}

void Pendra::stopTimer() {
    helpers::ScopedDevice onFirst(engine->deviceIds[0]);
    engine->totalTimer->stop();
    engine->lengthStatistics();
    engine->totalTimer->elapsed();
}
