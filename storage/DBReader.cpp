// DBReader: construction, open, parsing of the text index, and the key to
// local id translation. The index is parsed in place
// from a read-only mapping on all reader threads: the text is cut into chunks
// at line ends, each chunk's lines are counted, and each chunk is then parsed
// into its own slice of the record array, so file order is kept without any
// shared state but the per-chunk results.
#include "DBReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include <omp.h>
#include <zstd.h>

#include "Debug.h"
#include "FileUtil.h"
#include "MemoryMapped.h"
#include "ReplaceMarker.h"
#include "Util.h"

#include <sys/stat.h>

// The paths are copied with strdup, so the caller's strings may go away; the destructor frees the
// copies. A thread count below 1 becomes 1, as it later sizes per-thread arrays and divides work.
// The reader starts as closed, and checkClosed ends the process until open() has finished.
template <typename T>
DBReader<T>::DBReader(const char *dataFileName_, const char *indexFileName_, int threads_, int dataMode_)
    : threads(threads_ < 1 ? 1 : threads_), dataMode(dataMode_), dataFileName(strdup(dataFileName_)),
      indexFileName(strdup(indexFileName_)), size(0), dataFiles(nullptr), dataFileOffsets(nullptr), dataFileCnt(0),
      totalDataSize(0), dataSize(0), lastKey(), maxEntryLen(0), closed(1), dbtype(Dbtype::Generic), compressed(0),
      padded(0), compressedBuffers(nullptr), compressedBufferSizes(nullptr), dstreams(nullptr), index(nullptr),
      lookupSize(0), lookup(nullptr), sortedByOffset(true), positionToLocal(nullptr), localToPosition(nullptr),
      dataMapped(false), sortMode(0), externalIndex(false), locked(false), touchSink(0), alignedIndexCopy(nullptr) {}

// Wraps an index the caller has already built. Both file names stay null and externalIndex is set,
// so open() skips reading, sorting and version checks, and size, lastKey, dataSize and the longest
// entry are taken as given. The destructor here does not free that index.
template <typename T>
DBReader<T>::DBReader(Index *index_, size_t size_, size_t dataSize_, T lastKey_, int dbtype_, unsigned int maxSeqLen,
                      int threads_)
    : threads(threads_ < 1 ? 1 : threads_), dataMode(LoadIndexOnly), dataFileName(nullptr), indexFileName(nullptr),
      size(size_), dataFiles(nullptr), dataFileOffsets(nullptr), dataFileCnt(0), totalDataSize(0), dataSize(dataSize_),
      lastKey(lastKey_), maxEntryLen(maxSeqLen), closed(1), dbtype(dbtype_), compressed(0), padded(0),
      compressedBuffers(nullptr), compressedBufferSizes(nullptr), dstreams(nullptr), index(index_), lookupSize(0),
      lookup(nullptr), sortedByOffset(true), positionToLocal(nullptr), localToPosition(nullptr), dataMapped(false),
      sortMode(0), externalIndex(true), locked(false), touchSink(0), alignedIndexCopy(nullptr) {}

template <typename T> DBReader<T>::~DBReader() {
    // Drops this reader's record first, since records are keyed by address and a later reader
    // could be created at the same one.
    DBReaderVersions::closed(this);
    free(dataFileName);
    free(indexFileName);
    delete[] dataFileOffsets;
    delete[] dataFiles;
    // The memory counter is lowered by size records, so size must still be the count the copy was
    // made with.
    if (alignedIndexCopy != nullptr) {
        delete[] alignedIndexCopy;
        decrementMemory(size * sizeof(Index));
    }
}

