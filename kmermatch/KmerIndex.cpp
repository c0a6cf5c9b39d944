// Writer and search cursor of the linear-search k-mer grid (see KmerIndex.h).
#include "KmerIndex.h"

#include "Debug.h"
#include "IndexEntryWriter.h"
#include "PrefilteringIndexReader.h"

// Multiplies up alphabetSize^kmerSize and rounds up to whole cells: 4^8 = 65536 codes give 65535 /
// 32768 + 1 = 2 cells. alphabetSize must be above zero, as it is a divisor.
uint64_t KmerIndex::cellCount(int alphabetSize, int kmerSize) {
    if (kmerSize < 1) {
        return 1;
    }
    uint64_t codes = 1;
    for (int i = 0; i < kmerSize; i++) {
        // Tested before the multiplication, so codes cannot wrap around to a small number; on
        // overflow the result is the cell count of the full 64-bit range, 2^49, which the writer's
        // constructor refuses.
        if (codes > UINT64_MAX / static_cast<uint64_t>(alphabetSize)) {
            return UINT64_MAX / GRID_SIZE + 1;
        }
        codes *= static_cast<uint64_t>(alphabetSize);
    }
    return (codes - 1) / GRID_SIZE + 1;
}

KmerIndex::KmerIndex(int alphabetSize, int kmerSize)
    : tableSize(cellCount(alphabetSize, kmerSize)), offsets(nullptr), currentCellStart(0), entryIndex(-1), cellIndex(0),
      entryCount(0), externalData(false), entries(nullptr) {
    // the grid holds one offset per cell; refuse a grid that cannot be held
    // instead of failing inside the allocator
    const uint64_t limit = static_cast<uint64_t>(1) << 30;
    if (tableSize > limit) {
        Debug(Debug::ERROR) << "The k-mer grid of " << kmerSize << "-mers over " << alphabetSize << " letters needs "
                            << tableSize << " cells; choose a smaller -k or --alph-size for the linear-search index\n";
        EXIT(EXIT_FAILURE);
    }
    // One counter more than there are cells: it stays 0 while records are added and receives the
    // total in finish().
    counts.assign(tableSize + 1, 0);
    buffer.reserve(GRID_SIZE);
}

// Both arrays are borrowed and must outlive the cursor. offsets needs one element beyond the last
// cell, equal to entryCount, because first() and next() look at the end of the current cell.
KmerIndex::KmerIndex(const KmerIndexEntry *entries, const uint64_t *offsets, uint64_t entryCount)
    : tableSize(0), offsets(offsets), currentCellStart(0), entryIndex(-1), cellIndex(0), entryCount(entryCount),
      externalData(true), entries(entries) {}

KmerIndex::~KmerIndex() {}

void KmerIndex::startEntries(DBWriter &writer) {
    Debug(Debug::INFO) << "Write ENTRIES (" << PrefilteringIndexReader::ENTRIES << ")\n";
    writer.writeStart(0);
}

void KmerIndex::flushBuffer(DBWriter &writer) {
    if (!buffer.empty()) {
        writer.writeAdd(reinterpret_cast<const char *>(buffer.data()), buffer.size() * sizeof(KmerIndexEntry), 0);
        buffer.clear();
    }
}

// Codes must arrive in ascending order, as records are written in call order and located later
// through the cell offsets alone. Code 70000 goes to cell 2 (start 65536) with low part 4464, or
// 37232 with the reverse bit.
void KmerIndex::addRecord(DBWriter &writer, uint64_t code, bool reverse, unsigned int seqId, short pos, short seqLen) {
    const uint64_t cell = code / GRID_SIZE;
    if (cell >= tableSize) {
        Debug(Debug::ERROR) << "addElement overflows. Current write position is " << buffer.size() << "\n";
        EXIT(EXIT_FAILURE);
    }
    if (cell * GRID_SIZE != currentCellStart) {
        flushBuffer(writer);
        currentCellStart = cell * GRID_SIZE;
    }
    counts[cell]++;
    // The buffer holds one cell at a time, and distinct codes fill at most 32768 records of it;
    // more means that codes were repeated.
    if (buffer.size() >= GRID_SIZE) {
        Debug(Debug::ERROR) << "addElement overflows. Current write position is " << buffer.size() << "\n";
        EXIT(EXIT_FAILURE);
    }
    KmerIndexEntry entry;
    entry.seqId = seqId;
    entry.kmerLow = static_cast<unsigned short>((code % GRID_SIZE) | (reverse ? 0x8000u : 0u));
    entry.pos = pos;
    entry.seqLen = seqLen;
    buffer.push_back(entry);
    entryCount++;
}

void KmerIndex::finish(DBWriter &writer) {
    // The last cell is still buffered and has to be written before the entry is closed.
    flushBuffer(writer);
    writer.writeEnd(PrefilteringIndexReader::ENTRIES, 0);
    writer.alignToPageSize(0);
    // exclusive prefix sums: offsets[0] = 0, offsets[c+1] = offsets[c] + count(c)
    uint64_t sum = 0;
    // Works in place: counts 2, 0, 3 and the spare 0 become offsets 0, 2, 2, 5. An empty cell
    // shares its offset with the next one. No record can be added afterwards, since the counters
    // are gone.
    for (uint64_t c = 0; c <= tableSize; c++) {
        const uint64_t count = counts[c];
        counts[c] = sum;
        sum += count;
    }
    IndexEntryWriter::writeEntry(writer, PrefilteringIndexReader::ENTRIESOFFSETS, "ENTRIESOFFSETS", counts.data(),
                                 counts.size() * sizeof(uint64_t), 0);
    const uint64_t gridSize = GRID_SIZE;
    IndexEntryWriter::writeEntry(writer, PrefilteringIndexReader::ENTRIESGRIDSIZE, "ENTRIESGRIDSIZE", &gridSize,
                                 sizeof(gridSize), 0);
    IndexEntryWriter::writeEntry(writer, PrefilteringIndexReader::ENTRIESNUM, "ENTRIESNUM", &entryCount,
                                 sizeof(entryCount), 0);
}

bool KmerIndex::first() {
    if (entryCount == 0) {
        entryIndex = -1;
        return false;
    }
    entryIndex = 0;
    cellIndex = 0;
    // Skips leading empty cells: offsets 0, 0, 2 start in cell 1. It ends because at least one
    // entry exists.
    while (offsets[cellIndex + 1] < 1) {
        cellIndex++;
    }
    return true;
}

// Call first() beforehand to set the position. After a false return the index is past the last
// entry, so current() and currentCode() must not be used.
bool KmerIndex::next() {
    entryIndex++;
    if (static_cast<uint64_t>(entryIndex) >= entryCount) {
        return false;
    }
    // Keeps cellIndex on the cell of the entry, which currentCode() needs for the high part of the
    // code. With offsets 0, 2, 2, 5 entry 2 moves from cell 0 across the empty cell 1 to cell 2.
    while (static_cast<uint64_t>(entryIndex) >= offsets[cellIndex + 1]) {
        cellIndex++;
    }
    return true;
}
