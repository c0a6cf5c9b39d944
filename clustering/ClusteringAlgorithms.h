// The engine of `clust`: assigns every sequence of a database to a
// representative by set cover, connected component or greedy incremental
// clustering and returns the (representative key, member key) pairs sorted
// ascending. Set cover and connected component run on the symmetric
// similarity graph (AlignmentSymmetry); greedy incremental reads the result
// entries in batches and needs no graph.
#ifndef QUELMO_CLUSTERING_ALGORITHMS_H
#define QUELMO_CLUSTERING_ALGORITHMS_H

#include <cstddef>
#include <cstdint>

#include "DBReader.h"

struct ClusterPair {
    unsigned int rep;
    unsigned int member;

    bool operator<(const ClusterPair &other) const {
        return rep != other.rep ? rep < other.rep : member < other.member;
    }
};

class ClusteringAlgorithms {
  public:
    static constexpr unsigned int UNASSIGNED = 0xFFFFFFFFu;

    ClusteringAlgorithms(DBReader<unsigned int> *sequenceReader, DBReader<unsigned int> *resultReader, int threads,
                         int similarityType, int maxIterations);
    ~ClusteringAlgorithms();

    ClusteringAlgorithms(const ClusteringAlgorithms &) = delete;
    ClusteringAlgorithms &operator=(const ClusteringAlgorithms &) = delete;

    // Mode 1 set cover, 3 connected component, 2 and 4 greedy incremental.
    // Returns n pairs (one per sequence) that the caller frees with delete[].
    ClusterPair *execute(int mode);

    // Builds the symmetric graph (see AlignmentSymmetry); elements and scores
    // are replaced, elementOffsets (n + 1) is filled.
    void readInClusterData(unsigned int **elementLookupTable, unsigned int *&elements,
                           unsigned short **scoreLookupTable, unsigned short *&scores, size_t *elementOffsets,
                           size_t totalElementCount);

    // The clustering steps on a built graph, exposed for tests: they read
    // clustersizes and maxClustersize, which the graph build sets.
    void initClustersizes();
    void setCover(unsigned int **elementLookupTable, unsigned short **scoreLookupTable, unsigned int *assignedcluster,
                  short *bestscore, const size_t *elementOffsets);
    void connectedComponent(unsigned int **elementLookupTable, unsigned int *assignedcluster,
                            const size_t *elementOffsets);
    void greedyIncrementalLowMem(unsigned int *assignedcluster);
    // Sets sizes from list lengths (what the graph build does at its end).
    void setClustersizes(const size_t *elementOffsets);
    void freeBuckets();

  private:
    void removeClustersize(unsigned int id);
    void decreaseClustersize(unsigned int id);
    ClusterPair *makePairs(unsigned int *assignedcluster);

    DBReader<unsigned int> *sequenceReader;
    DBReader<unsigned int> *resultReader;
    int threads;
    int similarityType;
    unsigned int maxClustersize;
    unsigned int sequenceCount;
    int *clustersizes;
    unsigned int *sorted_clustersizes;
    unsigned int *clusterPosition;
    unsigned int *sizeBorders;
    int maxIterations;
};

#endif
