// DBReader: the NAME.lookup table (key, accession, file number per entry),
// loaded during open when the data mode asks for it, sorted by key or by
// accession, and searched by binary search from any thread afterwards.
#include "DBReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include <ips4o.hpp>
#include <omp.h>

#include "Debug.h"
#include "Itoa.h"
#include "MemoryMapped.h"
#include "Util.h"

// Counts the lines, allocates one entry for each, parses, then sorts. The sort must finish before
// any lookup by key or accession, since those are binary searches.
template <typename T> void DBReader<T>::loadLookup() {
    std::string lookupFile = std::string(dataFileName) + ".lookup";
    MemoryMapped lookupData(lookupFile, 0, MemoryMapped::HintSequential);
    if (!lookupData.isValid()) {
        Debug(Debug::ERROR) << "Cannot open lookup file " << lookupFile << "!\n";
        EXIT(EXIT_FAILURE);
    }
    char *text = reinterpret_cast<char *>(const_cast<unsigned char *>(lookupData.getData()));
    // lookupSize has to be set before readLookup runs, which uses it as the capacity of the table.
    lookupSize = Util::ompCountLines(text, lookupData.size(), threads);
    lookup = new (std::nothrow) LookupEntry[lookupSize];
    Util::checkAllocation(lookup, "Cannot allocate lookup memory in DBReader for " + lookupFile);
    incrementMemory(lookupSize * sizeof(LookupEntry));
    readLookup(text, lookupData.size(), lookup);
    int maxThreads = omp_get_max_threads();
    // The parallel sort is used only if the table fills at least four 2048-byte units per thread;
    // with 8 threads that is 32 units, or 64 KiB.
    bool parallel = maxThreads > 1 && lookupSize * sizeof(LookupEntry) / 2048 >= 4 * static_cast<size_t>(maxThreads);
    // This order is what the binary searches rely on: getLookupIdByKey compares id,
    // getLookupIdByAccession compares entryName.
    auto comp = (dataMode & LoadLookupByKey) ? LookupEntry::compareById : LookupEntry::compareByAccession;
    if (parallel) {
        ips4o::parallel::sort(lookup, lookup + lookupSize, comp);
    } else {
        ips4o::sort(lookup, lookup + lookupSize, comp);
    }
    // The mapping can be closed now because parsing copied the names and keys out of the text.
    lookupData.close();
}

namespace {

inline bool isLookupBlank(char c) {
    return c == ' ' || c == '\t';
}
inline bool isLookupFieldEnd(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\0';
}

// Reads digits up to the first other character or end. Without a leading digit the result is 0,
// and larger values wrap to 32 bits: "12x" gives 12, "x12" gives 0 and 4294967297 gives 1.
unsigned int leadingNumber32(const char *p, const char *end) {
    uint64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        ++p;
    }
    return static_cast<unsigned int>(v);
}

// The general template has no body, so a key type without a specialisation fails at link time
// instead of being parsed wrongly.
template <typename T> void lookupKey(const char *field, const char *end, T &key);
template <> void lookupKey<unsigned int>(const char *field, const char *end, unsigned int &key) {
    key = leadingNumber32(field, end);
}
template <> void lookupKey<std::string>(const char *field, const char *end, std::string &key) {
    const char *p = field;
    while (p < end && !isLookupFieldEnd(*p)) {
        ++p;
    }
    key.assign(field, static_cast<size_t>(p - field));
}

} // namespace

namespace {

// Parses the one line [p, lineEnd) into entry. Lines with fewer than three
// fields keep the missing ones empty.
template <typename T> void parseLookupLine(const char *p, const char *lineEnd, DBReaderLookupEntry<T> &entry) {
    // Each pointer marks the start of a field inside the text; nothing is copied until the number
    // of fields is known.
    const char *fields[3] = {nullptr, nullptr, nullptr};
    int found = 0;
    const char *q = p;
    while (found < 3 && q < lineEnd) {
        while (q < lineEnd && isLookupBlank(*q)) {
            ++q;
        }
        // Trailing blanks or a null byte end the scan here, before an empty field could be
        // counted.
        if (q >= lineEnd || *q == '\0') {
            break;
        }
        fields[found++] = q;
        while (q < lineEnd && !isLookupFieldEnd(*q)) {
            ++q;
        }
        if (q >= lineEnd || *q == '\0') {
            break;
        }
    }
    if (found >= 1) {
        lookupKey<T>(fields[0], lineEnd, entry.id);
    }
    if (found >= 3) {
        // The name's end is derived from the third field's start, less one separator. In "7 P123
        // 2" the name starts at offset 2 and the third field at 7, so the length is 7 - 1 - 2 = 4.
        entry.entryName.assign(fields[1], static_cast<size_t>(fields[2] - 1 - fields[1]));
        entry.fileNumber = leadingNumber32(fields[2], lineEnd);
    } else if (found == 2) {
        // Without a third field to measure from, the end of the name has to be searched for.
        const char *e = fields[1];
        while (e < lineEnd && !isLookupFieldEnd(*e)) {
            ++e;
        }
        entry.entryName.assign(fields[1], static_cast<size_t>(e - fields[1]));
    }
}

} // namespace

