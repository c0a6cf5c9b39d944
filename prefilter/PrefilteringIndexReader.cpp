// Readers of the precomputed index: recognition, build parameters, score
// lists, k-mer tables, residue stores and the embedded database copies.
// Load mode 1 copies an entry; every other mode points into the mapping
// (mode 3 touches the pages first), so the index reader must outlive them.
#include "PrefilteringIndexReader.h"

#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstdint>
#include <cstring>

#include "Dbtype.h"
#include "Debug.h"
#include "FileUtil.h"
#include "Util.h"

// Gives "x.idx" for database "x" when "x.idx.dbtype" exists, and an empty string when there is no
// index to use, so callers test the result for emptiness.
std::string PrefilteringIndexReader::searchForIndex(const std::string &db) {
    return usableIndex(indexName(db));
}

std::string PrefilteringIndexReader::usableIndex(const std::string &index) {
    // Presence is judged by the type file alone. The data, the version and the parameters are left
    // to checkIfIndexFile and the getters once a reader is open.
    if (!FileUtil::fileExists((index + ".dbtype").c_str())) {
        return "";
    }
    // Any value of the variable counts, even an empty one, because the test is for nullptr. It
    // comes after the file test so that the warning appears only when there is an index to ignore.
    if (getenv("QUELMO_IGNORE_INDEX") != nullptr) {
        Debug(Debug::WARNING) << "Ignoring precomputed index, since environment variable QUELMO_IGNORE_INDEX is set\n";
        return "";
    }
    return index;
}

// Removes at most one suffix: "db.idx" and "db.linidx" both give "db", and other paths come back
// unchanged. The order of the two tests is free, since ".linidx" ends in "nidx" and so does not
// match ".idx".
std::string PrefilteringIndexReader::dbPathWithoutIndex(const std::string &path) {
    const auto endsWith = [&](const std::string &suffix) {
        // The size test must come first: for a path shorter than the suffix the unsigned
        // subtraction would wrap and compare would throw.
        return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith(".idx")) {
        return path.substr(0, path.size() - 4);
    }
    if (endsWith(".linidx")) {
        return path.substr(0, path.size() - 7);
    }
    return path;
}

bool PrefilteringIndexReader::checkIfIndexFile(DBReader<unsigned int> *reader) {
    // getId reports an absent key as UINT_MAX, the convention that the lookups in these functions
    // test for.
    const size_t id = reader->getId(VERSION);
    if (id == UINT_MAX) {
        return false;
    }
    // Exact match: an index of version "160" is another format, not this one.
    const char *text = reader->getDataUncompressed(id);
    const size_t length = reader->getEntryLen(id);
    const std::string current = QUELMO_CURRENT_INDEX_VERSION;
    // The entry length counts one byte beyond the text, so version "16" needs length 3. With the
    // length fixed, comparing the first two bytes settles the match.
    return length == current.size() + 1 && strncmp(text, current.c_str(), current.size()) == 0;
}

