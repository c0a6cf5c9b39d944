// Filling, sorting and symmetrising the neighbour lists of the similarity graph.
#include "AlignmentSymmetry.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fast_float/fast_float.h>
#include <omp.h>

#include "Debug.h"
#include "KeyLookup.h"
#include "ResultEntry.h"
#include "Util.h"

namespace {

// Moves past the current field and the separators behind it. A newline or terminator stops both
// loops, so the pointer cannot slip into the next line: on "12\t\t0.9\n" the first call lands on
// the 0 and the second on the newline.
const char *skipField(const char *p) {
    while (*p != '\t' && *p != ' ' && *p != '\n' && *p != '\0') {
        p++;
    }
    while (*p == '\t' || *p == ' ') {
        p++;
    }
    return p;
}

// Start of field `column` (from 0) of a line whose fields are separated by
// runs of tabs or blanks.
const char *fieldStart(const char *line, int column) {
    const char *p = line;
    // On a line with too few fields p stays at the newline or terminator, and the number parsers
    // then see empty text.
    for (int c = 0; c < column; c++) {
        p = skipField(p);
    }
    return p;
}

// from_chars needs an explicit end, so the field is measured first. Text that is not a number
// leaves the value at 0.0.
double parseFloatField(const char *p) {
    double value = 0.0;
    const char *end = p;
    while (*end != '\t' && *end != ' ' && *end != '\n' && *end != '\0') {
        end++;
    }
    fast_float::from_chars(p, end, value);
    return value;
}

// Turns a score into the 16-bit pattern of a signed value: 856.7 becomes 856, 40000 becomes 32767,
// and -5.9 becomes -5, stored as 65531.
unsigned short saturate(double value) {
    // truncation toward zero, then into the signed 16-bit range above -32768
    if (!(value > -32767.0)) {
        // The test above is negated so that NaN, which fails every comparison, also ends up here
        // instead of reaching the cast to int, where it would be undefined.
        value = -32767.0;
    } else if (value > 32767.0) {
        value = 32767.0;
    }
    return static_cast<unsigned short>(static_cast<short>(static_cast<int>(value)));
}

} // namespace

// readInData calls this once before its parallel loop, so an unsupported type ends the run before
// any entry is parsed. Clustering results pass although lineScore reads no number from them.
void AlignmentSymmetry::checkScoreFormat(int baseType) {
    if (baseType != Dbtype::Alignment && baseType != Dbtype::Prefilter && baseType != Dbtype::BiDirectionalPrefilter &&
        baseType != Dbtype::Clustering) {
        Debug(Debug::ERROR) << "Alignment format is not supported!\n";
        EXIT(EXIT_FAILURE);
    }
}

// 1000 is what lineScore gives an alignment line whose field 2 is 1.0, so an empty entry's link to
// itself ranks like such a line. 0xFFFF reads as -1 when compared signed.
unsigned short AlignmentSymmetry::emptyEntryScore(int baseType, int similarityType) {
    if (baseType == Dbtype::Alignment && similarityType != 1) {
        return 1000;
    }
    return 0xFFFF;
}

// For alignments, similarityType 1 takes field 1 unscaled. Other values take field 2 times 1000,
// which keeps three decimals in an integer: 0.875 is stored as 875.
unsigned short AlignmentSymmetry::lineScore(const char *line, int baseType, int similarityType) {
    switch (baseType) {
    case Dbtype::Alignment:
        if (similarityType == 1) {
            return saturate(parseFloatField(fieldStart(line, 1)));
        }
        return saturate(parseFloatField(fieldStart(line, 2)) * 1000.0);
    case Dbtype::Prefilter:
    case Dbtype::BiDirectionalPrefilter: {
        // Only the magnitude counts: -57 and 57 both give 57.
        const long long score = std::strtoll(fieldStart(line, 1), nullptr, 10);
        return saturate(static_cast<double>(score < 0 ? -score : score));
    }
    default:
        return 0xFFFF;
    }
}

