// Whole-sequence hashes and the position-wise identity count of hash
// clustering (`clusthash`). Amino-acid sequences hash their reduced-alphabet
// codes; nucleotide sequences hash their letters on both strands and keep the
// smaller value, so that a sequence and its reverse complement share a hash.
#ifndef QUELMO_SEQUENCE_HASHING_H
#define QUELMO_SEQUENCE_HASHING_H

#include <cstddef>
#include <cstdint>

namespace SequenceHashing {

// h = h * 31 + code over the codes, unsigned 64-bit with wrap-around.
uint64_t codeHash(const unsigned char *codes, size_t length);
// min(forward, reverse complement) of h = h * 31 + letter (letters as signed bytes).
uint64_t nucleotideHash(const char *letters, size_t length);
// Number of positions where a and b hold the same byte: 32 bytes per step
// (equality mask and population count), then the rest.
size_t countEqual(const char *a, const char *b, size_t length);
// The byte-by-byte reference of countEqual.
size_t countEqualScalar(const char *a, const char *b, size_t length);

} // namespace SequenceHashing

#endif