namespace {
// Cuts a serialized matrix down to its name by keeping everything through the first ".out". For
// "nucl.out:abc" the marker is found at 4 and 8 characters stay, "nucl.out". Text without the
// marker is returned whole.
std::string matrixNameOf(const std::string &text) {
    const size_t pos = text.find(".out:");
    return pos == std::string::npos ? text : text.substr(0, pos + 4);
}

// For optional entries: an absent key gives nullptr and the caller picks a default. requiredData
// is the counterpart for entries that must exist.
const char *dataOf(DBReader<unsigned int> *reader, unsigned int key) {
    const size_t id = reader->getId(key);
    if (id == UINT_MAX) {
        return nullptr;
    }
    return reader->getDataUncompressed(id);
}

// Bytes of block key (0 when absent).
size_t blockLength(DBReader<unsigned int> *reader, unsigned int key) {
    const size_t id = reader->getId(key);
    return id == UINT_MAX ? 0 : reader->getEntryLen(id);
}

// Ends the process, so callers need no return after it and may rely on the checked condition from
// there on. Both file names are logged first to show which index was being read.
[[noreturn]] void failCorruptIndex(DBReader<unsigned int> *reader, const char *what) {
    Debug(Debug::ERROR) << "Invalid database read for database data file=" << reader->getDataFileName()
                        << ", database index=" << reader->getIndexFileName() << "\n";
    Debug(Debug::ERROR) << "Corrupt index: " << what << "\n";
    EXIT(EXIT_FAILURE);
}

// offsets[0..n] must start at 0, never decrease and end at last: each list
// then lies inside its array.
bool offsetsAscendTo(const size_t *offsets, size_t n, size_t last) {
    // The caller must have made sure that n + 1 values can be read. Testing the two ends first
    // avoids the scan for many bad blocks. With n = 0 the single offset must be 0 and equal last.
    if (offsets[0] != 0 || offsets[n] != last) {
        return false;
    }
    bool ascending = true;
#pragma omp parallel for schedule(static) reduction(&& : ascending) if (n > 1000000)
    for (size_t i = 0; i < n; ++i) {
        // Equal neighbours are allowed and mean an empty list. With last = 5, the offsets 0,3,3,5
        // pass, while 0,4,2,5 fail at i = 1. The reduction gives each thread its own flag and
        // joins them with && at the end.
        ascending = ascending && offsets[i] <= offsets[i + 1];
    }
    return ascending;
}

// alphabetSize^kmerSize as the k-mer table computes it; 0 for a size or
// alphabet no index is built with (k outside 1..64, no letters) and for a
// table that does not fit in memory.
size_t kmerTableSize(int alphabetSize, int kmerSize) {
    if (kmerSize < 1 || kmerSize > 64 || alphabetSize < 1) {
        return 0;
    }
    size_t size = 1;
    for (int i = 0; i < kmerSize; ++i) {
        // Tested before multiplying, so the product cannot wrap into a small, plausible size. With
        // 20 letters and 64-bit sizes, k = 6 gives 64,000,000, while k = 15 is refused because
        // 20^14 already exceeds SIZE_MAX / 20.
        if (size > SIZE_MAX / static_cast<size_t>(alphabetSize)) {
            return 0;
        }
        size *= static_cast<size_t>(alphabetSize);
    }
    return size;
}

// What the k-mer table of a split promises and the kernels rely on: both
// arrays as long as their counts, lists inside the entry array and every
// entry naming one of the split's targets.
void checkIndexTable(DBReader<unsigned int> *reader, unsigned int base, const IndexEntryLocal *entries,
                     const size_t *offsets, size_t entriesNum, size_t targetCount, size_t tableSize) {
    // Dividing the block length avoids multiplying entriesNum, which comes from the file and could
    // overflow. The length checks must precede the scans below, which read up to these counts.
    if (entriesNum > blockLength(reader, base + PrefilteringIndexReader::ENTRIES) / sizeof(IndexEntryLocal)) {
        failCorruptIndex(reader, "the k-mer entry block is shorter than its entry count");
    }
    // Compared without tableSize + 1, which wraps for a table of SIZE_MAX k-mers.
    if (tableSize >= blockLength(reader, base + PrefilteringIndexReader::ENTRIESOFFSETS) / sizeof(size_t)) {
        failCorruptIndex(reader, "the k-mer offset block is shorter than the k-mer table");
    }
    // Offset i is where the list of k-mer i begins and offset i + 1 is where it ends, so the table
    // needs tableSize + 1 offsets and the last one equals the number of entries.
    if (!offsetsAscendTo(offsets, tableSize, entriesNum)) {
        failCorruptIndex(reader, "the k-mer offsets do not ascend to the entry count");
    }
    bool known = true;
#pragma omp parallel for schedule(static) reduction(&& : known) if (entriesNum > 1000000)
    for (size_t i = 0; i < entriesNum; ++i) {
        unsigned int target;
        // The target number is the first four bytes of an entry. Copying them out puts no
        // alignment demand on the entry.
        memcpy(&target, reinterpret_cast<const char *>(entries + i), sizeof(target));
        // Targets are numbered from 0, so with a count of 10 the values 0 to 9 pass and 10 fails.
        known = known && target < targetCount;
    }
    // Acted on after the loop, because a parallel loop cannot be left early and the error should
    // be reported once, not by several threads.
    if (!known) {
        failCorruptIndex(reader, "a k-mer entry names a target beyond the target count");
    }
}

// Reads a count stored as its raw bytes in native order, the form in which createIndexFile writes
// a size_t.
size_t u64Of(DBReader<unsigned int> *reader, unsigned int key) {
    const char *data = dataOf(reader, key);
    if (data == nullptr) {
        // Asks for an id one past the last entry, which the reader rejects as an invalid read. An
        // absent key also has block length 0, so the length check below would stop it as well.
        reader->getData(reader->getSize(), 0);
    }
    if (blockLength(reader, key) < sizeof(size_t)) {
        failCorruptIndex(reader, "a count block is shorter than 8 bytes");
    }
    size_t value;
    memcpy(&value, data, sizeof(value));
    return value;
}

char *requiredData(DBReader<unsigned int> *reader, unsigned int key) {
    const size_t id = reader->getId(key);
    // An absent key ends the process through the reader's invalid-read check.
    return reader->getDataUncompressed(id == UINT_MAX ? reader->getSize() : id);
}

// Absent keys are skipped silently: touching only brings pages in early and has no effect on the
// result.
void touchKey(DBReader<unsigned int> *reader, unsigned int key) {
    const size_t id = reader->getId(key);
    if (id != UINT_MAX) {
        reader->touchData(id);
    }
}

// A stored count of 0 means one unsplit index. getMetadata makes the same change, so this also
// covers metadata that did not come through it.
int splitCount(const IndexMeta &meta) {
    return meta.splits == 0 ? 1 : meta.splits;
}

// Splits are numbered from 0, so an index with 4 splits accepts 0 to 3. Callers run this before
// they turn the number into entry keys.
void checkSplit(unsigned int split, const IndexMeta &meta) {
    if (split >= static_cast<unsigned int>(splitCount(meta))) {
        Debug(Debug::ERROR) << "Invalid split " << split << " out of " << splitCount(meta) << " chosen.\n";
        EXIT(EXIT_FAILURE);
    }
}
} // namespace

