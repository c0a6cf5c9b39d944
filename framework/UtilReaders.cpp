// Readers of small database companions that modules rewrite under new keys:
// key-to-text tables (.source, .lookup) and key-to-taxon _mapping files.
#include "Util.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Debug.h"
#include "MemoryMapped.h"

std::map<unsigned int, std::string> Util::readLookup(const std::string &file, bool removeSplit) {
    std::map<unsigned int, std::string> lookup;
    if (file.empty()) {
        return lookup;
    }
    std::ifstream in(file);
    if (!in) {
        Debug(Debug::ERROR) << "File " << file << " not found!\n";
        EXIT(EXIT_FAILURE);
    }
    std::string line;
    while (std::getline(in, line)) {
        // Windows line ends (CR LF) read as line feeds alone.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::vector<std::string> fields = split(line, "\t");
        // A line without a key and a text (an empty line) carries nothing.
        if (fields.size() < 2) {
            continue;
        }
        const unsigned int key = static_cast<unsigned int>(strtoul(fields[0].c_str(), nullptr, 10));
        std::string value = fields[1];
        if (removeSplit) {
            const size_t underscore = value.rfind('_');
            if (underscore != std::string::npos) {
                value.resize(underscore);
            }
        }
        lookup.emplace(key, std::move(value));
    }
    return lookup;
}

namespace {
const unsigned char binaryMappingMagic[5] = {0x13, 0x00, 0x17, 0x0C, 0x00};

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
// A carriage return ends a word too, so that Windows line ends (CR LF) give
// no blank line a key and no taxon a stray byte.
inline bool isWordEnd(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
}

// Value of the leading decimal digits of the word at p (low 32 bits of a
// 64-bit accumulation); p is left at the end of the word.
unsigned int readNumber(const char *data, size_t size, size_t &p) {
    uint64_t value = 0;
    while (p < size && data[p] >= '0' && data[p] <= '9') {
        value = value * 10 + static_cast<uint64_t>(data[p] - '0');
        p++;
    }
    while (p < size && !isWordEnd(data[p])) {
        p++;
    }
    return static_cast<unsigned int>(value);
}
} // namespace

bool Util::readMapping(std::string mappingFilename, std::vector<std::pair<unsigned int, unsigned int>> &mapping) {
    MemoryMapped file(mappingFilename, 0, MemoryMapped::HintSequential);
    if (!file.isValid()) {
        Debug(Debug::ERROR) << "Could not open index file " << mappingFilename << "\n";
        EXIT(EXIT_FAILURE);
    }
    const char *data = reinterpret_cast<const char *>(file.getData());
    const size_t size = file.size();
    bool sorted = true;
    unsigned int previous = 0;

    // The binary form written by createbintaxmapping: magic, then
    // little-endian (key, taxon) pairs of 32 bits each.
    if (size >= sizeof(binaryMappingMagic) && memcmp(data, binaryMappingMagic, sizeof(binaryMappingMagic)) == 0) {
        const size_t payload = size - sizeof(binaryMappingMagic);
        if (payload % 8 != 0) {
            Debug(Debug::ERROR) << "Mapping file " << mappingFilename << " is truncated: " << payload
                                << " bytes after the header are not whole key/taxon pairs\n";
            EXIT(EXIT_FAILURE);
        }
        const unsigned char *p = file.getData() + sizeof(binaryMappingMagic);
        for (size_t i = 0; i < payload / 8; i++, p += 8) {
            const unsigned int key = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned int>(p[3]) << 24);
            const unsigned int value = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<unsigned int>(p[7]) << 24);
            if (previous > key) {
                sorted = false;
            }
            previous = key;
            mapping.emplace_back(key, value);
        }
        file.close();
        return sorted;
    }

    size_t pos = 0;
    while (pos < size) {
        size_t p = pos;
        while (p < size && isBlank(data[p])) {
            p++;
        }
        // A blank line carries no key; it is skipped rather than read as (0, 0).
        if (p < size && !isWordEnd(data[p])) {
            const unsigned int key = readNumber(data, size, p);
            unsigned int value = 0;
            if (p < size && isBlank(data[p])) {
                while (p < size && isBlank(data[p])) {
                    p++;
                }
                if (p < size && data[p] != '\n' && data[p] != '\0') {
                    value = readNumber(data, size, p);
                }
            }
            if (previous > key) {
                sorted = false;
            }
            previous = key;
            mapping.emplace_back(key, value);
        }
        const void *lineEnd = (p < size) ? memchr(data + p, '\n', size - p) : nullptr;
        pos = (lineEnd == nullptr) ? size : static_cast<size_t>(static_cast<const char *>(lineEnd) - data) + 1;
    }
    file.close();
    return sorted;
}
