// The join's statistics, fitted once on first use, and its thresholds (see
// JoinSettings.h).
#include "result/JoinSettings.h"

#include "Alignment.h"
#include "EvalueComputation.h"
#include "Util.h"

#include <cfloat>
#include <mutex>

bool accepted(Matcher::result_t &r, const JoinSettings &s) {
    if (s.gapped) {
        return Alignment::checkCriteria(r, false, s.evalThr, s.seqIdThr, s.alnLenThr, s.covMode, s.covThr);
    }
    // The epsilon lets through an identity that float rounding put just below the threshold; the
    // other limits are exact.
    return r.alnLength >= s.alnLenThr && Util::hasCoverage(s.covThr, s.covMode, r.qcov, r.dbcov) &&
           r.seqId >= s.seqIdThr - FLT_EPSILON && r.eval <= s.evalThr;
}

// Held through a shared pointer because a once_flag cannot be copied, while evaluators can.
struct JoinEvaluer::Fit {
    size_t targetResidues;
    BaseMatrix *matrix;
    int gapOpen;
    int gapExtend;
    std::once_flag once;
    std::unique_ptr<EvalueComputation> evaluer;
};

// Leaves fit null, which makes get() return this pointer as it is, null included.
JoinEvaluer::JoinEvaluer(const EvalueComputation *ready) : ready(ready) {}

JoinEvaluer::JoinEvaluer(size_t targetResidues, BaseMatrix *matrix, int gapOpen, int gapExtend)
    : ready(nullptr), fit(std::make_shared<Fit>()) {
    // Only stores the inputs; the matrix must still exist at the first get().
    fit->targetResidues = targetResidues;
    fit->matrix = matrix;
    fit->gapOpen = gapOpen;
    fit->gapExtend = gapExtend;
}

const EvalueComputation *JoinEvaluer::get() const {
    if (fit == nullptr) {
        return ready;
    }
    Fit &f = *fit;
    // Concurrent first callers wait here until one has built the evaluator. If building throws,
    // the next call tries again.
    std::call_once(
        f.once, [&f] { f.evaluer.reset(new EvalueComputation(f.targetResidues, f.matrix, f.gapOpen, f.gapExtend)); });
    return f.evaluer.get();
}
