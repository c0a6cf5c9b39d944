// Residue codes of every target of one target range in one flat array with
// 64-bit start offsets, so a target is fetched by its local id in constant
// time. Built by the index builder, or attached to / copied from the arrays
// of a precomputed index (then the arrays are external and never freed here).
#ifndef QUELMO_SEQUENCELOOKUP_H
#define QUELMO_SEQUENCELOOKUP_H

#include <cstddef>
#include <utility>

class Sequence;

class SequenceLookup {
  public:
    SequenceLookup(size_t sequenceCount, size_t dataSize);
    explicit SequenceLookup(size_t sequenceCount);
    ~SequenceLookup();
    SequenceLookup(const SequenceLookup &) = delete;
    SequenceLookup &operator=(const SequenceLookup &) = delete;

    void addSequence(const unsigned char *codes, int length, size_t index, size_t offset);
    void addSequence(Sequence *sequence);

    std::pair<const unsigned char *, const unsigned int> getSequence(size_t index) const {
        return std::make_pair(reinterpret_cast<const unsigned char *>(data + offsets[index]),
                              static_cast<unsigned int>(offsets[index + 1] - offsets[index]));
    }

    const char *getData() const { return data; }
    size_t getDataSize() const { return dataSize; }
    const size_t *getOffsets() const { return offsets; }
    size_t getSequenceCount() const { return sequenceCount; }

    void initLookupByExternalData(char *data, size_t dataSize, size_t *offsets);
    void initLookupByExternalDataCopy(const char *data, const size_t *offsets);

  private:
    size_t sequenceCount;
    char *data;
    size_t dataSize;
    size_t *offsets;
    size_t nextIndex;
    size_t nextOffset;
    bool externalData;
};

#endif
