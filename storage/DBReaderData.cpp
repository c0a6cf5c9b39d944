// DBReader: entry data after open. Plain entries are pointers into the mapped
// data files (no copy); compressed entries are decoded and padded entries
// rebuilt into a buffer owned by the calling thread. Also the memory advice,
// releasing and restoring the data, and close.
#include "DBReader.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ips4o.hpp>
#include <zstd.h>

#include "Dbtype.h"
#include "Debug.h"
#include "Util.h"

namespace {
const char CODE_TO_CHAR[] = "ACDEFGHIKLMNPQRSTVWYX";
}

template <typename T> char *DBReader<T>::mmapData(FILE *file, size_t *dataSizeOut) {
    struct stat sb;
    if (fstat(fileno(file), &sb) < 0) {
        int err = errno;
        Debug(Debug::ERROR) << "Failed to fstat File=" << dataFileName << ". Error " << err << ".\n";
        EXIT(EXIT_FAILURE);
    }
    *dataSizeOut = static_cast<size_t>(sb.st_size);
    if (*dataSizeOut == 0) {
        return nullptr;
    }
    if (dataMode & LoadByRead) {
        char *block = static_cast<char *>(malloc(*dataSizeOut));
        Util::checkAllocation(block, "Not enough system memory to read in the whole data file.");
        incrementMemory(*dataSizeOut);
        size_t got = 0;
        while (got < *dataSizeOut) {
            ssize_t r = pread(fileno(file), block + got, std::min<size_t>(*dataSizeOut - got, 1u << 30),
                              static_cast<off_t>(got));
            if (r < 0 && errno == EINTR) {
                continue;
            }
            if (r <= 0) {
                int err = errno;
                Debug(Debug::ERROR) << "Failed to read in datafile (" << dataFileName << "). Error " << err << "\n";
                EXIT(EXIT_FAILURE);
            }
            got += static_cast<size_t>(r);
        }
        return block;
    }
    int prot = PROT_READ;
    if (dataMode & LoadWritable) {
        prot |= PROT_WRITE;
    }
    void *ptr = mmap(nullptr, *dataSizeOut, prot, MAP_PRIVATE, fileno(file), 0);
    if (ptr == MAP_FAILED) {
        int err = errno;
        Debug(Debug::ERROR) << "Failed to mmap memory dataSize=" << *dataSizeOut << " File=" << dataFileName
                            << ". Error " << err << ".\n";
        EXIT(EXIT_FAILURE);
    }
    return static_cast<char *>(ptr);
}

template <typename T> char *DBReader<T>::getData(size_t id, int thread) {
    if (compressed == 1) {
        return getDataCompressed(id, thread);
    }
    if (padded) {
        return getUnpadded(id, thread);
    }
    return getDataUncompressed(id);
}

template <typename T> char *DBReader<T>::getDataUncompressed(size_t id) {
    checkClosed();
    if (!(dataMode & LoadData)) {
        Debug(Debug::ERROR) << "DBReader is just open in INDEXONLY mode. Call of getData is not allowed"
                            << "\n";
        EXIT(EXIT_FAILURE);
    }
    if (id >= size) {
        Debug(Debug::ERROR) << "Invalid database read for database data file=" << dataFileName
                            << ", database index=" << indexFileName << "\n";
        Debug(Debug::ERROR) << "getData: local id (" << id << ") >= db size (" << size << ")\n";
        EXIT(EXIT_FAILURE);
    }
    return getDataByOffset(getIndex(id)->offset);
}

template <typename T> char *DBReader<T>::getDataByOffset(size_t offset) {
    if (offset >= totalDataSize) {
        Debug(Debug::ERROR) << "Invalid database read for database data file=" << dataFileName
                            << ", database index=" << indexFileName << "\n";
        Debug(Debug::ERROR) << "Size of data: " << totalDataSize << "\n";
        Debug(Debug::ERROR) << "Requested offset: " << offset << "\n";
        EXIT(EXIT_FAILURE);
    }
    for (size_t j = 0; j < dataFileCnt; ++j) {
        if (dataFileOffsets[j] <= offset && offset < dataFileOffsets[j + 1]) {
            return dataFiles[j] + (offset - dataFileOffsets[j]);
        }
    }
    return nullptr;
}

namespace {

// Bytes readable from offset to the end of the data file holding it.
size_t bytesToFileEnd(const size_t *fileOffsets, size_t fileCount, size_t offset) {
    for (size_t j = 0; j < fileCount; ++j) {
        if (fileOffsets[j] <= offset && offset < fileOffsets[j + 1]) {
            return fileOffsets[j + 1] - offset;
        }
    }
    return 0;
}

} // namespace

