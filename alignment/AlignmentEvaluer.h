#ifndef QUELMO_ALIGNMENT_EVALUER_H
#define QUELMO_ALIGNMENT_EVALUER_H
// Local-alignment statistics of one scoring system: the Gumbel parameters
// lambda and K of the optimal local score and the finite-size correction of
// the search area (the mean, variance and covariance of the lengths an
// optimal alignment of score y uses in both sequences, linear in y).
//
// Parameters come from a ready record (built-in rows), from the exact
// Karlin-Altschul theory for gapless scoring, or from a seeded simulation of
// random sequence pairs for gapped scoring (see AlignmentEvaluerGapped.cpp).
#include <cstddef>
#include <cstdint>

namespace Sls {

// Twelve doubles in this order.
struct AlignmentEvaluerParameters {
    double d_lambda;
    double d_k;
    double d_a2; // a of the first sequence (query): mean length slope
    double d_b2;
    double d_a1; // a of the second sequence (target)
    double d_b1;
    double d_alpha2; // variance slope, query
    double d_beta2;
    double d_alpha1; // variance slope, target
    double d_beta1;
    double d_sigma; // covariance slope
    double d_tau;
};

class AlignmentEvaluer {
  public:
    AlignmentEvaluer();

    void initParameters(const AlignmentEvaluerParameters &p);

    // Exact gapless statistics of the score matrix (alphabet of n letters,
    // rows of n scores) with the given letter frequencies.
    void initGapless(long alphabetSize, const long *const *scores, const double *freqs1, const double *freqs2,
                     double maxTimeSeconds);

    // Simulated gapped statistics (gap of length k costs open + k * extend in
    // the simulation's own convention: the caller passes the costs as it
    // aligns with them). Reproducible for a given seed.
    void initGapped(long alphabetSize, const long *const *scores, const double *freqs1, const double *freqs2,
                    long gapOpen1, long gapExtend1, long gapOpen2, long gapExtend2, bool insertionsAfterDeletions,
                    double epsLambda, double epsK, double maxTimeSeconds, double maxMemoryMb, long randomSeed,
                    double temperature);

    bool isGood() const { return good; }
    double lambda() const { return params.d_lambda; }
    double k() const { return params.d_k; }
    const AlignmentEvaluerParameters &parameters() const { return params; }

    // Expected product of the residual lengths (m - L_I)^+ (n - L_J)^+ for an
    // alignment of raw score y; never below 0.
    double area(double score, double seqlen1, double seqlen2) const;

    // Gapless lambda: positive root of sum_ab p_a p_b exp(lambda s_ab) = 1.
    // Returns -1 when the expected score is not negative or no positive score exists.
    static double gaplessLambda(long n, const long *const *scores, const double *p1, const double *p2);

  private:
    AlignmentEvaluerParameters params;
    bool good;
};

} // namespace Sls

#endif
