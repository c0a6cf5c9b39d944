// Context-specific pseudo counts. For L positions and K library states:
//   score(k, i)  = bias(k) + sum over window columns c of W(k, c) . x(i - center + c)
//   post(k, i)   = exp(score(k, i) - logsumexp_k score(., i))
//   mix(i)       = normalise(sum_k post(k, i) * pc(k))
// and the result blends mix(i) with the data: tau-weighted with the residue itself
// for sequences, with the observed frequencies at the admixture
// tau_i = pca / (neff(i) / pcb + 1) for count profiles.
//
// The window sums run column by column over all positions of one state, so every
// inner loop is a contiguous vector loop; for each position the terms are still
// added in window-column order, the order the plain per-position sum uses.
#include "CSProfile.h"

#include "Debug.h"
#include "Util.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
const size_t ROW = ContextLibrary::ROW_SIZE;

size_t paddedLength(size_t length) {
    return ((length + 7) / 8) * 8;
}

inline uint32_t floatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline float bitsToFloat(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Normalises columns 0..19 of a row to sum 1; a row summing to 0 stays as it is.
inline void normalizeRow(float *row) {
    float sum = 0.0f;
    for (size_t a = 0; a < 20; a++) {
        sum += row[a];
    }
    if (sum != 0.0f) {
        const float inverse = 1.0f / sum;
        for (size_t a = 0; a < 20; a++) {
            row[a] *= inverse;
        }
    }
}
} // namespace

// 2^(x log2 e): n = nearest integer (ties to even) to y - 0.5, f = y - n in [-0.5, 1.5),
// 2^f by a fifth-degree polynomial, and n added to the exponent field. Written
// without branches so that loops over it vectorise.
float CSProfile::fastExp(float x) {
    const float y = x * 1.442695f;
    const float magic = 12582912.0f;
    const float shifted = (y - 0.5f) + magic;
    const uint32_t n = floatBits(shifted) - floatBits(magic);
    const float f = y - (shifted - magic);
    const float p = ((((0.00187682f * f + 0.00898898f) * f + 0.0558282f) * f + 0.240153f) * f + 0.693153f) * f + 1.0f;
    const float result = bitsToFloat(floatBits(p) + (n << 23));
    return y > 128.0f ? FLT_MAX : (y <= -125.0f ? 0.0f : result);
}

CSProfile::CSProfile(size_t maxLength) : ctxLib(NULL), maxL(maxLength) {
#pragma omp critical
    {
        if (ContextLibrary::contextLibrary == NULL) {
            ContextLibrary::contextLibrary = new ContextLibrary();
        }
    }
    ctxLib = ContextLibrary::contextLibrary;
    const size_t padded = std::max<size_t>(paddedLength(maxL), 8);
    profile = static_cast<float *>(mem_align(32, std::max<size_t>(maxL, 1) * ROW * sizeof(float)));
    pp = static_cast<float *>(mem_align(32, ContextLibrary::MAX_STATES * padded * sizeof(float)));
    maximums = static_cast<float *>(mem_align(32, padded * sizeof(float)));
    sums = static_cast<float *>(mem_align(32, padded * sizeof(float)));
    // Count profiles transposed to one contiguous row per residue for the window sums.
    transposed = static_cast<float *>(mem_align(32, 20 * padded * sizeof(float)));
}

CSProfile::~CSProfile() {
    free(profile);
    free(pp);
    free(maximums);
    free(sums);
    free(transposed);
}

float CSProfile::computeSeqContextScore(float **weights, const unsigned char *seq, int L, size_t idx, size_t center) {
    const long first = std::max(0L, static_cast<long>(idx) - static_cast<long>(center));
    const long last = std::min(static_cast<long>(L), static_cast<long>(idx + center + 1));
    if (last - first > static_cast<long>(ContextLibrary::MAX_WINDOW)) {
        return 0.0f;
    }
    float score = 0.0f;
    for (long j = first; j < last; j++) {
        score += weights[j - static_cast<long>(idx) + static_cast<long>(center)][seq[j]];
    }
    return score;
}

// pp(k, i) = sum over the window of W(k, c)[seq(i - center + c)], c ascending.
void CSProfile::contextScoresSequence(const unsigned char *seq, int L, size_t stride) {
    const long center = static_cast<long>(ctxLib->center);
    const long columns = 2 * center + 1;
    for (size_t k = 0; k < ctxLib->libSize; k++) {
        float *row = pp + k * stride;
        std::fill(row, row + stride, 0.0f);
        for (long c = 0; c < columns; c++) {
            const float *weight = ctxLib->contextWeights[k][c];
            const long shift = c - center;
            const long begin = std::max(0L, -shift);
            const long end = std::min(static_cast<long>(L), static_cast<long>(L) - shift);
            for (long i = begin; i < end; i++) {
                row[i] += weight[seq[i + shift]];
            }
        }
    }
}

