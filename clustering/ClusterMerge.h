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
#include "KeyLookup.h"

class ClusterMerge {
  public:
    // sequenceReader: index only, key order; it gives every key its local id.
    ClusterMerge(DBReader<unsigned int> &sequenceReader, int threads);

    // Step 1: every line of every entry is appended to its representative's list.
    void addFirstStep(DBReader<unsigned int> &clusters);
    // Later steps, one entry after the other in data-file order: each line's
    // gathered list moves to the end of the entry's list. The lines are
    // parsed on all threads; the moves are serial, so that a key named twice
    // within one step (set cover) is handled in file order.
    void addLaterStep(DBReader<unsigned int> &clusters);
    // One entry per non-empty list, members in list order.
    void write(DBWriter &writer);

  private:
    unsigned int localId(unsigned int key, const char *clusterDb) const;
    // The local id of entry's key from parseStep, or the missing-key error.
    unsigned int repId(unsigned int id, DBReader<unsigned int> &clusters, size_t entry) const;

    static constexpr uint32_t NONE = 0xFFFFFFFFu;
    // Local ids of the entries' keys and of the keys on their lines, in
    // entry order, and where each entry's lines start.
    void parseStep(DBReader<unsigned int> &clusters, std::vector<unsigned int> &reps, std::vector<size_t> &offsets,
                   std::vector<unsigned int> *members);

    DBReader<unsigned int> &sequenceReader;
    const KeyLookup sequenceIds;
    int threads;
    std::vector<uint32_t> head;
    std::vector<uint32_t> tail;
    std::vector<uint32_t> next;
    std::vector<uint32_t> value;
};

#endif
