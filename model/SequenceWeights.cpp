// Reading of the weights file and the key lookup.
#include "SequenceWeights.h"

#include "Debug.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

SequenceWeights::SequenceWeights(const char *fileName) : weightIndex(NULL), weightIndexSize(0) {
    std::ifstream in(fileName);
    if (in.fail()) {
        Debug(Debug::ERROR) << "File " << fileName << " not found!\n";
        EXIT(EXIT_FAILURE);
    }
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line)) {
        lines++;
    }
    weightIndex = new WeightIndexEntry[lines];
    in.clear();
    in.seekg(0);

    while (std::getline(in, line) && weightIndexSize < lines) {
        // The key runs up to the first tab, blank or line end; it is read in place
        // so that an over-long key cannot overrun a fixed key buffer.
        const size_t keyLen = strcspn(line.c_str(), "\t\n ");
        const unsigned int key = keyLen == 0 ? 0 : static_cast<unsigned int>(strtoull(line.c_str(), NULL, 10));
        float weight = 0.0f;
        const char *pos = line.c_str() + keyLen;
        if (*pos == '\t' || *pos == ' ') {
            while (*pos == '\t' || *pos == ' ') {
                pos++;
            }
            weight = static_cast<float>(strtod(pos, NULL));
        }
        weightIndex[weightIndexSize].id = key;
        weightIndex[weightIndexSize].weight = weight;
        weightIndexSize++;
    }
    // The lookup is a binary search, so the rows must be in key order; files that
    // do not list their keys ascending would otherwise lose keys silently.
    std::stable_sort(weightIndex, weightIndex + weightIndexSize,
                     [](const WeightIndexEntry &a, const WeightIndexEntry &b) { return a.id < b.id; });
}

SequenceWeights::~SequenceWeights() {
    delete[] weightIndex;
}

float SequenceWeights::getWeightById(unsigned int key) const {
    const WeightIndexEntry *end = weightIndex + weightIndexSize;
    const WeightIndexEntry *it =
        std::lower_bound(static_cast<const WeightIndexEntry *>(weightIndex), end, key,
                         [](const WeightIndexEntry &entry, unsigned int k) { return entry.id < k; });
    if (it != end && it->id == key) {
        return it->weight;
    }
    return FLT_MIN;
}
