// memcpy of a large block on all threads: a copied index of gigabytes would
// otherwise be read, page-faulted and written by one core before the search.
#ifndef QUELMO_PARALLELCOPY_H
#define QUELMO_PARALLELCOPY_H

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

inline void parallelCopy(void *to, const void *from, size_t bytes) {
    const size_t piece = size_t(4) << 20;
    const size_t pieces = (bytes + piece - 1) / piece;
#pragma omp parallel for schedule(dynamic, 1) if (pieces > 1)
    for (size_t p = 0; p < pieces; p++) {
        const size_t at = p * piece;
        memcpy(static_cast<char *>(to) + at, static_cast<const char *>(from) + at, std::min(piece, bytes - at));
    }
}

#endif
