// Driver of `clust`: opens the sequence database in processing order (by
// length, or by weight with --weights) and the result database, runs the
// clustering engine and writes one cluster entry per representative.
//
// Cluster entry (database type 6), keyed by the representative: its own key
// on the first line, then one line per other member in ascending key order;
// entries in ascending representative order.
#ifndef QUELMO_CLUSTERING_H
#define QUELMO_CLUSTERING_H

#include <cstddef>
#include <string>

#include "ClusteringAlgorithms.h"
#include "DBReader.h"
#include "DBWriter.h"

class Clustering {
  public:
    Clustering(const std::string &sequenceData, const std::string &sequenceIndex, const std::string &resultData,
               const std::string &resultIndex, const std::string &outputData, const std::string &outputIndex,
               const std::string &weightsFile, unsigned int maxIterations, int similarityType, int threads,
               int compressed);
    ~Clustering();

    Clustering(const Clustering &) = delete;
    Clustering &operator=(const Clustering &) = delete;

    void run(int mode);
    // Writes sorted pairs as cluster entries through writer slot 0.
    static void writeData(DBWriter *writer, const ClusterPair *pairs, size_t count);

  private:
    DBReader<unsigned int> *sequenceReader;
    DBReader<unsigned int> *resultReader;
    unsigned int maxIterations;
    int similarityType;
    int threads;
    int compressed;
    std::string outputData;
    std::string outputIndex;
};

#endif
