// The binary taxonomy image (<db>_taxonomy, version 2): the tree's arrays one
// after the other, mapped and used in place; and opening a database's tree.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Debug.h"
#include "FileUtil.h"
#include "NcbiTaxonomy.h"
#include "Parameters.h"

namespace {
// Copies through memcpy because fields need not be aligned: the node count sits at offset 4 but is
// 8 bytes wide.
template <typename T> T readAt(const char *data, size_t offset) {
    T value;
    memcpy(&value, data + offset, sizeof(T));
    return value;
}

// Advances out past what it wrote, so the sequence of calls in serialize is the file layout.
// Values are written in the machine's own byte order.
template <typename T> void writeAt(char *&out, const T *values, size_t count) {
    memcpy(out, values, count * sizeof(T));
    out += count * sizeof(T);
}
} // namespace

std::pair<char *, size_t> NcbiTaxonomy::serialize(NcbiTaxonomy &t) {
    // Must come before the sizes are read. unserialize accepts an image only if its string count
    // equals its slot count.
    t.strings->compact();
    const size_t n = t.nodeCount;
    const size_t m = static_cast<size_t>(t.maxTaxonId);
    const size_t k = static_cast<size_t>(tableWidthFor(n));
    const size_t b = t.strings->bytesReserved;
    const size_t s = t.strings->slotsReserved;
    // Per node 32 bytes of record, 16 of tour and levels and 4 of first visit make 52. The 4 * m +
    // 20 is the 16-byte header plus m + 1 index slots, then come 2 * n rows of k ints, a 16-byte
    // string header, the text and its offsets. For n = 3, m = 10 and k = 3 that is 156 + 60 + 72 +
    // 16 = 304 bytes before the strings. unserialize repeats this sum, so both must change
    // together.
    const size_t size = 52 * n + 4 * m + 20 + 8 * n * k + 16 + b + 4 * s;
    char *buffer = static_cast<char *>(calloc(size, 1));
    char *out = buffer;
    const int32_t version = SERIALIZATION_VERSION;
    const int64_t nodes64 = static_cast<int64_t>(n);
    const int32_t max32 = t.maxTaxonId;
    writeAt(out, &version, 1);
    writeAt(out, &nodes64, 1);
    writeAt(out, &max32, 1);
    // Records are copied field by field so that the padding bytes are zeros.
    for (size_t i = 0; i < n; i++) {
        char record[sizeof(TaxonNode)] = {};
        memcpy(record, &t.nodes[i].nodeIndex, 4);
        memcpy(record + 4, &t.nodes[i].taxonId, 4);
        memcpy(record + 8, &t.nodes[i].parentTaxonId, 4);
        memcpy(record + 16, &t.nodes[i].rankIndex, 8);
        memcpy(record + 24, &t.nodes[i].nameIndex, 8);
        writeAt(out, record, sizeof(record));
    }
    writeAt(out, t.taxonIndex, m + 1);
    writeAt(out, t.tourNodes, 2 * n);
    writeAt(out, t.tourLevels, 2 * n);
    writeAt(out, t.firstVisit, n);
    writeAt(out, t.sparseBlock, 2 * n * k);
    const uint64_t bytes64 = b;
    const uint32_t slots = static_cast<uint32_t>(s);
    const uint32_t count = t.strings->stringCount;
    writeAt(out, &bytes64, 1);
    writeAt(out, &slots, 1);
    writeAt(out, &count, 1);
    writeAt(out, t.strings->bytes, b);
    writeAt(out, t.strings->starts, s);
    return std::make_pair(buffer, size);
}

