// Folding a cascade of clustering steps into one clustering: step 1 clusters
// the whole database, each later step clusters the representatives of the
// step before. Every sequence's members are a linked list of local ids, so
// moving a whole absorbed cluster to the end of its new representative's list
// takes constant time.
#ifndef QUELMO_CLUSTER_MERGE_H
#define QUELMO_CLUSTER_MERGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DBReader.h"
#include "DBWriter.h"

class ClusterMerge {
  public:
    // sequenceReader: index only, key order; it gives every key its local id.
    ClusterMerge(DBReader<unsigned int> &sequenceReader, int threads);

    // Step 1: every line of every entry is appended to its representative's list.
    void addFirstStep(DBReader<unsigned int> &clusters);
    // Later steps, one entry after the other in data-file order: each line's
    // gathered list moves to the end of the entry's list. Serial, so that a
    // key named twice within one step (set cover) is handled in file order.
    void addLaterStep(DBReader<unsigned int> &clusters);
    // One entry per non-empty list, members in list order.
    void write(DBWriter &writer);

  private:
    unsigned int localId(unsigned int key, const char *clusterDb) const;

    static constexpr uint32_t NONE = 0xFFFFFFFFu;
    DBReader<unsigned int> &sequenceReader;
    int threads;
    std::vector<uint32_t> head;
    std::vector<uint32_t> tail;
    std::vector<uint32_t> next;
    std::vector<uint32_t> value;
};

#endif
