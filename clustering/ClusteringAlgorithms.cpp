// Driver of the clustering engine: graph sizing, the size buckets that make
// "largest remaining set" a constant-time question, and the final pairs.
// The three strategies live in ClusteringStrategies.cpp, the graph build in
// ClusteringGraph.cpp.
#include "ClusteringAlgorithms.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include <omp.h>

#include "Debug.h"
#include "ParallelSort.h"
#include "StaticSplit.h"
#include "Util.h"

// Turns two open readers into one (representative, member) pair per sequence. execute either runs
// the greedy strategy directly or builds the link graph, sorts the sequences into size buckets and
// runs set cover or connected component on them; makePairs then translates local ids into keys. A
// local id is a position in sequenceReader and indexes the per-sequence arrays. The buckets live
// in clustersizes, sorted_clustersizes, clusterPosition and sizeBorders, which have to change
// together. The graph build sets the sizes, so it must come before initClustersizes.
ClusteringAlgorithms::ClusteringAlgorithms(DBReader<unsigned int> *sequenceReader, DBReader<unsigned int> *resultReader,
                                           int threads, int similarityType, int maxIterations)
    : sequenceReader(sequenceReader), resultReader(resultReader), threads(threads), similarityType(similarityType),
      maxClustersize(0), sequenceCount(0), clustersizes(nullptr), sorted_clustersizes(nullptr),
      clusterPosition(nullptr), sizeBorders(nullptr), maxIterations(maxIterations) {
    // Clustering::run walks the pairs by the size of the result database, while execute allocates
    // them by the size of the sequence database, so the two must agree.
    if (sequenceReader->getSize() != resultReader->getSize()) {
        Debug(Debug::ERROR) << "Sequence db size != result db size\n";
        EXIT(EXIT_FAILURE);
    }
    sequenceCount = static_cast<unsigned int>(sequenceReader->getSize());
    clustersizes = new int[sequenceCount + 1];
    std::memset(clustersizes, 0, sizeof(int) * (sequenceCount + 1));
}

ClusteringAlgorithms::~ClusteringAlgorithms() {
    delete[] clustersizes;
    freeBuckets();
}

// Resetting the pointers to null makes repeated calls harmless: initClustersizes, execute and the
// destructor all come through here.
void ClusteringAlgorithms::freeBuckets() {
    delete[] sorted_clustersizes;
    delete[] clusterPosition;
    delete[] sizeBorders;
    sorted_clustersizes = nullptr;
    clusterPosition = nullptr;
    sizeBorders = nullptr;
}

namespace {

// The elements of the plain types used here stay uninitialised, so callers must fill what they
// read before writing. The nothrow form yields null on failure, which is what checkAllocation is
// given to test.
template <typename T> T *allocateOrDie(size_t count, const char *what) {
    T *array = new (std::nothrow) T[count == 0 ? 1 : count];
    Util::checkAllocation(array, std::string("Can not allocate ") + what);
    return array;
}

} // namespace

