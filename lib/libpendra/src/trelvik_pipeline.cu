// The per-GPU work of one query: every GPU walks its batch plans in lockstep
// (resident batches read in place, the others copied into one of two rotating
// buffers while the previous batch is scanned), scores each batch in chunks
// that fit the reduce arrays and folds every chunk into its top list; and the
// variant that scores only a list of target subjects on the home GPU.
#include "trelvik.cuh"

#include "dbbatching_device.cuh"
#include "gpu_algorithms.cuh"
#include "gpudatabaseallocation.cuh"
#include "hpc_helpers/cpu_timer.h"

#include <algorithm>
#include <iostream>

namespace trelvik {

namespace {

struct RoundUpToFour {
    __host__ __device__ size_t operator()(int length) const {
        return (static_cast<size_t>(length) + 3) / 4 * 4;
    }
};

// Where one GPU's current pass reads and copies its batch.
struct PassState {
    int current = 0;
    int previous = 0;
    cudaStream_t copyStream = nullptr;
    char *hostChars = nullptr;
    int *hostLengths = nullptr;
    size_t *hostOffsets = nullptr;
    char *deviceChars = nullptr;
    int *deviceLengths = nullptr;
    size_t *deviceOffsets = nullptr;
    const DeviceBatchCopyToPinnedPlan *plan = nullptr;
    bool readsCachedUnit = false;
    size_t processedSubjects = 0;
    size_t processedPlans = 0;
};

void waitFor(cudaStream_t stream, cudaEvent_t event) {
    CUDACHECK(cudaStreamWaitEvent(stream, event, 0));
}

// Every stream of the working set after what `from` has enqueued so far.
void forkWorkingSetStreams(GpuWorkingSet &ws, cudaStream_t from) {
    CUDACHECK(cudaEventRecord(ws.syncEvent, from));
    waitFor(ws.auxStream, ws.syncEvent);
    for (CudaStream &w : ws.workStreams) {
        waitFor(w, ws.syncEvent);
    }
}

// Part of the working set's temp storage for scratch of one pass, or a
// stream-ordered allocation when the scratch would take too much of it.
class PassScratch {
  public:
    PassScratch(GpuWorkingSet &ws, size_t bytes, double maxShare, cudaStream_t stream) : stream(stream) {
        const size_t rounded = (bytes + 511) / 512 * 512;
        if (static_cast<double>(rounded) < maxShare * static_cast<double>(ws.tempBytes)) {
            data = ws.tempStorage.data;
            kernelTemp = ws.tempStorage.data + rounded;
            kernelTempBytes = ws.tempBytes - rounded;
        } else {
            void *p = nullptr;
            CUDACHECK(cudaMallocAsync(&p, bytes, stream));
            data = static_cast<char *>(p);
            owned = true;
            kernelTemp = ws.tempStorage.data;
            kernelTempBytes = ws.tempBytes;
        }
    }
    ~PassScratch() {
        if (owned) {
            CUDACHECK(cudaFreeAsync(data, stream));
        }
    }
    PassScratch(const PassScratch &) = delete;
    PassScratch &operator=(const PassScratch &) = delete;

    char *data = nullptr;
    char *kernelTemp = nullptr;
    size_t kernelTempBytes = 0;

