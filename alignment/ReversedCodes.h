#ifndef QUELMO_REVERSED_CODES_H
#define QUELMO_REVERSED_CODES_H
// A run of residue codes reversed, each limited to the aligner's last code:
// the banded aligner reverses the target prefix of every pair it extends
// towards the start, and with a genome cut into pieces that was a tenth of
// the align step. Written without aliasing (restrict) so that the compiler
// reverses whole vectors (a lane permutation per vector) instead of bytes.
#include <algorithm>
#include <cstdint>

// out[n - 1 - i] = min(in[i], top) for 0 <= i < n; in and out do not overlap.
inline void reverseCodes(const uint8_t *__restrict in, int n, uint8_t top, uint8_t *__restrict out) {
    for (int i = 0; i < n; ++i) {
        out[n - 1 - i] = std::min(in[i], top);
    }
}

#endif
