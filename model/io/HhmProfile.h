// Conversion of one HHM profile text (the HMM text of a profile-HMM suite)
// into the 25-byte profile position records that every reader of profile
// databases expects: 20 log-odds scores at bit factor 8, the residue code of
// the master sequence, the consensus residue code, the Neff byte and two zero
// bytes per match state.
//
// Emission scores are -1000 * log2(p) ("*" for p = 0); probabilities are
// recovered with the system's fast power of two, so results do not depend on
// the C library.
#ifndef QUELMO_HHM_PROFILE_H
#define QUELMO_HHM_PROFILE_H

#include <cstddef>
#include <string>

class BaseMatrix;

namespace HhmProfile {

const size_t RECORD_SIZE = 25;

// Result of reading one emission score word.
struct Emission {
    float probability; // 0 for "*" and for scores too small to matter
    int encoded;       // one-byte probability form (1 ... 255), or TOO_LARGE
};
const int TOO_LARGE = -1;

// The one-byte form of a probability 0 < p < 2: 3-bit exponent, 5-bit
// mantissa, offset by one (1 stands for zero and anything below 2^-11, 225 for
// 1.0); TOO_LARGE when it does not fit.
int encodeProbability(float p);

// Reads a score word as the HHM file writes it.
Emission readEmission(const char *word, size_t length);

// Neff byte of a Neff score word (Neff x 1000): 64 * log2(Neff) + 1 rounded,
// 1 for Neff <= 1 or an unreadable word, 255 at the top.
unsigned char neffByte(const char *word, size_t length);

// Outcome of converting one HHM text.
struct Result {
    bool ok;
    std::string error;     // what is wrong with the text when !ok
    size_t badScoreOffset; // set when the error is a score that is too large
    int badScoreValue;
};

// Converts the HHM text into `records` (cleared first) and its NAME text into
// `header` (from the seventh character, line feed included).
Result convert(const char *text, size_t length, BaseMatrix &matrix, std::string &master, std::string &header,
               std::string &records);

} // namespace HhmProfile

#endif
