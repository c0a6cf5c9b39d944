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
#ifdef __AVX2__
#include <immintrin.h>
#endif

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

#ifdef __AVX2__
// fastExp on eight lanes, operation for operation.
__m256 CSProfile::fastExp8(__m256 x) {
    const __m256 magic = _mm256_set1_ps(12582912.0f);
    const __m256 y = _mm256_mul_ps(x, _mm256_set1_ps(1.442695f));
    const __m256 shifted = _mm256_add_ps(_mm256_sub_ps(y, _mm256_set1_ps(0.5f)), magic);
    const __m256i n = _mm256_sub_epi32(_mm256_castps_si256(shifted), _mm256_castps_si256(magic));
    const __m256 f = _mm256_sub_ps(y, _mm256_sub_ps(shifted, magic));
    __m256 p = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.00187682f), f), _mm256_set1_ps(0.00898898f));
    p = _mm256_add_ps(_mm256_mul_ps(p, f), _mm256_set1_ps(0.0558282f));
    p = _mm256_add_ps(_mm256_mul_ps(p, f), _mm256_set1_ps(0.240153f));
    p = _mm256_add_ps(_mm256_mul_ps(p, f), _mm256_set1_ps(0.693153f));
    p = _mm256_add_ps(_mm256_mul_ps(p, f), _mm256_set1_ps(1.0f));
    __m256 result = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(p), _mm256_slli_epi32(n, 23)));
    result = _mm256_blendv_ps(result, _mm256_setzero_ps(), _mm256_cmp_ps(y, _mm256_set1_ps(-125.0f), _CMP_LE_OQ));
    result = _mm256_blendv_ps(result, _mm256_set1_ps(FLT_MAX), _mm256_cmp_ps(y, _mm256_set1_ps(128.0f), _CMP_GT_OQ));
    return result;
}
#endif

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
    // Count profiles transposed to one contiguous, zero-padded row per residue, and
    // sequences padded with X, for the window sums.
    transposed = static_cast<float *>(mem_align(32, 20 * (padded + PADDING) * sizeof(float)));
    paddedSeq = static_cast<unsigned char *>(mem_align(32, padded + PADDING));
    seqIndex = static_cast<int *>(mem_align(32, (padded + PADDING) * sizeof(int)));
    seqAbove8 = static_cast<int *>(mem_align(32, (padded + PADDING) * sizeof(int)));
    seqAbove16 = static_cast<int *>(mem_align(32, (padded + PADDING) * sizeof(int)));
}

CSProfile::~CSProfile() {
    free(profile);
    free(pp);
    free(maximums);
    free(sums);
    free(transposed);
    free(paddedSeq);
    free(seqIndex);
    free(seqAbove8);
    free(seqAbove16);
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
// The sequence is padded with X on both sides; X has weight 0 in every column, so
// the padded terms add exactly nothing and every position runs the full window.
void CSProfile::contextScoresSequence(const unsigned char *seq, int L, size_t stride) {
    const size_t center = ctxLib->center;
    const size_t columns = 2 * center + 1;
    std::fill(paddedSeq, paddedSeq + stride + PADDING, static_cast<unsigned char>(20));
    std::copy(seq, seq + L, paddedSeq + center);
    for (size_t j = 0; j < stride + PADDING; j++) {
        const int code = paddedSeq[j];
        seqIndex[j] = code;
        seqAbove8[j] = code >= 8 ? -1 : 0;
        seqAbove16[j] = code >= 16 ? -1 : 0;
    }
    for (size_t k = 0; k < ctxLib->libSize; k++) {
        float *row = pp + k * stride;
        float *const *weights = ctxLib->contextWeights[k];
        size_t i = 0;
#ifdef __AVX2__
        // Table lookup of 8 positions at once: the 21-entry weight row is three
        // 8-float vectors; a permute picks within each and the precomputed masks
        // (code >= 8, code >= 16) choose the vector.
        for (; i < stride; i += 8) {
            __m256 acc = _mm256_setzero_ps();
            for (size_t c = 0; c < columns; c++) {
                const float *w = weights[c];
                const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(seqIndex + i + c));
                const __m256 above8 =
                    _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(seqAbove8 + i + c)));
                const __m256 above16 =
                    _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(seqAbove16 + i + c)));
                __m256 value = _mm256_permutevar8x32_ps(_mm256_load_ps(w), index);
                value = _mm256_blendv_ps(value, _mm256_permutevar8x32_ps(_mm256_load_ps(w + 8), index), above8);
                value = _mm256_blendv_ps(value, _mm256_permutevar8x32_ps(_mm256_load_ps(w + 16), index), above16);
                acc = _mm256_add_ps(acc, value);
            }
            _mm256_storeu_ps(row + i, acc);
        }