void PrefilteringIndexReader::printSummary(DBReader<unsigned int> *reader) {
    // Missing text entries are tolerated here: the version and the matrix print as empty, and the
    // generator line is left out.
    const char *version = dataOf(reader, VERSION);
    Debug(Debug::INFO) << "Index version: " << (version != nullptr ? version : "") << "\n";
    const char *generator = dataOf(reader, GENERATOR);
    if (generator != nullptr) {
        Debug(Debug::INFO) << "Generated by:  " << generator << "\n";
    }
    const char *matrix = dataOf(reader, SCOREMATRIXNAME);
    Debug(Debug::INFO) << "ScoreMatrix:  " << matrixNameOf(matrix != nullptr ? matrix : "") << "\n";
}

// meta must point to twelve ints in the field order of IndexMeta. The labels are matched by
// position, so a reordered field needs its label and the special cases below moved with it.
void PrefilteringIndexReader::printMeta(const int *meta) {
    static const char *labels[12] = {
        "MaxSeqLength: ", "KmerSize:     ", "CompBiasCorr: ", "AlphabetSize: ", "Masked:       ", "Spaced:       ",
        "KmerScore:    ", "SequenceType: ", "SourcSeqType: ", "Headers1:     ", "Headers2:     ", "Splits:       "};
    for (int i = 0; i < 12; i++) {
        // Positions 7 and 8 are seqType and srcSeqType, printed by name instead of by number.
        if (i == 7 || i == 8) {
            Debug(Debug::INFO) << labels[i] << Dbtype::name(meta[i]) << "\n";
        } else if (i == 11) {
            Debug(Debug::INFO) << labels[i] << (meta[i] == 0 ? 1 : meta[i]) << "\n";
        } else {
            Debug(Debug::INFO) << labels[i] << meta[i] << "\n";
        }
    }
}

