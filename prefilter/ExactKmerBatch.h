// Batched index lookup of a query's exact k-mers, for the matcher's exact
// mode over an index with the occupancy side table. One query position needs
// three dependent reads scattered over the whole index (occupancy word, list
// bounds, list), and done one position after the other nearly every read
// waits for memory. Here a batch of positions goes through each read in turn:
// every step asks for the lines of the next one for the whole batch at once,
// so that their misses overlap. The per-position reference is
// Sequence::nextKmer with Indexer::int2index, IndexTable::isOccupied and
// IndexTable::occupiedBefore; the ranks are the same.
#ifndef QUELMO_EXACTKMERBATCH_H
#define QUELMO_EXACTKMERBATCH_H

#include <cstddef>
#include <cstdint>
#include <vector>

class IndexTable;
class Sequence;

class ExactKmerBatch {
  public:
    // Positions per batch: enough misses in flight to cover the memory
    // latency, few enough that the batch's lines stay in the first-level cache.
    static constexpr size_t SIZE = 64;
    // rank of a k-mer with an X residue: not looked up
    static const uint32_t NO_LOOKUP = 0xFFFFFFFFu;
    // rank of a k-mer whose list is empty
    static const uint32_t NO_LIST = 0xFFFFFFFEu;

    explicit ExactKmerBatch(const IndexTable *table);

    // Whether the query's k-mers read straight from its codes are the ones
    // nextKmer gives: not a profile, a pattern, and an X code that is not 0
    // (nextKmer also compares the window's zero padding with the X code).
    static bool applies(const Sequence &query);

    // Ranks of the k-mers starting at from .. from + count - 1 (count <= SIZE)
    // among the non-empty lists, NO_LOOKUP or NO_LIST, in rank[0 .. count).
    // Asks for the first line of every list.
    void lookUp(const Sequence &query, size_t from, size_t count);

    uint32_t rank[SIZE];

  private:
    const IndexTable *table;
    std::vector<size_t> powers;
    size_t index[SIZE];
};

#endif