// The text is cut into chunks at line ends; each chunk's first record number
// comes from the line counts of the chunks before it, so the chunks are
// parsed on all reader threads into their own slices of the table.
template <typename T> void DBReader<T>::readLookup(char *data, size_t dataSizeIn, LookupEntry *out) {
    // The closing newline is a precondition of the parse loop below: it guarantees that memchr
    // finds a line end for every line, the last one included.
    if (dataSizeIn > 0 && data[dataSizeIn - 1] != '\n') {
        Debug(Debug::ERROR) << "Corrupt memory, too many entries!\n";
        EXIT(EXIT_FAILURE);
    }
    // Chunks average at least 64 KiB, with at most 16 per thread and at least one in total. A 1
    // MiB text with 4 threads gives min(16, 64) = 16 chunks.
    size_t chunkCount =
        std::max<size_t>(1, std::min<size_t>(dataSizeIn / (1 << 16), static_cast<size_t>(threads) * 16));
    std::vector<size_t> bounds(chunkCount + 1, dataSizeIn);
    bounds[0] = 0;
    for (size_t c = 1; c < chunkCount; ++c) {
        // A long line can push the previous cut past this chunk's nominal start, so the search
        // never begins before that cut; the chunk may then be empty. For 200000 bytes in 3 chunks
        // the first search starts at 66666, and a newline at 66700 puts the cut at 66701.
        size_t pos = std::max(dataSizeIn / chunkCount * c, bounds[c - 1]);
        const char *lf =
            pos < dataSizeIn ? static_cast<const char *>(memchr(data + pos, '\n', dataSizeIn - pos)) : nullptr;
        bounds[c] = lf == nullptr ? dataSizeIn : static_cast<size_t>(lf - data) + 1;
    }
    // Running sum of newlines: chunks with 5, 3 and 4 lines start at records 0, 5 and 8, and the
    // last element holds the total, 12.
    std::vector<size_t> firstRecord(chunkCount + 1, 0);
    for (size_t c = 0; c < chunkCount; ++c) {
        firstRecord[c + 1] =
            firstRecord[c] + static_cast<size_t>(std::count(data + bounds[c], data + bounds[c + 1], '\n'));
    }
    // This check must come before the parallel part, which writes to the table without testing
    // bounds.
    if (firstRecord[chunkCount] > lookupSize) {
        Debug(Debug::ERROR) << "Corrupt memory, too many entries!\n";
        EXIT(EXIT_FAILURE);
    }
    const int team = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), chunkCount));
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
    for (size_t c = 0; c < chunkCount; ++c) {
        const char *p = data + bounds[c];
        const char *end = data + bounds[c + 1];
        // The slices do not overlap, so the threads need no lock.
        size_t record = firstRecord[c];
        while (p < end) {
            const char *lineEnd = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
            // An empty line also takes up a slot, which keeps the record numbers in step with the
            // newline counts.
            parseLookupLine<T>(p, lineEnd, out[record++]);
            p = lineEnd + 1;
        }
    }
}

namespace {

template <typename T> void appendKey(std::string &buffer, const T &key);
template <> void appendKey<unsigned int>(std::string &buffer, const unsigned int &key) {
    char digits[16];
    char *end = Itoa::u32toa_sse2(key, digits);
    // The returned pointer lies one past the terminator, so subtracting 1 leaves just the digits.
    // A 32-bit number has at most 10 of them, which fits the buffer.
    buffer.append(digits, static_cast<size_t>(end - digits - 1));
}
template <> void appendKey<std::string>(std::string &buffer, const std::string &key) {
    buffer.append(key);
}

} // namespace

