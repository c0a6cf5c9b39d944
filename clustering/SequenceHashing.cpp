// Hashes and identity count of hash clustering (see SequenceHashing.h).
#include "SequenceHashing.h"

#include <immintrin.h>

#include "Orf.h"

namespace SequenceHashing {

// Computes the polynomial hashes that nominate candidate pairs and the byte count that confirms
// them. Both hashes multiply by 31 and add the next value, so order matters: codes 2, 3 give 65,
// while 3, 2 give 95. Overflow wraps as defined for unsigned numbers.
uint64_t codeHash(const unsigned char *codes, size_t length) {
    uint64_t hash = 0;
    for (size_t i = 0; i < length; i++) {
        hash = hash * 31 + codes[i];
    }
    return hash;
}

// One pass hashes both strands: the reverse one reads from the end and complements each letter.
// The signed cast fixes how bytes above 127 extend, whatever the platform's char is.
uint64_t nucleotideHash(const char *letters, size_t length) {
    const unsigned char *complement = Orf::iupacReverseComplementTable;
    uint64_t forward = 0;
    uint64_t reverse = 0;
    for (size_t i = 0; i < length; i++) {
        forward = forward * 31 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(letters[i])));
        const unsigned char c = complement[static_cast<unsigned char>(letters[length - 1 - i])];
        reverse = reverse * 31 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
    }
    return forward < reverse ? forward : reverse;
}

size_t countEqualScalar(const char *a, const char *b, size_t length) {
    size_t equal = 0;
    for (size_t i = 0; i < length; i++) {
        equal += a[i] == b[i] ? 1 : 0;
    }
    return equal;
}

size_t countEqual(const char *a, const char *b, size_t length) {
    size_t equal = 0;
    size_t i = 0;
    // equal[i..i+32) = popcount(mask(a[i..i+32) == b[i..i+32)))
    for (; i + 32 <= length; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
        // The mask holds one bit per equal byte, so its population count is the number of matches
        // in this block.
        const unsigned int mask = static_cast<unsigned int>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
        equal += static_cast<size_t>(__builtin_popcount(mask));
    }
    // For length 70, two blocks cover 64 bytes and the scalar loop takes the last 6, so no load
    // reaches past the length.
    return equal + countEqualScalar(a + i, b + i, length - i);
}

} // namespace SequenceHashing
