// DBReader: the sort modes. After parsing, the records are put into key order
// (unless the mode keeps file order or sorts physically) and, for the modes
// that order local ids differently, the two inverse id maps are built. Large
// arrays are sorted with ips4o on all threads.
#include "DBReader.h"

#include <algorithm>
#include <random>
#include <vector>

#include <ips4o.hpp>
#include <omp.h>

#include "Util.h"

namespace {

// ips4o sorts in parallel only where the array is large enough to pay off.
template <typename It, typename Comp> void sortMaybeParallel(It begin, It end, size_t elementBytes, Comp comp) {
    size_t n = static_cast<size_t>(end - begin);
    int maxThreads = omp_get_max_threads();
    // The size is counted in whole 2048-byte units, and the parallel sort needs four per thread.
    // With 8 threads and 16-byte elements it starts at 4096 elements.
    if (maxThreads <= 1 || n * elementBytes / 2048 < 4 * static_cast<size_t>(maxThreads)) {
        ips4o::sort(begin, end, comp);
    } else {
        ips4o::parallel::sort(begin, end, comp);
    }
}

} // namespace

// localToPos must hold each position from 0 to size - 1 exactly once; otherwise some slots of
// positionToLocal stay unset and threads may write the same slot. The input 2, 0, 1 is copied to
// localToPosition and gives positionToLocal 1, 2, 0.
template <typename T> void DBReader<T>::buildIdMaps(const unsigned int *localToPos) {
    // Memory is counted only for the first build, because a later one replaces the arrays with new
    // ones of the same size.
    if (positionToLocal == nullptr) {
        incrementMemory(size * 2 * sizeof(unsigned int));
    }
    delete[] positionToLocal;
    delete[] localToPosition;
    positionToLocal = new unsigned int[size];
    localToPosition = new unsigned int[size];
#pragma omp parallel for schedule(static) num_threads(threads) if (size > 100000)
    for (size_t i = 0; i < size; ++i) {
        localToPosition[i] = localToPos[i];
        positionToLocal[localToPos[i]] = static_cast<unsigned int>(i);
    }
}

// String keys support only the sort by key: in other modes the records stay as they were parsed,
// and no id maps are built.
template <> void DBReader<std::string>::sortIndex(bool isSortedByKey) {
    if (sortMode == OrderByKey && !isSortedByKey) {
        sortMaybeParallel(index, index + size, sizeof(Index), Index::compareById);
    }
}

