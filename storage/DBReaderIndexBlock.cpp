// DBReader: the serialised index block (a whole index as one byte block that
// precomputed index databases embed and use in place), and two statistics
// over all entries: the largest count of one byte in any entry, and a split
// of the entries into contiguous ranges of about equal data size.
#include "DBReader.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include <omp.h>

#include "Debug.h"
#include "Util.h"

namespace {
// The header packs count (8), data size (8), last key (4), type (4) and longest entry (4) without
// gaps: 8 + 8 + 4 + 4 + 4 = 28. serialize and unserialize use the same byte offsets, so a field
// moved or widened in one must change in the other and here.
const size_t blockHeaderBytes = 28;
}

// Reserves 28 bytes for the header and 28 for each record, so an empty reader still yields a
// 28-byte block and three records yield 112.
template <typename T> size_t DBReader<T>::indexMemorySize(const DBReader<unsigned int> &reader) {
    return blockHeaderBytes * (reader.size + 1);
}

// Returns a calloc block that the caller must release with free; its length is
// indexMemorySize(reader). The zero fill matters because bytes 4 to 7 of each record, between key
// and offset, are not written below and would otherwise hold random heap content.
template <typename T> char *DBReader<T>::serialize(const DBReader<unsigned int> &reader) {
    size_t n = reader.size;
    size_t bytes = indexMemorySize(reader);
    char *block = static_cast<char *>(calloc(bytes, 1));
    if (block == nullptr) {
        Debug(Debug::ERROR) << "Cannot allocate " << bytes << " bytes to serialize the index of "
                            << (reader.indexFileName != nullptr ? reader.indexFileName : "") << "\n";
        EXIT(EXIT_FAILURE);
    }
    // Copying into fixed-width locals first ties the stored field widths to these declarations and
    // not to the types of the reader's members.
    uint64_t count = n;
    uint64_t sum = reader.dataSize;
    uint32_t last = reader.lastKey;
    int32_t type = reader.dbtype;
    uint32_t maxLen = reader.maxEntryLen;
    memcpy(block + 0, &count, 8);
    memcpy(block + 8, &sum, 8);
    memcpy(block + 16, &last, 4);
    memcpy(block + 20, &type, 4);
    memcpy(block + 24, &maxLen, 4);
    for (size_t i = 0; i < n; ++i) {
        const DBReaderIndex<unsigned int> &rec = reader.index[i];
        // The stride must be sizeof the record type, because unserialize treats this area as a
        // plain array of records.
        char *out = block + blockHeaderBytes + i * sizeof(DBReaderIndex<unsigned int>);
        uint32_t key = rec.id;
        uint64_t offset = rec.offset;
        uint64_t length = rec.length;
        memcpy(out, &key, 4);
        memcpy(out + 8, &offset, 8);
        memcpy(out + 16, &length, 8);
    }
    return block;
}

// Rebuilds a reader from a block made by serialize. The header goes through memcpy, so data may
// have any alignment. The caller owns the returned reader.
template <typename T> DBReader<unsigned int> *DBReader<T>::unserialize(const char *data, int threads) {
    uint64_t count, sum;
    uint32_t last, maxLen;
    int32_t type;
    memcpy(&count, data + 0, 8);
    memcpy(&sum, data + 8, 8);
    memcpy(&last, data + 16, 4);
    memcpy(&type, data + 20, 4);
    memcpy(&maxLen, data + 24, 4);
    typedef DBReaderIndex<unsigned int> Record;
    const char *recordBytes = data + blockHeaderBytes;
    // The records are used in place when the block puts them on an 8-byte
    // boundary; otherwise (offset 28 of an aligned block) they are copied once
    // into an aligned array that the reader owns.
    if (reinterpret_cast<uintptr_t>(recordBytes) % alignof(Record) == 0) {
        // No copy is made here, so the block has to outlive the reader. A block at an address of 4
        // modulo 8 takes this path, since 4 + 28 = 32 is divisible by 8.
        Record *records = reinterpret_cast<Record *>(const_cast<char *>(recordBytes));
        return new DBReader<unsigned int>(records, count, sum, last, type, maxLen, threads);
    }
    Record *copy = new (std::nothrow) Record[count];
    Util::checkAllocation(copy, "Cannot allocate index memory in DBReader");
    memcpy(static_cast<void *>(copy), recordBytes, count * sizeof(Record));
    DBReader<unsigned int> *reader = new DBReader<unsigned int>(copy, count, sum, last, type, maxLen, threads);
    // Both paths use the same constructor, which sees only a record pointer; this field is what
    // marks the array as the reader's own.
    reader->alignedIndexCopy = copy;
    incrementMemory(count * sizeof(Record));
    return reader;
}

