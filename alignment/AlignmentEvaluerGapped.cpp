// Gapped local-alignment statistics by simulation, for scoring systems without
// a built-in parameter row.
//
// Method: draw a fixed number of random sequence pairs of fixed lengths from
// the letter frequencies (seeded generator, so the result is reproducible and
// does not depend on the machine's speed), align each pair with the striped
// Smith-Waterman engine, and record the optimal score y and the lengths L_I,
// L_J the optimal alignment spans in both sequences. Then iterate:
//   1. fit lambda and K of the discrete Gumbel law
//        P(S >= y) = 1 - exp(-K * area(y) * exp(-lambda * y))
//      by maximum likelihood (Nelder-Mead on log lambda, log K), with area
//      the finite-size corrected search area of the current length model;
//   2. regress the lengths on the score over the upper half of the scores:
//      mean a*y + b, variance alpha*y + beta, covariance sigma*y + tau (the
//      two sequences are exchangeable, so their slopes are averaged).
// The gap costs follow the convention of the built-in rows: a gap of length k
// costs open + k * extend, i.e. the first gap column costs open + extend.
#include "AlignmentEvaluer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "StripedSmithWaterman.h"

namespace Sls {

namespace {

struct Sample {
    double y;
    double li;
    double lj;
};

// Uniform double in [0, 1) from 53 random bits; portable across libraries.
double uniform01(std::mt19937_64 &rng) {
    return (double)(rng() >> 11) * (1.0 / 9007199254740992.0);
}

double negLogLikelihood(const std::vector<Sample> &samples, const std::vector<double> &areas, double lambda, double K) {
    double nll = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double y = samples[i].y;
        const double ka = K * std::max(areas[i], 1.0);
        const double upper = std::exp(-ka * std::exp(-lambda * (y + 1.0)));
        const double lower = std::exp(-ka * std::exp(-lambda * y));
        const double p = upper - lower;
        nll -= std::log(std::max(p, 1e-300));
    }
    return nll;
}

// Minimises f(x0, x1) with the Nelder-Mead simplex from a start point.
template <typename F> void nelderMead(F f, double &x0, double &x1, double step0, double step1) {
    double px[3][2] = {{x0, x1}, {x0 + step0, x1}, {x0, x1 + step1}};
    double fx[3];
    for (int i = 0; i < 3; ++i) {
        fx[i] = f(px[i][0], px[i][1]);
    }
    for (int it = 0; it < 400; ++it) {
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [&](int a, int b) { return fx[a] < fx[b]; });
        const int b = order[0], m = order[1], w = order[2];
        if (std::fabs(fx[w] - fx[b]) < 1e-10 * (1.0 + std::fabs(fx[b]))) {
            break;
        }
        const double c0 = 0.5 * (px[b][0] + px[m][0]);
        const double c1 = 0.5 * (px[b][1] + px[m][1]);
        const double r0 = c0 + (c0 - px[w][0]), r1 = c1 + (c1 - px[w][1]);
        const double fr = f(r0, r1);
        if (fr < fx[b]) {
            const double e0 = c0 + 2.0 * (c0 - px[w][0]), e1 = c1 + 2.0 * (c1 - px[w][1]);
            const double fe = f(e0, e1);
            if (fe < fr) {
                px[w][0] = e0;
                px[w][1] = e1;
                fx[w] = fe;
            } else {
                px[w][0] = r0;
                px[w][1] = r1;
                fx[w] = fr;
            }
        } else if (fr < fx[m]) {
            px[w][0] = r0;
            px[w][1] = r1;
            fx[w] = fr;
        } else {
            const double k0 = c0 + 0.5 * (px[w][0] - c0), k1 = c1 + 0.5 * (px[w][1] - c1);
            const double fk = f(k0, k1);
            if (fk < fx[w]) {
                px[w][0] = k0;
                px[w][1] = k1;
                fx[w] = fk;
            } else {
                for (int i = 0; i < 3; ++i) {
                    if (i == b) continue;
                    px[i][0] = px[b][0] + 0.5 * (px[i][0] - px[b][0]);
                    px[i][1] = px[b][1] + 0.5 * (px[i][1] - px[b][1]);
                    fx[i] = f(px[i][0], px[i][1]);
                }
            }
        }
    }
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (fx[i] < fx[best]) best = i;
    }
    x0 = px[best][0];
    x1 = px[best][1];
}

// Least squares fit of v = slope * y + intercept.
void linearFit(const std::vector<double> &y, const std::vector<double> &v, double &slope, double &intercept) {
    const double n = (double)y.size();
    double sy = 0, sv = 0, syy = 0, syv = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        sy += y[i];
        sv += v[i];
        syy += y[i] * y[i];
        syv += y[i] * v[i];
    }
    const double den = n * syy - sy * sy;
    slope = den != 0.0 ? (n * syv - sy * sv) / den : 0.0;
    intercept = (sv - slope * sy) / n;
}

} // namespace

