// Read side of a database: the text index, the data files (plain or split,
// mapped or read in), compressed and padded entries, the .lookup companion and
// the whole-database file operations. A module opens one reader per input on
// one thread and then reads it from all threads; every data call names the
// calling thread, whose own buffer serves compressed and padded entries.
#ifndef QUELMO_DBREADER_H
#define QUELMO_DBREADER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Dbtype.h"
#include "MemoryTracker.h"

typedef struct ZSTD_DCtx_s ZSTD_DStream;

// The versions of the databases the process has open (DBReader::open notes
// each; close and the destructor drop it).
namespace DBReaderVersions {
void closed(const void *reader);
// Whether every reader of data open in this process still reads what its
// names stand for (and data is not being replaced). Files taken from data by
// name after it was read (its header database linked or copied beside an
// output) belong to the version read only if this holds afterwards.
bool stillAsRead(const std::string &data);
// Ends the process as for a database replaced while it was opened.
[[noreturn]] void failReplaced(const std::string &data);
} // namespace DBReaderVersions

// Selection of the files of a database for copy, link and alias operations.
struct DBFiles {
    typedef uint64_t Files;
    static constexpr Files DataFiles = 0x1;
    static constexpr Files IndexFile = 0x2;
    static constexpr Files DbtypeFile = 0x4;
    static constexpr Files HeaderData = 0x8;
    static constexpr Files HeaderIndex = 0x10;
    static constexpr Files HeaderDbtype = 0x20;
    static constexpr Files LookupFile = 0x40;
    static constexpr Files SourceFile = 0x80;
    static constexpr Files TaxonomyMapping = 0x100;
    static constexpr Files TaxonomyNames = 0x200;
    static constexpr Files TaxonomyNodes = 0x400;
    // Also selects "_taxonomy".
    static constexpr Files TaxonomyMerged = 0x800;
    static constexpr Files Ca3mData = 0x1000;
    static constexpr Files Ca3mIndex = 0x2000;
    static constexpr Files Ca3mSequenceData = 0x4000;
    static constexpr Files Ca3mSequenceIndex = 0x8000;
    static constexpr Files Ca3mHeaderData = 0x10000;
    static constexpr Files Ca3mHeaderIndex = 0x20000;
    static constexpr Files Companions = 0x40ff8;
    static constexpr Files Everything = ~static_cast<Files>(0);
};

// Applies op to every selected file of db that exists, with the matching name
// under outDb. Split data files stay split; a single data file becomes outDb.
void copyLinkDb(const std::string &db, const std::string &outDb, DBFiles::Files files,
                void (*op)(const std::string &from, const std::string &to));

// The suffixes of a database name that files selects ("" for the data).
std::vector<std::string> dbFileSuffixes(DBFiles::Files files);

// Deletes name.first, name.first+1, ... as long as they exist. Called after a
// database was written or moved to name with fewer split files than an earlier
// one there, so that leftover higher-numbered split files never join it.
void removeStaleSplitFiles(const std::string &name, size_t firstNumber);

// Index record of one entry: 24 bytes (key, 4 padding bytes, offset, length),
// the layout of the records of a serialised index block. The length is 64
// bits wide (entries of 4 GiB and more, such as the k-mer offset table of a
// nucleotide index at -k 15); blocks written when it had 32 bits and 4 zero
// padding bytes read the same.
template <typename T> struct DBReaderIndex;

template <> struct DBReaderIndex<unsigned int> {
    unsigned int id;
    size_t offset;
    uint64_t length;

    static bool compareById(const DBReaderIndex &a, const DBReaderIndex &b) {
        if (a.id != b.id) return a.id < b.id;
        if (a.offset != b.offset) return a.offset < b.offset;
        return a.length < b.length;
    }
    static bool compareByOffset(const DBReaderIndex &a, const DBReaderIndex &b) {
        if (a.offset != b.offset) return a.offset < b.offset;
        if (a.id != b.id) return a.id < b.id;
        return a.length < b.length;
    }
    // Probe for searches, not a sort order.
    static bool compareByIdOnly(const DBReaderIndex &a, const DBReaderIndex &b) { return a.id <= b.id; }
};