// Compressed data has to be fetched entry by entry through getData; otherwise the data files are
// scanned directly and null bytes mark where entries end.
template <typename T> size_t DBReader<T>::maxCount(char c) {
    checkClosed();
    size_t result = 0;
    if (compressed) {
        std::atomic<size_t> shared(0);
        // The team has at least one thread, also for an empty database, and no more threads than
        // entries.
        int team = static_cast<int>(std::max<size_t>(1, std::min<size_t>(size, static_cast<size_t>(threads))));
#pragma omp parallel num_threads(team)
        {
            int thread = omp_get_thread_num();
            size_t local = 0;
#pragma omp for schedule(dynamic, 10)
            for (size_t id = 0; id < size; ++id) {
                const char *data = getData(id, thread);
                size_t length = getIndex(id)->length;
                size_t count = 0;
                for (size_t i = 0; i < length; ++i) {
                    count += data[i] == c;
                }
                local = std::max(local, count);
            }
            size_t seen = shared.load();
            // A failed exchange reloads seen, so the loop ends once local is stored or another
            // thread has stored something at least as large. With local 7 and seen 5, a concurrent
            // 9 makes seen 9 and ends it.
            while (local > seen && !shared.compare_exchange_weak(seen, local)) {
            }
        }
        return shared.load();
    }
    size_t count = 0;
    for (size_t j = 0; j < dataFileCnt; ++j) {
        const char *data = dataFiles[j];
        size_t bytes = getDataSizeForFile(j);
        for (size_t i = 0; i < bytes; ++i) {
            count += data[i] == c;
            // The running count is compared and reset only at a null byte: for c = 'A', the bytes
            // A A null A null give counts 2 and 1, so the result is 2.
            if (data[i] == '\0') {
                result = std::max(result, count);
                count = 0;
            }
        }
    }
    return result;
}

template <typename T>
void DBReader<T>::decomposeDomainByAminoAcid(size_t worldRank, size_t worldSize, size_t *start, size_t *sizeOut) {
    checkClosed();
    size_t n = size;
    if (dataSize < worldSize) {
        Debug(Debug::ERROR) << "World Size: " << worldSize << " dbSize: " << dataSize << "\n";
        EXIT(EXIT_FAILURE);
    }
    if (worldSize == 1) {
        *start = 0;
        *sizeOut = n;
        return;
    }
    // With no more records than ranks, each of the first n ranks takes one record and the others
    // get an empty range.
    if (n <= worldSize) {
        if (worldRank < n) {
            *start = worldRank;
            *sizeOut = 1;
        } else {
            *start = 0;
            *sizeOut = 0;
        }
        return;
    }
    size_t chunk = static_cast<size_t>(std::ceil(static_cast<double>(dataSize) / static_cast<double>(worldSize)));
    std::vector<size_t> counts(worldSize, 0);
    size_t part = 0;
    size_t sum = 0;
    // The sum is tested before a record is added, so a record that crosses the chunk limit stays
    // in the current part. Lengths 4, 2, 2, 1, 1 over three ranks give chunk = ceil(10 / 3) = 4
    // and counts 1, 2, 2.
    for (size_t i = 0; i < n; ++i) {
        // Records past the last part (only with zero lengths) stay in it.
        if (sum >= chunk && part + 1 < worldSize) {
            ++part;
            sum = 0;
        }
        counts[part]++;
        sum += index[i].length;
    }
    size_t before = 0;
    // Each rank computes the full table itself, so the ranges join without gaps and need no
    // communication. Counts 1, 2, 2 give the starts 0, 1 and 3.
    for (size_t p = 0; p < worldRank && p < worldSize; ++p) {
        before += counts[p];
    }
    *start = before;
    *sizeOut = worldRank < worldSize ? counts[worldRank] : 0;
}

template <typename T> void DBReader<T>::printMagicNumber() {
    Debug(Debug::INFO) << std::string(1, touchSink) << "\n";
}

template class DBReader<unsigned int>;
template class DBReader<std::string>;
