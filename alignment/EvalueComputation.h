#ifndef QUELMO_EVALUE_COMPUTATION_H
#define QUELMO_EVALUE_COMPUTATION_H
// E-values and bit scores of one scoring system against one target database.
// Built once per module run before the parallel loop; the formulas only read
// and are called from all threads. Parameters come from the built-in rows of
// the default scoring systems or from our own statistics layer (Sls).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AlignmentEvaluer.h"

class BaseMatrix;

class EvalueComputation {
  public:
    // Gapped statistics with the gap costs the caller aligns with.
    EvalueComputation(size_t dbResCount, BaseMatrix *subMat, int gapOpen, int gapExtend);
    // Gapless statistics.
    EvalueComputation(size_t dbResCount, BaseMatrix *subMat);

    void init(BaseMatrix *subMat, int gapOpen, int gapExtend, bool isGapped);

    // K * exp(-lambda * score) * area(score, queryLength, target residues)
    double computeEvalue(double score, double queryLength) const;
    // (lambda * score - ln K) / ln 2
    double computeBitScore(double score) const;
    double computeRawScoreFromBitScore(double bitScore) const;

    double getLambda() const { return evaluer.lambda(); }
    double getK() const { return evaluer.k(); }
    double getLogK() const { return logK; }
    const Sls::AlignmentEvaluer &getEvaluer() const { return evaluer; }

    // Set when the parameters came from a built-in row.
    bool usedBuiltinRow() const { return builtin; }

    // Runs the kit for the scoring system (the last code, X, left out).
    static void simulate(BaseMatrix *subMat, int gapOpen, int gapExtend, bool isGapped, Sls::AlignmentEvaluer &out);

    // A gapped simulation whose result is known, in place of running it.
    struct KnownSimulation {
        int letters;
        std::vector<long> scores; // letters x letters, row-major
        std::vector<double> frequencies;
        int gapOpen;
        int gapExtend;
        Sls::AlignmentEvaluerParameters params;
    };
    static const std::vector<KnownSimulation> &knownSimulations();
    // The entry for the matrix and gap costs, or null.
    static const Sls::AlignmentEvaluerParameters *knownSimulation(BaseMatrix *subMat, int gapOpen, int gapExtend);

  private:
    Sls::AlignmentEvaluer evaluer;
    size_t targetResidues;
    double logK;
    bool builtin;
};

#endif
