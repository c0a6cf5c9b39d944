// The k-mer search's lines for one pair of sequences: one per strand that has
// matches, with the number of its matches as score (negative for the
// opposite strand) and the diagonal most of them lie on. A pair whose target
// holds a repeat beside a copy of the query matches on many diagonals; the
// copy's own diagonal is the one most matches share, whatever lies after it,
// so it is the seed the aligner gets.
#ifndef QUELMO_PAIR_DIAGONALS_H
#define QUELMO_PAIR_DIAGONALS_H

#include <string>

#include "KmerMatcherResult.h"

class PairDiagonals {
  public:
    // Matches arrive per strand in ascending diagonal order; the matches of
    // one diagonal may come in several parts (split files), which add up.
    void add(bool reverse, short diagonal, int count) {
        Strand &s = strands[reverse ? 1 : 0];
        if (s.total > 0 && diagonal == s.diagonal) {
            s.streak += count;
        } else {
            s.diagonal = diagonal;
            s.streak = count;
        }
        s.total += count;
        // the later of equally supported diagonals, as the k-mer matcher takes
        if (s.streak >= s.best) {
            s.best = s.streak;
            s.bestDiagonal = diagonal;
        }
    }

    // The forward line, then the reverse one; clears the pair.
    void appendLines(std::string &buffer, unsigned int listed) {
        for (int reverse = 0; reverse < 2; ++reverse) {
            const Strand &s = strands[reverse];
            if (s.total > 0) {
                appendHitLine(buffer, listed, reverse != 0 ? -s.total : s.total, s.bestDiagonal);
            }
        }
        strands[0] = Strand();
        strands[1] = Strand();
    }

  private:
    struct Strand {
        int total = 0;
        int streak = 0;
        short diagonal = 0;
        int best = 0;
        short bestDiagonal = 0;
    };
    Strand strands[2];
};

#endif
