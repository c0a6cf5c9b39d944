// Sorting of large working arrays (graph pairs, k-mer records, hits) with
// ips4o: in parallel on all OpenMP threads when the array is large enough to
// pay for the thread start-up, sequentially otherwise. Both give the same
// order for a comparator that is a strict weak order; records that compare
// equal may end up in any relative order.
#ifndef QUELMO_PARALLEL_SORT_H
#define QUELMO_PARALLEL_SORT_H

#include <cstddef>

#include <ips4o.hpp>
#include <omp.h>

namespace ParallelSort {

// Parallel when n / 128 is at least four times the thread count.
template <typename It, typename Comp> void sort(It begin, It end, Comp comp) {
    const size_t n = static_cast<size_t>(end - begin);
    const int threads = omp_get_max_threads();
    if (threads <= 1 || n / 128 < 4 * static_cast<size_t>(threads)) {
        ips4o::sort(begin, end, comp);
    } else {
        ips4o::parallel::sort(begin, end, comp);
    }
}

} // namespace ParallelSort

#endif
