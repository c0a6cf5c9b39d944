// Build of the symmetric similarity graph for set cover and connected
// component: count the lines of every entry, read the lists, sort them to
// find the missing reverse links, enlarge the arrays once, read the lists
// again with scores in file order and fill in the reverse links.
#include <algorithm>
#include <cstring>
#include <new>

#include <omp.h>

#include "AlignmentSymmetry.h"
#include "ClusteringAlgorithms.h"
#include "Debug.h"
#include "KeyLookup.h"
#include "Timer.h"
#include "Util.h"

namespace {

// Builds the link lists as slices of one flat array, with a parallel array of scores. Two sets of
// offsets are in play: elementOffsets keeps the lengths read from the result, while newOffsets
// includes room for the reverse links. setupPointers turns either set into list pointers and ends
// the program if an offset exceeds the allocation. At the end the caller's offsets take the
// enlarged values, and the set sizes are stored for initClustersizes.
template <typename T> void setupPointers(T *array, T **lookup, const size_t *offsets, size_t n, size_t allocated) {
    // offsets[n], the end of the last list, is checked as well
    for (size_t i = 0; i <= n; i++) {
        if (offsets[i] > allocated) {
            Debug(Debug::ERROR) << "Error in setupPointers. totalElementCount (" << allocated << ") < elementOffset["
                                << i << "] (" << offsets[i] << ")\n";
            EXIT(EXIT_FAILURE);
        }
        if (i < n) {
            lookup[i] = array + offsets[i];
        }
    }
}

} // namespace

// Expects elements to come from new[], since it is deleted and replaced here, and elementOffsets
// to have n + 1 slots.
void ClusteringAlgorithms::readInClusterData(unsigned int **elementLookupTable, unsigned int *&elements,
                                             unsigned short **scoreLookupTable, unsigned short *&scores,
                                             size_t *elementOffsets, size_t totalElementCount) {
    Timer timer;
    const size_t n = sequenceCount;
    // The lists are laid out by local id of the sequence reader, whose order differs from that of
    // the result reader, so each entry is found by key.
    const KeyLookup resultIds(*resultReader);
#pragma omp parallel for schedule(dynamic, 1000) num_threads(threads)
    for (size_t i = 0; i < n; i++) {
        const int thread = omp_get_thread_num();
        const unsigned int key = sequenceReader->getDbKey(i);
        const size_t id = resultIds.getId(key);
        const char *data = resultReader->getData(id, thread);
        if (*data == '\0') {
            // An empty entry still takes one slot. The rule has to match the count in execute,
            // which sized the elements array.
            elementOffsets[i] = 1;
        } else {
            elementOffsets[i] = static_cast<size_t>(std::count(data, data + resultReader->getEntryLen(id), '\n'));
        }
    }
    // Turns counts into start offsets in place: counts 3, 1, 2 become 0, 3, 4, and the sum 6 goes
    // into elementOffsets[n].
    size_t sum = 0;
    for (size_t i = 0; i < n; i++) {
        const size_t count = elementOffsets[i];
        elementOffsets[i] = sum;
        sum += count;
    }
    elementOffsets[n] = sum;
    // the counting passes touched every page of the result: release them
    resultReader->remapData();
    setupPointers(elements, elementLookupTable, elementOffsets, n, totalElementCount);

    // This pass only serves the search for missing links, so it reads no scores. The sort below
    // loses the file order, which is why the entries are read again later.
    AlignmentSymmetry::readInData(resultReader, sequenceReader, elementLookupTable, nullptr, 0, elementOffsets);
    Debug(Debug::INFO) << "Sort entries\n";
    AlignmentSymmetry::sortElements(elementLookupTable, elementOffsets, n);
    Debug(Debug::INFO) << "Find missing connections\n";
    size_t *newOffsets = new (std::nothrow) size_t[n + 1];
    Util::checkAllocation(newOffsets, "Can not allocate memory in findMissingLinks");
    // findMissingLinks works on a copy, because the original offsets are needed again for the
    // second read and for addMissingLinks.
    std::memcpy(newOffsets, elementOffsets, sizeof(size_t) * (n + 1));
    const size_t total = AlignmentSymmetry::findMissingLinks(elementLookupTable, newOffsets, n, threads);

    // Frees the old array before allocating the larger one, which lowers peak memory. The list
    // pointers are stale until setupPointers runs again.
    delete[] elements;
    elements = new (std::nothrow) unsigned int[total == 0 ? 1 : total];
    Util::checkAllocation(elements, "Can not allocate elements memory in readInClusterData");
    // Filling every byte with 0xFF makes each element equal to UNASSIGNED.
    std::memset(elements, 0xFF, sizeof(unsigned int) * total);
    scores = new (std::nothrow) unsigned short[total == 0 ? 1 : total];
    Util::checkAllocation(scores, "Can not allocate scores memory in readInClusterData");
    std::memset(scores, 0, sizeof(unsigned short) * total);
    Debug(Debug::INFO) << "Found " << (total - totalElementCount) << " new connections.\n";
    setupPointers(elements, elementLookupTable, newOffsets, n, total);
    setupPointers(scores, scoreLookupTable, newOffsets, n, total);

    Debug(Debug::INFO) << "Reconstruct initial order\n";
    resultReader->remapData();
    // The lists now start at newOffsets, but elementOffsets still gives the lengths to read. A
    // list that grows from 2 to 3 links gets its first two here and keeps the last slot for
    // addMissingLinks.
    AlignmentSymmetry::readInData(resultReader, sequenceReader, elementLookupTable, scoreLookupTable, similarityType,
                                  elementOffsets);
    resultReader->remapData();
    Debug(Debug::INFO) << "Add missing connections\n";
    AlignmentSymmetry::addMissingLinks(elementLookupTable, elementOffsets, newOffsets, n, scoreLookupTable);

    // Sizes come from the enlarged lists, so reverse links count towards a set.
    setClustersizes(newOffsets);
    // The strategies compute list lengths from elementOffsets; with the old values they would miss
    // the added links.
    std::memcpy(elementOffsets, newOffsets, sizeof(size_t) * (n + 1));
    delete[] newOffsets;
    Debug(Debug::INFO) << "\nTime for read in: " << timer.lap() << "\n";
}
