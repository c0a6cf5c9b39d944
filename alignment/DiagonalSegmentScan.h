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
// reads small scan codes (the query's mapped once by mapQuery, the target's
// letters mapped as they are read) 32 at a time and runs the recurrence on
// 16 scores at once.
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

    // Query scan codes of n letters, as scan reads them.
    void mapQuery(const char *letters, int n, uint8_t *codes) const;

    // The segment of query letter l against target letter l, l < n.
    Segment scanLetters(const char *queryLetters, const char *targetLetters, int n) const;
    // The same segment from the query's scan codes.
    Segment scan(const uint8_t *queryCodes, const char *targetLetters, int n) const;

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
    // pairs), and the target codes of letters 16h .. 16h + 15 for every h
    // whose codes are not all those of bytes from 128 on (read as "X").
    struct Tables {
        int scoreRows;
        alignas(32) uint8_t pairScoreRows[4][32];
        int letterGroupCount;
        uint8_t letterGroups[8];
        alignas(32) uint8_t letterGroupCodes[8][32];
        uint8_t highCode;
    };
    int8_t pairScore(uint8_t queryCode, char targetLetter) const {
        return pairScores[(size_t)queryCode * pairStride + targetCodes[(unsigned char)targetLetter]];
    }
    void scanScalar(const uint8_t *queryCodes, const char *targetLetters, int from, int n, Run &run) const;
    int scanVector(const uint8_t *queryCodes, const char *targetLetters, int n, Run &run) const;
    // the deepest fall of the running score below its peak over a run of n
    // letters that never falls to 0
    int32_t fallInside(const uint8_t *queryCodes, const char *targetLetters, int n) const;

    std::vector<int8_t> letterScores; // [a * 123 + b]
    // scan codes: the letter's code below the alphabet size A, A outside it;
    // a query code is code * (A + 1), so that query + target code indexes
    // pairScores (pairStride 1); past 15 letters the codes are letter
    // indices into the letter table (pairStride 123)
    int codeCount;
    size_t pairStride;
    uint8_t targetCodes[256];
    uint8_t queryCodeOfLetter[256];
    std::vector<int8_t> pairScores;
    bool vectorPass;
    Tables tables;
};

#endif