template <typename T> size_t DBReader<T>::getCompressedFrameSize(size_t id) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(getDataUncompressed(id));
    // Framing: 4-byte payload length, payload, one flag byte. Check that all
    // of it lies in the data file before it is trusted.
    size_t available = bytesToFileEnd(dataFileOffsets, dataFileCnt, getIndex(id)->offset);
    uint32_t payload = 0;
    if (available >= 4) {
        payload = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                  (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    if (available < 4 || static_cast<size_t>(payload) + 5 > available) {
        Debug(Debug::ERROR) << "Compressed entry " << id << " of " << dataFileName
                            << " reaches past the end of its data file\n";
        EXIT(EXIT_FAILURE);
    }
    return static_cast<size_t>(payload) + 5;
}

template <typename T> char *DBReader<T>::getDataCompressed(size_t id, int thread) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(getDataUncompressed(id));
    const size_t payload = getCompressedFrameSize(id) - 5;
    const unsigned char *data = p + 4;
    unsigned char flag = data[payload];
    char *out = compressedBuffers[thread];
    size_t capacity = compressedBufferSizes[thread];
    size_t plainLength = 0;
    if (flag != 0) {
        if (static_cast<size_t>(payload) + 1 > capacity) {
            Debug(Debug::ERROR) << "Entry " << id << " of " << dataFileName
                                << " is larger than its index length allows\n";
            EXIT(EXIT_FAILURE);
        }
        memcpy(out, data, payload);
        plainLength = payload;
    } else if (payload > 0) {
        // Each call continues where the last one stopped in the output;
        // one byte stays free for the NUL.
        ZSTD_inBuffer input = {data, payload, 0};
        ZSTD_outBuffer output = {out, capacity - 1, 0};
        while (input.pos < input.size) {
            size_t rc = ZSTD_decompressStream(dstreams[thread], &output, &input);
            if (ZSTD_isError(rc)) {
                Debug(Debug::ERROR) << id << " ZSTD_decompressStream " << ZSTD_getErrorName(rc) << "\n";
                EXIT(EXIT_FAILURE);
            }
            if (output.pos == output.size && input.pos < input.size) {
                Debug(Debug::ERROR) << "Entry " << id << " of " << dataFileName
                                    << " decompresses to more bytes than its index length allows\n";
                EXIT(EXIT_FAILURE);
            }
        }
        plainLength = output.pos;
    }
    out[plainLength] = '\0';
    return out;
}

template <typename T> char *DBReader<T>::getUnpadded(size_t id, int thread) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(getDataUncompressed(id));
    size_t n = getSeqLen(id);
    char *out = compressedBuffers[thread];
    for (size_t i = 0; i < n; ++i) {
        unsigned int c = p[i];
        if (c > 31) {
            c -= 32;
        }
        // Codes above the table are not residues; show them as X.
        out[i] = c < 21 ? CODE_TO_CHAR[c] : 'X';
    }
    out[n] = '\n';
    out[n + 1] = '\0';
    return out;
}

template <typename T> char *DBReader<T>::getDataByDBKey(T key, int thread) {
    unsigned int id = getId(key);
    if (id == UINT_MAX) {
        return nullptr;
    }
    if (compressed == 1) {
        return getDataCompressed(id, thread);
    }
    if (padded) {
        return getUnpadded(id, thread);
    }
    return getDataByOffset(getIndex(id)->offset);
}

template <typename T> void DBReader<T>::checkEntriesInData() const {
    bool inside = true;
    size_t bad = 0;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(&& : inside) if (size > 1000000)
    for (size_t i = 0; i < size; ++i) {
        const size_t offset = index[i].offset;
        const size_t length = index[i].length;
        bool ok;
        if (length == 0) {
            ok = offset <= totalDataSize;
        } else {
            // The data file holding offset: the last one starting at or before
            // it. A linked entry (createdb --createdb-mode 1) counts a NUL
            // that the FASTA file does not hold: its last byte may be the end.
            const size_t *next = std::upper_bound(dataFileOffsets + 1, dataFileOffsets + dataFileCnt + 1, offset);
            ok = offset < totalDataSize && length - 1 <= *next - offset;
        }
        if (!ok) {
#pragma omp critical(dbreader_bad_entry)
            bad = std::max(bad, i + 1);
        }
        inside = inside && ok;
    }
    if (!inside) {
        const Index &entry = index[bad - 1];
        std::ostringstream what;
        what << "Entry " << entry.id << " at offset " << entry.offset << " with length " << entry.length
             << " does not lie inside the data (size " << totalDataSize << ")";
        failCorrupt(what.str());
    }
}