// elementOffsets needs n + 1 values, and each list needs at least one slot, even for an empty
// entry, because that entry is given a link to itself. Lists are filled independently, so the
// threads need no locks.
void AlignmentSymmetry::readInData(DBReader<unsigned int> *resultReader, DBReader<unsigned int> *sequenceReader,
                                   unsigned int **elementLookupTable, unsigned short **scoreLookupTable,
                                   int similarityType, const size_t *elementOffsets) {
    const size_t n = sequenceReader->getSize();
    const int baseType = Dbtype::base(resultReader->getDbtype());
    // Without a score table the base type is not checked, so link lists can be read from other
    // result types too.
    if (scoreLookupTable != nullptr) {
        checkScoreFormat(baseType);
    }
    const int threads = resultReader->getThreads();
    const KeyLookup sequenceIds(*sequenceReader);
    const KeyLookup resultIds(*resultReader);
    Debug::Progress progress(n);
    const size_t blockSize = 1000000;
    // Rounded up: 2,500,000 sequences make three blocks, the last one half full, and zero
    // sequences make none.
    const size_t blocks = (n + blockSize - 1) / blockSize;
    for (size_t block = 0; block < blocks; block++) {
        const size_t start = block * blockSize;
        const size_t end = std::min(start + blockSize, n);
#pragma omp parallel for schedule(dynamic, 100) num_threads(threads)
        for (size_t i = start; i < end; i++) {
            const int thread = omp_get_thread_num();
            progress.updateProgress();
            const unsigned int key = sequenceReader->getDbKey(i);
            // The entry is looked up by key because position i belongs to the sequence database
            // and need not be the same position in the result database.
            const char *data = ResultEntry::read(*resultReader, resultIds.getId(key), thread);
            const size_t slots = elementOffsets[i + 1] - elementOffsets[i];
            if (*data == '\0') {
                elementLookupTable[i][0] = static_cast<unsigned int>(i);
                if (scoreLookupTable != nullptr) {
                    scoreLookupTable[i][0] = emptyEntryScore(baseType, similarityType);
                }
                continue;
            }
            size_t j = 0;
            while (*data != '\0') {
                // Tested before anything is stored, so surplus lines are reported and dropped
                // rather than written into the next list.
                if (j >= slots) {
                    Debug(Debug::ERROR) << "Set " << i << " has more elements than allocated (" << slots << ")!\n";
                    break;
                }
                char keyText[256];
                Util::parseKey(data, keyText);
                const unsigned int targetKey = static_cast<unsigned int>(std::strtoul(keyText, nullptr, 10));
                const unsigned int targetId = sequenceIds.getId(targetKey);
                // UINT_MAX is the lookup's answer for an unknown key. It must not enter a list,
                // since later passes use the stored ids as array indexes.
                if (targetId == UINT_MAX) {
                    Debug(Debug::ERROR) << "Element " << keyText
                                        << " contained in some alignment list, but not contained in the sequence "
                                           "database!\n";
                    EXIT(EXIT_FAILURE);
                }
                if (scoreLookupTable != nullptr) {
                    scoreLookupTable[i][j] = lineScore(data, baseType, similarityType);
                }
                elementLookupTable[i][j] = targetId;
                j++;
                const char *lineEnd = std::strchr(data, '\n');
                // A last line without a newline has been stored by now and ends the entry.
                if (lineEnd == nullptr) {
                    break;
                }
                data = lineEnd + 1;
            }
        }
        // Done between blocks, after the loop's closing barrier, when no thread still holds a
        // pointer into the result data.
        resultReader->remapData();
    }
}

// The binary search in findMissingLinks relies on this order. Scores filled in before this call
// would no longer match their ids.
void AlignmentSymmetry::sortElements(unsigned int **elementLookupTable, const size_t *elementOffsets, size_t n) {
#pragma omp parallel for schedule(dynamic, 1000)
    for (size_t i = 0; i < n; i++) {
        std::sort(elementLookupTable[i], elementLookupTable[i] + (elementOffsets[i + 1] - elementOffsets[i]));
    }
}

// Works in two passes: threads count the missing links per target list, then a serial pass turns
// the counts into new offsets. Lists must be sorted and hold ids below n. The list contents are
// not moved here.
size_t AlignmentSymmetry::findMissingLinks(unsigned int **elementLookupTable, size_t *offsets, size_t n, int threads) {
    const size_t cells = n * static_cast<size_t>(threads);
    // One cell is allocated even for an empty graph. The nothrow form returns null on failure,
    // which is what checkAllocation tests.
    unsigned int *missing = new (std::nothrow) unsigned int[cells == 0 ? 1 : cells];
    Util::checkAllocation(missing, "Can not allocate memory in findMissingLinks");
    std::memset(missing, 0, sizeof(unsigned int) * cells);
#pragma omp parallel for schedule(dynamic, 1000) num_threads(threads)
    for (size_t i = 0; i < n; i++) {
        const int thread = omp_get_thread_num();
        const size_t length = offsets[i + 1] - offsets[i];
        for (size_t k = 0; k < length; k++) {
            const unsigned int c = elementLookupTable[i][k];
            const unsigned int *list = elementLookupTable[c];
            const size_t listLength = offsets[c + 1] - offsets[c];
            // In the list [1, 4, 7] a search for 5 stops at 7, so the link is missing; a search
            // for 9 stops at the end, which has to be tested before it is read.
            const unsigned int *found = std::lower_bound(list, list + listLength, static_cast<unsigned int>(i));
            if (found == list + listLength || *found != i) {
                // Each target has one counter per thread, so no atomics are needed. A target
                // listed twice is counted twice, matching addMissingLinks, which also appends once
                // per listing.
                missing[static_cast<size_t>(c) * threads + thread]++;
            }
        }
    }
    // offsets[i+1] still holds the old end of list i while list i is resized
    size_t total = 0;
    // Offsets [0, 2, 3] with one link missing from list 1 become [0, 2, 4]. The old end must be
    // saved because offsets[i] was overwritten in the step before.
    size_t previousOldEnd = 0;
    for (size_t i = 0; i < n; i++) {
        size_t length = offsets[i + 1] - previousOldEnd;
        previousOldEnd = offsets[i + 1];
        for (int t = 0; t < threads; t++) {
            length += missing[i * threads + t];
        }
        offsets[i] = total;
        total += length;
    }
    offsets[n] = total;
    delete[] missing;
    return total;
}

