// Reading both forms of a taxonomy mapping file.
#include "MappingReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Debug.h"
#include "MemoryMapped.h"

const unsigned char MappingReader::magic[5] = {0x13, 0x00, 0x17, 0x0C, 0x00};

namespace {
// Leading decimal digits of p (modulo 2^32); p advances past them.
unsigned int readNumber(const char *&p, const char *end) {
    unsigned int value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<unsigned int>(*p - '0');
        p++;
    }
    return value;
}
} // namespace

MappingReader::MappingReader(const std::string &name, bool addSuffix) : mapped(nullptr), pairs(nullptr), pairCount(0) {
    const std::string path = addSuffix ? name + "_mapping" : name;
    mapped = new MemoryMapped(path, 0, MemoryMapped::HintSequential);
    if (!mapped->isValid()) {
        Debug(Debug::ERROR) << name << "_mapping does not exist. Please create the taxonomy mapping!\n";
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
    std::vector<Pair> list;
    bool sorted = true;
    const char *p = data;
    const char *end = data + size;
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        Pair pair;
        pair.key = readNumber(p, end);
        while (p < end && *p != ' ' && *p != '\t' && *p != '\n')
            p++;
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        pair.taxonId = readNumber(p, end);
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