// Writes one line in the layout that parseLookupLine reads. It appends without clearing, so a
// caller can collect many entries in one buffer.
template <typename T> void DBReader<T>::lookupEntryToBuffer(std::string &buffer, const LookupEntry &entry) {
    appendKey<T>(buffer, entry.id);
    buffer.push_back('\t');
    buffer.append(entry.entryName);
    buffer.push_back('\t');
    char digits[16];
    char *end = Itoa::u32toa_sse2(entry.fileNumber, digits);
    buffer.append(digits, static_cast<size_t>(end - digits - 1));
    buffer.push_back('\n');
}

// Returns a position in the sorted table, or SIZE_MAX if the key is absent. The search narrows to
// the first id not below key, so duplicates yield the first of them: ids 2, 5, 5, 9 and key 5 give
// position 1.
template <typename T> size_t DBReader<T>::getLookupIdByKey(T key) {
    if (!(dataMode & LoadLookupByKey)) {
        Debug(Debug::ERROR) << "DBReader for datafile=" << dataFileName << ".lookup was not opened with lookup mode\n";
        EXIT(EXIT_FAILURE);
    }
    size_t lo = 0;
    size_t len = lookupSize;
    while (len > 0) {
        size_t half = len / 2;
        if (lookup[lo + half].id < key) {
            lo += half + 1;
            len -= half + 1;
        } else {
            len = half;
        }
    }
    // If every id is smaller than key, or the table is empty, lo equals lookupSize; the range test
    // must therefore come before the element is read.
    if (lo >= lookupSize || !(lookup[lo].id == key)) {
        return SIZE_MAX;
    }
    return lo;
}

// Same search as getLookupIdByKey, but over entryName, and it needs the table in accession order.
// The whole name must match; a prefix returns SIZE_MAX.
template <typename T> size_t DBReader<T>::getLookupIdByAccession(const std::string &accession) {
    if (!(dataMode & LoadLookupByName)) {
        Debug(Debug::ERROR) << "DBReader for datafile=" << dataFileName << ".lookup was not opened with lookup mode\n";
        EXIT(EXIT_FAILURE);
    }
    size_t lo = 0;
    size_t len = lookupSize;
    while (len > 0) {
        size_t half = len / 2;
        if (lookup[lo + half].entryName.compare(accession) < 0) {
            lo += half + 1;
            len -= half + 1;
        } else {
            len = half;
        }
    }
    if (lo >= lookupSize || lookup[lo].entryName != accession) {
        return SIZE_MAX;
    }
    return lo;
}

namespace {
// Shared end for the three position getters below; what carries the caller's name into the
// message. Being noreturn, it lets them read the table straight after their check.
[[noreturn]] void failLookupPosition(const char *what, size_t id, const char *dataFileName, size_t lookupSize) {
    Debug(Debug::ERROR) << "Invalid database read for id=" << id << ", database index=" << dataFileName << ".lookup\n";
    Debug(Debug::ERROR) << what << ": local id (" << id << ") >= db size (" << lookupSize << ")\n";
    EXIT(EXIT_FAILURE);
}
} // namespace

// The argument is a table position, as the two search methods return it, not a key. An unchecked
// SIZE_MAX from a failed search ends the program here.
template <typename T> T DBReader<T>::getLookupKey(size_t id) {
    if (id >= lookupSize) {
        failLookupPosition("getLookupKey", id, dataFileName, lookupSize);
    }
    return lookup[id].id;
}

template <typename T> std::string DBReader<T>::getLookupEntryName(size_t id) {
    if (id >= lookupSize) {
        failLookupPosition("getLookupEntryName", id, dataFileName, lookupSize);
    }
    return lookup[id].entryName;
}

template <typename T> unsigned int DBReader<T>::getLookupFileNumber(size_t id) {
    if (id >= lookupSize) {
        failLookupPosition("getLookupFileNumber", id, dataFileName, lookupSize);
    }
    return lookup[id].fileNumber;
}

template <typename T> size_t DBReader<T>::getLookupSize() const {
    checkClosed();
    return lookupSize;
}

// The member bodies are in this source file, so each key type has to be instantiated here for
// other sources to link against them.
template class DBReader<unsigned int>;
template class DBReader<std::string>;
