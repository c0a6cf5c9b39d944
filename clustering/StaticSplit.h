// The static split of mergeresultsbyset and createclusearchdb: with n entries
// and t threads, thread i takes one contiguous block of n / t entries, the
// first n mod t threads one entry more.
#ifndef QUELMO_STATIC_SPLIT_H
#define QUELMO_STATIC_SPLIT_H

#include <algorithm>
#include <cstddef>
#include <utility>

inline std::pair<size_t, size_t> staticBlock(size_t n, size_t thread, size_t threads) {
    const size_t share = n / threads;
    const size_t extra = n % threads;
    const size_t start = thread * share + std::min(thread, extra);
    return std::make_pair(start, start + share + (thread < extra ? 1 : 0));
}

#endif
