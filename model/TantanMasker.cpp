// Scaled forward-backward pass of the tandem-repeat model (see TantanMasker.h).
#include "TantanMasker.h"

#include <algorithm>
#include <vector>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace tantan {

namespace {

struct Scratch {
    std::vector<double> forwardBackground; // scaled forward probability of the background state
    std::vector<double> scale;             // forward normaliser of each position
    std::vector<double> repeat;            // forward/backward values of the repeat states
    std::vector<double> backwardRepeat;
    std::vector<double> emissions; // weighted entries into the repeat states
    std::vector<double> weights;
    std::vector<double> ratios; // the likelihood ratios handed to the loops (see below)
    std::vector<unsigned char> masked;
};

// Sum of values[1..n] with four independent accumulators (the order is fixed, so
// results do not depend on the compiler).
inline double sum(const double *values, size_t n) {
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    size_t k = 1;
    for (; k + 3 <= n; k += 4) {
        a0 += values[k];
        a1 += values[k + 1];
        a2 += values[k + 2];
        a3 += values[k + 3];
    }
    for (; k <= n; ++k) {
        a0 += values[k];
    }
    return (a0 + a1) + (a2 + a3);
}

// The likelihood ratios of one position against the residues before it:
// ratioAt(pos)[k] == ratios[x[pos]][x[pos - k]] for k = 1..min(maxOffset, pos).
//
// GatheredRatios looks each one up (the plain reference). RatioColumns keeps,
// for a block of positions and each letter in it, that letter's row read
// along the residues back to front, so that every position's ratios are one
// contiguous run: a few lookups per residue instead of one per offset, and
// loads instead of gathers. Both hand out the same values.
class GatheredRatios {
  public:
    GatheredRatios(const unsigned char *x, long, size_t maxOffset, const double *const *ratios,
                   std::vector<double> &buffer)
        : x(x), maxOffset(maxOffset), ratios(ratios), buffer(buffer) {
        buffer.resize(maxOffset + 1);
    }
    const double *ratioAt(long pos) {
        const double *row = ratios[x[pos]];
        const size_t reach = std::min(maxOffset, static_cast<size_t>(pos));
        for (size_t k = 1; k <= reach; ++k) {
            buffer[k] = row[x[pos - static_cast<long>(k)]];
        }
        return buffer.data();
    }

  private:
    const unsigned char *x;
    size_t maxOffset;
    const double *const *ratios;
    std::vector<double> &buffer;
};

class RatioColumns {
  public:
    static const long BLOCK = 1024;

    RatioColumns(const unsigned char *x, long n, size_t maxOffset, const double *const *ratios,
                 std::vector<double> &buffer)
        : x(x), n(n), maxOffset(static_cast<long>(maxOffset)), ratios(ratios), buffer(buffer) {}

    const double *ratioAt(long pos) {
        if (pos < blockFrom || pos >= blockTo) {
            prepare(pos);
        }
        return buffer.data() + slot[x[pos]] * stride + (blockTo - 1 - pos);
    }

  private:
    // Column entry m of a letter holds its ratio against x[blockTo - 1 - m],
    // for every residue a position of the block can look back to.
    void prepare(long pos) {
        blockFrom = pos / BLOCK * BLOCK;
        blockTo = std::min(n, blockFrom + BLOCK);
        const long first = std::max(0L, blockFrom - maxOffset);
        stride = static_cast<size_t>(blockTo - first);
        bool used[256] = {};
        for (long i = blockFrom; i < blockTo; ++i) {
            used[x[i]] = true;
        }
        size_t letters = 0;
        for (int a = 0; a < 256; ++a) {
            if (used[a]) {
                slot[a] = letters++;
            }
        }
        buffer.resize(letters * stride);
        for (int a = 0; a < 256; ++a) {
            if (!used[a]) {
                continue;
            }
            const double *row = ratios[a];
            double *column = buffer.data() + slot[a] * stride;
            for (size_t m = 0; m < stride; ++m) {
                column[m] = row[x[blockTo - 1 - static_cast<long>(m)]];
            }
        }
    }

    const unsigned char *x;
    long n;
    long maxOffset;
    const double *const *ratios;
    std::vector<double> &buffer;
    long blockFrom = 0;
    long blockTo = 0;
    size_t stride = 0;
    size_t slot[256];
};

// The per-position loops over the offsets 1..reach (ratio[k] as above).
// forward: rep[k] becomes the repeat state's value, the result is their sum.
// backward: back[k] becomes the state's backward value, the result is the
// weighted sum of the entries into the repeat states (`into` is scratch).
struct ScalarSteps {
    static double forward(double *rep, const double *weights, const double *ratio, size_t reach,
                          double previousBackground, double keep) {
        for (size_t k = 1; k <= reach; ++k) {
            rep[k] = (previousBackground * weights[k] + rep[k] * keep) * ratio[k];
        }
        return sum(rep, reach);
    }

