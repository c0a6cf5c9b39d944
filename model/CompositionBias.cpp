// Composition-bias corrections: per-position score offsets from a window of up to 40
// positions (20 before, the position, 19 after) that remove the part of a score that
// only reflects a locally skewed residue composition. Called by the prefilter, the
// aligners and the profile commands; stateless, so safe from many threads at once.
#include "SubstitutionMatrix.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

const int WINDOW_HALF = 20;

inline int windowStart(int j) {
    return std::max(0, j - WINDOW_HALF);
}
inline int windowEnd(int j, int length) {
    return std::min(length, j + WINDOW_HALF);
}

// Truncates towards zero and saturates to the range of T: a corrected score that
// leaves the storage range keeps its sign instead of wrapping.
template <typename T> T saturate(float value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= static_cast<float>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    if (value <= static_cast<float>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    return static_cast<T>(static_cast<int>(value));
}

} // namespace

void SubstitutionMatrix::calcLocalAaBiasCorrection(const BaseMatrix *matrix, const unsigned char *codes, int length,
                                                   float *correction, float scale) {
    if (length <= 0) {
        return;
    }
    const int alphabet = matrix->alphabetSize;
    short **scores = matrix->scoreMatrix;
    const double *background = matrix->backgroundProbabilities;
    // Codes outside the alphabet (never produced by the mapping, but possible in raw
    // input) are treated as X so that they never index past the score rows.
    const unsigned char xCode = static_cast<unsigned char>(alphabet - 1);
    auto code = [&](int pos) -> unsigned char {
        unsigned char c = codes[pos];
        return (c < alphabet) ? c : xCode;
    };
    for (int j = 0; j < length; ++j) {
        const unsigned char c = code(j);
        const int start = windowStart(j);
        const int end = windowEnd(j, length);
        const int w = end - start;
        int sum = 0;
        for (int k = start; k < end; ++k) {
            sum += scores[c][code(k)];
        }
        float d = static_cast<float>(-(static_cast<double>(static_cast<float>(sum - scores[c][c]))) /
                                     static_cast<double>(static_cast<float>(w)));
        for (int b = 0; b < alphabet; ++b) {
            d = static_cast<float>(static_cast<double>(scores[c][b]) * background[b] + static_cast<double>(d));
        }
        correction[j] = scale * d;
    }
}

void SubstitutionMatrix::calcGlobalAaBiasCorrection(const BaseMatrix *matrix, char *profile, float *nullScores,
                                                    size_t stride, int length) {
    if (length <= 0) {
        return;
    }
    const double *background = matrix->backgroundProbabilities;
    const int aa = 20;
    for (int j = 0; j < length; ++j) {
        const signed char *row = reinterpret_cast<const signed char *>(profile + static_cast<size_t>(j) * stride);
        float sum = 0.0f;
        for (int a = 0; a < aa; ++a) {
            sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(row[a]) * background[a]);
        }
        nullScores[j] = sum;
    }
    float corr[aa];
    for (int j = 0; j < length; ++j) {
        const int start = windowStart(j);
        const int end = windowEnd(j, length);
        const float w = static_cast<float>(end - start);
        std::fill(corr, corr + aa, 0.0f);
        for (int k = start; k < end; ++k) {
            if (k == j) {
                continue;
            }
            const signed char *row = reinterpret_cast<const signed char *>(profile + static_cast<size_t>(k) * stride);
            for (int a = 0; a < aa; ++a) {
                corr[a] += static_cast<float>(row[a]) - nullScores[k];
            }
        }
        signed char *row = reinterpret_cast<signed char *>(profile + static_cast<size_t>(j) * stride);
        for (int a = 0; a < aa; ++a) {
            row[a] = saturate<signed char>(static_cast<float>(row[a]) - corr[a] / w);
        }
    }
}

void SubstitutionMatrix::calcProfileProfileLocalAaBiasCorrection(int16_t *profile, size_t stride, int length,
                                                                 size_t columns) {
    if (length <= 0) {
        return;
    }
    std::vector<float> mean(columns, 0.0f);
    for (int j = 0; j < length; ++j) {
        const int16_t *row = profile + static_cast<size_t>(j) * stride;
        for (size_t a = 0; a < columns; ++a) {
            mean[a] += static_cast<float>(row[a]);
        }
    }
    for (size_t a = 0; a < columns; ++a) {
        mean[a] /= static_cast<float>(length);
    }
    std::vector<float> corr(columns);
    for (int j = 0; j < length; ++j) {
        const int start = windowStart(j);
        const int end = windowEnd(j, length);
        const float w = static_cast<float>(end - start);
        std::fill(corr.begin(), corr.end(), 0.0f);
        for (int k = start; k < end; ++k) {
            if (k == j) {
                continue;
            }
            const int16_t *row = profile + static_cast<size_t>(k) * stride;
            for (size_t a = 0; a < columns; ++a) {
                corr[a] += static_cast<float>(row[a]) - mean[a];
            }
        }
        int16_t *row = profile + static_cast<size_t>(j) * stride;
        for (size_t a = 0; a < columns; ++a) {
            row[a] = saturate<int16_t>(static_cast<float>(row[a]) - corr[a] / w);
        }
    }
}

// Letter-major 8-bit profile (entry (letter, position) at letter * length + position):
// the same windowed correction as above, against the mean of each letter row. No
// caller in the system uses it; it is kept for the profile-profile aligner.
void SubstitutionMatrix::calcProfileProfileLocalAaBiasCorrectionAln(int8_t *profile, unsigned length, size_t columns,
                                                                    BaseMatrix *) {
    if (length == 0) {
        return;
    }
    const int len = static_cast<int>(length);
    for (size_t a = 0; a < columns; ++a) {
        int8_t *row = profile + a * length;
        float mean = 0.0f;
        for (int j = 0; j < len; ++j) {
            mean += static_cast<float>(row[j]);
        }
        mean /= static_cast<float>(len);
        for (int j = 0; j < len; ++j) {
            const int start = windowStart(j);
            const int end = windowEnd(j, len);
            float corr = 0.0f;
            for (int k = start; k < end; ++k) {
                if (k != j) {
                    corr += static_cast<float>(row[k]) - mean;
                }
            }
            row[j] = saturate<int8_t>(static_cast<float>(row[j]) - corr / static_cast<float>(end - start));
        }
    }
}
