// Scaled forward-backward pass of the tandem-repeat model (see TantanMasker.h).
#include "TantanMasker.h"

#include <algorithm>
#include <vector>

namespace tantan {

namespace {

struct Scratch {
    std::vector<double> forwardBackground; // scaled forward probability of the background state
    std::vector<double> scale;             // forward normaliser of each position
    std::vector<double> repeat;            // forward/backward values of the repeat states
    std::vector<double> backwardRepeat;
    std::vector<double> emissions; // weighted entries into the repeat states
    std::vector<double> weights;
    std::vector<unsigned char> masked;
    std::vector<unsigned char> reversed; // the codes back to front: earlier residues at rising indices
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

Scratch &scratch() {
    static thread_local Scratch s;
    return s;
}

} // namespace

int maskSequences(unsigned char *seqBeg, unsigned char *seqEnd, int maxRepeatOffset, const double *const *ratios,
                  double repeatProb, double repeatEndProb, double decay, double, double, double minMaskProb,
                  const unsigned char *maskTable) {
    const long n = seqEnd - seqBeg;
    if (n <= 1 || maxRepeatOffset < 1) {
        return 0;
    }
    const size_t maxOffset = static_cast<size_t>(maxRepeatOffset);
    Scratch &s = scratch();
    s.forwardBackground.resize(static_cast<size_t>(n));
    s.scale.resize(static_cast<size_t>(n));
    s.repeat.assign(maxOffset + 1, 0.0);
    s.backwardRepeat.assign(maxOffset + 1, 1.0);
    s.weights.resize(maxOffset + 1);
    s.emissions.assign(maxOffset + 1, 0.0);
    s.masked.assign(static_cast<size_t>(n), 0);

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
    const unsigned char *x = seqBeg;
    // x[i - k] == history(i)[k] with history(i) = reversed + (n - 1 - i), so the loops
    // over offsets read the earlier residues at increasing addresses.
    s.reversed.resize(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        s.reversed[static_cast<size_t>(n - 1 - i)] = x[i];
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
        const double *row = ratios[x[i]];
        const unsigned char *before = s.reversed.data() + (n - 1 - i);
        const size_t reach = std::min(maxOffset, static_cast<size_t>(i));
        const double keep = stayRepeat * carry;
        for (size_t k = 1; k <= reach; ++k) {
            rep[k] = (previousBackground * weights[k] + rep[k] * keep) * row[before[k]];
        }
        const double repeatTotal = sum(rep, reach);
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
    int count = 0;
    if (1.0 - s.forwardBackground[n - 1] >= minMaskProb) {
        s.masked[static_cast<size_t>(n - 1)] = 1;
    }
    for (long i = n - 2; i >= 0; --i) {
        const long next = i + 1;
        const double *row = ratios[x[next]];
        const unsigned char *before = s.reversed.data() + (n - 1 - next);
        const size_t reach = std::min(maxOffset, static_cast<size_t>(next));
        const double inverse = 1.0 / s.scale[next];
        const double leave = repeatEndProb * backwardBackground;
        double *into = s.emissions.data();
        for (size_t k = 1; k <= reach; ++k) {
            const double emitted = row[before[k]] * back[k];
            into[k] = weights[k] * emitted;
            back[k] = (leave + stayRepeat * emitted) * inverse;
        }
        const double intoRepeat = sum(into, reach);
        for (size_t k = reach + 1; k <= maxOffset; ++k) {
            back[k] = leave * inverse;
        }
        backwardBackground = (stayBackground * backwardBackground + intoRepeat) * inverse;
        const double repeatPosterior = 1.0 - s.forwardBackground[i] * backwardBackground;
        if (repeatPosterior >= minMaskProb) {
            s.masked[static_cast<size_t>(i)] = 1;
        }
    }
    for (long i = 0; i < n; ++i) {
        if (s.masked[static_cast<size_t>(i)]) {
            seqBeg[i] = maskTable[seqBeg[i]];
            ++count;
        }
    }
    return count;
}

} // namespace tantan