// pp(k, i) = sum over the window of W(k, c) . counts(i - center + c), c ascending and
// within a column the residues in code order. Residue columns 20..23 of the weights
// are zero and are left out.
void CSProfile::contextScoresCounts(const float *counts, int L, size_t stride) {
    for (int j = 0; j < L; j++) {
        for (size_t a = 0; a < 20; a++) {
            transposed[a * stride + j] = counts[j * ROW + a];
        }
    }
    const long center = static_cast<long>(ctxLib->center);
    const long columns = 2 * center + 1;
    for (size_t k = 0; k < ctxLib->libSize; k++) {
        float *row = pp + k * stride;
        std::fill(row, row + stride, 0.0f);
        for (long c = 0; c < columns; c++) {
            const float *weight = ctxLib->contextWeights[k][c];
            const long shift = c - center;
            const long begin = std::max(0L, -shift);
            const long end = std::min(static_cast<long>(L), static_cast<long>(L) - shift);
            for (size_t a = 0; a < 20; a++) {
                const float w = weight[a];
                const float *x = transposed + a * stride + shift;
                for (long i = begin; i < end; i++) {
                    row[i] += w * x[i];
                }
            }
        }
    }
}

template <int MODE>
float *CSProfile::computeProfile(unsigned char *seq, int L, float *counts, float *neff, float tau, float pca, float pcb) {
    if (L < 1) {
        return profile;
    }
    if (static_cast<size_t>(L) > maxL) {
        // The work space is sized at construction; a longer input would overrun it.
        Debug(Debug::ERROR) << "Context pseudo counts for " << L << " positions exceed the work space of " << maxL
                            << " positions\n";
        EXIT(EXIT_FAILURE);
    }
    const size_t length = static_cast<size_t>(L);
    const size_t stride = paddedLength(length);
    const size_t states = ctxLib->libSize;

    if (MODE == 0) {
        contextScoresSequence(seq, L, stride);
    } else {
        contextScoresCounts(counts, L, stride);
    }
    for (size_t i = 0; i < stride; i++) {
        maximums[i] = i < length ? -FLT_MAX : 0.0f;
        sums[i] = 0.0f;
    }
    for (size_t k = 0; k < states; k++) {
        float *row = pp + k * stride;
        const float bias = ctxLib->bias[k];
        for (size_t i = 0; i < length; i++) {
            row[i] += bias;
            maximums[i] = row[i] > maximums[i] ? row[i] : maximums[i];
        }
    }
    for (size_t k = 0; k < states; k++) {
        const float *row = pp + k * stride;
        for (size_t i = 0; i < stride; i++) {
            sums[i] += fastExp(row[i] - maximums[i]);
        }
    }
    for (size_t i = 0; i < length; i++) {
        maximums[i] = maximums[i] + static_cast<float>(log(static_cast<double>(sums[i])));
    }
    for (size_t k = 0; k < states; k++) {
        float *row = pp + k * stride;
        for (size_t i = 0; i < stride; i++) {
            row[i] = fastExp(row[i] - maximums[i]);
        }
    }

    std::fill(profile, profile + length * ROW, 0.0f);
    for (size_t k = 0; k < states; k++) {
        const float *row = pp + k * stride;
        const float *pc = ctxLib->pcProb[k];
        for (size_t i = 0; i < length; i++) {
            float *out = profile + i * ROW;
            const float p = row[i];
            for (size_t a = 0; a < ROW; a++) {
                out[a] += p * pc[a];
            }
        }
    }

    for (size_t i = 0; i < length; i++) {
        float *out = profile + i * ROW;
        normalizeRow(out);
        if (MODE == 0) {
            for (size_t a = 0; a < 20; a++) {
                out[a] = static_cast<float>(static_cast<double>(out[a]) * static_cast<double>(tau));
            }
            // X (code 20) receives its share in column 20, outside the amino acids.
            out[seq[i]] = static_cast<float>(static_cast<double>(out[seq[i]]) + (1.0 - static_cast<double>(tau)));
        } else {
            const float ratio = neff[i] / pcb;
            const double admixture = static_cast<double>(pca) / (static_cast<double>(ratio) + 1.0);
            const float t = admixture >= 1.0 ? 1.0f : static_cast<float>(admixture);
            const float *count = counts + i * ROW;
            for (size_t a = 0; a < 20; a++) {
                out[a] = (1.0f - t) * count[a] / neff[i] + t * out[a];
            }
        }
        normalizeRow(out);
    }
    return profile;
}

template float *CSProfile::computeProfile<0>(unsigned char *, int, float *, float *, float, float, float);
template float *CSProfile::computeProfile<2>(unsigned char *, int, float *, float *, float, float, float);

float *CSProfile::computeSequenceCs(unsigned char *seq, int L, float tau) {
    return computeProfile<0>(seq, L, NULL, NULL, tau, 0.0f, 0.0f);
}

float *CSProfile::computeProfileCs(int L, float *counts, float *neff, float pca, float pcb) {
    return computeProfile<2>(NULL, L, counts, neff, 0.0f, pca, pcb);
}