IndexMeta PrefilteringIndexReader::getMetadata(DBReader<unsigned int> *reader) {
    IndexMeta meta;
    const char *data = requiredData(reader, META);
    // The length must be known before the copy, which always takes the full struct. A longer block
    // is accepted and its tail ignored.
    if (blockLength(reader, META) < sizeof(meta)) {
        failCorruptIndex(reader, "the metadata block is shorter than 48 bytes");
    }
    memcpy(&meta, data, sizeof(meta));
    // Normalised here so that callers can loop over splits or compare against it without treating
    // 0 apart.
    if (meta.splits == 0) {
        meta.splits = 1;
    }
    return meta;
}

// Returns the whole serialized matrix, name and content, up to the first zero byte.
// getSubstitutionMatrixName returns just the part through ".out".
std::string PrefilteringIndexReader::getSubstitutionMatrix(DBReader<unsigned int> *reader) {
    const char *data = dataOf(reader, SCOREMATRIXNAME);
    return data != nullptr ? std::string(data) : std::string();
}

std::string PrefilteringIndexReader::getSubstitutionMatrixName(DBReader<unsigned int> *reader) {
    const size_t id = reader->getId(SCOREMATRIXNAME);
    if (id == UINT_MAX) {
        return "";
    }
    const std::string text(reader->getDataUncompressed(id));
    return matrixNameOf(text);
}

std::string PrefilteringIndexReader::getSpacedPattern(DBReader<unsigned int> *reader) {
    const char *data = dataOf(reader, SPACEDPATTERN);
    return data != nullptr ? std::string(data) : std::string();
}

// Returns a default ScoreMatrix when the entry is absent. That is normal for profile databases and
// for an index without k-mer data, as createIndexFile writes no score lists for either.
ScoreMatrix PrefilteringIndexReader::getScoreMatrix(DBReader<unsigned int> *reader, unsigned int key, size_t kmerLength,
                                                    int loadMode) {
    const size_t id = reader->getId(key);
    if (id == UINT_MAX) {
        return ScoreMatrix();
    }
    const IndexMeta meta = getMetadata(reader);
    // One element for each k-mer over all letters but one. For an alphabet size of 21 this is 20^2
    // = 400 for 2-mers and 20^3 = 8000 for 3-mers.
    const size_t elementSize =
        static_cast<size_t>(std::pow(static_cast<double>(meta.alphabetSize - 1), static_cast<double>(kmerLength)));
    // Rows are padded to the next multiple of 64 above elementSize, and an exact multiple still
    // gains 64. So 400 becomes 448 and 8000 becomes 8064. This must agree with the row size of the
    // matrix that was written, or the index array would be looked for at the wrong place.
    const size_t rowSize = (elementSize / 64 + 1) * 64;
    const size_t cells = elementSize * rowSize;
    char *data = reader->getDataUncompressed(id);
    if (loadMode == 1) {
        short *score = static_cast<short *>(mem_align(64, cells * sizeof(short)));
        unsigned int *index = static_cast<unsigned int *>(mem_align(64, cells * sizeof(unsigned int)));
        memcpy(score, data, cells * sizeof(short));
        // The block holds all scores first and then all indices, so the indices start after cells
        // shorts. For 2-mers with 400 rows of 448 cells that is byte 358,400.
        memcpy(index, data + cells * sizeof(short), cells * sizeof(unsigned int));
        return ScoreMatrix(score, index, elementSize, rowSize);
    }
    if (loadMode == 3) {
        reader->touchData(id);
    }
    return ScoreMatrix(reinterpret_cast<short *>(data), reinterpret_cast<unsigned int *>(data + cells * sizeof(short)),
                       elementSize, rowSize);
}

ScoreMatrix PrefilteringIndexReader::get2MerScoreMatrix(DBReader<unsigned int> *reader, int loadMode) {
    return getScoreMatrix(reader, SCOREMATRIX2MER, 2, loadMode);
}

ScoreMatrix PrefilteringIndexReader::get3MerScoreMatrix(DBReader<unsigned int> *reader, int loadMode) {
    return getScoreMatrix(reader, SCOREMATRIX3MER, 3, loadMode);
}

