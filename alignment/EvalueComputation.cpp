// E-value computation: parameter rows of the three default scoring systems,
// else exact gapless or simulated gapped statistics (Sls layer).
#include "EvalueComputation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BaseMatrix.h"
#include "Debug.h"

namespace {
const double LN2 = 0.6931471805599453;

// A row applies when name, both gap costs and the gapped flag all match.
struct DefaultParameter {
    std::string matrixName;
    int gapOpen;
    int gapExtend;
    bool isGapped;
    Sls::AlignmentEvaluerParameters params;
};

// Each value fills both the "1" and the "2" member, so a row can only describe a system that
// treats the two sequences alike.
Sls::AlignmentEvaluerParameters row(double lambda, double k, double a, double b, double alpha, double beta,
                                    double sigma, double tau) {
    Sls::AlignmentEvaluerParameters p;
    p.d_lambda = lambda;
    p.d_k = k;
    p.d_a2 = a;
    p.d_b2 = b;
    p.d_a1 = a;
    p.d_b1 = b;
    p.d_alpha2 = alpha;
    p.d_beta2 = beta;
    p.d_alpha1 = alpha;
    p.d_beta1 = beta;
    p.d_sigma = sigma;
    p.d_tau = tau;
    return p;
}

// The table is a function-local static, built on the first call and shared by later ones. Its
// gapless row carries gap costs 0 and 0, which is what the constructor without gap costs passes to
// init.
const std::vector<DefaultParameter> &defaultParameter() {
    static const std::vector<DefaultParameter> table = {
        {"nucleotide.out", 7, 1, true,
         row(1.096017198768184, 0.3353878750702616, 2.0290734315292083, -0.4651478640842228, 5.0543294182155085,
             15.130999712620039, 5.054396267916704, 15.129930117400917)},
        {"blosum62.out", 11, 1, true,
         row(0.2735986503709733, 0.044620920658722245, 1.5938724404943874, -19.959867650284412, 30.455610143099914,
             -622.2868462891589, 29.602444874818868, -601.8108798504138)},
        {"blosum62.out", 0, 0, false,
         row(0.32073781526040424, 0.13904657125294345, 0.7622112883992035, 0.0, 4.5269915477182945, 0.0,
             4.5269915477182945, 0.0)},
    };
    return table;
}
} // namespace

// The seeded gapped simulation of the scoring system of every default
// nucleotide search (nucleotide.out, gap costs 5 and 2), as it comes out: it
// costs one thread about 0.4 s at the start of each align and offsetalignment
// run, and these are its exact doubles, so skipping it changes no e-value.
// Keyed by everything the simulation reads; a unit test reruns the simulation
// against each entry.
const std::vector<EvalueComputation::KnownSimulation> &EvalueComputation::knownSimulations() {
    // Written in hexadecimal to fix every bit: knownSimulation compares frequencies bytewise, so a
    // rounded decimal here would make the entry miss and the simulation run again.
    const double p = 0x1.fffd60ea2acaap-3; // background frequency of each of A, C, T and G
    static const std::vector<KnownSimulation> table = {
        {4,
         {2, -3, -3, -3, -3, 2, -3, -3, -3, -3, 2, -3, -3, -3, -3, 2},
         {p, p, p, p},
         5,
         2,
         {0x1.3a51d234412fcp-1, 0x1.385b83e79a139p-2, 0x1.7eaecb8bdb83cp-1, -0x1.0dba297edc752p+0, 0x1.7eaecb8bdb83cp-1,
          -0x1.0dba297edc752p+0, 0x1.42debf81d1833p+1, -0x1.20d9e22d4104ap+5, 0x1.42debf81d1833p+1,
          -0x1.20d9e22d4104ap+5, 0x1.3fcc70e2cfccdp+1, -0x1.1de6ce336f314p+5}},
    };
    return table;
}

EvalueComputation::EvalueComputation(size_t dbResCount, BaseMatrix *subMat, int gapOpen, int gapExtend)
    : targetResidues(dbResCount), logK(0), builtin(false) {
    init(subMat, gapOpen, gapExtend, true);
}

EvalueComputation::EvalueComputation(size_t dbResCount, BaseMatrix *subMat)
    : targetResidues(dbResCount), logK(0), builtin(false) {
    init(subMat, 0, 0, false);
}

