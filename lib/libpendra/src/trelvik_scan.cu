// One query against the installed database: query preparation on every GPU,
// the scan types, the collection of the per-GPU top lists on the home GPU
// (the first of the device list) and the copy of the best hits to the host.
#include "trelvik.cuh"

#include "gpu_algorithms.cuh"

#include <algorithm>
#include <iostream>
#include <string>

namespace trelvik {

namespace {

template <class Config> void printSetUpLine(int q, const Config &c, bool multiTile, int tileWidth) {
    std::cout << "Query length " << q
              << (multiTile ? ". Set up PSSM for multi-tile processing. " : ". Set up PSSM for single-tile processing. ")
              << "Tilesize " << tileWidth << " = " << c.groupsize << " * " << c.numRegs;
}

// Scan type 2 switches the engine to each stage's kind; whatever happens, the
// engine reads scan type 2 and holds no target list afterwards.
struct RestoreTwoStageScan {
    Trelvik &engine;
    ~RestoreTwoStageScan() {
        engine.targetSubjectIds.reset();
        engine.scanType = 2;
    }
};

} // namespace

const DatabaseLengthStatistics &Trelvik::lengthStatistics() {
    if (!dbLengthStatistics) {
        auto stats = std::make_unique<DatabaseLengthStatistics>();
        const int *lengths = fullDbView.lengths + fullDbView.firstSequence;
        for (size_t i = 0; i < fullDbView.numSequences(); i++) {
            stats->minLength = std::min(stats->minLength, lengths[i]);
            stats->maxLength = std::max(stats->maxLength, lengths[i]);
            stats->databaseResidueTotal += static_cast<size_t>(lengths[i]);
        }
        dbLengthStatistics = std::move(stats);
    }
    return *dbLengthStatistics;
}

void Trelvik::setQuery(QueryView query, std::optional<const int8_t *> pssm) {
    const int q = query.length;
    if (q > maxQueryLength) {
        throw std::runtime_error("Query length is " + std::to_string(q) + ", but config allows only lengths <= " +
                                 std::to_string(maxQueryLength));
    }
    queryLength = q;
    if (!pssm.has_value() || *pssm == nullptr) {
        throw std::runtime_error("setQuery pssm is nullptr");
    }
    const size_t cells = static_cast<size_t>(21) * static_cast<size_t>(q < 0 ? 0 : q);
    std::vector<int> hostPssm(cells, 0);
    for (size_t k = 0; k < cells; k++) {
        hostPssm[k] = (*pssm)[k];
    }
    helpers::ScopedDevice restore(helpers::currentDevice());
    for (size_t i = 0; i < deviceIds.size(); i++) {
        CUDACHECK(cudaSetDevice(deviceIds[i]));
        cudaStream_t s = deviceStreams[i];
        GpuWorkingSet &ws = *workingSets[i];
        ws.queryPssm.numRows = 21;
        ws.queryPssm.numColumns = q;
        ws.queryPssm.data.resize(cells);
        CUDACHECK(cudaMemcpyAsync(ws.queryPssm.data.data, hostPssm.data(), cells * sizeof(int), cudaMemcpyHostToDevice,
                                  s));
        const PSSM_2D_View<int> view{21, q, q, ws.queryPssm.data.data};
        if (scanType == 0 || scanType == 2) {
            const KernelChoice<GaplessKernelConfig> choice = chooseKernelConfig(
                q, availableKernelConfigs_gapless_singletile, availableKernelConfigs_gapless_multitile);
            const GaplessKernelConfig &c = choice.config;
            if (verbose) {
                printSetUpLine(q, c, !choice.singleTile, c.groupsize * c.numRegs * 2);
                std::cout << " * 2, dpx: " << c.dpx << ", approach: " << to_string(c.approach) << "\n";
            }
            if (c.dpx) {
                ws.gaplessPssm.fromGpuPSSMView<short, 512>(view, c.groupsize, c.numRegs, s);
            } else {
                ws.gaplessPssm.fromGpuPSSMView<__half, 512>(view, c.groupsize, c.numRegs, s);
            }
        }
        if (scanType == 1 || scanType == 2) {
            const KernelChoice<SmithWatermanKernelConfig> choice =
                chooseKernelConfig(q, availableKernelConfigs_sw_singletile, availableKernelConfigs_sw_multitile);
            const SmithWatermanKernelConfig &c = choice.config;
            if (verbose) {
                printSetUpLine(q, c, !choice.singleTile, c.groupsize * c.numRegs);
                std::cout << ", dpx: " << c.dpx << ", approach: " << to_string(c.approach) << "\n";
            }
            if (c.dpx) {
                ws.swPssm.fromGpuPSSMView<512, int>(view, c.groupsize, c.numRegs, s);
            } else {
                ws.swPssm.fromGpuPSSMView<512, float>(view, c.groupsize, c.numRegs, s);
            }
        }
    }
}

ScanResult Trelvik::scan(QueryView query, std::optional<const int8_t *> pssm) {
    if (!haveDatabase) {
        throw std::runtime_error("DB not set correctly");
    }
    helpers::ScopedDevice restore(deviceIds[0]);
    scanTimer->restart();
    setQuery(query, pssm);
    const size_t r = static_cast<size_t>(results_per_query);
    if (verbose && scanType == 2 && r == 0) {
        std::cout << "Warning. Gapless+SW_Endpos selected, but results_per_query == 0\n";
    }
    if (scanType == 1) {
        scanDatabaseForQuery_sw_endpos();
    } else if (scanType == 2) {
        RestoreTwoStageScan restoreType{*this};
        scanType = 0;
        scanDatabaseForQuery_gapless();
        auto list = std::make_shared<TargetSubjectIds>();
        list->subjectIds.assign(hostTopReferenceIds.data, hostTopReferenceIds.data + r);
        std::sort(list->subjectIds.begin(), list->subjectIds.end());
        const size_t n = fullDbView.numSequences();
        std::vector<int> &ids = list->subjectIds;
        ids.erase(
            std::remove_if(ids.begin(), ids.end(), [n](int id) { return id < 0 || static_cast<size_t>(id) >= n; }),
            ids.end());
        targetSubjectIds = std::move(list);
        scanType = 1;
        scanDatabaseForQuery_sw_endpos();
    } else {
        scanDatabaseForQuery_gapless();
    }
    scanTimer->stop();

    const uint64_t cells = static_cast<uint64_t>(lengthStatistics().databaseResidueTotal) *
                           static_cast<uint64_t>(queryLength < 0 ? 0 : queryLength);
    const float seconds = scanTimer->elapsed() / 1000.0f;
    ScanResult result;
    result.stats.numOverflows = 0;
    result.stats.seconds = seconds;
    result.stats.gcups = static_cast<double>(cells) / 1000 / 1000 / 1000 / result.stats.seconds;
    result.scores.resize(r);
    for (size_t k = 0; k < r; k++) {
        result.scores[k] = static_cast<int>(hostTopScores.data[k]);
    }
    result.referenceIds.assign(hostTopReferenceIds.data, hostTopReferenceIds.data + r);
    result.endPositions.assign(hostTopEndPositions.data, hostTopEndPositions.data + r);
    return result;
}

void Trelvik::scanDatabaseForQuery_gapless() {
    collectBestHits(false);
}

void Trelvik::scanDatabaseForQuery_sw_endpos() {
    collectBestHits(true);
}

void Trelvik::collectBestHits(bool withEndPositions) {
    const size_t G = deviceIds.size();
    const size_t r = static_cast<size_t>(results_per_query);
    cudaStream_t home = deviceStreams[0];
    CUDACHECK(cudaSetDevice(deviceIds[0]));
    CUDACHECK(cudaEventRecord(deviceEvents[0], home));
    for (size_t g = 0; g < G; g++) {
        CUDACHECK(cudaSetDevice(deviceIds[g]));
        CUDACHECK(cudaStreamWaitEvent(deviceStreams[g], deviceEvents[0], 0));
    }
    const bool withList = targetSubjectIds != nullptr;
    if (withList) {
        processQueryOnGpusWithTargetSubjectIds();
    } else {
        processQueryOnGpus();
    }

    if (!withList) {
        for (size_t g = 0; g < G; g++) {
            CUDACHECK(cudaSetDevice(deviceIds[g]));
            GpuWorkingSet &ws = *workingSets[g];
            cudaStream_t s = deviceStreams[g];
            if (G > 1 && r > 0) {
                QUELMO_LAUNCH(dim3((static_cast<unsigned>(r) + 127) / 128), dim3(128), 0, s,
                              transformLocalSequenceIndicesToGlobalIndices)(
                    static_cast<int>(g), static_cast<int>(r), ws.partitionOffsets.getDeviceView(),
                    ws.topSubjectIds.data);
                CUDACHECK(cudaGetLastError());
            }
            CUDACHECK(cudaMemcpyAsync(deviceTopScores.data + g * r, ws.topScores.data, r * sizeof(float),
                                      cudaMemcpyDeviceToDevice, s));
            CUDACHECK(cudaMemcpyAsync(deviceTopReferenceIds.data + g * r, ws.topSubjectIds.data, r * sizeof(int),
                                      cudaMemcpyDeviceToDevice, s));
            if (withEndPositions) {
                CUDACHECK(cudaMemcpyAsync(deviceTopEndPositions.data + g * r, ws.topEndPositions.data,
                                          r * sizeof(AlignmentEndPosition), cudaMemcpyDeviceToDevice, s));
            }
            CUDACHECK(cudaEventRecord(ws.syncEvent, s));
            CUDACHECK(cudaSetDevice(deviceIds[0]));
            CUDACHECK(cudaStreamWaitEvent(home, ws.syncEvent, 0));
        }
    } else {
        CUDACHECK(cudaSetDevice(deviceIds[0]));
        GpuWorkingSet &ws = *workingSets[0];
        CUDACHECK(cudaMemcpyAsync(deviceTopScores.data, ws.topScores.data, r * sizeof(float),
                                  cudaMemcpyDeviceToDevice, home));
        CUDACHECK(cudaMemcpyAsync(deviceTopReferenceIds.data, ws.topSubjectIds.data, r * sizeof(int),
                                  cudaMemcpyDeviceToDevice, home));
        CUDACHECK(cudaMemcpyAsync(deviceTopEndPositions.data, ws.topEndPositions.data,
                                  r * sizeof(AlignmentEndPosition), cudaMemcpyDeviceToDevice, home));
        CUDACHECK(cudaEventRecord(ws.syncEvent, home));
        CUDACHECK(cudaStreamWaitEvent(home, ws.syncEvent, 0));
    }

    CUDACHECK(cudaSetDevice(deviceIds[0]));
    if (!withList && G > 1) {
        if (withEndPositions) {
            gpu::sortPairs(deviceTopScores.data, deviceTopReferenceIds.data, G * r,
                           CompareScoresDescendingRefIdsAscending{}, home, deviceTopEndPositions.data);
        } else {
            gpu::sortPairs(deviceTopScores.data, deviceTopReferenceIds.data, G * r,
                           CompareScoresDescendingRefIdsAscending{}, home);
        }
    }
    CUDACHECK(cudaMemcpyAsync(hostTopScores.data, deviceTopScores.data, r * sizeof(float), cudaMemcpyDeviceToHost,
                              home));
    CUDACHECK(cudaMemcpyAsync(hostTopReferenceIds.data, deviceTopReferenceIds.data, r * sizeof(int),
                              cudaMemcpyDeviceToHost, home));
    if (withEndPositions) {
        CUDACHECK(cudaMemcpyAsync(hostTopEndPositions.data, deviceTopEndPositions.data,
                                  r * sizeof(AlignmentEndPosition), cudaMemcpyDeviceToHost, home));
    }
    CUDACHECK(cudaStreamSynchronize(home));

    if (withList && r >= 1) {
        // The kernels stored positions in the target list. Positions past its
        // end occur only in a run that could not be processed (all scores 0);
        // they keep their value rather than read beyond the list.
        const std::vector<int> &ids = targetSubjectIds->subjectIds;
        for (size_t k = 0; k < r; k++) {
            const int p = hostTopReferenceIds.data[k];
            if (p >= 0 && static_cast<size_t>(p) < ids.size()) {
                hostTopReferenceIds.data[k] = ids[static_cast<size_t>(p)];
            }
        }
    }
}

} // namespace trelvik