// A nullptr result means that the split has no residue store, as for a split that received no
// sequences. An invalid split number or a damaged store ends the process instead.
SequenceLookup *PrefilteringIndexReader::getSequenceLookup(unsigned int split, DBReader<unsigned int> *reader,
                                                           int loadMode) {
    const IndexMeta meta = getMetadata(reader);
    checkSplit(split, meta);
    // Each split has its own key range 1000 apart, so SEQINDEXDATA (14) of split 2 is key 2014.
    // Split 0 uses the plain constants.
    const unsigned int base = split * 1000;
    if (reader->getId(base + SEQINDEXDATA) == UINT_MAX) {
        return nullptr;
    }
    char *data = requiredData(reader, base + SEQINDEXDATA);
    size_t *offsets = reinterpret_cast<size_t *>(requiredData(reader, base + SEQINDEXSEQOFFSET));
    const size_t dataSize = u64Of(reader, base + SEQINDEXDATASIZE);
    const size_t count = u64Of(reader, base + SEQCOUNT);
    // SIZE_MAX is ruled out first, since count + 1 would wrap to 0 and pass the length test. The
    // store needs one offset more than it has sequences, the last marking the end of the data.
    if (count == SIZE_MAX || count + 1 > blockLength(reader, base + SEQINDEXSEQOFFSET) / sizeof(size_t) ||
        dataSize > blockLength(reader, base + SEQINDEXDATA)) {
        failCorruptIndex(reader, "a sequence block is shorter than its count or size");
    }
    // offsets[count] is readable only because of the length check above. Passing it as the
    // expected end leaves the scan to prove the start at 0 and the order, and the second test then
    // bounds every offset by dataSize.
    if (!offsetsAscendTo(offsets, count, offsets[count]) || offsets[count] > dataSize) {
        failCorruptIndex(reader, "the sequence offsets do not ascend inside the sequence data");
    }
    if (loadMode == 1) {
        SequenceLookup *lookup = new SequenceLookup(count, dataSize);
        lookup->initLookupByExternalDataCopy(data, offsets);
        return lookup;
    }
    if (loadMode == 3) {
        touchKey(reader, base + SEQINDEXDATA);
        touchKey(reader, base + SEQINDEXSEQOFFSET);
    }
    // Created without a data size, because the residues stay in the index. The copying branch
    // passes dataSize so that the lookup has room of its own.
    SequenceLookup *lookup = new SequenceLookup(count);
    lookup->initLookupByExternalData(data, dataSize, offsets);
    return lookup;
}

// Missing entries end the process here, where getSequenceLookup would return nullptr, so an index
// that may lack k-mer data should be asked through hasIndexTable first.
IndexTable *PrefilteringIndexReader::getIndexTable(unsigned int split, DBReader<unsigned int> *reader, int loadMode) {
    const IndexMeta meta = getMetadata(reader);
    const int base16 = Dbtype::base(meta.seqType);
    const int tableAlphabet =
        (base16 == Dbtype::Aminoacid || base16 == Dbtype::Nucleotide) ? meta.alphabetSize - 1 : meta.alphabetSize;
    checkSplit(split, meta);
    const unsigned int base = split * 1000;
    const size_t entriesNum = u64Of(reader, base + ENTRIESNUM);
    const size_t size = u64Of(reader, base + SEQCOUNT);
    IndexEntryLocal *entries = reinterpret_cast<IndexEntryLocal *>(requiredData(reader, base + ENTRIES));
    size_t *offsets = reinterpret_cast<size_t *>(requiredData(reader, base + ENTRIESOFFSETS));
    // Checked before a table is made: its arrays are sized by the metadata.
    const size_t tableSize = kmerTableSize(tableAlphabet, meta.kmerSize);
    if (tableSize == 0) {
        failCorruptIndex(reader, "the k-mer size or alphabet size of the metadata is out of range");
    }
    // Runs for every load mode, so copied and attached tables meet the same guarantees.
    checkIndexTable(reader, base, entries, offsets, entriesNum, size, tableSize);
    if (loadMode == 1) {
        IndexTable *table = new IndexTable(tableAlphabet, meta.kmerSize, false);
        table->copyExternalData(entriesNum, size, entries, offsets);
        return table;
    }
    if (loadMode == 3) {
        touchKey(reader, base + ENTRIESNUM);
        touchKey(reader, base + SEQCOUNT);
        touchKey(reader, base + ENTRIES);
        touchKey(reader, base + ENTRIESOFFSETS);
    }
    // The last argument is true for a table over external arrays. Tables that hold their own, here
    // and in createIndexFile, pass false.
    IndexTable *table = new IndexTable(tableAlphabet, meta.kmerSize, true);
    table->attachExternalData(entriesNum, size, entries, offsets);
    return table;
}

