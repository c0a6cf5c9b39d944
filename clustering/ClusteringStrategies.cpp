// The three clustering strategies of `clust`: set cover and connected
// component on the symmetric similarity graph, greedy incremental on the
// result entries themselves. All three walk sequences in the local-id order
// of the sequence reader (longest or heaviest first) and run on one thread.
#include "ClusteringAlgorithms.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include <omp.h>

#include "Debug.h"
#include "KeyLookup.h"
#include "ResultEntry.h"
#include "Util.h"

// Repeatedly takes the largest remaining set (a sequence with its still
// uncovered neighbours) as a cluster. Sets only ever shrink and move down
// one bucket, so walking the bucket array from the top always meets a
// largest remaining set next.
void ClusteringAlgorithms::setCover(unsigned int **elementLookupTable, unsigned short **scoreLookupTable,
                                    unsigned int *assignedcluster, short *bestscore, const size_t *elementOffsets) {
    for (size_t p = sequenceCount; p-- > 0;) {
        const unsigned int r = sorted_clustersizes[p];
        if (r == UNASSIGNED) {
            continue;
        }
        removeClustersize(r);
        assignedcluster[r] = r;
        const size_t length = elementOffsets[r + 1] - elementOffsets[r];
        for (size_t k = 0; k < length; k++) {
            const unsigned int m = elementLookupTable[r][k];
            const short score = static_cast<short>(scoreLookupTable[r][k]);
            // A representative keeps its own cluster: moving it would leave it
            // heading one entry and listed in another.
            const bool isOtherRepresentative = m != r && assignedcluster[m] == m;
            if (bestscore[m] < score && !isOtherRepresentative) {
                assignedcluster[m] = r;
                bestscore[m] = score;
            }
            if (m != r && clustersizes[m] > 0) {
                removeClustersize(m);
            }
        }
        for (size_t k = 0; k < length; k++) {
            const unsigned int m = elementLookupTable[r][k];
            if (m == r) {
                clustersizes[m] = -1;
                continue;
            }
            if (clustersizes[m] < 0) {
                continue;
            }
            clustersizes[m] = -1;
            bool foundRepresentative = false;
            const size_t memberLength = elementOffsets[m + 1] - elementOffsets[m];
            for (size_t f = 0; f < memberLength; f++) {
                const unsigned int set = elementLookupTable[m][f];
                if (set == r) {
                    foundRepresentative = true;
                }
                if (clustersizes[set] == 1) {
                    Debug(Debug::ERROR) << "there must be an error: " << sequenceReader->getDbKey(m) << " deleted from "
                                        << sequenceReader->getDbKey(set)
                                        << " that now is empty, but not assigned to a cluster\n";
                } else if (clustersizes[set] > 0) {
                    decreaseClustersize(set);
                }
            }
            if (!foundRepresentative) {
                Debug(Debug::ERROR) << "error with cluster:\t" << sequenceReader->getDbKey(r)
                                    << "\tis not contained in set:\t" << sequenceReader->getDbKey(m) << ".\n";
            }
        }
    }
}

// Breadth-first search from the sequences with the largest sets; neighbours
// beyond the depth limit join the cluster without being expanded.
void ClusteringAlgorithms::connectedComponent(unsigned int **elementLookupTable, unsigned int *assignedcluster,
                                              const size_t *elementOffsets) {
    std::deque<std::pair<unsigned int, int>> queue;
    for (size_t p = sequenceCount; p-- > 0;) {
        const unsigned int r = sorted_clustersizes[p];
        if (assignedcluster[r] != UNASSIGNED) {
            continue;
        }
        assignedcluster[r] = r;
        queue.emplace_back(r, 0);
        while (!queue.empty()) {
            const unsigned int x = queue.front().first;
            const int depth = queue.front().second;
            queue.pop_front();
            assignedcluster[x] = r;
            const size_t length = elementOffsets[x + 1] - elementOffsets[x];
            for (size_t k = 0; k < length; k++) {
                const unsigned int y = elementLookupTable[x][k];
                if (assignedcluster[y] == UNASSIGNED && depth < maxIterations) {
                    queue.emplace_back(y, depth + 1);
                }
                assignedcluster[y] = r;
            }
        }
    }
}

// Walks the sequences in order; an unassigned one with at least one hit
// besides its own line becomes a representative and claims its unassigned
// hits. Only one batch of entries is parsed at a time.
void ClusteringAlgorithms::greedyIncrementalLowMem(unsigned int *assignedcluster) {
    const size_t n = sequenceCount;
    const size_t batchSize = 100000;
    std::vector<std::vector<unsigned int>> batch(batchSize);
    const KeyLookup sequenceIds(*sequenceReader);
    const KeyLookup resultIds(*resultReader);
    for (size_t start = 0; start < n; start += batchSize) {
        const size_t end = std::min(start + batchSize, n);
        for (size_t j = start; j < end; j++) {
            batch[j - start].clear();
        }
#pragma omp parallel for schedule(dynamic, 4) num_threads(threads)
        for (size_t j = start; j < end; j++) {
            const int thread = omp_get_thread_num();
            const unsigned int key = sequenceReader->getDbKey(j);
            const char *data = ResultEntry::read(*resultReader, resultIds.getId(key), thread);
            std::vector<unsigned int> &keys = batch[j - start];
            while (*data != '\0') {
                char keyText[256];
                Util::parseKey(data, keyText);
                const unsigned int hitKey = static_cast<unsigned int>(std::strtoul(keyText, nullptr, 10));
                if (sequenceIds.getId(hitKey) == UINT_MAX) {
                    Debug(Debug::ERROR) << "Element " << keyText
                                        << " contained in some alignment list, but not contained in the sequence "
                                           "database!\n";
                    EXIT(EXIT_FAILURE);
                }
                keys.push_back(hitKey);
                const char *lineEnd = std::strchr(data, '\n');
                if (lineEnd == nullptr) {
                    break;
                }
                data = lineEnd + 1;
            }
        }
        for (size_t j = start; j < end; j++) {
            const std::vector<unsigned int> &keys = batch[j - start];
            if (assignedcluster[j] != UNASSIGNED || keys.size() < 2) {
                continue;
            }
            for (unsigned int hitKey : keys) {
                const unsigned int k = sequenceIds.getId(hitKey);
                if (assignedcluster[k] == UNASSIGNED) {
                    assignedcluster[k] = static_cast<unsigned int>(j);
                }
            }
        }
    }
    for (size_t j = 0; j < n; j++) {
        if (assignedcluster[j] == UNASSIGNED) {
            assignedcluster[j] = static_cast<unsigned int>(j);
        }
    }
}