#endif
        if (columns == ContextLibrary::MAX_WINDOW) {
            // The usual 13-column window, unrolled: one independent sum per position.
            const float *w0 = weights[0], *w1 = weights[1], *w2 = weights[2], *w3 = weights[3], *w4 = weights[4];
            const float *w5 = weights[5], *w6 = weights[6], *w7 = weights[7], *w8 = weights[8], *w9 = weights[9];
            const float *w10 = weights[10], *w11 = weights[11], *w12 = weights[12];
            for (; i < stride; i++) {
                const unsigned char *x = paddedSeq + i;
                float score = 0.0f;
                score += w0[x[0]];
                score += w1[x[1]];
                score += w2[x[2]];
                score += w3[x[3]];
                score += w4[x[4]];
                score += w5[x[5]];
                score += w6[x[6]];
                score += w7[x[7]];
                score += w8[x[8]];
                score += w9[x[9]];
                score += w10[x[10]];
                score += w11[x[11]];
                score += w12[x[12]];
                row[i] = score;
            }
        }
        for (; i < stride; i += 8) {
            float acc[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
            const unsigned char *window = paddedSeq + i;
            for (size_t c = 0; c < columns; c++) {
                const float *w = weights[c];
                for (size_t t = 0; t < 8; t++) {
                    acc[t] += w[window[t + c]];
                }
            }
            std::copy(acc, acc + 8, row + i);
        }
    }
}