namespace {

// Called first thing in open(), before a file is touched. Numeric keys take every mode; text keys
// take only the three listed, and any other ends the process.
template <typename T> bool sortModeAccepted(int mode);
template <> bool sortModeAccepted<unsigned int>(int) {
    return true;
}
template <> bool sortModeAccepted<std::string>(int mode) {
    return mode == 0 || mode == 3 || mode == 6;
}

// Bytes per index record, for the memory counter in readIndex. For text keys this is the record
// itself, without characters a std::string keeps on the heap.
template <typename T> size_t indexRecordBytes();
template <> size_t indexRecordBytes<unsigned int>() {
    return sizeof(DBReaderIndex<unsigned int>);
}
template <> size_t indexRecordBytes<std::string>() {
    return sizeof(DBReaderIndex<std::string>);
}

typedef std::vector<std::pair<dev_t, ino_t>> FileIdentities;

// Which files the names of a database stand for right now (links as
// themselves). A replacement of the database changes at least its index.
FileIdentities fileIdentities(const char *data, const char *index) {
    std::vector<std::string> names = FileUtil::findDatafiles(data);
    names.push_back(index);
    names.push_back(std::string(data) + ".dbtype");
    FileIdentities ids;
    for (const std::string &name : names) {
        // A name that cannot be examined is recorded as (0, 0) instead of being skipped, so a file
        // that appears or vanishes between two calls makes the lists differ. The lists also differ
        // when the number of data files changes.
        struct stat st;
        ids.emplace_back(lstat(name.c_str(), &st) == 0 ? std::make_pair(st.st_dev, st.st_ino)
                                                       : std::make_pair(dev_t(0), ino_t(0)));
    }
    return ids;
}

// What one open reader has read. The reader pointer serves only as an identity to compare and is
// not followed; ids are those taken before its files were read.
struct OpenedVersion {
    const void *reader;
    std::string data;
    std::string index;
    FileIdentities ids;
};
// Guards openedVersions; hold it for every access to the list, as readers may open and close on
// different threads.
std::mutex openedMutex;
// Never destroyed: a reader may be destroyed after the statics at exit.
std::vector<OpenedVersion> &openedVersions = *new std::vector<OpenedVersion>();

// Works in both directions, so it does not matter whether "db" or "db_h" is opened first.
bool pairedWith(const std::string &a, const std::string &b) {
    return a == b + "_h" || b == a + "_h";
}

// A database and its header database (NAME and NAME_h) are opened one after
// the other; a replacement of both between the two opens would pair one
// version's headers with the other's entries. When the second of such a pair
// has opened, the first must still be the version it read (ids, taken when it
// opened), else the process ends as for a database replaced while it was
// opened.
void noteOpened(const void *reader, const char *data, const char *index, const FileIdentities &ids) {
    // The lock is held across both loops, so two readers of a pair opening at once cannot each
    // miss the other: whichever comes second sees the first one's record.
    std::lock_guard<std::mutex> guard(openedMutex);
    for (const OpenedVersion &other : openedVersions) {
        if (other.reader != reader && pairedWith(other.data, data)) {
            ReplaceMarker::refuseMarked(other.data);
            if (fileIdentities(other.data.c_str(), other.index.c_str()) != other.ids) {
                DBReaderVersions::failReplaced(other.data);
            }
        }
    }
    // Keeps at most one record per reader: opening the same object again overwrites its old
    // record. This runs after the pair check, so a reader is listed only once its partner has
    // passed.
    for (OpenedVersion &other : openedVersions) {
        if (other.reader == reader) {
            other = OpenedVersion{reader, data, index, ids};
            return;
        }
    }
    openedVersions.push_back(OpenedVersion{reader, data, index, ids});
}

} // namespace