void AlignmentEvaluer::initGapped(long alphabetSize, const long *const *scores, const double *freqs1,
                                  const double *freqs2, long gapOpen1, long gapExtend1, long gapOpen2, long gapExtend2,
                                  bool, double, double, double, double, long randomSeed, double) {
    good = false;
    const long n = alphabetSize;
    if (n <= 0 || gapOpen1 != gapOpen2 || gapExtend1 != gapExtend2 || gapExtend1 < 0) {
        return;
    }
    // the engine scores in bytes
    std::vector<int8_t> byteScores((size_t)n * n);
    for (long a = 0; a < n; ++a) {
        for (long b = 0; b < n; ++b) {
            if (scores[a][b] < -128 || scores[a][b] > 127) {
                return;
            }
            byteScores[(size_t)a * n + b] = (int8_t)scores[a][b];
        }
    }
    const long firstGap = gapOpen1 + gapExtend1;
    if (firstGap > 255 || gapExtend1 > 255 || firstGap <= 0) {
        return;
    }
    // a scoring system with a non-negative expected score has no local regime
    if (gaplessLambda(n, scores, freqs1, freqs2) <= 0.0) {
        return;
    }

    std::vector<double> cdf1(n), cdf2(n);
    double t1 = 0, t2 = 0;
    for (long a = 0; a < n; ++a) {
        t1 += freqs1[a];
        t2 += freqs2[a];
    }
    double c1 = 0, c2 = 0;
    for (long a = 0; a < n; ++a) {
        c1 += freqs1[a] / t1;
        c2 += freqs2[a] / t2;
        cdf1[a] = c1;
        cdf2[a] = c2;
    }
    auto draw = [&](std::mt19937_64 &rng, const std::vector<double> &cdf) -> uint8_t {
        const double u = uniform01(rng);
        long a = (long)(std::lower_bound(cdf.begin(), cdf.end(), u) - cdf.begin());
        return (uint8_t)std::min(a, n - 1);
    };

    const int len = 1000;
    const int pairs = 3000;
    std::mt19937_64 rng((uint64_t)randomSeed);
    SmithWaterman aligner(len, (int)n, false, 1.0f, 0);
    std::vector<uint8_t> q(len), t(len);
    std::vector<Sample> samples;
    samples.reserve(pairs);
    std::string bt;
    for (int s = 0; s < pairs; ++s) {
        for (int i = 0; i < len; ++i)
            q[i] = draw(rng, cdf1);
        for (int i = 0; i < len; ++i)
            t[i] = draw(rng, cdf2);
        aligner.initQueryProfile(q.data(), nullptr, len, 0, s, byteScores.data(), nullptr);
        s_align r = aligner.ssw_align(t.data(), nullptr, nullptr, len, bt, (uint8_t)firstGap, (uint8_t)gapExtend1, 1,
                                      1e300, nullptr, 0, 0.0f, 0.0f, len / 2, s);
        if (r.dbEndPos < 0 || r.qStartPos < 0) {
            continue;
        }
        Sample smp;
        smp.y = (double)r.score;
        smp.li = (double)(r.qEndPos - r.qStartPos + 1);
        smp.lj = (double)(r.dbEndPos - r.dbStartPos + 1);
        samples.push_back(smp);
    }
    if (samples.size() < (size_t)pairs / 2) {
        return;
    }

    AlignmentEvaluerParameters p = {};
    double logLambda = std::log(0.3);
    double logK = std::log(0.05);
    const double m = len;
    std::vector<double> areas(samples.size(), m * m);
    // upper half of the scores for the length regressions
    std::vector<double> ys;
    for (const Sample &smp : samples)
        ys.push_back(smp.y);
    std::vector<double> sorted(ys);
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];

    for (int round = 0; round < 4; ++round) {
        auto f = [&](double ll, double lk) { return negLogLikelihood(samples, areas, std::exp(ll), std::exp(lk)); };
        nelderMead(f, logLambda, logK, 0.1, 0.5);
        p.d_lambda = std::exp(logLambda);
        p.d_k = std::exp(logK);

        std::vector<double> yy, li, lj;
        for (const Sample &smp : samples) {
            if (smp.y >= median) {
                yy.push_back(smp.y);
                li.push_back(smp.li);
                lj.push_back(smp.lj);
            }
        }
        if (yy.size() < 10) {
            return;
        }
        double aI, bI, aJ, bJ;
        linearFit(yy, li, aI, bI);
        linearFit(yy, lj, aJ, bJ);
        const double a = 0.5 * (aI + aJ), b = 0.5 * (bI + bJ);
        std::vector<double> rII, rJJ, rIJ;
        for (size_t i = 0; i < yy.size(); ++i) {
            const double dI = li[i] - (a * yy[i] + b);
            const double dJ = lj[i] - (a * yy[i] + b);
            rII.push_back(dI * dI);
            rJJ.push_back(dJ * dJ);
            rIJ.push_back(dI * dJ);
        }
        double alI, beI, alJ, beJ, sg, ta;
        linearFit(yy, rII, alI, beI);
        linearFit(yy, rJJ, alJ, beJ);
        linearFit(yy, rIJ, sg, ta);
        p.d_a1 = p.d_a2 = a;
        p.d_b1 = p.d_b2 = b;
        p.d_alpha1 = p.d_alpha2 = 0.5 * (alI + alJ);
        p.d_beta1 = p.d_beta2 = 0.5 * (beI + beJ);
        p.d_sigma = sg;
        p.d_tau = ta;
        params = p;
        for (size_t i = 0; i < samples.size(); ++i) {
            areas[i] = area(samples[i].y, m, m);
        }
    }
    good = std::isfinite(p.d_lambda) && std::isfinite(p.d_k) && p.d_lambda > 0.0 && p.d_k > 0.0 &&
           std::isfinite(p.d_a1) && p.d_a1 > 0.0;
}

} // namespace Sls
