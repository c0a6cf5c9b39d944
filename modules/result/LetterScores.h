// Substitution scores indexed by two letters (ASCII codes 0 to 122) instead
// of residue codes, so that sequence text is scored without conversion.
#ifndef QUELMO_LETTERSCORES_H
#define QUELMO_LETTERSCORES_H

#include <cstdint>
#include <vector>

class BaseMatrix;

class LetterScores {
  public:
    // Entry [a][b]: the low byte of the matrix score of the codes of a and b.
    explicit LetterScores(const BaseMatrix &matrix);

    // Letters outside 0..122 score as 'X'.
    int8_t score(char a, char b) const { return cells[index(a) * 123 + index(b)]; }
    // Row pointers, for callers that take a char-indexed table.
    const char *const *rowPointers() const { return rows.data(); }

  private:
    static unsigned int index(char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 123 ? u : static_cast<unsigned int>('X');
    }
    std::vector<int8_t> cells;
    std::vector<const char *> rows;
};

#endif
