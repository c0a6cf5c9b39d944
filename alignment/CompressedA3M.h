#ifndef QUELMO_COMPRESSED_A3M_H
#define QUELMO_COMPRESSED_A3M_H
// Compressed A3M (cA3M) entries: a text head, the byte ';', then one packed
// hit record per aligned sequence that names the sequence by its local id in
// a sequence database and describes the aligned columns as runs:
//   uint32 id | uint16 target start + 1 | uint16 n | n x (uint8 match run,
//   int8 gap run: < 0 query residues against a gap, > 0 target insertions)
// all little-endian. The writer and both readers live here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Matcher.h"

template <typename T> class DBReader;

void readU16(const char **ptr, uint16_t &result);
void readU32(const char **ptr, uint32_t &result);

class CompressedA3M {
  public:
    static void hitToBuffer(unsigned int targetId, const Matcher::result_t &hit, std::string &buffer);

    // A record that runs past the entry or names a member beyond the readers
    // ends the process, or, with `valid`, clears it and returns the text so far.
    static std::string extractA3M(const char *data, size_t dataSize, DBReader<unsigned int> &sequenceReader,
                                  DBReader<unsigned int> &headerReader, int thread, bool *valid = nullptr);

    static void extractMatcherResults(unsigned int &key, std::vector<Matcher::result_t> &results, const char *data,
                                      size_t dataSize, DBReader<unsigned int> &sequenceReader, bool skipFirst);
};

#endif
