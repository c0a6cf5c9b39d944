#ifndef QUELMO_DIAGONAL_SEGMENT_SCAN_H
#define QUELMO_DIAGONAL_SEGMENT_SCAN_H
// The best gapless segment along one diagonal of a nucleotide pair, as the
// banded nucleotide aligner seeds from it: a run of letter scores reset at 0
// (Kadane), with its start, end, score and the deepest fall of the running
// score below its peak inside the run. Letters are scored through the
// 123 x 123 letter table (bytes from 123 on read as "X"; a letter outside the
// alphabet scores as X against X, whatever it meets).
//
// scanLetters is the plain letter loop and the test oracle of scan, which
// maps 32 letters of either sequence at a time to small scan codes (kept
// nowhere, so that a query of a whole genome costs no memory), looks their
// pair scores up and runs the recurrence on 16 scores at once.
#include <cstddef>
#include <cstdint>
#include <vector>

class BaseMatrix;

class DiagonalSegmentScan {
  public:
    struct Segment {
        int32_t best;
        int32_t start;
        int32_t end;
        int32_t drop; // deepest fall of the running score below its peak
    };

    explicit DiagonalSegmentScan(const BaseMatrix &matrix);

    static unsigned int letterIndex(unsigned char c) { return c < 123 ? c : (unsigned int)'X'; }
    int8_t letterScore(char a, char b) const {
        return letterScores[letterIndex((unsigned char)a) * 123 + letterIndex((unsigned char)b)];
    }

    // The segment of query letter l against target letter l, l < n.
    Segment scanLetters(const char *queryLetters, const char *targetLetters, int n) const;
    // The same segment, 32 letters per vector step.
    Segment scan(const char *queryLetters, const char *targetLetters, int n) const;

  private:
    // Running state of the scan: the run's score, the last reset to 0, and
    // the first best so far with the start of its run.
    struct Run {
        int32_t running = 0;
        int32_t lastReset = -1;
        int32_t best = 0;
        int32_t start = -1;
        int32_t end = -1;
    };
    // The lookups of the vector pass: pairScores in rows of 16 (up to 64
    // pairs), and the codes of letters 16h .. 16h + 15 (target, query) for
    // every h whose codes are not all those of bytes from 128 on (read as
    // "X").
    struct Tables {
        int scoreRows;
        alignas(32) uint8_t pairScoreRows[4][32];
        int letterGroupCount;
        uint8_t letterGroups[8];
        alignas(32) uint8_t letterGroupCodes[2][8][32];
        uint8_t highCode[2];
    };
    int8_t pairScore(char queryLetter, char targetLetter) const {
        return pairScores[queryRows[(unsigned char)queryLetter] + targetCodes[(unsigned char)targetLetter]];
    }
    void scanScalar(const char *queryLetters, const char *targetLetters, int from, int n, Run &run) const;
    int scanVector(const char *queryLetters, const char *targetLetters, int n, Run &run) const;
    // the deepest fall of the running score below its peak over a run of n
    // letters that never falls to 0
    int32_t fallInside(const char *queryLetters, const char *targetLetters, int n) const;

    std::vector<int8_t> letterScores; // [a * 123 + b]
    // scan codes: the letter's code below the alphabet size A, A outside it;
    // pairScores[query code * (A + 1) + target code]. Past 15 letters the
    // codes are letter indices into the letter table.
    int codeCount;
    uint8_t targetCodes[256];
    uint16_t queryRows[256]; // the query letter's offset into pairScores
    std::vector<int8_t> pairScores;
    bool vectorPass;
    Tables tables;
};

#endif
