// Reading both forms of a taxonomy mapping file.
#include "MappingReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "Debug.h"
#include "MemoryMapped.h"
#include "Parameters.h"
#include "ReplaceMarker.h"

const unsigned char MappingReader::magic[5] = {0x13, 0x00, 0x17, 0x0C, 0x00};

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits of p; p advances past them. False when there is no
// digit or the number does not fit 32 bits.
bool readNumber(const char *&p, const char *end, unsigned int &value) {
    uint64_t v = 0;
    const char *start = p;
    while (p < end && isDigit(*p)) {
        v = v * 10u + static_cast<uint64_t>(*p - '0');
        if (v > UINT32_MAX) return false;
        p++;
    }
    value = static_cast<unsigned int>(v);
    return p > start;
}

[[noreturn]] void refuseLine(const std::string &name, size_t line) {
    Debug(Debug::ERROR) << name << "_mapping line " << line
                        << " is not a key followed by a taxon id. Rerun createtaxdb to recreate taxonomy mapping.\n";
    EXIT(EXIT_FAILURE);
}
} // namespace

MappingReader::MappingReader(const std::string &name, bool addSuffix) : mapped(nullptr), pairs(nullptr), pairCount(0) {
    const std::string path = addSuffix ? name + "_mapping" : name;
    if (addSuffix) {
        Parameters::refuseMarkedTaxDb(name);
    } else {
        ReplaceMarker::refuseMarked(path);
    }
    mapped = new MemoryMapped(path, 0, MemoryMapped::HintSequential);
    if (!mapped->isValid()) {
        // The cause, as the open gives it: a mapping there but not readable
        // needs other permissions, not a new mapping.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int err = errno;
        if (fd != -1) {
            close(fd);
        }
        if (fd == -1 && err == ENOENT) {
            Debug(Debug::ERROR) << path << " does not exist. Please create the taxonomy mapping!\n";
        } else {
            Debug(Debug::ERROR) << path << " cannot be read: " << (fd == -1 ? strerror(err) : "it cannot be mapped")
                                << "\n";
        }
        EXIT(EXIT_FAILURE);
    }
    const char *data = reinterpret_cast<const char *>(mapped->getData());
    const size_t size = mapped->size();
    if (size > magicLength && memcmp(data, magic, magicLength) == 0) {
        pairs = reinterpret_cast<Pair *>(const_cast<char *>(data + magicLength));
        pairCount = (size - magicLength) / sizeof(Pair);
        // Lookups bisect the pairs in place: an unsorted file would answer
        // wrongly without a word, so it is refused here.
        for (size_t i = 1; i < pairCount; i++) {
            if (pairs[i].key < pairs[i - 1].key) {
                Debug(Debug::ERROR) << path << " is a binary mapping whose keys are not sorted (pair " << i
                                    << "). Please recreate it with createbintaxmapping.\n";
                EXIT(EXIT_FAILURE);
            }
        }
        return;
    }
    // Lines of a key and a taxon id (empty for a key without a taxon), further
    // columns ignored. Any other line means the file is not a mapping: read
    // leniently, every key would silently get no taxon.
    std::vector<Pair> list;
    bool sorted = true;
    bool anyTaxon = false;
    size_t lineNumber = 0;
    const char *p = data;
    const char *end = data + size;
    while (p < end) {
        lineNumber++;
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        // A blank line, also one of a Windows line end (CR LF), carries nothing.
        if (p < end && *p == '\r' && (p + 1 == end || p[1] == '\n')) p++;
        if (p == end || *p == '\n') {
            if (p < end) p++;
            continue;
        }
        Pair pair;
        unsigned int key = 0;
        unsigned int taxon = 0;
        if (!readNumber(p, end, key) || (p < end && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')) {
            refuseLine(name, lineNumber);
        }
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        if (p < end && *p != '\n' && *p != '\r') {
            if (!readNumber(p, end, taxon) ||
                (p < end && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')) {
                refuseLine(name, lineNumber);
            }
        }
        pair.key = key;
        pair.taxonId = taxon;
        anyTaxon = anyTaxon || taxon != 0;
        while (p < end && *p != '\n')
            p++;
        if (p < end) p++;
        if (!list.empty() && pair.key < list.back().key) sorted = false;
        list.push_back(pair);
    }
    delete mapped;
    mapped = nullptr;
    if (list.empty()) {
        Debug(Debug::ERROR) << name << "_mapping is empty. Rerun createtaxdb to recreate taxonomy mapping.\n";
        EXIT(EXIT_FAILURE);
    }
    if (!anyTaxon) {
        Debug(Debug::ERROR) << name << "_mapping maps no key to a taxon. Rerun createtaxdb to recreate taxonomy mapping.\n";
        EXIT(EXIT_FAILURE);
    }
    if (!sorted) {
        std::stable_sort(list.begin(), list.end(), compareTaxa);
    }
    pairCount = list.size();
    pairs = new Pair[pairCount];
    std::copy(list.begin(), list.end(), pairs);
}

MappingReader::~MappingReader() {
    if (mapped != nullptr) {
        delete mapped;
    } else {
        delete[] pairs;
    }
}

unsigned int MappingReader::lookup(unsigned int key) const {
    size_t lo = 0, hi = pairCount;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (pairs[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo < pairCount && pairs[lo].key == key) ? pairs[lo].taxonId : 0;
}