template <typename T> void DBReader<T>::failCorrupt(const std::string &what) const {
    Debug(Debug::ERROR) << "Invalid database read for database data file=" << dataFileName
                        << ", database index=" << indexFileName << "\n";
    Debug(Debug::ERROR) << what << "\n";
    EXIT(EXIT_FAILURE);
}

template <typename T> void DBReader<T>::checkSequenceEntries(bool sortedByKey) const {
    const int base = Dbtype::base(dbtype);
    if ((base != Dbtype::Aminoacid && base != Dbtype::Nucleotide && base != Dbtype::Profile) || isCompressed(dbtype) ||
        (getExtendedDbtype(dbtype) & DbtypeFlag::Padded)) {
        return;
    }
    const bool profile = base == Dbtype::Profile;
    // An empty profile is its NUL alone: one byte, looked at only for the
    // entries that claim it.
    auto emptyProfileHoldsNul = [this](size_t offset) {
        const size_t *next = std::upper_bound(dataFileOffsets + 1, dataFileOffsets + dataFileCnt + 1, offset);
        const size_t file = static_cast<size_t>(next - dataFileOffsets) - 1;
        return offset < totalDataSize && dataFiles[file] != nullptr &&
               dataFiles[file][offset - dataFileOffsets[file]] == '\0';
    };
    // Both passes run on all threads and report the first offending entry,
    // as a pass in index order would.
    const bool team = size > 100000;
    size_t firstShort = size;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(min : firstShort) if (team)
    for (size_t i = 0; i < size; ++i) {
        // A sequence holds its line end and NUL, a profile its positions and
        // NUL (an empty query's profile is the NUL alone).
        const bool fits = profile ? index[i].length >= 2 || (index[i].length == 1 && emptyProfileHoldsNul(index[i].offset))
                                  : index[i].length >= 2;
        if (!fits && i < firstShort) {
            firstShort = i;
        }
    }
    if (firstShort < size) {
        std::ostringstream what;
        what << "Entry " << index[firstShort].id << " with index length " << index[firstShort].length
             << " does not hold a " << (profile ? "profile" : "sequence") << " of that length";
        failCorrupt(what.str());
    }
    // Key-and-offset order is how the cutting modules renumber the pieces
    // they wrote under their source's key.
    if (sortMode == OrderByKeyAndOffset) {
        return;
    }
    std::vector<T> keys;
    if (!sortedByKey) {
        keys.resize(size);
#pragma omp parallel for schedule(static) num_threads(threads) if (team)
        for (size_t i = 0; i < size; ++i) {
            keys[i] = index[i].id;
        }
        if (team) {
            ips4o::parallel::sort(keys.begin(), keys.end(), std::less<T>(), threads);
        } else {
            std::sort(keys.begin(), keys.end());
        }
    }
    size_t firstRepeat = size;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(min : firstRepeat) if (team)
    for (size_t i = 1; i < size; ++i) {
        const T &previous = sortedByKey ? index[i - 1].id : keys[i - 1];
        const T &current = sortedByKey ? index[i].id : keys[i];
        if (previous == current && i < firstRepeat) {
            firstRepeat = i;
        }
    }
    if (firstRepeat < size) {
        std::ostringstream what;
        what << "Entry " << (sortedByKey ? index[firstRepeat].id : keys[firstRepeat])
             << " appears more than once in the index";
        failCorrupt(what.str());
    }
}

template <typename T> void DBReader<T>::failLocalId(const char *what, size_t id) const {
    Debug(Debug::ERROR) << "Invalid database read for id=" << id << ", database index=" << indexFileName << "\n";
    Debug(Debug::ERROR) << what << ": local id (" << id << ") >= db size (" << size << ")\n";
    EXIT(EXIT_FAILURE);
}

template <typename T> size_t DBReader<T>::getOffset(size_t id) {
    if (id >= size) {
        failLocalId("getOffset", id);
    }
    return getIndex(id)->offset;
}

template <typename T> size_t DBReader<T>::getEntryLen(size_t id) {
    if (id >= size) {
        failLocalId("getEntryLen", id);
    }
    return getIndex(id)->length;
}

template <typename T> size_t DBReader<T>::getSeqLen(size_t id) {
    if (id >= size) {
        failLocalId("getSeqLen", id);
    }
    size_t length = getIndex(id)->length;
    if (Dbtype::base(dbtype) == Dbtype::Profile) {
        return (std::max<size_t>(length, 1) - 1) / 25;
    }
    return std::max<size_t>(length, 2) - 2;
}

