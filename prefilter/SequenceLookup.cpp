// Flat residue store of a target range.
#include "SequenceLookup.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "ParallelCopy.h"
#include "Sequence.h"
#include "Util.h"

// Stores sequences back to back, a sequence's length being the gap to the next offset. The
// two-argument constructor allocates both arrays, to be filled by addSequence or
// initLookupByExternalDataCopy; the one-argument form owns nothing and has no data until
// initLookupByExternalData attaches arrays. A closing offset equal to dataSize gives the last
// sequence its length.
SequenceLookup::SequenceLookup(size_t sequenceCount, size_t dataSize)
    : sequenceCount(sequenceCount), dataSize(dataSize), nextIndex(0), nextOffset(0), externalData(false) {
    data = static_cast<char *>(malloc(dataSize + 1));
    Util::checkAllocation(data, "Can not allocate data memory in SequenceLookup");
    data[dataSize] = 0;
    offsets = nullptr;
    // An overflowing byte count leaves the pointer null for the check below.
    if (sequenceCount < std::numeric_limits<size_t>::max() / sizeof(size_t) - 1) {
        offsets = static_cast<size_t *>(malloc((sequenceCount + 1) * sizeof(size_t)));
    }
    Util::checkAllocation(offsets, "Can not allocate offsets memory in SequenceLookup");
    offsets[sequenceCount] = dataSize;
}

SequenceLookup::SequenceLookup(size_t sequenceCount)
    : sequenceCount(sequenceCount), data(nullptr), dataSize(0), offsets(nullptr), nextIndex(0), nextOffset(0),
      externalData(true) {}

SequenceLookup::~SequenceLookup() {
    if (!externalData) {
        free(data);
        free(offsets);
    }
}

// Writes only its own index and byte range, so calls may come in any order, but gaps between
// ranges would lengthen the sequence before them.
void SequenceLookup::addSequence(const unsigned char *codes, int length, size_t index, size_t offset) {
    offsets[index] = offset;
    // An empty sequence may come without any buffer.
    if (length > 0) {
        memcpy(data + offset, codes, static_cast<size_t>(length));
    }
}

// Appends at a cursor that the indexed overload does not move.
void SequenceLookup::addSequence(Sequence *sequence) {
    offsets[nextIndex] = nextOffset;
    memcpy(data + nextOffset, sequence->codes, static_cast<size_t>(sequence->length));
    nextIndex++;
    nextOffset += static_cast<size_t>(sequence->length);
}

void SequenceLookup::initLookupByExternalData(char *externalDataPtr, size_t size, size_t *externalOffsets) {
    data = externalDataPtr;
    dataSize = size;
    offsets = externalOffsets;
}

// The sizes come from the two-argument constructor; terminator and closing offset are copied too.
void SequenceLookup::initLookupByExternalDataCopy(const char *externalDataPtr, const size_t *externalOffsets) {
    parallelCopy(data, externalDataPtr, dataSize + 1);
    parallelCopy(offsets, externalOffsets, (sequenceCount + 1) * sizeof(size_t));
}