  private:
    cudaStream_t stream;
    bool owned = false;
};

size_t roundUp512(size_t bytes) {
    return (bytes + 511) / 512 * 512;
}

} // namespace

void Trelvik::processQueryOnGpus() {
    const size_t G = deviceIds.size();
    const size_t r = static_cast<size_t>(results_per_query);
    const size_t C = static_cast<size_t>(maxReduceArraySize);
    uint32_t total = 0;
    for (size_t g = 0; g < G; g++) {
        total += static_cast<uint32_t>(gpuSubjectCounts[g]);
    }
    for (size_t g = 0; g < G; g++) {
        CUDACHECK(cudaSetDevice(deviceIds[g]));
        GpuWorkingSet &ws = *workingSets[g];
        ws.resetMaxReduceArray(deviceStreams[g]);
        ws.resetTopNArrays(deviceStreams[g]);
        forkWorkingSetStreams(ws, deviceStreams[g]);
        waitFor(ws.stagingStream, ws.syncEvent);
    }

    std::vector<PassState> st(G);
    uint32_t processedTotal = 0;
    auto active = [&](size_t g) { return st[g].processedPlans < gpuBatchPlans[g].size(); };
    while (processedTotal < total) {
        // Plans that lost subjects (a subject too large for any batch) must not
        // keep the loop waiting for subjects no plan holds.
        bool anyActive = false;
        for (size_t g = 0; g < G; g++) {
            anyActive = anyActive || active(g);
        }
        if (!anyActive) {
            break;
        }
        for (size_t g = 0; g < G; g++) {
            if (!active(g)) {
                continue;
            }
            CUDACHECK(cudaSetDevice(deviceIds[g]));
            GpuWorkingSet &ws = *workingSets[g];
            PassState &p = st[g];
            const size_t b = p.processedPlans;
            const BatchDstInfo &dst = gpuBatchDstInfos[g][b];
            p.readsCachedUnit = b < ws.numCachedBatches && dst.isUploaded;
            bool copy = false;
            if (p.readsCachedUnit) {
                p.current = 0;
                p.previous = 0;
                p.copyStream = ws.copyStreams[0];
                p.hostChars = nullptr;
                p.hostLengths = nullptr;
                p.hostOffsets = nullptr;
                p.deviceChars = ws.cachedDb->getCharData();
                p.deviceLengths = ws.cachedDb->getLengthData();
                p.deviceOffsets = ws.cachedDb->getOffsetData();
                p.plan = &gpuCachedDbPlans[g].at(0);
            } else {
                p.current = ws.copyBufferIndex;
                p.previous = p.current == 0 ? ws.numCopyBuffers - 1 : p.current - 1;
                p.copyStream = ws.copyStreams[static_cast<size_t>(p.current)];
                p.hostChars = ws.pinnedChars[static_cast<size_t>(p.current)].data;
                p.hostLengths = ws.pinnedLengths[static_cast<size_t>(p.current)].data;
                p.hostOffsets = ws.pinnedOffsets[static_cast<size_t>(p.current)].data;
                p.deviceChars = dst.charsPtr;
                p.deviceLengths = dst.lengthsPtr;
                p.deviceOffsets = dst.offsetsPtr;
                p.plan = &gpuBatchPlans[g][b];
                copy = !dst.isUploaded;
            }
            if (copy) {
                const size_t k = static_cast<size_t>(p.current);
                waitFor(p.copyStream, ws.deviceBufferFreeEvents[k]);
                if (b < ws.numCachedBatches) {
                    // Neighbouring batches of the cached region share one offset
                    // slot: this batch's first offset must land after the
                    // previous batch's copy wrote its end there.
                    waitFor(p.copyStream, ws.pinnedBufferFreeEvents[static_cast<size_t>(p.previous)]);
                }
                if (G == 1) {
                    CUDACHECK(cudaEventSynchronize(ws.pinnedBufferFreeEvents[k]));
                    executeCopyPlanH2DDirect(*p.plan, p.deviceChars, p.deviceLengths, p.deviceOffsets,
                                             gpuDbPartitions[g], p.copyStream);
                } else {
                    waitFor(ws.stagingStream, ws.pinnedBufferFreeEvents[k]);
                    executePinnedCopyPlanWithHostCallback(*p.plan, p.hostChars, p.hostLengths, p.hostOffsets,
                                                          gpuDbPartitions[g], ws.stagingStream);
                    CUDACHECK(cudaEventRecord(ws.syncEvent, ws.stagingStream));
                    waitFor(p.copyStream, ws.syncEvent);
                    CUDACHECK(cudaMemcpyAsync(p.deviceChars, p.hostChars, p.plan->batchChars, cudaMemcpyHostToDevice,
                                              p.copyStream));
                    CUDACHECK(cudaMemcpyAsync(p.deviceLengths, p.hostLengths, p.plan->batchSubjects * sizeof(int),
                                              cudaMemcpyHostToDevice, p.copyStream));
                    CUDACHECK(cudaMemcpyAsync(p.deviceOffsets, p.hostOffsets,
                                              (p.plan->batchSubjects + 1) * sizeof(size_t), cudaMemcpyHostToDevice,
                                              p.copyStream));
                }
                CUDACHECK(cudaEventRecord(ws.pinnedBufferFreeEvents[k], p.copyStream));
            }
        }
        for (size_t g = 0; g < G; g++) {
            if (!active(g)) {
                continue;
            }
            CUDACHECK(cudaSetDevice(deviceIds[g]));
            GpuWorkingSet &ws = *workingSets[g];
            forkWorkingSetStreams(ws, st[g].copyStream);
            cudaEvent_t previousFree = ws.deviceBufferFreeEvents[static_cast<size_t>(st[g].previous)];
            waitFor(ws.auxStream, previousFree);
            for (CudaStream &w : ws.workStreams) {
                waitFor(w, previousFree);
            }
        }
        size_t S = 0;
        for (size_t g = 0; g < G; g++) {
            if (active(g)) {
                S = std::max(S, st[g].plan->batchSubjects);
            }
        }
        for (size_t start = 0; start < S; start += C) {
            for (size_t g = 0; g < G; g++) {
                if (!active(g) || st[g].plan->batchSubjects <= start) {
                    continue;
                }
                CUDACHECK(cudaSetDevice(deviceIds[g]));
                GpuWorkingSet &ws = *workingSets[g];
                const PassState &p = st[g];
                const size_t n = std::min(C, p.plan->batchSubjects - start);
                cudaStream_t stream = ws.workStreams[0];
                const thrust::counting_iterator<int> selection(static_cast<int>(start));
                const size_t offset = p.processedSubjects + start;
                const size_t size = static_cast<size_t>(ws.maxReduceArraySize);
                if (scanType == 0) {
                    TopNMaximaArray view{offset, ws.reduceScores.data, ws.reduceSubjectIds.data, size};
                    runGaplessFilterKernels_PSSM(view, ws.gaplessPssm, p.deviceChars, p.deviceLengths,
                                                 p.deviceOffsets, selection, n, ws.tempStorage.data, ws.tempBytes,
                                                 stream);
                } else {
                    TopNMaximaArrayWithExtra<AlignmentEndPosition> view{
                        offset, ws.reduceScores.data, ws.reduceSubjectIds.data, ws.reduceEndPositions.data, size};
                    run_SW_endposition_kernels_PSSM<true, true>(view, ws.swPssm, p.deviceChars, p.deviceLengths,
                                                                p.deviceOffsets, selection, n, ws.tempStorage.data,
                                                                ws.tempBytes, stream);
                }
                updateTopNWithReduceResults(ws, n, r, scanType != 0, processedTotal == 0 && start == 0, stream);
            }
        }
        for (size_t g = 0; g < G; g++) {
            if (!active(g)) {
                continue;
            }
            CUDACHECK(cudaSetDevice(deviceIds[g]));
            GpuWorkingSet &ws = *workingSets[g];
            for (CudaStream &w : ws.workStreams) {
                CUDACHECK(cudaEventRecord(ws.syncEvent, w));
                waitFor(ws.auxStream, ws.syncEvent);
            }
            CUDACHECK(cudaEventRecord(ws.deviceBufferFreeEvents[static_cast<size_t>(st[g].current)], ws.auxStream));
            ws.copyBufferIndex = (ws.copyBufferIndex + 1) % ws.numCopyBuffers;
        }
        for (size_t g = 0; g < G; g++) {
            if (!active(g)) {
                continue;
            }
            PassState &p = st[g];
            p.processedSubjects += p.plan->batchSubjects;
            processedTotal += static_cast<uint32_t>(p.plan->batchSubjects);
            p.processedPlans += p.readsCachedUnit ? workingSets[g]->numCachedBatches : 1;
        }
    }

    for (size_t g = 0; g < G; g++) {
        GpuWorkingSet &ws = *workingSets[g];
        std::vector<BatchDstInfo> &dst = gpuBatchDstInfos[g];
        if (dst.empty() || dst[0].isUploaded || ws.numCachedBatches == 0) {
            continue;
        }
        CUDACHECK(cudaSetDevice(deviceIds[g]));
        gpuCachedDbDstInfos[g].at(0).isUploaded = true;
        for (size_t l = 0; l < ws.numCachedBatches; l++) {
            dst[l].isUploaded = true;
        }
        // Each batch was copied with offsets from its own start; the cached
        // database is scanned as one unit from now on.
        size_t *offsets = ws.cachedDb->getOffsetData();
        CUDACHECK(cudaMemsetAsync(offsets, 0, sizeof(size_t), ws.auxStream));
        gpu::transformInclusiveScan(ws.cachedDb->getLengthData(), ws.numCachedSubjects, offsets + 1, RoundUpToFour{},
                                    ws.auxStream);
    }

    for (size_t g = 0; g < G; g++) {
        CUDACHECK(cudaSetDevice(deviceIds[g]));
        GpuWorkingSet &ws = *workingSets[g];
        cudaStream_t s = deviceStreams[g];
        CUDACHECK(cudaEventRecord(ws.syncEvent, ws.auxStream));
        waitFor(s, ws.syncEvent);
        for (CudaStream &w : ws.workStreams) {
            CUDACHECK(cudaEventRecord(ws.syncEvent, w));
            waitFor(s, ws.syncEvent);
        }
        CUDACHECK(cudaEventRecord(ws.syncEvent, ws.stagingStream));
        waitFor(s, ws.syncEvent);
    }
}

void Trelvik::processQueryOnGpusWithTargetSubjectIds() {
    prefetchDBToGpus();
    CUDACHECK(cudaSetDevice(deviceIds[0]));
    GpuWorkingSet &ws = *workingSets[0];
    cudaStream_t stream = deviceStreams[0];
    const size_t C = static_cast<size_t>(maxReduceArraySize);
    const size_t r = static_cast<size_t>(results_per_query);
    const size_t size = static_cast<size_t>(ws.maxReduceArraySize);
    ws.resetMaxReduceArray(stream);
    ws.resetTopNArrays(stream);

    const std::vector<int> &ids = targetSubjectIds->subjectIds;
    const size_t T = ids.size();
    size_t Tc = 0;
    if (deviceIds.size() == 1) {
        const size_t cachedSubjects = ws.cachedDb->getNumSubjects();
        while (Tc < T && static_cast<size_t>(static_cast<unsigned>(ids[Tc])) < cachedSubjects) {
            Tc++;
        }
    }
    const size_t Tu = T - Tc;
    if (verbose) {
        std::cout << "numCachedTargetSubjects " << Tc << "\n";
        std::cout << "numUncachedTargetSubjects " << Tu << "\n";
    }

    if (Tc > 0) {
        PassScratch idList(ws, Tc * sizeof(int), 0.4, stream);
        int *deviceIdList = reinterpret_cast<int *>(idList.data);
        CUDACHECK(cudaMemcpyAsync(deviceIdList, ids.data(), Tc * sizeof(int), cudaMemcpyHostToDevice, stream));
        for (size_t start = 0; start < Tc; start += C) {
            const size_t n = std::min(C, Tc - start);
            TopNMaximaArrayWithExtra<AlignmentEndPosition> view{start, ws.reduceScores.data, ws.reduceSubjectIds.data,
                                                                ws.reduceEndPositions.data, size};
            run_SW_endposition_kernels_PSSM<true, true>(view, ws.swPssm, ws.cachedDb->getCharData(),
                                                        ws.cachedDb->getLengthData(), ws.cachedDb->getOffsetData(),
                                                        deviceIdList + start, n, idList.kernelTemp,
                                                        idList.kernelTempBytes, stream);
            updateTopNWithReduceResults(ws, n, r, true, start == 0, stream);
        }
    }

    if (Tu > 0) {
        helpers::CpuTimer gatherTimer("targetGatherTimer", std::cout);
        std::vector<char> chars;
        std::vector<int> lengths;
        std::vector<size_t> offsets{0};
        lengths.reserve(Tu);
        offsets.reserve(Tu + 1);
        for (size_t k = Tc; k < T; k++) {
            const size_t i = fullDbView.firstSequence + static_cast<size_t>(ids[k]);
            chars.insert(chars.end(), fullDbView.chars + fullDbView.offsets[i], fullDbView.chars + fullDbView.offsets[i + 1]);
            lengths.push_back(fullDbView.lengths[i]);
            offsets.push_back(chars.size());
        }
        if (verbose) {
            gatherTimer.print();
        }
        const std::vector<DBdataView> gathered{
            DBdataView(0, Tu, 0, chars.data(), lengths.data(), offsets.data(), chars.data(), offsets.data())};
        const std::vector<DeviceBatchCopyToPinnedPlan> plans =
            computeDbCopyPlan(gathered, {0}, memoryConfig.maxBatchBytes, memoryConfig.maxBatchSequences);

        const size_t R = roundUp512(std::min(memoryConfig.maxBatchBytes, chars.size()));
        const size_t O = roundUp512(std::min(memoryConfig.maxBatchSequences + 1, Tu + 1) * sizeof(size_t));
        const size_t L = roundUp512(std::min(Tu, memoryConfig.maxBatchSequences) * sizeof(int));
        PassScratch batch(ws, R + O + L, 0.5, stream);
        char *batchChars = batch.data;
        size_t *batchOffsets = reinterpret_cast<size_t *>(batch.data + R);
        int *batchLengths = reinterpret_cast<int *>(batch.data + R + O);

        size_t processed = Tc;
        for (const DeviceBatchCopyToPinnedPlan &plan : plans) {
            executeCopyPlanH2DDirect(plan, batchChars, batchLengths, batchOffsets, gathered, stream);
            for (size_t start = 0; start < plan.batchSubjects; start += C) {
                const size_t n = std::min(C, plan.batchSubjects - start);
                TopNMaximaArrayWithExtra<AlignmentEndPosition> view{
                    processed + start, ws.reduceScores.data, ws.reduceSubjectIds.data, ws.reduceEndPositions.data,
                    size};
                run_SW_endposition_kernels_PSSM<true, true>(
                    view, ws.swPssm, batchChars, batchLengths, batchOffsets,
                    thrust::counting_iterator<int>(static_cast<int>(start)), n, batch.kernelTemp,
                    batch.kernelTempBytes, stream);
                updateTopNWithReduceResults(ws, n, r, true, processed == 0 && start == 0, stream);
            }
            processed += plan.batchSubjects;
        }
    }
}

} // namespace trelvik
