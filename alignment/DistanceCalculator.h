#ifndef QUELMO_DISTANCE_CALCULATOR_H
#define QUELMO_DISTANCE_CALCULATOR_H
// Scoring of one ungapped diagonal segment on raw letters with a letter-indexed
// score table (fastMatrix: rows of 123 signed bytes), and the score-per-column
// precision tables behind rescorediagonal --filter-hits.
#include <cstdint>
#include <string>

class DistanceCalculator {
  public:
    struct LocalAlignment {
        int startPos;
        int endPos;
        int score;
        int diagonalLen;
        int distToDiagonal;
        int diagonal;
        LocalAlignment(int start, int end, int score)
            : startPos(start), endPos(end), score(score), diagonalLen(0), distToDiagonal(0), diagonal(0) {}
    };

    // The whole overlap, less a leading or trailing "*" column:
    // score = sum of M[q[i]][t[i]] over [start, end], 0 when negative.
    template <typename T>
    static LocalAlignment computeGlobalSubstitutionStartEndDistance(const T *seq1, const T *seq2, unsigned int length,
                                                                    const char *const *subMat);

    // The longest stretch in which no window of windowSize columns holds more
    // than windowThr mismatches; score over [start, end) (end column excluded).
    template <typename T>
    static LocalAlignment
    computeWindowQualitySubstitutionStartEndDistance(const T *seq1, const T *seq2, unsigned int length,
                                                     const char *const *subMat, unsigned int windowSize,
                                                     unsigned int windowThr);
};

// Score-per-column threshold for an identity and a coverage threshold: column 3
// of the first line of the table for that grid pair whose fraction reaches the
// level; 0 with a warning when there is none.
float parsePrecisionLib(const std::string &scoreFile, double targetSeqid, double targetCov, double targetPrecision);

#endif
