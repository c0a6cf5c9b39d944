// Diagonal segment scoring and the precision table lookup; see the header.
#include "DistanceCalculator.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Debug.h"
#include "Util.h"

namespace {
// The index goes through unsigned char because plain char may be signed: byte 0x80 would otherwise
// become a negative index. A row of the score table ends at 'z' (122), so bytes from 123 on read
// the entry of "X".
inline unsigned int letter(char c) {
    const unsigned char u = (unsigned char)c;
    return u < 123 ? u : (unsigned int)'X';
}
inline unsigned int letter(unsigned char c) {
    return c < 123 ? c : (unsigned int)'X';
}
} // namespace

// Needs length >= 1, since both first letters are read before any check. Just the outermost column
// on each side is dropped for a "*"; one further inside is scored through the table. A single
// column with "*" gives start 1 and end 0, so the loop is skipped and the caller receives an empty
// range with score 0.
template <typename T>
DistanceCalculator::LocalAlignment
DistanceCalculator::computeGlobalSubstitutionStartEndDistance(const T *seq1, const T *seq2, unsigned int length,
                                                              const char *const *subMat) {
    int start = (seq1[0] == '*' || seq2[0] == '*') ? 1 : 0;
    int end = (int)length - 1;
    if (length > 1 && (seq1[length - 1] == '*' || seq2[length - 1] == '*')) {
        end = (int)length - 2;
    }
    int score = 0;
    for (int i = start; i <= end; ++i) {
        score += subMat[letter(seq1[i])][letter(seq2[i])];
    }
    if (score < 0 || end < start) {
        score = 0;
    }
    return LocalAlignment(start, end, score);
}

// Slides a window over raw letters, so case differences count as mismatches. With windowSize 4,
// windowThr 1 and mismatches at columns 2 and 4 of 8, column 4 makes two in the window and cuts
// the stretch to 2..4, column 5 cuts it to 3..5, and it then grows to 3..7, which beats 0..3.
template <typename T>
DistanceCalculator::LocalAlignment
DistanceCalculator::computeWindowQualitySubstitutionStartEndDistance(const T *seq1, const T *seq2, unsigned int length,
                                                                     const char *const *subMat, unsigned int windowSize,
                                                                     unsigned int windowThr) {
    const int first = (seq1[0] == '*' || seq2[0] == '*') ? 1 : 0;
    int last = (int)length - 1;
    if (length > 1 && (seq1[length - 1] == '*' || seq2[length - 1] == '*')) {
        last = (int)length - 2;
    }
    if ((length == 1 && seq1[0] == '*') || last < first) {
        return LocalAlignment(0, 0, 0);
    }
    const int w = (int)windowSize;
    unsigned int mismatches = 0;
    int stretchStart = first;
    int stretchLen = 0;
    int bestLen = 0, bestStart = 0, bestEnd = 0;
    for (int i = first; i <= last; ++i) {
        ++stretchLen;
        mismatches += (seq1[i] != seq2[i]);
        // Column i - w leaves the window, but only if it was counted: a skipped leading "*" never
        // was.
        if (i - w >= first) {
            mismatches -= (seq1[i - w] != seq2[i - w]);
        }
        // Before column w - 1 nothing is tested, so an overlap shorter than the window is kept
        // whole. A failing window leaves its last w - 1 columns as the new stretch.
        if (i >= w - 1 && mismatches > windowThr) {
            stretchStart = i - w + 2;
            stretchLen = w - 1;
        }
        // Strictly longer, so the leftmost of equally long stretches wins.
        if (stretchLen > bestLen) {
            bestLen = stretchLen;
            bestStart = stretchStart;
            bestEnd = i;
        }
    }
    int score = 0;
    for (int j = bestStart; j < bestEnd; ++j) {
        score += subMat[letter(seq1[j])][letter(seq2[j])];
    }
    // Unlike the global variant, a negative sum is returned as it is.
    return LocalAlignment(bestStart, bestEnd, bestStart >= bestEnd ? 0 : score);
}

// The template bodies live in this source file, so other files can link only the instantiations
// listed here.
template DistanceCalculator::LocalAlignment
DistanceCalculator::computeGlobalSubstitutionStartEndDistance<char>(const char *, const char *, unsigned int,
                                                                    const char *const *);
template DistanceCalculator::LocalAlignment DistanceCalculator::computeWindowQualitySubstitutionStartEndDistance<char>(
    const char *, const char *, unsigned int, const char *const *, unsigned int, unsigned int);

float parsePrecisionLib(const std::string &scoreFile, double targetSeqid, double targetCov, double targetPrecision) {
    // The small addend keeps values just below a grid point on it: 0.35 held as float is
    // 0.34999999, which would otherwise floor to 34 and then 30. Identity 0.57 becomes 0.55,
    // coverage 0.85 becomes 0.8.
    const int idPercent = (int)std::floor((targetSeqid + 0.0001) * 100);
    const float seqId = (float)(idPercent / 5 * 5) / 100.0f;
    const float cov = (float)(std::floor((targetCov + 0.0001) * 10) / 10);
    size_t pos = 0;
    while (pos < scoreFile.size()) {
        size_t eol = scoreFile.find('\n', pos);
        if (eol == std::string::npos) eol = scoreFile.size();
        const std::vector<std::string> fields = Util::split(scoreFile.substr(pos, eol - pos), " ");
        pos = eol + 1;
        if (fields.size() < 4) {
            continue;
        }
        const double c = strtod(fields[0].c_str(), nullptr);
        const double id = strtod(fields[1].c_str(), nullptr);
        const double scorePerCol = strtod(fields[2].c_str(), nullptr);
        const double precision = strtod(fields[3].c_str(), nullptr);
        // The fraction is compared as a float, so 0.9 in the table counts as 0.89999998.
        if (std::fabs((float)c - cov) < FLT_EPSILON && std::fabs((float)id - seqId) < FLT_EPSILON &&
            (double)(float)precision >= targetPrecision) {
            return (float)scorePerCol;
        }
    }
    // Identity 0, the clustering workflows' default, asks for no threshold:
    // that nothing is filtered is no news then.
    if (targetSeqid <= 0.0) {
        return 0.0f;
    }
    char buffer[256];
    snprintf(buffer, sizeof(buffer),
             "Can not find any score per column for coverage %f and sequence identity %f. No hit will be filtered.\n",
             cov, seqId);
    Debug(Debug::WARNING) << buffer;
    return 0.0f;
}