bool PrefilteringIndexReader::hasIndexTable(DBReader<unsigned int> *reader) {
    // ENTRIES without a base is the key of split 0, so no metadata is needed for the answer.
    return reader->getId(ENTRIES) != UINT_MAX;
}

bool PrefilteringIndexReader::indexesItsOwnDatabase(DBReader<unsigned int> *reader) {
    // Without a separate source database its entries alias the indexed one.
    const size_t dbr1 = reader->getId(DBR1INDEX);
    const size_t dbr2 = reader->getId(DBR2INDEX);
    // An alias shares the bytes of the entry it stands for, so equal offsets show that both keys
    // lead to one stored database. If either key is absent the answer is false.
    return dbr1 != UINT_MAX && dbr2 != UINT_MAX && reader->getOffset(dbr1) == reader->getOffset(dbr2);
}

// Rebuilds a reader for one of the embedded databases from its serialized index. Returns nullptr
// when the index entry is absent, or the data entry when data is wanted. The caller receives a
// newly made reader.
DBReader<unsigned int> *PrefilteringIndexReader::openNewReader(DBReader<unsigned int> *reader, unsigned int dataKey,
                                                               unsigned int indexKey, bool includeData, int threads,
                                                               bool touchIndex, bool touchData) {
    const size_t indexId = reader->getId(indexKey);
    if (indexId == UINT_MAX) {
        return nullptr;
    }
    char *serialized = reader->getDataUncompressed(indexId);
    if (touchIndex) {
        reader->touchData(indexId);
    }
    if (!includeData) {
        // Without data the result serves lookups of keys, lengths and offsets; no data block is
        // attached and dataKey is not consulted.
        DBReader<unsigned int> *r = DBReader<unsigned int>::unserialize(serialized, threads);
        r->open(DBReader<unsigned int>::OrderNatural);
        return r;
    }
    const size_t dataId = reader->getId(dataKey);
    // Checked before unserialize, so that no half-built reader is left behind on this path.
    if (dataId == UINT_MAX) {
        return nullptr;
    }
    if (touchData) {
        reader->touchData(dataId);
    }
    DBReader<unsigned int> *r = DBReader<unsigned int>::unserialize(serialized, threads);
    r->open(DBReader<unsigned int>::OrderNatural);
    // Measured as the distance between offsets, not taken from the entry length. An entry at 8192
    // followed by one at 20480 gives 12288.
    const size_t extent = reader->findNextOffsetid(dataId) - reader->getOffset(dataId);
    r->setData(reader->getDataUncompressed(dataId), extent);
    r->setMode(DBReader<unsigned int>::LoadData);
    return r;
}

// Both keys must be present: unlike openNewReader, this does not answer an absent entry with
// nullptr but hands the id straight to getData.
DBReader<unsigned int> *PrefilteringIndexReader::openNewHeaderReader(DBReader<unsigned int> *reader,
                                                                     unsigned int dataKey, unsigned int indexKey,
                                                                     int threads, bool touchIndex, bool touchData) {
    const size_t indexId = reader->getId(indexKey);
    char *serialized = reader->getData(indexId, 0);
    if (touchIndex) {
        reader->touchData(indexId);
    }
    const size_t dataId = reader->getId(dataKey);
    char *data = reader->getData(dataId, 0);
    if (touchData) {
        reader->touchData(dataId);
    }
    DBReader<unsigned int> *r = DBReader<unsigned int>::unserialize(serialized, threads);
    r->open(DBReader<unsigned int>::OrderNatural);
    // The same extent rule as in openNewReader, and a change to one belongs in the other.
    const size_t extent = reader->findNextOffsetid(dataId) - reader->getOffset(dataId);
    r->setData(data, extent);
    r->setMode(DBReader<unsigned int>::LoadData);
    return r;
}
