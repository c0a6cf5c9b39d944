// Key-to-taxon mapping of a database (<db>_mapping), in its text form (key
// and taxon per line) or its binary form (magic, then sorted 8-byte pairs
// used in place). Lookups are binary searches over the sorted pairs.
#ifndef QUELMO_MAPPINGREADER_H
#define QUELMO_MAPPINGREADER_H

#include <cstddef>
#include <string>

class MemoryMapped;

class MappingReader {
  public:
    struct __attribute__((__packed__)) Pair {
        unsigned int key;
        unsigned int taxonId;
    };

    MappingReader(const std::string &name, bool addSuffix = true);
    ~MappingReader();
    MappingReader(const MappingReader &) = delete;
    MappingReader &operator=(const MappingReader &) = delete;

    unsigned int lookup(unsigned int key) const;
    static bool compareTaxa(const Pair &a, const Pair &b) { return a.key < b.key; }

    MemoryMapped *mapped;
    Pair *pairs;
    size_t pairCount;
    static const unsigned char magic[5];
    static const size_t magicLength = 5;
};

#endif