// Fills evaluer from the cheapest source that fits: a default row, then a stored simulation
// result, then a fresh computation. The bit score and e-value methods depend on what is set here,
// so both constructors call it before the object can be used.
void EvalueComputation::init(BaseMatrix *subMat, int gapOpen, int gapExtend, bool isGapped) {
    const std::string name = subMat->getMatrixName();
    builtin = false;
    for (const DefaultParameter &p : defaultParameter()) {
        // The costs are integers, so a difference below 0.1 means equality. The matrix is
        // recognized by its name alone; its scores are not compared here, unlike in
        // knownSimulation.
        if (p.matrixName == name && std::fabs((double)p.gapOpen - (double)gapOpen) < 0.1 &&
            std::fabs((double)p.gapExtend - (double)gapExtend) < 0.1 && p.isGapped == isGapped) {
            evaluer.initParameters(p.params);
            builtin = true;
            break;
        }
    }
    if (!builtin) {
        // Stored results exist for gapped scoring only. A hit leaves builtin false, since that
        // flag marks the default rows alone.
        const Sls::AlignmentEvaluerParameters *known = isGapped ? knownSimulation(subMat, gapOpen, gapExtend) : nullptr;
        if (known != nullptr) {
            evaluer.initParameters(*known);
        } else {
            simulate(subMat, gapOpen, gapExtend, isGapped, evaluer);
        }
    }
    // Checked for each source of parameters; a failure ends the process, so no object with
    // unusable statistics reaches a caller.
    if (!evaluer.isGood()) {
        Debug(Debug::ERROR) << "ALP did not converge for the substitution matrix, gap open, gap extend input.\n"
                               "Please change your input parameters. \n";
        EXIT(EXIT_FAILURE);
    }
    // Cached for the bit score conversions; it must follow the filling of evaluer, whose K it
    // reads.
    logK = std::log(evaluer.k());
}

// Writes into out rather than the member, so it needs no finished object. The scores are copied to
// long because the Sls calls take rows of long; the row pointers stay valid as the inner vectors
// are not resized afterwards.
void EvalueComputation::simulate(BaseMatrix *subMat, int gapOpen, int gapExtend, bool isGapped,
                                 Sls::AlignmentEvaluer &out) {
    const int n = subMat->alphabetSize;
    std::vector<std::vector<long>> scores((size_t)n, std::vector<long>((size_t)n));
    std::vector<const long *> rows((size_t)n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            scores[i][j] = subMat->scoreMatrix[i][j];
        }
        rows[i] = scores[i].data();
    }
    // the last code (X) takes no part in the statistics
    const long letters = n - 1;
    if (isGapped) {
        // Both sequences get the same frequencies and gap costs. The remaining arguments are not
        // part of the key in knownSimulations, so changing one of them requires new stored
        // parameters there.
        out.initGapped(letters, rows.data(), subMat->backgroundProbabilities, subMat->backgroundProbabilities, gapOpen,
                       gapExtend, gapOpen, gapExtend, false, 0.01, 0.05, 60, 500, 42, 1.07);
    } else {
        out.initGapless(letters, rows.data(), subMat->backgroundProbabilities, subMat->backgroundProbabilities, 60);
    }
}

// Returns the stored parameters only if every input matches exactly, else null, which sends init
// to the simulation. The pointer refers to the static table and stays valid.
const Sls::AlignmentEvaluerParameters *EvalueComputation::knownSimulation(BaseMatrix *subMat, int gapOpen,
                                                                          int gapExtend) {
    for (const KnownSimulation &k : knownSimulations()) {
        // The matrix has one code more than the entry has letters, because simulate leaves out the
        // last one (X).
        if (k.gapOpen != gapOpen || k.gapExtend != gapExtend || subMat->alphabetSize != k.letters + 1) {
            continue;
        }
        bool same = true;
        for (int a = 0; a < k.letters && same; ++a) {
            same = std::memcmp(&subMat->backgroundProbabilities[a], &k.frequencies[a], sizeof(double)) == 0;
            for (int b = 0; b < k.letters && same; ++b) {
                // Scores are stored row by row: with 4 letters, the pair (1, 1) is entry 5, a
                // match score of 2.
                same = subMat->scoreMatrix[a][b] == k.scores[a * k.letters + b];
            }
        }
        if (same) {
            return &k.params;
        }
    }
    return nullptr;
}

// Multiplies the density K * exp(-lambda * score) by the search area, which the library derives
// from the score and both lengths. For gapped blosum62.out (11, 1), score 100 gives about 5.9e-14
// per unit of area. The negated comparison also catches a NaN length.
double EvalueComputation::computeEvalue(double score, double queryLength) const {
    // an empty target database or query has no search space
    if (!(queryLength > 0.0) || targetResidues == 0) {
        return 0.0;
    }
    const double epa = evaluer.k() * std::exp(-evaluer.lambda() * score);
    return epa * evaluer.area(score, queryLength, (double)targetResidues);
}

double EvalueComputation::computeBitScore(double score) const {
    return (evaluer.lambda() * score - logK) / LN2;
}

// Exact algebraic inverse of computeBitScore. The result is not rounded, so a caller that needs an
// integer score must choose the rounding direction itself.
double EvalueComputation::computeRawScoreFromBitScore(double bitScore) const {
    return (bitScore * LN2 + logK) / evaluer.lambda();
}