NcbiTaxonomy *NcbiTaxonomy::unserialize(const char *data, size_t size, const std::string &path) {
    // Null rather than an exit, so that openTaxonomy can fall back to the dump files.
    if (size < 16 || readAt<int32_t>(data, 0) != SERIALIZATION_VERSION) {
        return nullptr;
    }
    auto damaged = [&path]() {
        Debug(Debug::ERROR) << "Taxonomy " << path
                            << " is truncated or damaged. Please recreate it with createtaxdb.\n";
        EXIT(EXIT_FAILURE);
    };
    const int64_t n64 = readAt<int64_t>(data, 4);
    const int32_t m32 = readAt<int32_t>(data, 12);
    // Sizes come from the file: check them against its length before any
    // array is pointed into it.
    if (n64 <= 0 || m32 < 1 || static_cast<uint64_t>(n64) > size / 52) damaged();
    const size_t n = static_cast<size_t>(n64);
    const size_t m = static_cast<size_t>(m32);
    const size_t k = static_cast<size_t>(tableWidthFor(n));
    const size_t fixed = 52 * n + 4 * m + 20 + 8 * n * k;
    if (fixed + 16 > size) damaged();
    const size_t b = readAt<uint64_t>(data, fixed);
    const uint32_t s = readAt<uint32_t>(data, fixed + 8);
    const uint32_t count = readAt<uint32_t>(data, fixed + 12);
    // b is compared with the size first, so that the sum after it cannot wrap around. The total
    // must match exactly; extra bytes at the end are refused as well.
    if (count != s || b > size || fixed + 16 + b + 4 * static_cast<size_t>(s) != size) damaged();
    // Every string must end inside the area, so no read runs past it.
    if (s > 0 && (b == 0 || data[fixed + 16 + b - 1] != '\0')) damaged();

    NcbiTaxonomy *t = new NcbiTaxonomy();
    t->source = path;
    t->borrowed = true;
    t->nodeCount = n;
    t->maxTaxonId = m32;
    char *base = const_cast<char *>(data);
    size_t offset = 16;
    // The offsets follow the order of the writeAt calls in serialize. Values inside the arrays are
    // not scanned here; indexOf, lcaHelper and RangeMinimumQuery check them when they are used.
    t->nodes = reinterpret_cast<TaxonNode *>(base + offset);
    offset += 32 * n;
    t->taxonIndex = reinterpret_cast<int *>(base + offset);
    offset += 4 * (m + 1);
    t->tourNodes = reinterpret_cast<int *>(base + offset);
    offset += 8 * n;
    t->tourLevels = reinterpret_cast<int *>(base + offset);
    offset += 8 * n;
    t->firstVisit = reinterpret_cast<int *>(base + offset);
    offset += 4 * n;
    t->sparseBlock = reinterpret_cast<int *>(base + offset);
    t->tableWidth = static_cast<int>(k);
    // The row pointers are addresses and cannot be stored in the image, so they are rebuilt in
    // memory. The destructor deletes them even for a borrowed tree.
    t->sparseTable = new int *[2 * n];
    for (size_t i = 0; i < 2 * n; i++) {
        t->sparseTable[i] = t->sparseBlock + i * k;
    }
    t->strings = new StringBlock<unsigned int>(b, s, count, base + fixed + 16,
                                               reinterpret_cast<unsigned int *>(base + fixed + 16 + b));
    return t;
}

NcbiTaxonomy *NcbiTaxonomy::openTaxonomy(const std::string &database) {
    // A half-replaced set may hold a new tree beside the older mapping, or
    // lack a dump file that the fallback below would take from elsewhere.
    Parameters::refuseMarkedTaxDb(database);
    const std::string path = database + "_taxonomy";
    if (FileUtil::fileExists(path.c_str())) {
        const int fd = open(path.c_str(), O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            Debug(Debug::ERROR) << "Failed to fstat file " << path << "\n";
            EXIT(EXIT_FAILURE);
        }
        const size_t size = static_cast<size_t>(st.st_size);
        // mmap rejects a length of 0, so an empty file is treated as a failure without calling it,
        // and the message below supplies EINVAL itself.
        void *mapped = size == 0 ? MAP_FAILED : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            Debug(Debug::ERROR) << "Failed to mmap file " << path << " with error " << (size == 0 ? EINVAL : errno)
                                << "\n";
            EXIT(EXIT_FAILURE);
        }
        // The mapping stays valid after its descriptor is closed.
        close(fd);
        NcbiTaxonomy *t = unserialize(static_cast<const char *>(mapped), size, path);
        if (t != nullptr) {
            // From here the tree owns the mapping, and its destructor unmaps it. unserialize
            // leaves image null, so without this step the mapping would outlive the tree.
            t->image = mapped;
            t->imageSize = size;
            return t;
        }
        munmap(mapped, size);
        Debug(Debug::WARNING) << "Outdated taxonomy information, please recreate with createtaxdb.\n";
    }
    Debug(Debug::INFO) << "Loading NCBI taxonomy\n";
    std::string nodes = database + "_nodes.dmp";
    std::string names = database + "_names.dmp";
    std::string merged = database + "_merged.dmp";
    // The three dumps are taken as a set: if one is missing beside the database, all three come
    // from the working directory, so files of two different dumps are not mixed.
    if (!FileUtil::fileExists(nodes.c_str()) || !FileUtil::fileExists(names.c_str()) ||
        !FileUtil::fileExists(merged.c_str())) {
        if (FileUtil::fileExists("nodes.dmp") && FileUtil::fileExists("names.dmp") &&
            FileUtil::fileExists("merged.dmp")) {
            nodes = "nodes.dmp";
            names = "names.dmp";
            merged = "merged.dmp";
        } else {
            Debug(Debug::ERROR) << "names.dmp, nodes.dmp, merged.dmp from NCBI taxdump could not be found!\n";
            EXIT(EXIT_FAILURE);
        }
    }
    return new NcbiTaxonomy(names, nodes, merged);
}
