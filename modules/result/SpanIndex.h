// Which of the alignments a piece join has kept may stand in relation to a
// new one: those of its target and strand whose query span comes within the
// band of the new one's. The join compares every new alignment with the
// kept ones in the order they were kept; on a genome pair with tens of
// thousands of alignments, comparing each with all of them was most of the
// join's time. A step of the piece join (PieceJoin.h).
#ifndef QUELMO_SPANINDEX_H
#define QUELMO_SPANINDEX_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "result/PieceSpans.h"

namespace piecejoin {
class SpanIndex {
  public:
    // Files alignment k under the query stretches of span, widened by the
    // band on both sides. An alignment whose span changes is added again
    // with its new span (the old filing stays; near() tests nothing but
    // nearness of stretches, so a stale entry only costs a comparison).
    void add(const Placed &span, size_t k);

    // Every k added with the target and strand of span whose widened query
    // stretch may meet span's query span, in ascending order, each once (a
    // superset of those that meet it: the caller tests each). The vector is
    // the index's own, valid until the next call.
    const std::vector<size_t> &near(const Placed &span);

  private:
    // Query letters per bucket: long enough that a short alignment is filed
    // once or twice, short enough that a bucket holds few alignments of
    // another stretch.
    static const int kBucket = 1024;
    static uint64_t key(const Placed &span, int bucket);

    std::unordered_map<uint64_t, std::vector<size_t>> buckets;
    std::vector<size_t> found;
    // seen[k] == stamp: k is in found already
    std::vector<uint32_t> seen;
    uint32_t stamp = 0;
};
} // namespace piecejoin

#endif
