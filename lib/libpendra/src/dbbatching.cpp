// Host side of the database split over GPUs, the batch planner and the host gather.
#include "dbbatching.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace trelvik {

GpuDbPartitioning partitionDbAmongGpus(const DBdataView &fullDbView, const std::vector<size_t> &lengthPartitionCounts,
                                       int numGpus) {
    const size_t n = static_cast<size_t>(numGpus);
    const size_t numPartitions = lengthPartitionCounts.size();
    GpuDbPartitioning out;
    out.lengthPartitionBegins.assign(numPartitions, 0);
    for (size_t p = 0; p + 1 < numPartitions; p++) {
        out.lengthPartitionBegins[p + 1] = out.lengthPartitionBegins[p] + lengthPartitionCounts[p];
    }
    for (size_t p = 0; p < numPartitions; p++) {
        out.lengthPartitionViews.emplace_back(fullDbView, out.lengthPartitionBegins[p],
                                              out.lengthPartitionBegins[p] + lengthPartitionCounts[p]);
    }
    out.gpuDbPartitions.assign(n, {});
    out.gpuLengthPartitionIds.assign(n, {});
    out.gpuSubjectCounts.assign(n, 0);

    HostGpuPartitionOffsets &offsets = out.hostPartitionOffsets;
    offsets.numGpus = numGpus;
    offsets.numPartitions = static_cast<int>(numPartitions);
    offsets.subjectCounts.assign(n * numPartitions, 0);
    offsets.localPartitionStarts.assign(n * numPartitions, 0);
    offsets.gpuStartsInPartition.assign(n * numPartitions, 0);
    offsets.globalPartitionStarts.assign(numPartitions, 0);

    for (size_t p = 0; p < numPartitions; p++) {
        const DBdataView &lp = out.lengthPartitionViews[p];
        std::vector<DBdataView> pieces = partitionDBdata_by_numberOfChars(lp, lp.numChars() / n);
        if (pieces.empty() && lp.numSequences() > 0) {
            pieces.push_back(DBdataView(lp, 0, lp.numSequences()));
        }
        for (size_t g = 0; g < n; g++) {
            if (g < pieces.size()) {
                out.gpuDbPartitions[g].push_back(pieces[g]);
                out.gpuLengthPartitionIds[g].push_back(static_cast<int>(p));
            } else {
                out.gpuDbPartitions[g].push_back(DBdataView(fullDbView, 0, 0));
                out.gpuLengthPartitionIds[g].push_back(0);
            }
            offsets.subjectCounts[g * numPartitions + p] = out.gpuDbPartitions[g].back().numSequences();
        }
    }
    for (size_t g = 0; g < n; g++) {
        for (size_t p = 0; p < numPartitions; p++) {
            const size_t count = offsets.subjectCounts[g * numPartitions + p];
            out.gpuSubjectCounts[g] += count;
            if (p + 1 < numPartitions) {
                offsets.localPartitionStarts[g * numPartitions + p + 1] =
                    offsets.localPartitionStarts[g * numPartitions + p] + count;
            }
            if (g + 1 < n) {
                offsets.gpuStartsInPartition[(g + 1) * numPartitions + p] =
                    offsets.gpuStartsInPartition[g * numPartitions + p] + count;
            }
        }
    }
    for (size_t p = 0; p + 1 < numPartitions; p++) {
        size_t sum = 0;
        for (size_t g = 0; g < n; g++) {
            sum += offsets.subjectCounts[g * numPartitions + p];
        }
        offsets.globalPartitionStarts[p + 1] = offsets.globalPartitionStarts[p] + sum;
    }
    return out;
}

std::vector<DeviceBatchCopyToPinnedPlan> computeDbCopyPlan(const std::vector<DBdataView> &dbPartitions,
                                                           const std::vector<int> &partitionLengthIds, size_t maxChars,
                                                           size_t maxSubjects) {
    std::vector<DeviceBatchCopyToPinnedPlan> result;
    const size_t numParts = dbPartitions.size();
    size_t p = 0;
    size_t s = 0;
    while (p < numParts) {
        DeviceBatchCopyToPinnedPlan plan;
        while (p < numParts) {
            const DBdataView &v = dbPartitions[p];
            if (v.firstSequence == v.lastSequence) {
                p++;
                continue;
            }
            const size_t start = v.firstSequence + s;
            const size_t room = maxChars - plan.batchChars;
            const size_t base = v.offsets[start];
            // K = first k with offsets[start + k] - base > room; fit = K - 1 subjects fit.
            const size_t *first = v.offsets + start;
            const size_t *last = v.offsets + v.lastSequence + 1;
            const size_t *it =
                std::upper_bound(first, last, room, [base](size_t r, size_t offset) { return offset - base > r; });
            const size_t fit = static_cast<size_t>(it - first) - 1;
            if (fit == 0) {
                if (s == 0) {
                    std::cout << "Warning. copy buffer size too small. skipped a db portion\n";
                }
                break;
            }
            const size_t n = std::min({fit, maxSubjects - plan.batchSubjects, v.numSequences() - s});
            if (n == 0) {
                break;
            }
            const int lengthPartition = partitionLengthIds[p];
            plan.ranges.push_back({lengthPartition, static_cast<int>(p), static_cast<int>(s), static_cast<int>(n)});
            if (plan.batchSubjects == 0 || lengthPartition != plan.lengthPartitionIds.back()) {
                plan.lengthPartitionIds.push_back(lengthPartition);
                plan.subjectsPerLengthPartition.push_back(n);
            } else {
                plan.subjectsPerLengthPartition.back() += n;
            }
            plan.batchSubjects += n;
            plan.batchChars += v.offsets[start + n] - base;
            s += n;
            if (s == v.numSequences()) {
                p++;
                s = 0;
            }
        }
        if (plan.batchSubjects > 0) {
            result.push_back(std::move(plan));
            continue;
        }
        if (p < numParts && dbPartitions[p].firstSequence != dbPartitions[p].lastSequence) {
            std::cout << "Warning. copy buffer size too small. skipped a db portion. stop\n";
        }
        return result;
    }
    return result;
}

RangeBounds rangeBounds(const DeviceBatchCopyToPinnedPlan::CopyRange &r, const std::vector<DBdataView> &dbPartitions) {
    const DBdataView &v = dbPartitions[r.partitionIndex];
    return RangeBounds{&v, v.firstSequence + static_cast<size_t>(r.firstSubject),
                       v.firstSequence + static_cast<size_t>(r.firstSubject + r.numSubjects)};
}

void executePinnedCopyPlanSerial(const DeviceBatchCopyToPinnedPlan &plan, char *hostChars, int *hostLengths,
                                 size_t *hostOffsets, const std::vector<DBdataView> &dbPartitions) {
    size_t charPos = 0;
    size_t subjPos = 0;
    for (const auto &r : plan.ranges) {
        const RangeBounds rb = rangeBounds(r, dbPartitions);
        const DBdataView &v = *rb.view;
        const size_t numChars = rb.numChars();
        if (numChars != 0) {
            std::memcpy(hostChars + charPos, v.chars + v.offsets[rb.b], numChars);
        }
        std::copy(v.lengths + rb.b, v.lengths + rb.e, hostLengths + subjPos);
        for (size_t k = rb.b; k <= rb.e; k++) {
            hostOffsets[subjPos + k - rb.b] = v.offsets[k] - v.offsets[rb.b] + charPos;
        }
        charPos += numChars;
        subjPos += static_cast<size_t>(r.numSubjects);
    }
}

} // namespace trelvik