// pp(k, i) = sum over the window of W(k, c) . counts(i - center + c), c ascending and
// within a column the residues in code order. The counts are transposed into one
// zero-padded row per residue; padded terms are products with 0 and add nothing.
// Residue columns 20..23 of the weights are zero and are left out. The sums of 32
// positions stay in registers over the whole window.
void CSProfile::contextScoresCounts(const float *counts, int L, size_t stride) {
    const size_t center = ctxLib->center;
    const size_t columns = 2 * center + 1;
    const size_t rowStride = stride + PADDING;
    std::fill(transposed, transposed + 20 * rowStride, 0.0f);
    for (int j = 0; j < L; j++) {
        for (size_t a = 0; a < 20; a++) {
            transposed[a * rowStride + center + j] = counts[j * ROW + a];
        }
    }
    for (size_t k = 0; k < ctxLib->libSize; k++) {
        float *row = pp + k * stride;
        float *const *weights = ctxLib->contextWeights[k];
        size_t i = 0;
#ifdef __AVX2__
        for (; i + 32 <= stride; i += 32) {
            __m256 acc0 = _mm256_setzero_ps();
            __m256 acc1 = _mm256_setzero_ps();
            __m256 acc2 = _mm256_setzero_ps();
            __m256 acc3 = _mm256_setzero_ps();
            for (size_t c = 0; c < columns; c++) {
                const float *w = weights[c];
                const float *x = transposed + i + c;
                for (size_t a = 0; a < 20; a++) {
                    const __m256 wa = _mm256_set1_ps(w[a]);
                    const float *xa = x + a * rowStride;
                    acc0 = _mm256_add_ps(acc0, _mm256_mul_ps(wa, _mm256_loadu_ps(xa)));
                    acc1 = _mm256_add_ps(acc1, _mm256_mul_ps(wa, _mm256_loadu_ps(xa + 8)));
                    acc2 = _mm256_add_ps(acc2, _mm256_mul_ps(wa, _mm256_loadu_ps(xa + 16)));
                    acc3 = _mm256_add_ps(acc3, _mm256_mul_ps(wa, _mm256_loadu_ps(xa + 24)));
                }
            }
            _mm256_storeu_ps(row + i, acc0);
            _mm256_storeu_ps(row + i + 8, acc1);
            _mm256_storeu_ps(row + i + 16, acc2);
            _mm256_storeu_ps(row + i + 24, acc3);
        }
#endif
        for (; i < stride; i += 8) {
            float acc[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
            for (size_t c = 0; c < columns; c++) {
                const float *w = weights[c];
                const float *x = transposed + i + c;
                for (size_t a = 0; a < 20; a++) {
                    for (size_t t = 0; t < 8; t++) {
                        acc[t] += w[a] * x[a * rowStride + t];
                    }
                }
            }
            std::copy(acc, acc + 8, row + i);
        }
    }
}

// sums[i] += fastExp(pp(k, i) - maximums[i]) for every state, states in order.
void CSProfile::sumExponentials(size_t stride) {
    for (size_t k = 0; k < ctxLib->libSize; k++) {
        const float *row = pp + k * stride;
        size_t i = 0;
#ifdef __AVX2__
        for (; i + 8 <= stride; i += 8) {
            const __m256 e = fastExp8(_mm256_sub_ps(_mm256_loadu_ps(row + i), _mm256_loadu_ps(maximums + i)));
            _mm256_storeu_ps(sums + i, _mm256_add_ps(_mm256_loadu_ps(sums + i), e));
        }
#endif
        for (; i < stride; i++) {
            sums[i] += fastExp(row[i] - maximums[i]);
        }
    }
}

// pp(k, i) = fastExp(pp(k, i) - maximums[i]): the posterior state probabilities.
void CSProfile::posteriors(size_t stride) {
    for (size_t k = 0; k < ctxLib->libSize; k++) {
        float *row = pp + k * stride;
        size_t i = 0;
#ifdef __AVX2__
        for (; i + 8 <= stride; i += 8) {
            _mm256_storeu_ps(row + i, fastExp8(_mm256_sub_ps(_mm256_loadu_ps(row + i), _mm256_loadu_ps(maximums + i))));
        }
#endif
        for (; i < stride; i++) {
            row[i] = fastExp(row[i] - maximums[i]);
        }
    }
}

// profile(i) = sum over states, in order, of pp(k, i) * pcProb(k), all 24 columns.
// States are taken in blocks so that the posteriors of a block (one row per state)
// stay within few memory pages; four positions are mixed at a time with their row
// sums in registers, carried from block to block, so each sum keeps state order.
void CSProfile::mixPseudoCounts(size_t length, size_t stride) {
    const size_t states = ctxLib->libSize;
    const size_t STATE_BLOCK = 32;
    std::fill(profile, profile + length * ROW, 0.0f);
    for (size_t first = 0; first < states; first += STATE_BLOCK) {
        const size_t last = std::min(states, first + STATE_BLOCK);
        size_t i = 0;
#ifdef __AVX2__
        for (; i + 4 <= length; i += 4) {
            __m256 acc[4][3];
            for (size_t t = 0; t < 4; t++) {
                const float *out = profile + (i + t) * ROW;
                acc[t][0] = _mm256_load_ps(out);
                acc[t][1] = _mm256_load_ps(out + 8);
                acc[t][2] = _mm256_load_ps(out + 16);
            }
            for (size_t k = first; k < last; k++) {
                const float *pc = ctxLib->pcProb[k];
                const __m256 pc0 = _mm256_load_ps(pc);
                const __m256 pc1 = _mm256_load_ps(pc + 8);
                const __m256 pc2 = _mm256_load_ps(pc + 16);
                const float *posterior = pp + k * stride + i;
                for (size_t t = 0; t < 4; t++) {
                    const __m256 p = _mm256_set1_ps(posterior[t]);
                    acc[t][0] = _mm256_add_ps(acc[t][0], _mm256_mul_ps(p, pc0));
                    acc[t][1] = _mm256_add_ps(acc[t][1], _mm256_mul_ps(p, pc1));
                    acc[t][2] = _mm256_add_ps(acc[t][2], _mm256_mul_ps(p, pc2));
                }
            }
            for (size_t t = 0; t < 4; t++) {
                float *out = profile + (i + t) * ROW;
                _mm256_store_ps(out, acc[t][0]);
                _mm256_store_ps(out + 8, acc[t][1]);
                _mm256_store_ps(out + 16, acc[t][2]);
            }
        }
#endif
        for (; i < length; i++) {
            float *out = profile + i * ROW;
            for (size_t k = first; k < last; k++) {
                const float p = pp[k * stride + i];
                const float *pc = ctxLib->pcProb[k];
                for (size_t a = 0; a < ROW; a++) {
                    out[a] += p * pc[a];
                }
            }
        }
    }
}

template <int MODE>
float *CSProfile::computeProfile(unsigned char *seq, int L, float *counts, float *neff, float tau, float pca,
                                 float pcb) {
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
    sumExponentials(stride);
    for (size_t i = 0; i < length; i++) {
        maximums[i] = maximums[i] + static_cast<float>(log(static_cast<double>(sums[i])));
    }
    posteriors(stride);
    mixPseudoCounts(length, stride);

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
            // At full admixture the data term is 0 * count / neff, which is 0 for
            // every positive neff; it is left out so that a column without
            // sequences (neff 0) keeps the context mixture instead of 0 / 0.
            if (t < 1.0f) {
                const float *count = counts + i * ROW;
                for (size_t a = 0; a < 20; a++) {
                    out[a] = (1.0f - t) * count[a] / neff[i] + t * out[a];
                }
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
