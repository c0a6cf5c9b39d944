// Local-alignment statistics: parameter records, the finite-size corrected
// search area, and the exact gapless (Karlin-Altschul) parameters.
#include "AlignmentEvaluer.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace Sls {

namespace {
const double kPi = 3.14159265358979323846;

double normalPdf(double z) {
    return std::exp(-0.5 * z * z) / std::sqrt(2.0 * kPi);
}
double normalCdf(double z) {
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

// Score distribution P(s) = sum over letter pairs with that score of p_a q_b,
// over the integer range [lo, hi].
struct ScoreDistribution {
    long lo;
    long hi;
    std::vector<double> prob;
};

ScoreDistribution scoreDistribution(long n, const long *const *scores, const double *p1, const double *p2) {
    ScoreDistribution d;
    d.lo = scores[0][0];
    d.hi = scores[0][0];
    for (long a = 0; a < n; ++a) {
        for (long b = 0; b < n; ++b) {
            d.lo = std::min(d.lo, scores[a][b]);
            d.hi = std::max(d.hi, scores[a][b]);
        }
    }
    d.prob.assign((size_t)(d.hi - d.lo + 1), 0.0);
    double total1 = 0.0;
    double total2 = 0.0;
    for (long a = 0; a < n; ++a) {
        total1 += p1[a];
        total2 += p2[a];
    }
    for (long a = 0; a < n; ++a) {
        for (long b = 0; b < n; ++b) {
            d.prob[(size_t)(scores[a][b] - d.lo)] += (p1[a] / total1) * (p2[b] / total2);
        }
    }
    return d;
}

double phi(const ScoreDistribution &d, double lambda) {
    double sum = 0.0;
    for (size_t i = 0; i < d.prob.size(); ++i) {
        sum += d.prob[i] * std::exp(lambda * (double)(d.lo + (long)i));
    }
    return sum;
}
} // namespace

AlignmentEvaluer::AlignmentEvaluer() : params(), good(false) {}

void AlignmentEvaluer::initParameters(const AlignmentEvaluerParameters &p) {
    params = p;
    good = p.d_lambda > 0.0 && p.d_k > 0.0;
}

// The corrected area E[(m - L_I)^+ (n - L_J)^+] with (L_I, L_J) bivariate
// normal, means a*y + b, variances alpha*y + beta, covariance sigma*y + tau.
//
// The lines are fitted at the scores of real hits. Below them (y < 21 for
// BLOSUM62 11/1) the variance lines fall towards zero and below while the
// mean still grows: the law turns into a point mass at mu_I, and a query as
// short as mu_I (a 10-codon ORF at 12 bits) gets E_I = 0, a zero area and an
// e-value of 0 that outranks every real hit. So each variance stays at least
// a*y, the growth of its mean (every fitted row has alpha >= a), and the
// covariance stays within -sqrt(v_I v_J), as a bivariate law needs. At the
// fitted scores neither bound acts.
double AlignmentEvaluer::area(double y, double m, double n) const {
    const double floorVar = 1e-4;
    const double muI = params.d_a2 * y + params.d_b2;
    const double muJ = params.d_a1 * y + params.d_b1;
    const double vI = std::max({params.d_alpha2 * y + params.d_beta2, params.d_a2 * y, floorVar});
    const double vJ = std::max({params.d_alpha1 * y + params.d_beta1, params.d_a1 * y, floorVar});
    const double sI = std::sqrt(vI);
    const double sJ = std::sqrt(vJ);
    const double c = std::max(params.d_sigma * y + params.d_tau, -sI * sJ);
    const double zI = (m - muI) / sI;
    const double zJ = (n - muJ) / sJ;
    const double eI = (m - muI) * normalCdf(zI) + sI * normalPdf(zI);
    const double eJ = (n - muJ) * normalCdf(zJ) + sJ * normalPdf(zJ);
    const double a = eI * eJ + c * normalCdf(zI) * normalCdf(zJ);
    return std::max(a, 0.0);
}

double AlignmentEvaluer::gaplessLambda(long n, const long *const *scores, const double *p1, const double *p2) {
    const ScoreDistribution d = scoreDistribution(n, scores, p1, p2);
    double mean = 0.0;
    for (size_t i = 0; i < d.prob.size(); ++i) {
        mean += d.prob[i] * (double)(d.lo + (long)i);
    }
    if (!(mean < 0.0) || d.hi <= 0) {
        return -1.0;
    }
    // phi(lambda) - 1 is negative just above 0 and grows without bound:
    // bracket the root, then bisect.
    double lo = 0.0;
    double hi = 0.5;
    while (phi(d, hi) < 1.0) {
        lo = hi;
        hi *= 2.0;
        if (hi > 1e3) {
            return -1.0;
        }
    }
    for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (lo + hi);
        if (phi(d, mid) < 1.0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

// Karlin-Altschul gapless statistics for a lattice of span delta:
//   K = delta * lambda * exp(-2 sigma) / (H * (1 - exp(-lambda delta))),
//   sigma = sum_k 1/k (E[exp(lambda S_k); S_k < 0] + P(S_k >= 0)),
// with S_k the sum of k column scores and H = lambda * sum_s s P(s) e^(lambda s).
// Length statistics: a = 1 / mu, alpha = var / mu^3 for the column score
// under the aligned distribution q(s) = P(s) e^(lambda s); b = beta = tau = 0.
void AlignmentEvaluer::initGapless(long alphabetSize, const long *const *scores, const double *freqs1,
                                   const double *freqs2, double) {
    good = false;
    const double lambda = gaplessLambda(alphabetSize, scores, freqs1, freqs2);
    if (lambda <= 0.0) {
        return;
    }
    const ScoreDistribution d = scoreDistribution(alphabetSize, scores, freqs1, freqs2);
    long delta = 0;
    for (size_t i = 0; i < d.prob.size(); ++i) {
        if (d.prob[i] > 0.0) {
            delta = std::gcd(delta, std::labs(d.lo + (long)i));
        }
    }
    if (delta == 0) {
        return;
    }
    double mu = 0.0;
    double second = 0.0;
    for (size_t i = 0; i < d.prob.size(); ++i) {
        const double s = (double)(d.lo + (long)i);
        const double q = d.prob[i] * std::exp(lambda * s);
        mu += s * q;
        second += s * s * q;
    }
    const double H = lambda * mu;
    const double var = second - mu * mu;

    // distribution of S_k by repeated convolution
    std::vector<double> cur(d.prob);
    long curLo = d.lo;
    double sigma = 0.0;
    for (int k = 1; k <= 400; ++k) {
        double term = 0.0;
        for (size_t i = 0; i < cur.size(); ++i) {
            const long s = curLo + (long)i;
            term += s < 0 ? cur[i] * std::exp(lambda * (double)s) : cur[i];
        }
        sigma += term / k;
        if (term / k < 1e-14) {
            break;
        }
        std::vector<double> next(cur.size() + d.prob.size() - 1, 0.0);
        for (size_t i = 0; i < cur.size(); ++i) {
            if (cur[i] == 0.0) {
                continue;
            }
            for (size_t j = 0; j < d.prob.size(); ++j) {
                next[i + j] += cur[i] * d.prob[j];
            }
        }
        curLo += d.lo;
        cur.swap(next);
    }
    const double dl = (double)delta;
    const double K = dl * lambda * std::exp(-2.0 * sigma) / (H * (1.0 - std::exp(-lambda * dl)));

    AlignmentEvaluerParameters p;
    p.d_lambda = lambda;
    p.d_k = K;
    p.d_a1 = p.d_a2 = 1.0 / mu;
    p.d_b1 = p.d_b2 = 0.0;
    p.d_alpha1 = p.d_alpha2 = var / (mu * mu * mu);
    p.d_beta1 = p.d_beta2 = 0.0;
    p.d_sigma = p.d_alpha1;
    p.d_tau = 0.0;
    params = p;
    good = std::isfinite(K) && K > 0.0;
}

} // namespace Sls