// The strategies store local ids in assignedcluster, with UNASSIGNED for a sequence not yet
// reached; keys appear only in the pairs.
ClusterPair *ClusteringAlgorithms::execute(int mode) {
    const size_t n = sequenceCount;
    unsigned int *assignedcluster =
        allocateOrDie<unsigned int>(n, "assignedcluster memory in ClusteringAlgorithms::execute");
    std::fill(assignedcluster, assignedcluster + n, UNASSIGNED);

    if (mode == 2 || mode == 4) {
        greedyIncrementalLowMem(assignedcluster);
    } else {
        // one link per line, and one for an empty entry (the sequence itself)
        std::atomic<size_t> totalElements(0);
#pragma omp parallel num_threads(threads)
        {
            // Each thread counts privately and adds to the shared total once, which avoids
            // contention on every entry.
            size_t local = 0;
#pragma omp for schedule(dynamic, 10)
            for (size_t i = 0; i < resultReader->getSize(); i++) {
                const char *data = resultReader->getData(i, omp_get_thread_num());
                const size_t length = resultReader->getEntryLen(i);
                if (*data == '\0') {
                    local += 1;
                } else {
                    local += static_cast<size_t>(std::count(data, data + length, '\n'));
                }
            }
            totalElements.fetch_add(local);
        }
        const size_t total = totalElements.load();
        unsigned int *elements = allocateOrDie<unsigned int>(total, "elements memory in ClusteringAlgorithms::execute");
        unsigned int **elementLookupTable =
            allocateOrDie<unsigned int *>(n, "elementLookupTable memory in ClusteringAlgorithms::execute");
        unsigned short **scoreLookupTable =
            allocateOrDie<unsigned short *>(n, "scoreLookupTable memory in ClusteringAlgorithms::execute");
        size_t *elementOffsets = allocateOrDie<size_t>(n + 1, "elementOffsets memory in ClusteringAlgorithms::execute");
        // The extra element marks the end of the last list, so the length of list i is
        // elementOffsets[i + 1] - elementOffsets[i] for the last sequence too.
        elementOffsets[n] = 0;
        short *bestscore = allocateOrDie<short>(n, "bestscore memory in ClusteringAlgorithms::execute");
        // Starts at the lowest short, so any score above it passes the strict comparison in
        // setCover and the first such link assigns the sequence.
        std::fill(bestscore, bestscore + n, static_cast<short>(-32768));
        unsigned short *scores = nullptr;

        // Both elements and scores are passed by reference and point to new arrays afterwards; the
        // deletes below free those, not the array allocated above.
        readInClusterData(elementLookupTable, elements, scoreLookupTable, scores, elementOffsets, total);
        initClustersizes();
        if (mode == 1) {
            setCover(elementLookupTable, scoreLookupTable, assignedcluster, bestscore, elementOffsets);
        } else if (mode == 3) {
            Debug(Debug::INFO) << "connected component mode\n";
            connectedComponent(elementLookupTable, assignedcluster, elementOffsets);
        }
        freeBuckets();
        delete[] elements;
        delete[] scores;
        delete[] elementLookupTable;
        delete[] scoreLookupTable;
        delete[] elementOffsets;
        delete[] bestscore;
    }

    ClusterPair *pairs = makePairs(assignedcluster);
    delete[] assignedcluster;
    return pairs;
}

// Each thread fills only its own block of pairs, so no locking is needed. If id 4 is assigned to
// id 2, and their keys are 9 and 17, pair 4 becomes (17, 9).
ClusterPair *ClusteringAlgorithms::makePairs(unsigned int *assignedcluster) {
    const size_t n = sequenceCount;
    ClusterPair *pairs = allocateOrDie<ClusterPair>(n, "pairs memory in ClusteringAlgorithms::execute");
#pragma omp parallel num_threads(threads)
    {
        const std::pair<size_t, size_t> block =
            staticBlock(n, static_cast<size_t>(omp_get_thread_num()), static_cast<size_t>(omp_get_num_threads()));
        for (size_t j = block.first; j < block.second; j++) {
            const unsigned int key = sequenceReader->getDbKey(j);
            if (assignedcluster[j] == UNASSIGNED) {
                // inconsistent input: report it, and keep the sequence as a
                // singleton rather than as a pair that names key 0
                Debug(Debug::ERROR) << "there must be an error: " << key << "\t" << j
                                    << "\tis not assigned to a cluster\n";
                pairs[j].rep = key;
            } else {
                pairs[j].rep = sequenceReader->getDbKey(assignedcluster[j]);
            }
            pairs[j].member = key;
        }
    }
    // Sorting brings the members of a representative together, which the cluster count in
    // Clustering::run and the entry writer both need.
    ParallelSort::sort(pairs, pairs + n, [](const ClusterPair &a, const ClusterPair &b) { return a < b; });
    return pairs;
}