// The list pointers must already follow newOffsets, with the old links in the first slots of each
// list. newOffsets has to come from findMissingLinks on the same links, or the free slots will not
// match the links added here.
void AlignmentSymmetry::addMissingLinks(unsigned int **elementLookupTable, const size_t *oldOffsets,
                                        const size_t *newOffsets, size_t n, unsigned short **scoreLookupTable) {
    // Threads claim the free slots of a list with an atomic cursor; sorting
    // each list's added links by the listing sequence afterwards gives the
    // order of a serial pass in ascending j.
    std::vector<std::atomic<size_t>> fill(n);
    for (size_t c = 0; c < n; c++) {
        // The cursor starts behind the old links: with 3 old links in 5 slots, the additions get
        // positions 3 and 4.
        fill[c].store(oldOffsets[c + 1] - oldOffsets[c], std::memory_order_relaxed);
    }
    Debug::Progress progress(n);
#pragma omp parallel for schedule(dynamic, 1000)
    for (size_t j = 0; j < n; j++) {
        progress.updateProgress();
        const size_t oldLength = oldOffsets[j + 1] - oldOffsets[j];
        const size_t newLength = newOffsets[j + 1] - newOffsets[j];
        if (newLength < oldLength) {
            Debug(Debug::ERROR) << "SetId=" << j << " NewElementSize(" << newLength << ") < OldElementSize("
                                << oldLength << ") in addMissingLinks";
            EXIT(EXIT_FAILURE);
        }
        for (size_t k = 0; k < oldLength; k++) {
            const unsigned int c = elementLookupTable[j][k];
            // Checked before c indexes the offsets and lists, where a free-slot mark would reach
            // far outside them.
            if (c == FREE_SLOT || c >= n) {
                Debug(Debug::ERROR) << "currElm > dbSize in element list (addMissingLinks). This should not happen.\n";
                EXIT(EXIT_FAILURE);
            }
            const size_t cOldLength = oldOffsets[c + 1] - oldOffsets[c];
            const size_t cNewLength = newOffsets[c + 1] - newOffsets[c];
            unsigned int *list = elementLookupTable[c];
            // Only the old part is searched. It is not written during this loop, whereas the slots
            // behind it may be filled by other threads at the same moment.
            if (std::find(list, list + cOldLength, static_cast<unsigned int>(j)) != list + cOldLength) {
                continue;
            }
            // fetch_add hands every thread a different slot. Relaxed order is enough, because the
            // slots are read again only after the barrier that ends this loop.
            const size_t pos = fill[c].fetch_add(1, std::memory_order_relaxed);
            if (pos >= cNewLength) {
                Debug(Debug::ERROR) << "pos(" << pos << ") > newCurrElementSize(" << cNewLength
                                    << "). This should not happen.\n";
                EXIT(EXIT_FAILURE);
            }
            list[pos] = static_cast<unsigned int>(j);
            scoreLookupTable[c][pos] = scoreLookupTable[j][k];
        }
    }
#pragma omp parallel
    {
        std::vector<std::pair<unsigned int, unsigned short>> added;
#pragma omp for schedule(dynamic, 1000)
        for (size_t c = 0; c < n; c++) {
            const size_t oldLength = oldOffsets[c + 1] - oldOffsets[c];
            const size_t end = fill[c].load(std::memory_order_relaxed);
            // The cursor never drops below the old length, so the subtraction cannot wrap. Fewer
            // than two added links are already in order.
            if (end - oldLength < 2) {
                continue;
            }
            added.clear();
            for (size_t p = oldLength; p < end; p++) {
                added.emplace_back(elementLookupTable[c][p], scoreLookupTable[c][p]);
            }
            // one listing sequence adds the same link twice only for a repeated
            // line, whose copies come from one thread in line order
            std::stable_sort(added.begin(), added.end(),
                             [](const std::pair<unsigned int, unsigned short> &a,
                                const std::pair<unsigned int, unsigned short> &b) { return a.first < b.first; });
            for (size_t p = oldLength; p < end; p++) {
                elementLookupTable[c][p] = added[p - oldLength].first;
                scoreLookupTable[c][p] = added[p - oldLength].second;
            }
        }
    }
}