// Works in two stages: the records are first put into key order, then the mode's own order is
// expressed through the maps. The maps store positions in the index array, so no record may move
// after they are built.
template <> void DBReader<unsigned int>::sortIndex(bool isSortedByKey) {
    // Stays empty if the records were already in key order; the OrderByLine case below uses that
    // to tell that line and position are equal.
    std::vector<unsigned int> originalLine;
    if (!isSortedByKey && sortMode != OrderAsFile && sortMode != OrderPhysical) {
        if (sortMode == OrderByLine) {
            // Mode 4 needs each record's line number: sort positions, then
            // gather the records along the permutation.
            originalLine.resize(size);
#pragma omp parallel for schedule(static) num_threads(threads) if (size > 100000)
            for (size_t i = 0; i < size; ++i) {
                originalLine[i] = static_cast<unsigned int>(i);
            }
            ips4o::parallel::sort(originalLine.begin(), originalLine.end(), sortIndecesById(index));
            Index *sorted = new (std::nothrow) Index[size];
            Util::checkAllocation(sorted, "Cannot allocate index memory in DBReader");
#pragma omp parallel for schedule(static) num_threads(threads) if (size > 100000)
            for (size_t i = 0; i < size; ++i) {
                sorted[i] = index[originalLine[i]];
            }
            // The old array is released with delete[], so index must come from new[] here. Until
            // this line both arrays exist, which doubles the index memory for a moment.
            delete[] index;
            index = sorted;
        } else {
            ips4o::parallel::sort(index, index + size, [](const Index &a, const Index &b) { return a.id < b.id; });
        }
    }

    std::vector<unsigned int> order;
    bool needMaps = sortMode == OrderByLength || sortMode == OrderByOffset || sortMode == OrderByLine ||
                    sortMode == OrderShuffled || sortMode == OrderByKeyAndOffset;
    switch (sortMode) {
    case OrderByLength: {
        std::vector<std::pair<unsigned int, uint64_t>> pairs(size);
        for (size_t i = 0; i < size; ++i) {
            // The position travels with the length, so after sorting the first members list the
            // positions in the new local order while the records stay in place.
            pairs[i] = std::make_pair(static_cast<unsigned int>(i), index[i].length);
        }
        ips4o::parallel::sort(pairs.begin(), pairs.end(), comparePairBySeqLength);
        order.resize(size);
        for (size_t i = 0; i < size; ++i) {
            order[i] = pairs[i].first;
        }
        break;
    }
    case OrderByOffset: {
        bool offsetsAscend = true;
        for (size_t i = 1; i < size && offsetsAscend; ++i) {
            offsetsAscend = index[i].offset >= index[i - 1].offset;
        }
        // If key order and offset order agree, local ids equal positions and no maps are needed.
        // The mode stored in the reader changes too, so later checks of sortMode see OrderNatural.
        if (offsetsAscend && isSortedByKey) {
            sortMode = OrderNatural;
            needMaps = false;
            break;
        }
        std::vector<std::pair<unsigned int, size_t>> pairs(size);
        for (size_t i = 0; i < size; ++i) {
            pairs[i] = std::make_pair(static_cast<unsigned int>(i), index[i].offset);
        }
        ips4o::parallel::sort(pairs.begin(), pairs.end(), comparePairByOffset);
        order.resize(size);
        for (size_t i = 0; i < size; ++i) {
            order[i] = pairs[i].first;
        }
        break;
    }
    case OrderByLine: {
        // localToPosition[line] = position of that line's record.
        order.resize(size);
        if (originalLine.empty()) {
            for (size_t i = 0; i < size; ++i) {
                order[i] = static_cast<unsigned int>(i);
            }
        } else {
            for (size_t p = 0; p < size; ++p) {
                // Inverts the permutation. Keys 30, 10, 20 in the file give originalLine 1, 2, 0
                // and thus order 2, 0, 1: the first line, key 30, sits at position 2.
                order[originalLine[p]] = static_cast<unsigned int>(p);
            }
        }
        break;
    }
    case OrderShuffled: {
        std::vector<size_t> positions(size);
        for (size_t i = 0; i < size; ++i) {
            positions[i] = i;
        }
        // The fixed seed and the plain modulo keep the order reproducible: the standard defines
        // the output of mt19937 exactly, but not that of std::shuffle or the distributions.
        std::mt19937 rng(0);
        for (size_t i = size; i > 1; --i) {
            // Uniform position in [0, i) from 32-bit draws, same on every run.
            size_t j = static_cast<size_t>(static_cast<uint64_t>(rng()) % i);
            std::swap(positions[i - 1], positions[j]);
        }
        order.resize(size);
        for (size_t i = 0; i < size; ++i) {
            order[i] = static_cast<unsigned int>(positions[i]);
        }
        break;
    }
    case OrderByKeyAndOffset: {
        // The key sort leaves records with equal keys in no fixed order, so this mode sorts again
        // with the offset included. The pairs hold copies of the records, and index itself is
        // unchanged.
        std::vector<std::pair<unsigned int, Index>> pairs(size);
        for (size_t i = 0; i < size; ++i) {
            pairs[i] = std::make_pair(static_cast<unsigned int>(i), index[i]);
        }
        ips4o::parallel::sort(pairs.begin(), pairs.end(), comparePairByIdAndOffset);
        order.resize(size);
        for (size_t i = 0; i < size; ++i) {
            order[i] = pairs[i].first;
        }
        break;
    }
    // The one case in this switch that moves the records themselves. Local id and position stay
    // the same, so it needs no maps, but key order is given up.
    case OrderPhysical:
        sortMaybeParallel(index, index + size, sizeof(Index), Index::compareByOffset);
        break;
    default:
        break;
    }
    if (needMaps) {
        buildIdMaps(order.data());
    }
}

// weights[i] belongs to the record at position i of the current index, so the array needs size
// elements in that order. It is read only during the call.
template <> void DBReader<unsigned int>::sortIndex(float *weights) {
    sortMode = OrderByWeight;
    std::vector<std::pair<unsigned int, float>> pairs(size);
    for (size_t i = 0; i < size; ++i) {
        pairs[i] = std::make_pair(static_cast<unsigned int>(i), weights[i]);
    }
    sortMaybeParallel(pairs.begin(), pairs.end(), sizeof(pairs[0]), comparePairByWeight);
    std::vector<unsigned int> order(size);
    for (size_t i = 0; i < size; ++i) {
        order[i] = pairs[i].first;
    }
    buildIdMaps(order.data());
}

// Weights have no effect for string keys; the mode, the records and the maps stay as they are.
template <> void DBReader<std::string>::sortIndex(float *) {}

// The specialisations of sortIndex must stay above these lines, as C++ requires them to be
// declared before the class is instantiated.
template class DBReader<unsigned int>;
template class DBReader<std::string>;