template <> struct DBReaderIndex<std::string> {
    std::string id;
    size_t offset = 0;
    uint64_t length = 0;

    static bool compareById(const DBReaderIndex &a, const DBReaderIndex &b) {
        int c = a.id.compare(b.id);
        if (c != 0) return c < 0;
        if (a.offset != b.offset) return a.offset < b.offset;
        return a.length < b.length;
    }
    static bool compareByOffset(const DBReaderIndex &a, const DBReaderIndex &b) {
        if (a.offset != b.offset) return a.offset < b.offset;
        int c = a.id.compare(b.id);
        if (c != 0) return c < 0;
        return a.length < b.length;
    }
    static bool compareByIdOnly(const DBReaderIndex &a, const DBReaderIndex &b) { return a.id <= b.id; }
};

// One line of NAME.lookup: key, accession, file number.
template <typename T> struct DBReaderLookupEntry {
    T id;
    std::string entryName;
    unsigned int fileNumber;

    DBReaderLookupEntry() : id(), fileNumber(0) {}
    DBReaderLookupEntry(const T &id, const std::string &entryName, unsigned int fileNumber)
        : id(id), entryName(entryName), fileNumber(fileNumber) {}

    static bool compareById(const DBReaderLookupEntry &a, const DBReaderLookupEntry &b) {
        if (a.id != b.id) return a.id < b.id;
        int c = a.entryName.compare(b.entryName);
        if (c != 0) return c < 0;
        return a.fileNumber < b.fileNumber;
    }
    static bool compareByAccession(const DBReaderLookupEntry &a, const DBReaderLookupEntry &b) {
        int c = a.entryName.compare(b.entryName);
        if (c != 0) return c < 0;
        if (a.id != b.id) return a.id < b.id;
        return a.fileNumber < b.fileNumber;
    }
    static bool compareByIdOnly(const DBReaderLookupEntry &a, const DBReaderLookupEntry &b) { return a.id <= b.id; }
    static bool compareByAccessionOnly(const DBReaderLookupEntry &a, const DBReaderLookupEntry &b) {
        return a.entryName.compare(b.entryName) <= 0;
    }
};