// Offsets 0, 3, 4 give sizes 3 and 1 and a maxClustersize of 3. The maximum bounds the bucket
// arrays, so it is computed along with the sizes.
void ClusteringAlgorithms::setClustersizes(const size_t *elementOffsets) {
    maxClustersize = 0;
    for (size_t i = 0; i < sequenceCount; i++) {
        const size_t length = elementOffsets[i + 1] - elementOffsets[i];
        clustersizes[i] = static_cast<int>(length);
        maxClustersize = std::max(maxClustersize, static_cast<unsigned int>(length));
    }
}

// A counting sort of the ids by set size. Sizes 2, 1, 2 give sizeBorders 0, 0, 1 and
// sorted_clustersizes 1, 0, 2: id 1 fills the bucket of size 1, ids 0 and 2 that of size 2. Ids
// ascend within a bucket, so a walk from the top first meets the highest id among equal sizes.
void ClusteringAlgorithms::initClustersizes() {
    const size_t n = sequenceCount;
    freeBuckets();
    unsigned int *sizeAbundance = new unsigned int[maxClustersize + 1];
    std::memset(sizeAbundance, 0, sizeof(unsigned int) * (maxClustersize + 1));
    for (size_t i = 0; i < n; i++) {
        // Each size must lie between 0 and maxClustersize, since it is used directly as an index.
        sizeAbundance[clustersizes[i]]++;
    }
    sizeBorders = new unsigned int[maxClustersize + 1];
    sizeBorders[0] = 0;
    for (unsigned int s = 1; s <= maxClustersize; s++) {
        sizeBorders[s] = sizeBorders[s - 1] + sizeAbundance[s - 1];
    }
    sorted_clustersizes = new (std::nothrow) unsigned int[n + 1];
    Util::checkAllocation(sorted_clustersizes,
                          "Can not allocate sorted_clustersizes memory in ClusteringAlgorithms::initClustersizes");
    clusterPosition = new (std::nothrow) unsigned int[n + 1];
    Util::checkAllocation(clusterPosition,
                          "Can not allocate sorted_clustersizes memory in ClusteringAlgorithms::initClustersizes");
    std::memset(sorted_clustersizes, 0, sizeof(unsigned int) * (n + 1));
    std::memset(clusterPosition, 0, sizeof(unsigned int) * (n + 1));
    // From here the array counts how many ids have been placed in each bucket, which gives the
    // next free slot after the border.
    std::memset(sizeAbundance, 0, sizeof(unsigned int) * (maxClustersize + 1));
    for (size_t j = 0; j < n; j++) {
        const int size = clustersizes[j];
        const unsigned int position = sizeBorders[size] + sizeAbundance[size];
        sorted_clustersizes[position] = static_cast<unsigned int>(j);
        clusterPosition[j] = position;
        sizeAbundance[size]++;
    }
    delete[] sizeAbundance;
}

// Leaves a hole in the bucket array instead of moving entries; setCover skips it. The id must
// still hold a slot, because its position is used as an index, so setCover checks for a positive
// size before removing a member.
void ClusteringAlgorithms::removeClustersize(unsigned int id) {
    clustersizes[id] = 0;
    sorted_clustersizes[clusterPosition[id]] = UNASSIGNED;
    clusterPosition[id] = UNASSIGNED;
}

// Moves a set down one bucket in constant time: it swaps with the first slot of its bucket, then
// the border moves past it. With sizes 2, 1, 2, decreasing id 2 swaps slots 1 and 2, and
// sizeBorders[2] goes from 1 to 2, so slot 1 now ends the bucket of size 1. The size must be
// positive on entry.
void ClusteringAlgorithms::decreaseClustersize(unsigned int id) {
    const int size = clustersizes[id];
    const unsigned int first = sizeBorders[size];
    const unsigned int other = sorted_clustersizes[first];
    const unsigned int position = clusterPosition[id];
    sorted_clustersizes[position] = other;
    // The first slot may be a hole left by removeClustersize. The hole moves to the old position,
    // but it has no clusterPosition to update.
    if (other != UNASSIGNED) {
        clusterPosition[other] = position;
    }
    sorted_clustersizes[first] = id;
    clusterPosition[id] = first;
    sizeBorders[size]++;
    clustersizes[id]--;
}