namespace {
// Decoded entries get their ends from the decoder; a plain one must hold
// them, or its last residue or the next entry is read as its own. A copied
// entry ends in LF and NUL. A linked entry (createdb --createdb-mode 1) is the
// sequence line of the input file: its residues, then LF and the byte after
// it, or CR LF when the file has Windows line ends (the residue count leaves
// the CR out). The byte after the line end opens the next FASTA or FASTQ
// record, or the quality header '+' of a FASTQ record, or the file ends
// there. A CR as the last residue of an LF entry is the line end of a CR LF
// file taken one byte too long.
bool endsPlainOrLinked(const char *data, size_t length, size_t available) {
    // Only the last linked entry of a file reaches past it, by the byte after its LF.
    if (length > available) {
        return length == available + 1 && data[length - 2] == '\n' && (length < 3 || data[length - 3] != '\r');
    }
    const auto opensRecordPart = [&](size_t at) {
        return at == available || data[at] == '>' || data[at] == '@' || data[at] == '+';
    };
    if (data[length - 2] == '\r' && data[length - 1] == '\n') {
        return opensRecordPart(length);
    }
    if (data[length - 2] != '\n') {
        return false;
    }
    return data[length - 1] == '\0' || (opensRecordPart(length - 1) && (length < 3 || data[length - 3] != '\r'));
}

// A piece of a longer entry (splitsequence) is its residues and the next two
// bytes of that entry: two more residues, or one before the entry's own line
// end, or the line end itself. Its first residue after the piece is checked
// with the line end it may stand before; further residues are not looked at,
// so a piece costs no more than a whole entry.
bool endsAsEntryOrPiece(const char *data, size_t length, size_t available) {
    if (endsPlainOrLinked(data, length, available)) {
        return true;
    }
    // A piece holds at least one residue.
    if (length < 3 || length > available) {
        return false;
    }
    const char next = data[length - 2], after = data[length - 1];
    if (next == '\n' || next == '\r' || next == '\0' || after == '\0') {
        return false;
    }
    if (after == '\n' || after == '\r') {
        // One residue before the entry's line end: that end must be whole.
        return endsPlainOrLinked(data + 1, length, available - 1);
    }
    return true;
}
} // namespace

template <typename T> const char *DBReader<T>::getCheckedSequence(size_t id, int thread, size_t &seqLen) {
    const char *data = getData(id, thread);
    seqLen = getSeqLen(id);
    if (Dbtype::base(dbtype) == Dbtype::Profile) {
        return data;
    }
    const size_t length = getIndex(id)->length;
    bool fits = length >= 2 && memchr(data, '\0', seqLen) == nullptr && memchr(data, '\n', seqLen) == nullptr;
    if (fits && compressed == 0 && padded == 0) {
        fits = endsAsEntryOrPiece(data, length, bytesToFileEnd(dataFileOffsets, dataFileCnt, getIndex(id)->offset));
    }
    if (!fits) {
        std::ostringstream what;
        what << "Entry " << getDbKey(id) << " with index length " << length
             << " does not hold a sequence of that length";
        failCorrupt(what.str());
    }
    return data;
}

template <typename T> size_t DBReader<T>::getAminoAcidDBSize() {
    checkClosed();
    if (Dbtype::base(dbtype) == Dbtype::Profile) {
        return dataSize / 25 - size;
    }
    return dataSize - 2 * size;
}

template <typename T> size_t DBReader<T>::findNextOffsetid(size_t id) {
    size_t offset = getOffset(id);
    size_t next = SIZE_MAX;
    for (size_t i = 0; i < size; ++i) {
        if (index[i].offset > offset && index[i].offset < next) {
            next = index[i].offset;
        }
    }
    return next == SIZE_MAX ? totalDataSize : next;
}

template <typename T> void DBReader<T>::touchData(size_t id) {
    if ((dataMode & (LoadData | LoadByRead)) == LoadData) {
        size_t start = getOffset(id);
        size_t end = findNextOffsetid(id);
        char *data = getDataByOffset(start);
        size_t available = bytesToFileEnd(dataFileOffsets, dataFileCnt, start);
        touchSink = static_cast<char>(Util::touchMemory(data, std::min(end - start, available)));
    }
}

template <typename T> void DBReader<T>::readMmapedDataInMemory() {
    if ((dataMode & (LoadData | LoadByRead)) == LoadData) {
        for (size_t j = 0; j < dataFileCnt; ++j) {
            touchSink = static_cast<char>(touchSink + Util::touchMemory(dataFiles[j], getDataSizeForFile(j)));
        }
    }
}