// Removes the reader's record, if there is one; a reader that was never opened or had no file
// names simply finds nothing.
void DBReaderVersions::closed(const void *reader) {
    std::lock_guard<std::mutex> guard(openedMutex);
    for (size_t i = 0; i < openedVersions.size(); ++i) {
        if (openedVersions[i].reader == reader) {
            openedVersions.erase(openedVersions.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void DBReaderVersions::failReplaced(const std::string &data) {
    Debug(Debug::ERROR) << "Database " << data
                        << " was replaced by another process while it was opened; run the step again\n";
    EXIT(EXIT_FAILURE);
}

// Tells whether each open reader of this database name still matches the files on disk. With no
// such reader the answer is true. Unlike the checks in open(), it reports the result and leaves
// the reaction to the caller.
bool DBReaderVersions::stillAsRead(const std::string &data) {
    std::vector<OpenedVersion> read;
    {
        // Matching records are copied under the lock and compared after it is released, so file
        // system calls do not hold up other threads that open or close readers.
        std::lock_guard<std::mutex> guard(openedMutex);
        for (const OpenedVersion &version : openedVersions) {
            if (version.data == data) {
                read.push_back(version);
            }
        }
    }
    for (const OpenedVersion &version : read) {
        if (ReplaceMarker::marked(version.data) ||
            fileIdentities(version.data.c_str(), version.index.c_str()) != version.ids) {
            return false;
        }
    }
    return true;
}

// Order matters here: data files are mapped before the entries are checked against them, the index
// is parsed before it is sorted, and the decompression buffers come after parsing because they are
// sized from maxEntryLen. Errors end the process, so a return is always 0.
template <typename T> int DBReader<T>::open(int accessType) {
    sortMode = accessType;
    if (!sortModeAccepted<T>(sortMode)) {
        Debug(Debug::ERROR) << "DBReader<std::string> cannot be opened in sort mode\n";
        EXIT(EXIT_FAILURE);
    }
    // Everything is read between two looks at the names: a replacement of
    // the database under way at the first, or begun before the second, means
    // the files read may belong to different versions.
    FileIdentities before;
    // Only a reader that has file names and reads its own index can be compared with the files on
    // disk.
    const bool watched = dataFileName != nullptr && !externalIndex;
    if (watched) {
        ReplaceMarker::refuseMarked(dataFileName);
        before = fileIdentities(dataFileName, indexFileName);
    }
    if (dataFileName != nullptr) {
        dbtype = FileUtil::parseDbType(dataFileName);
    }
    if (dataMode & LoadData) {
        loadDataFiles();
        if (sortMode == OrderByOffset || sortMode == OrderPhysical) {
            setSequentialAdvice();
        }
    }
    if (dataMode & (LoadLookupByKey | LoadLookupByName)) {
        loadLookup();
    }
    if (!externalIndex) {
        MemoryMapped indexData(indexFileName, 0, MemoryMapped::HintSequential);
        if (!indexData.isValid()) {
            Debug(Debug::ERROR) << "Cannot open index file " << indexFileName << "\n";
            EXIT(EXIT_FAILURE);
        }
        char *text = reinterpret_cast<char *>(const_cast<unsigned char *>(indexData.getData()));
        size_t textSize = indexData.size();
        // Every line ends with LF, the last one included: any byte after the
        // last LF means the file was cut or is not an index.
        if (textSize > 0 && text[textSize - 1] != '\n') {
            size_t lines = Util::ompCountLines(text, textSize, threads >= 4 ? 4 : 1);
            Debug(Debug::ERROR) << "Corrupt memory, too many entries: " << lines << " >= " << lines << "\n";
            EXIT(EXIT_FAILURE);
        }
        size = 0;
        // Passing null for the output makes readIndex allocate the records and store them in the
        // index member. The result tells whether keys already ascend in file order, which
        // sortIndex takes into account.
        bool isSortedByKey = readIndex(text, textSize, nullptr, dataSize);
        // Before the index is let go: while it is mapped its file stays the
        // one that was read.
        if (watched) {
            ReplaceMarker::refuseMarked(dataFileName);
            if (fileIdentities(dataFileName, indexFileName) != before) {
                DBReaderVersions::failReplaced(dataFileName);
            }
        }
        indexData.close();
        if (dataMode & LoadData) {
            checkSequenceEntries(isSortedByKey);
        }
        sortIndex(isSortedByKey);
        // Done after sortIndex, as it describes the final order of the records. Equal neighbours
        // count as ascending: offsets 0, 10, 10 give true, and 0, 20, 10 give false. Each thread
        // keeps its own verdict, and the reduction joins them with a logical and.
        bool ascending = true;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(&& : ascending) if (size > 1000000)
        for (size_t i = 1; i < size; ++i) {
            ascending = ascending && index[i].offset >= index[i - 1].offset;
        }
        sortedByOffset = ascending;
    }
    compressed = isCompressed(dbtype) ? 1 : 0;
    padded = (getExtendedDbtype(dbtype) & DbtypeFlag::Padded) ? 1 : 0;
    if ((dataMode & LoadData) && !externalIndex && !compressed && !padded) {
        checkEntriesInData();
    }
    if (compressed || padded) {
        compressedBuffers = new char *[threads];
        compressedBufferSizes = new size_t[threads];
        dstreams = new ZSTD_DStream *[threads];
        for (int t = 0; t < threads; ++t) {
            // The length is widened to size_t before 2 is added, as a maxEntryLen of 4294967295
            // would otherwise wrap around to 1. Short entries still get at least 1024 bytes. There
            // is one buffer and one stream per thread, so threads can decompress without locking.
            compressedBufferSizes[t] = std::max<size_t>(1024, static_cast<size_t>(maxEntryLen) + 2);
            compressedBuffers[t] = static_cast<char *>(malloc(compressedBufferSizes[t]));
            if (compressedBuffers[t] == nullptr) {
                Debug(Debug::ERROR) << "Cannot allocate compressedBuffer!\n";
                EXIT(EXIT_FAILURE);
            }
            incrementMemory(compressedBufferSizes[t]);
            dstreams[t] = ZSTD_createDStream();
            if (dstreams[t] == nullptr) {
                Debug(Debug::ERROR) << "ZSTD_createDStream() error \n";
                EXIT(EXIT_FAILURE);
            }
        }
    }
    if (watched) {
        // Records the identities taken before reading, not fresh ones: a fresh look could describe
        // a newer version than the one that was read.
        noteOpened(this, dataFileName, indexFileName, before);
    }
    closed = 0;
    return 0;
}

// Maps each data file and builds the table that places them end to end. Files of 100 and 50 bytes
// give offsets 0, 100, 150 and a total of 150. The extra last slot holds the total, so file j
// always spans from offset j to offset j + 1.
template <typename T> void DBReader<T>::loadDataFiles() {
    dataFileNames = FileUtil::findDatafiles(dataFileName);
    if (dataFileNames.empty()) {
        Debug(Debug::ERROR) << "No datafile could be found for " << dataFileName << "!\n";
        EXIT(EXIT_FAILURE);
    }
    dataFileCnt = dataFileNames.size();
    // Releases only the tables of an earlier call, not the mappings their pointers refer to.
    delete[] dataFiles;
    delete[] dataFileOffsets;
    dataFiles = new char *[dataFileCnt];
    dataFileOffsets = new size_t[dataFileCnt + 1];
    totalDataSize = 0;
    for (size_t j = 0; j < dataFileCnt; ++j) {
        FILE *file = fopen(dataFileNames[j].c_str(), "r");
        if (file == nullptr) {
            // errno is saved at once, because writing the message may change it.
            const int err = errno;
            Debug(Debug::ERROR) << "Cannot open data file " << dataFileNames[j] << "! (" << strerror(err) << ")\n";
            EXIT(EXIT_FAILURE);
        }
        size_t fileSize = 0;
        dataFiles[j] = mmapData(file, &fileSize);
        dataFileOffsets[j] = totalDataSize;
        totalDataSize += fileSize;
        if (fclose(file) != 0) {
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot close file " << dataFileName << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
    dataFileOffsets[dataFileCnt] = totalDataSize;
    dataMapped = true;
}

namespace {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
inline bool isFieldEnd(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\0';
}
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Up to three field starts of the line at p; a field not present is null.
// Returns the number of fields found; stop is where the scan ended (at the
// line end, or at the end of the third field).
inline int splitFields(const char *p, const char *fields[3], const char *&stop) {
    fields[0] = fields[1] = fields[2] = nullptr;
    int found = 0;
    while (found < 3) {
        while (isBlank(*p)) {
            ++p;
        }
        if (*p == '\n' || *p == '\0') {
            break;
        }
        fields[found++] = p;
        while (!isFieldEnd(*p)) {
            ++p;
        }
        if (*p == '\n' || *p == '\0') {
            break;
        }
    }
    stop = p;
    return found;
}

// Leading decimal digits of a field; false when the field does not start
// with a digit or the value exceeds Limit.
template <uint64_t Limit> inline bool parseNumber(const char *p, uint64_t &value) {
    if (!isDigit(*p)) {
        return false;
    }
    uint64_t v = 0;
    while (isDigit(*p)) {
        uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, so v never overflows. With a limit of 4294967295, Limit / 10
        // is 429496729 and the last digit may be at most 5: 4294967295 passes and 4294967296 is
        // refused.
        if (v > Limit / 10 || (v == Limit / 10 && digit > Limit % 10)) {
            return false;
        }
        v = v * 10 + digit;
        ++p;
    }
    value = v;
    return true;
}

// LineOk must stay 0, as readIndex compares against it and a fresh ChunkResult starts with it.
enum LineError { LineOk = 0, LineTooFewFields, LineBadKey, LineBadOffset, LineBadLength };

const char *lineErrorText(int error) {
    switch (error) {
    case LineTooFewFields:
        return "fewer than two fields (key, offset, length expected)";
    case LineBadKey:
        return "the key is not an unsigned 32-bit decimal number";
    case LineBadOffset:
        return "the offset is not an unsigned 64-bit decimal number";
    case LineBadLength:
        return "the length is not an unsigned 64-bit decimal number";
    default:
        return "";
    }
}

template <typename T> int parseKeyField(const char *lineStart, const char *fields[3], T &key);

template <> int parseKeyField<unsigned int>(const char *, const char *fields[3], unsigned int &key) {
    uint64_t value = 0;
    if (!parseNumber<UINT32_MAX>(fields[0], value)) {
        return LineBadKey;
    }
    key = static_cast<unsigned int>(value);
    return LineOk;
}

// A text key is everything from the line start up to the one separator byte
// before the offset field.
template <> int parseKeyField<std::string>(const char *lineStart, const char *fields[3], std::string &key) {
    // Needs fields[1], so the caller must have found at least two fields. For a line "abc", tab,
    // "10", the offset field starts at position 4 and the key gets 4 - 1 = 3 characters.
    key.assign(lineStart, static_cast<size_t>(fields[1] - 1 - lineStart));
    return LineOk;
}

// Findings of one chunk, written only by the thread that works on it and combined afterwards on a
// single thread. The defaults are neutral, so an empty chunk changes nothing in the totals; a
// badLine of SIZE_MAX means no error was found.
template <typename T> struct ChunkResult {
    size_t firstLine = 0;
    size_t lines = 0;
    size_t badLine = SIZE_MAX;
    int badReason = LineOk;
    bool sorted = true;
    uint64_t lengthSum = 0;
    uint64_t maxLength = 0;
    unsigned int maxKey = 0;
};

// The overloads let readIndex stay one template: numeric keys track their maximum, while for text
// keys both this and setLastKey do nothing and lastKey keeps its earlier value.
inline void foldMaxKey(unsigned int &maxKey, const unsigned int &key) {
    if (key > maxKey) maxKey = key;
}
inline void foldMaxKey(unsigned int &, const std::string &) {}

inline void setLastKey(unsigned int &lastKey, unsigned int maxKey) {
    lastKey = maxKey;
}
inline void setLastKey(std::string &, unsigned int) {}

} // namespace

// The status of parseKeyField is not passed on; a numeric key that cannot be parsed leaves *id
// unchanged.
template <typename T> void DBReader<T>::readIndexId(T *id, char *line, const char **cols) {
    parseKeyField<T>(line, cols, *id);
}

template <> unsigned int DBReader<unsigned int>::indexIdToNum(unsigned int *id) {
    return *id;
}
// For text keys the number is the key's length, so different keys can share it.
template <> unsigned int DBReader<std::string>::indexIdToNum(std::string *id) {
    return static_cast<unsigned int>(id->size());
}

// Two parallel passes over the same chunks: the first counts lines, the second parses. Given a
// null out it allocates the records and sets index; otherwise it fills the caller's array, which
// must hold one record per line. Either way size, maxEntryLen and lastKey are overwritten.
template <typename T> bool DBReader<T>::readIndex(char *text, size_t textSize, Index *out, size_t &dataSizeOut) {
    const int workers = threads;
    // About one chunk per 64 KiB, capped at 16 per thread so uneven chunks can be balanced, and
    // never fewer than one. A 200000-byte text with 8 threads gives 3 chunks; an empty text gives
    // one empty chunk.
    size_t chunkCount = std::max<size_t>(1, std::min<size_t>(textSize / (1 << 16), static_cast<size_t>(workers) * 16));
    std::vector<size_t> bounds(chunkCount + 1, textSize);
    bounds[0] = 0;
    for (size_t c = 1; c < chunkCount; ++c) {
        // Each cut moves from its even target to just after the next line feed, so no line is
        // split. One long line may pass several targets; starting no earlier than the previous cut
        // keeps the bounds from going backwards, and chunks past the end of the text are empty.
        size_t pos = textSize / chunkCount * c;
        pos = std::max(pos, bounds[c - 1]);
        const char *lf = pos < textSize ? static_cast<const char *>(memchr(text + pos, '\n', textSize - pos)) : nullptr;
        bounds[c] = lf == nullptr ? textSize : static_cast<size_t>(lf - text) + 1;
    }
    std::vector<ChunkResult<T>> results(chunkCount);
    // Small indexes are parsed without starting a thread team.
    const int team = static_cast<int>(std::min<size_t>(static_cast<size_t>(workers), chunkCount));

#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
    for (size_t c = 0; c < chunkCount; ++c) {
        // Byte-wide counts over runs of at most 255 bytes vectorise well.
        size_t lines = 0;
        const char *p = text + bounds[c];
        const size_t n = bounds[c + 1] - bounds[c];
        size_t i = 0;
        while (i < n) {
            // 255 is the most a byte-wide counter can hold, so a run made up entirely of line
            // feeds still does not wrap it.
            size_t run = std::min<size_t>(255, n - i);
            unsigned char count = 0;
            for (size_t j = 0; j < run; ++j) {
                count = static_cast<unsigned char>(count + (p[i + j] == '\n'));
            }
            lines += count;
            i += run;
        }
        results[c].lines = lines;
    }
    size_t total = 0;
    // Running totals turn line counts into start positions: chunks of 3, 4 and 2 lines start at
    // records 0, 3 and 7, with 9 in total. The slices do not overlap, so the parsing threads need
    // no lock.
    for (size_t c = 0; c < chunkCount; ++c) {
        results[c].firstLine = total;
        total += results[c].lines;
    }
    // Local ids are 32-bit and getId answers UINT_MAX for a missing key, so the count must stay
    // below the point where an id could reach that value.
    if (total >= UINT32_MAX) {
        Debug(Debug::ERROR) << "Index file " << (indexFileName != nullptr ? indexFileName : "") << " has " << total
                            << " entries; at most 4294967294 are supported\n";
        EXIT(EXIT_FAILURE);
    }

    size = total;
    if (out == nullptr) {
        // The nothrow form returns null on failure, which lets checkAllocation handle it instead
        // of an exception.
        out = new (std::nothrow) Index[size];
        Util::checkAllocation(out, "Cannot allocate index memory in DBReader");
        incrementMemory(size * indexRecordBytes<T>());
        index = out;
    }

#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
    for (size_t c = 0; c < chunkCount; ++c) {
        ChunkResult<T> &r = results[c];
        const char *p = text + bounds[c];
        const char *end = text + bounds[c + 1];
        size_t line = r.firstLine;
        // Stops at the chunk's first bad line. The process is not ended here inside the parallel
        // region; the error is stored and reported once all chunks are done.
        while (p < end && r.badLine == SIZE_MAX) {
            const char *fields[3];
            const char *stop = p;
            int found = splitFields(p, fields, stop);
            Index &rec = out[line];
            int error = LineOk;
            uint64_t offset = 0;
            // Stays 0 when the line has only two fields: the length is optional, while key and
            // offset are required.
            uint64_t length = 0;
            if (found < 2) {
                error = LineTooFewFields;
            } else if ((error = parseKeyField<T>(p, fields, rec.id)) != LineOk) {
            } else if (!parseNumber<UINT64_MAX>(fields[1], offset)) {
                error = LineBadOffset;
            } else if (found == 3 && !parseNumber<UINT64_MAX>(fields[2], length)) {
                error = LineBadLength;
            }
            if (error != LineOk) {
                r.badLine = line;
                r.badReason = error;
                break;
            }
            rec.offset = offset;
            rec.length = length;
            r.lengthSum += length;
            r.maxLength = std::max(r.maxLength, rec.length);
            foldMaxKey(r.maxKey, rec.id);
            // Compares only within the chunk, as the record before its first line belongs to
            // another chunk and may not be written yet. Equal keys still count as sorted.
            if (line > r.firstLine && rec.id < out[line - 1].id) {
                r.sorted = false;
            }
            // Skips whatever follows the third field, so extra columns are ignored.
            while (*stop != '\n') {
                ++stop;
            }
            p = stop + 1;
            ++line;
        }
    }

    bool sorted = true;
    uint64_t lengthSum = 0;
    unsigned int maxKey = 0;
    maxEntryLen = 0;
    // Chunks are visited in file order, so the bad line reported is the first one in the file,
    // whichever thread found its error first.
    for (size_t c = 0; c < chunkCount; ++c) {
        const ChunkResult<T> &r = results[c];
        if (r.badLine != SIZE_MAX) {
            failIndexLine(r.badLine, lineErrorText(r.badReason));
        }
        sorted = sorted && r.sorted;
        // The verdict also compares the first line of a chunk with the last
        // line of the chunk before it.
        if (r.lines > 0 && r.firstLine > 0 && out[r.firstLine].id < out[r.firstLine - 1].id) {
            sorted = false;
        }
        lengthSum += r.lengthSum;
        // the longest entry sizes sequence buffers; kept in 32 bits
        maxEntryLen = static_cast<unsigned int>(
            std::max<uint64_t>(maxEntryLen, std::min<uint64_t>(r.maxLength, UINT32_MAX)));
        maxKey = std::max(maxKey, r.maxKey);
    }
    setLastKey(lastKey, maxKey);
    dataSizeOut = lengthSum;
    return sorted;
}

// Takes a line counted from 0 and prints it counted from 1. It does not return.
template <typename T> void DBReader<T>::failIndexLine(size_t line, const char *reason) const {
    Debug(Debug::ERROR) << "Corrupt index file " << (indexFileName != nullptr ? indexFileName : "") << " in line "
                        << (line + 1) << ": " << reason << "\n";
    EXIT(EXIT_FAILURE);
}

// Finds the first position whose id is not less than key, or n if there is none; the ids must
// ascend. For ids 2, 4, 4, 9 and key 4 it returns 1, the first of the duplicates; for key 10 it
// returns 4.
template <typename T> size_t DBReader<T>::bsearch(const Index *index, size_t n, T key) {
    size_t lo = 0;
    size_t len = n;
    while (len > 0) {
        size_t half = len / 2;
        if (index[lo + half].id < key) {
            lo += half + 1;
            len -= half + 1;
        } else {
            len = half;
        }
    }
    return lo;
}

// Turns a key into a local id, or UINT_MAX if the key is absent. The search yields a position in
// key order; when the reader uses another order, positionToLocal translates it. With duplicate
// keys the first position is used.
template <typename T> unsigned int DBReader<T>::getId(T key) {
    size_t p = bsearch(index, size, key);
    if (p < size && index[p].id == key) {
        return positionToLocal != nullptr ? positionToLocal[p] : static_cast<unsigned int>(p);
    }
    return UINT_MAX;
}

// The reverse of getId: takes a local id, not a position in key order, and goes through getIndex
// for that reason. An id outside the database ends the process.
template <typename T> T DBReader<T>::getDbKey(size_t id) {
    checkClosed();
    if (id >= size) {
        Debug(Debug::ERROR) << "Invalid database read for id=" << id << ", database index=" << indexFileName << "\n";
        Debug(Debug::ERROR) << "getDbKey: local id (" << id << ") >= db size (" << size << ")\n";
        EXIT(EXIT_FAILURE);
    }
    return getIndex(id)->id;
}

// An absent key gets the offset of the next larger one. With keys 1, 5, 9 at offsets 0, 100, 250,
// key 5 gives 100, key 6 gives 250, and key 10 gives totalDataSize.
template <typename T> size_t DBReader<T>::getDataOffset(T key) {
    size_t p = bsearch(index, size, key);
    // A key above all keys has no entry: answer the end of the data.
    return p < size ? index[p].offset : totalDataSize;
}

template <typename T> size_t DBReader<T>::getSize() const {
    checkClosed();
    return size;
}

// Derived from the longest entry in the index: for profiles an entry of 2500 bytes gives 100,
// rounding down otherwise. Other types report at least 2, even for an empty database.
template <typename T> unsigned int DBReader<T>::getMaxSeqLen() const {
    if (Dbtype::base(dbtype) == Dbtype::Profile) {
        return maxEntryLen / 25;
    }
    return std::max(maxEntryLen, 2u);
}

template <typename T> void DBReader<T>::checkClosed() const {
    if (closed == 1) {
        Debug(Debug::ERROR) << "Trying to read a closed database.\n";
        EXIT(EXIT_FAILURE);
    }
}

// The member definitions live in this source file, so these two key types must be instantiated
// here for other sources to link against them. Another key type would also need its own
// specialisations of the helpers above.
template class DBReader<unsigned int>;
template class DBReader<std::string>;
