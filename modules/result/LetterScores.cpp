// Letter-indexed score table.
#include "result/LetterScores.h"

#include "BaseMatrix.h"

LetterScores::LetterScores(const BaseMatrix &matrix) : cells(123 * 123), rows(123) {
    // Letters the matrix does not know score as its last code (X or N).
    const unsigned int last = static_cast<unsigned int>(matrix.alphabetSize - 1);
    auto code = [&matrix, last](unsigned int letter) {
        const unsigned int c = matrix.letterToCode[letter];
        return c < last ? c : last;
    };
    for (unsigned int a = 0; a < 123; ++a) {
        rows[a] = reinterpret_cast<const char *>(cells.data() + a * 123);
        const unsigned int ca = code(a);
        for (unsigned int b = 0; b < 123; ++b) {
            const unsigned int cb = code(b);
            cells[a * 123 + b] = static_cast<int8_t>(matrix.scoreMatrix[ca][cb]);
        }
    }
}