template <typename T> void DBReader<T>::setSequentialAdvice() {
    for (size_t j = 0; j < dataFileCnt; ++j) {
        size_t bytes = getDataSizeForFile(j);
        if (dataFiles[j] == nullptr || bytes == 0) {
            continue;
        }
        if (posix_madvise(dataFiles[j], bytes, POSIX_MADV_SEQUENTIAL) != 0) {
            Debug(Debug::ERROR) << "posix_madvise returned an error " << dataFileName << "\n";
        }
    }
}

template <typename T> void DBReader<T>::mlock() {
    if (!(dataMode & LoadData) || locked) {
        return;
    }
    for (size_t j = 0; j < dataFileCnt; ++j) {
        if (dataFiles[j] != nullptr) {
            ::mlock(dataFiles[j], getDataSizeForFile(j));
        }
    }
    locked = true;
}

template <typename T> void DBReader<T>::unmapData() {
    if (dataMapped) {
        for (size_t j = 0; j < dataFileCnt; ++j) {
            size_t bytes = getDataSizeForFile(j);
            if (dataFiles[j] == nullptr || bytes == 0) {
                continue;
            }
            if (locked) {
                ::munlock(dataFiles[j], bytes);
            }
            if (dataMode & LoadByRead) {
                free(dataFiles[j]);
                decrementMemory(bytes);
            } else if (munmap(dataFiles[j], bytes) < 0) {
                Debug(Debug::ERROR) << "Failed to munmap memory dataSize=" << bytes << " File=" << dataFileName << "\n";
                EXIT(EXIT_FAILURE);
            }
            dataFiles[j] = nullptr;
        }
    }
    locked = false;
    dataMapped = false;
}

template <typename T> void DBReader<T>::remapData() {
    if ((dataMode & (LoadData | LoadByRead)) != LoadData) {
        return;
    }
    unmapData();
    for (size_t j = 0; j < dataFileNames.size(); ++j) {
        FILE *file = fopen(dataFileNames[j].c_str(), "r");
        if (file == nullptr) {
            const int err = errno;
            Debug(Debug::ERROR) << "Cannot open data file " << dataFileNames[j] << "! (" << strerror(err) << ")\n";
            EXIT(EXIT_FAILURE);
        }
        size_t fileSize = 0;
        dataFiles[j] = mmapData(file, &fileSize);
        if (fclose(file) != 0) {
            const int error = errno;
            Debug(Debug::ERROR) << "Cannot close file " << dataFileNames[j] << ": " << strerror(error) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
    dataMapped = true;
}

template <typename T> void DBReader<T>::setData(char *data, size_t newSize) {
    if (dataFiles != nullptr) {
        Debug(Debug::ERROR) << "DataFiles is already set."
                            << "\n";
        EXIT(EXIT_FAILURE);
    }
    dataFiles = new char *[1];
    dataFiles[0] = data;
    dataFileOffsets = new size_t[2];
    dataFileOffsets[0] = 0;
    dataFileOffsets[1] = newSize;
    totalDataSize = newSize;
    dataFileCnt = 1;
}

template <typename T> void DBReader<T>::setDataFile(const char *name) {
    if (dataFileName != nullptr) {
        unmapData();
        free(dataFileName);
    }
    dataMode |= LoadData;
    dataFileName = strdup(name);
}

template <typename T> void DBReader<T>::close() {
    DBReaderVersions::closed(this);
    if ((dataMode & (LoadLookupByKey | LoadLookupByName)) && lookup != nullptr) {
        delete[] lookup;
        lookup = nullptr;
        decrementMemory(lookupSize * sizeof(LookupEntry));
    }
    if (dataMode & LoadData) {
        unmapData();
    }
    if (positionToLocal != nullptr) {
        delete[] positionToLocal;
        delete[] localToPosition;
        positionToLocal = nullptr;
        localToPosition = nullptr;
        decrementMemory(size * 2 * sizeof(unsigned int));
    }
    if (compressedBuffers != nullptr) {
        for (int t = 0; t < threads; ++t) {
            ZSTD_freeDStream(dstreams[t]);
            free(compressedBuffers[t]);
            decrementMemory(compressedBufferSizes[t]);
        }
        delete[] compressedBuffers;
        delete[] compressedBufferSizes;
        delete[] dstreams;
        compressedBuffers = nullptr;
        compressedBufferSizes = nullptr;
        dstreams = nullptr;
    }
    if (!externalIndex && index != nullptr) {
        delete[] index;
        index = nullptr;
        decrementMemory(size * sizeof(Index));
    }
    closed = 1;
}

template class DBReader<unsigned int>;
template class DBReader<std::string>;