template <typename T> class DBReader : public MemoryTracker {
  public:
    typedef DBReaderIndex<T> Index;
    typedef DBReaderLookupEntry<T> LookupEntry;

    // Data-mode bits, combinable.
    static constexpr int LoadIndexOnly = 0;
    static constexpr int LoadData = 1;
    static constexpr int LoadWritable = 2;
    static constexpr int LoadByRead = 4;
    static constexpr int LoadLookupByKey = 8;
    static constexpr int LoadLookupByName = 16;

    // Sort modes given to open(); they decide which entry each local id denotes.
    static constexpr int OrderNatural = 0;
    static constexpr int OrderByLength = 1;
    static constexpr int OrderByOffset = 2;
    static constexpr int OrderByKey = 3;
    static constexpr int OrderByLine = 4;
    static constexpr int OrderShuffled = 5;
    static constexpr int OrderAsFile = 6;
    static constexpr int OrderByKeyAndOffset = 7;
    static constexpr int OrderPhysical = 8;
    static constexpr int OrderByWeight = 9;

    DBReader(const char *dataFileName, const char *indexFileName, int threads, int dataMode);
    // Reader over an index array owned by the caller (a serialised block).
    DBReader(Index *index, size_t size, size_t dataSize, T lastKey, int dbtype, unsigned int maxSeqLen, int threads);
    virtual ~DBReader();

    DBReader(const DBReader &) = delete;
    DBReader &operator=(const DBReader &) = delete;

    int open(int sortMode);
    void setMode(int dataMode) { this->dataMode = dataMode; }
    void close();

    // Ordering.
    void sortIndex(bool isSortedByKey);
    void sortIndex(float *weights);
    bool readIndex(char *data, size_t dataSize, Index *index, size_t &dataSize_);
    void readIndexId(T *id, char *line, const char **cols);
    unsigned int indexIdToNum(T *id);

    // Keys and local ids.
    unsigned int getId(T key);
    T getDbKey(size_t id);
    Index *getIndex(size_t id) { return index + (localToPosition != nullptr ? localToPosition[id] : id); }
    Index *getIndex() { return index; }
    size_t getDataOffset(T key);
    static size_t bsearch(const Index *index, size_t n, T key);

    // Accessors.
    size_t getSize() const;
    char *getDataFileName() { return dataFileName; }
    char *getIndexFileName() { return indexFileName; }
    size_t getDataSize() const { return dataSize; }
    void setDataSize(size_t newSize) { dataSize = newSize; }
    T getLastKey() const { return lastKey; }
    unsigned int getMaxSeqLen() const;
    int getDbtype() const { return dbtype; }
    const char *getDbTypeName() const { return Dbtype::name(dbtype); }
    static const char *getDbTypeName(int dbtype) { return Dbtype::name(dbtype); }
    int getSortMode() const { return sortMode; }
    int getThreads() const { return threads; }
    bool isCompressed() const { return compressed != 0; }
    static bool isCompressed(int dbtype) { return dbtype < 0; }
    static unsigned short getExtendedDbtype(int dbtype) {
        return static_cast<unsigned short>((static_cast<unsigned int>(dbtype) >> 16) & 0x7FFE);
    }
    static int setExtendedDbtype(int dbtype, unsigned short extended) {
        return static_cast<int>(static_cast<unsigned int>(dbtype) |
                                ((static_cast<unsigned int>(extended) << 16) & 0x7FFE0000u));
    }
    bool isSortedByOffset() const { return sortedByOffset; }
    char *getDataForFile(size_t i) { return dataFiles[i]; }
    size_t getDataFileCnt() const { return dataFileCnt; }
    size_t getDataSizeForFile(size_t i) const { return dataFileOffsets[i + 1] - dataFileOffsets[i]; }
    size_t getTotalDataSize() const { return totalDataSize; }
    std::vector<std::string> getDataFileNames() const { return dataFileNames; }

    // Entry data.
    char *getData(size_t id, int thread);
    char *getDataUncompressed(size_t id);
    char *getDataCompressed(size_t id, int thread);
    // Bytes of a compressed entry as stored (length word, payload, flag
    // byte), checked to lie within the data; for copying without decoding.
    size_t getCompressedFrameSize(size_t id);
    char *getUnpadded(size_t id, int thread);
    char *getDataByOffset(size_t offset);
    char *getDataByDBKey(T key, int thread);
    size_t getOffset(size_t id);
    size_t getEntryLen(size_t id);
    size_t getSeqLen(size_t id);
    // The data of sequence entry id with its residue count in seqLen, checked
    // before any kernel sees it: a sequence entry holds at least its closing
    // LF and NUL, and no LF or NUL comes before the announced end (profiles
    // are binary and only get the length). A corrupt entry ends the process
    // with the invalid-read error. A plain entry must also end in its line
    // end and NUL (a linked entry in its LF and the byte after it, or in its
    // CR LF, before the next record's first byte, a FASTQ '+' line or the
    // end of the file); a piece of a longer entry (splitsequence) ends in
    // that entry's next two bytes: residues, or a residue and its line end.
    const char *getCheckedSequence(size_t id, int thread, size_t &seqLen);
    // The corrupt-database error: the invalid-read line naming the data and
    // index files, then `what`; exit 1.
    [[noreturn]] void failCorrupt(const std::string &what) const;
    size_t getAminoAcidDBSize();
    size_t findNextOffsetid(size_t id);
    void touchData(size_t id);
    void readMmapedDataInMemory();
    void setSequentialAdvice();
    void mlock();
    void unmapData();
    void remapData();
    void setData(char *data, size_t size);
    void setDataFile(const char *name);
    char *mmapData(FILE *file, size_t *size);
    void checkClosed() const;

    // Lookup table (NAME.lookup).
    static void lookupEntryToBuffer(std::string &buffer, const LookupEntry &entry);
    void readLookup(char *data, size_t dataSize, LookupEntry *lookup);
    size_t getLookupIdByKey(T key);
    size_t getLookupIdByAccession(const std::string &accession);
    T getLookupKey(size_t id);
    std::string getLookupEntryName(size_t id);
    unsigned int getLookupFileNumber(size_t id);
    size_t getLookupSize() const;
    LookupEntry *getLookup() { return lookup; }

    // Whole-database file operations.
    static void copyDb(const std::string &db, const std::string &outDb, DBFiles::Files files);
    static void softlinkDb(const std::string &db, const std::string &outDb, DBFiles::Files files);
    static void aliasDb(const std::string &db, const std::string &alias, DBFiles::Files files);
    static void moveDb(const std::string &src, const std::string &dst);
    static void removeDb(const std::string &db);
    static void moveDatafiles(const std::vector<std::string> &files, const std::string &dst);

    // Serialised index block (numeric keys only): 28-byte header, then the
    // 24-byte records, then 4 zero bytes per record.
    static size_t indexMemorySize(const DBReader<unsigned int> &reader);
    static char *serialize(const DBReader<unsigned int> &reader);
    static DBReader<unsigned int> *unserialize(const char *data, int threads);

    // Entry statistics.
    size_t maxCount(char c);
    void decomposeDomainByAminoAcid(size_t worldRank, size_t worldSize, size_t *start, size_t *size);
    void printMagicNumber();

    // Comparators offered to callers and used by the sorts.
    struct sortIndecesById {
        explicit sortIndecesById(const Index *index) : index(index) {}
        bool operator()(unsigned int a, unsigned int b) const { return index[a].id < index[b].id; }
        const Index *index;
    };
    static bool comparePairBySeqLength(const std::pair<unsigned int, uint64_t> &a,
                                       const std::pair<unsigned int, uint64_t> &b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first < b.first;
    }
    static bool comparePairByOffset(const std::pair<unsigned int, size_t> &a,
                                    const std::pair<unsigned int, size_t> &b) {
        return a.second < b.second;
    }
    static bool comparePairByIdAndOffset(const std::pair<unsigned int, Index> &a,
                                         const std::pair<unsigned int, Index> &b) {
        if (a.second.id != b.second.id) return a.second.id < b.second.id;
        return a.second.offset < b.second.offset;
    }
    static bool comparePairByWeight(const std::pair<unsigned int, float> &a, const std::pair<unsigned int, float> &b) {
        if (a.second > b.second) return true;
        if (b.second > a.second) return false;
        return a.first < b.first;
    }
    static bool compareIndexLengthPairByIdKeepTrack(const std::pair<Index, std::pair<size_t, unsigned int>> &a,
                                                    const std::pair<Index, std::pair<size_t, unsigned int>> &b) {
        return a.first.id < b.first.id;
    }

  private:
    template <typename U> friend class DBReader;

    void loadDataFiles();
    void loadLookup();
    void buildIdMaps(const unsigned int *localToPos);
    void failLocalId(const char *what, size_t id) const;
    // Every plain entry must lie inside the data file holding its offset: a
    // corrupt index is reported at open, before any entry reaches a kernel.
    void checkEntriesInData() const;
    // Sequence and profile databases: every entry holds at least its line
    // end and NUL (a profile its positions and NUL; an empty profile is a
    // NUL byte), and no key has two entries (but in OrderByKeyAndOffset,
    // which renumbers such entries). Runs on the index in file order.
    void checkSequenceEntries(bool sortedByKey) const;
    void failIndexLine(size_t line, const char *reason) const;

    int threads;
    int dataMode;
    char *dataFileName;
    char *indexFileName;
    size_t size;
    char **dataFiles;
    size_t *dataFileOffsets;
    size_t dataFileCnt;
    size_t totalDataSize;
    std::vector<std::string> dataFileNames;
    size_t dataSize;
    T lastKey;
    unsigned int maxEntryLen;
    int closed;
    int dbtype;
    int compressed;
    int padded;
    char **compressedBuffers;
    size_t *compressedBufferSizes;
    ZSTD_DStream **dstreams;
    Index *index;
    size_t lookupSize;
    LookupEntry *lookup;
    bool sortedByOffset;
    unsigned int *positionToLocal;
    unsigned int *localToPosition;
    bool dataMapped;
    int sortMode;
    bool externalIndex;
    bool locked;
    char touchSink;
    // Aligned copy of an external index block whose records are not 8-byte
    // aligned (a serialised block read at an arbitrary address).
    Index *alignedIndexCopy;
};

#endif