    static double backward(double *back, double *into, const double *weights, const double *ratio, size_t reach,
                           double leave, double stayRepeat, double inverse) {
        for (size_t k = 1; k <= reach; ++k) {
            const double emitted = ratio[k] * back[k];
            into[k] = weights[k] * emitted;
            back[k] = (leave + stayRepeat * emitted) * inverse;
        }
        return sum(into, reach);
    }
};

#if defined(__AVX2__)
// The same loops four offsets at a time. Every lane does the scalar loop's
// operations in its order (no fused multiply-add), and lane j accumulates the
// offsets that sum() gives its accumulator j (the remainder goes to lane 0 in
// order, as in sum()), so the results are bit-identical.
struct Avx2Steps {
    static double forward(double *rep, const double *weights, const double *ratio, size_t reach,
                          double previousBackground, double keep) {
        const __m256d background = _mm256_set1_pd(previousBackground);
        const __m256d keeps = _mm256_set1_pd(keep);
        __m256d total = _mm256_setzero_pd();
        size_t k = 1;
        for (; k + 3 <= reach; k += 4) {
            const __m256d entered = _mm256_mul_pd(background, _mm256_loadu_pd(weights + k));
            const __m256d stayed = _mm256_mul_pd(_mm256_loadu_pd(rep + k), keeps);
            const __m256d value = _mm256_mul_pd(_mm256_add_pd(entered, stayed), _mm256_loadu_pd(ratio + k));
            _mm256_storeu_pd(rep + k, value);
            total = _mm256_add_pd(total, value);
        }
        double lanes[4];
        _mm256_storeu_pd(lanes, total);
        for (; k <= reach; ++k) {
            rep[k] = (previousBackground * weights[k] + rep[k] * keep) * ratio[k];
            lanes[0] += rep[k];
        }
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }

    static double backward(double *back, double *, const double *weights, const double *ratio, size_t reach,
                           double leave, double stayRepeat, double inverse) {
        const __m256d leaves = _mm256_set1_pd(leave);
        const __m256d stays = _mm256_set1_pd(stayRepeat);
        const __m256d inverses = _mm256_set1_pd(inverse);
        __m256d total = _mm256_setzero_pd();
        size_t k = 1;
        for (; k + 3 <= reach; k += 4) {
            const __m256d emitted = _mm256_mul_pd(_mm256_loadu_pd(ratio + k), _mm256_loadu_pd(back + k));
            total = _mm256_add_pd(total, _mm256_mul_pd(_mm256_loadu_pd(weights + k), emitted));
            _mm256_storeu_pd(back + k,
                             _mm256_mul_pd(_mm256_add_pd(leaves, _mm256_mul_pd(stays, emitted)), inverses));
        }
        double lanes[4];
        _mm256_storeu_pd(lanes, total);
        for (; k <= reach; ++k) {
            const double emitted = ratio[k] * back[k];
            lanes[0] += weights[k] * emitted;
            back[k] = (leave + stayRepeat * emitted) * inverse;
        }
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
};
using FastSteps = Avx2Steps;
#else
using FastSteps = ScalarSteps;
#endif

Scratch &scratch() {
    static thread_local Scratch s;
    return s;
}

// Hands the repeat probability of every position to found(i, probability),
// from the last position to the first (n >= 2, maxOffset >= 1).
template <class Steps, class Ratios, class Found>
void computePosteriors(Scratch &s, const unsigned char *x, long n, size_t maxOffset, const double *const *ratios,
                       double repeatProb, double repeatEndProb, double decay, Found found) {
    s.forwardBackground.resize(static_cast<size_t>(n));
    s.scale.resize(static_cast<size_t>(n));
    s.repeat.assign(maxOffset + 1, 0.0);
    s.backwardRepeat.assign(maxOffset + 1, 1.0);
    s.weights.resize(maxOffset + 1);
    s.emissions.assign(maxOffset + 1, 0.0);
    Ratios history(x, n, maxOffset, ratios, s.ratios);

    double weightSum = 0.0;
    double w = 1.0;
    for (size_t k = 1; k <= maxOffset; ++k) {
        s.weights[k] = w;
        weightSum += w;
        w *= decay;
    }
    const double stayBackground = 1.0 - repeatProb;
    const double stayRepeat = 1.0 - repeatEndProb;
    for (size_t k = 1; k <= maxOffset; ++k) {
        s.weights[k] = repeatProb * s.weights[k] / weightSum; // background -> repeat(k)
    }

    // Forward: position 0 is background with probability 1. rep[k] holds the repeat
    // values of the previous position before its normalisation; `carry` applies the
    // previous normaliser lazily, so each position costs one fused loop.
    s.forwardBackground[0] = 1.0;
    s.scale[0] = 1.0;
    double *rep = s.repeat.data();
    const double *weights = s.weights.data();
    double previousRepeatSum = 0.0; // normalised sum of the repeat states
    double carry = 0.0;             // 1 / previous normaliser
    for (long i = 1; i < n; ++i) {
        const double previousBackground = s.forwardBackground[i - 1];
        const double background = previousBackground * stayBackground + previousRepeatSum * repeatEndProb;
        const size_t reach = std::min(maxOffset, static_cast<size_t>(i));
        const double repeatTotal =
            Steps::forward(rep, weights, history.ratioAt(i), reach, previousBackground, stayRepeat * carry);
        const double total = background + repeatTotal;
        const double inverse = 1.0 / total;
        s.forwardBackground[i] = background * inverse;
        previousRepeatSum = repeatTotal * inverse;
        carry = inverse;
        s.scale[i] = total;
    }

    // Backward with the same scale; posterior(background, i) = forward * backward.
    double backwardBackground = 1.0;
    double *back = s.backwardRepeat.data();
    found(n - 1, 1.0 - s.forwardBackground[n - 1]);
    for (long i = n - 2; i >= 0; --i) {
        const long next = i + 1;
        const size_t reach = std::min(maxOffset, static_cast<size_t>(next));
        const double inverse = 1.0 / s.scale[next];
        const double leave = repeatEndProb * backwardBackground;
        const double intoRepeat = Steps::backward(back, s.emissions.data(), weights, history.ratioAt(next), reach,
                                                  leave, stayRepeat, inverse);
        for (size_t k = reach + 1; k <= maxOffset; ++k) {
            back[k] = leave * inverse;
        }
        backwardBackground = (stayBackground * backwardBackground + intoRepeat) * inverse;
        found(i, 1.0 - s.forwardBackground[i] * backwardBackground);
    }
}

} // namespace

void repeatProbabilities(const unsigned char *seqBeg, const unsigned char *seqEnd, int maxRepeatOffset,
                         const double *const *ratios, double repeatProb, double repeatEndProb, double decay,
                         bool fastLoops, double *out) {
    const long n = seqEnd - seqBeg;
    if (n <= 1 || maxRepeatOffset < 1) {
        std::fill(out, out + std::max(n, 0L), 0.0);
        return;
    }
    const auto found = [out](long i, double probability) { out[i] = probability; };
    const size_t maxOffset = static_cast<size_t>(maxRepeatOffset);
    if (fastLoops) {
        computePosteriors<FastSteps, RatioColumns>(scratch(), seqBeg, n, maxOffset, ratios, repeatProb,
                                                   repeatEndProb, decay, found);
    } else {
        computePosteriors<ScalarSteps, GatheredRatios>(scratch(), seqBeg, n, maxOffset, ratios, repeatProb,
                                                       repeatEndProb, decay, found);
    }
}

int maskSequences(unsigned char *seqBeg, unsigned char *seqEnd, int maxRepeatOffset, const double *const *ratios,
                  double repeatProb, double repeatEndProb, double decay, double, double, double minMaskProb,
                  const unsigned char *maskTable) {
    const long n = seqEnd - seqBeg;
    if (n <= 1 || maxRepeatOffset < 1) {
        return 0;
    }
    Scratch &s = scratch();
    s.masked.assign(static_cast<size_t>(n), 0);
    computePosteriors<FastSteps, RatioColumns>(
        s, seqBeg, n, static_cast<size_t>(maxRepeatOffset), ratios, repeatProb, repeatEndProb, decay,
        [&s, minMaskProb](long i, double probability) { s.masked[static_cast<size_t>(i)] = probability >= minMaskProb; });
    int count = 0;
    for (long i = 0; i < n; ++i) {
        if (s.masked[static_cast<size_t>(i)]) {
            seqBeg[i] = maskTable[seqBeg[i]];
            ++count;
        }
    }
    return count;
}

} // namespace tantan
