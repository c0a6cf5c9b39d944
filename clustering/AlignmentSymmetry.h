// The similarity graph of set-cover and connected-component clustering, read
// from a result database of a sequence database against itself and made
// symmetric: whenever A lists B but B does not list A, the link B -> A is
// added with A -> B's score. Neighbour lists live in two flat arrays (4-byte
// local ids, 2-byte scores) cut by an offset array; these operations fill,
// sort and enlarge the lists in place.
#ifndef QUELMO_ALIGNMENT_SYMMETRY_H
#define QUELMO_ALIGNMENT_SYMMETRY_H

#include <cstddef>
#include <cstdint>

#include "DBReader.h"

class AlignmentSymmetry {
  public:
    // Marks a free slot of an enlarged list while reverse links are added.
    static constexpr unsigned int FREE_SLOT = 0xFFFFFFFFu;

    // Fills list i (elementOffsets[i+1] - elementOffsets[i] slots) with the
    // local ids of the targets of sequence i's result entry, in line order;
    // an empty entry gives [i]. scoreLookupTable null: no scores are read.
    static void readInData(DBReader<unsigned int> *resultReader, DBReader<unsigned int> *sequenceReader,
                           unsigned int **elementLookupTable, unsigned short **scoreLookupTable, int similarityType,
                           const size_t *elementOffsets);
    // Sorts every list ascending by id (scores are not moved).
    static void sortElements(unsigned int **elementLookupTable, const size_t *elementOffsets, size_t n);
    // Counts the missing reverse links of sorted lists, rewrites the offsets
    // to those of the enlarged lists and returns the new total.
    static size_t findMissingLinks(unsigned int **elementLookupTable, size_t *offsets, size_t n, int threads);
    // Writes the missing reverse links into the free slots of the enlarged lists.
    static void addMissingLinks(unsigned int **elementLookupTable, const size_t *oldOffsets, const size_t *newOffsets,
                                size_t n, unsigned short **scoreLookupTable);

    // Score of one result line (first field the target key) for the base
    // type of the result database; the value is stored as 16 bits and
    // compared signed, so it saturates into [-32767, 32767] instead of
    // wrapping (-32768 is the "never assigned" mark of set cover).
    static unsigned short lineScore(const char *line, int baseType, int similarityType);
    // Score of an empty result entry.
    static unsigned short emptyEntryScore(int baseType, int similarityType);
    // Ends the process when scores of this base type cannot be read.
    static void checkScoreFormat(int baseType);
};

#endif
