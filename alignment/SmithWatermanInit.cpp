// Loading a query Sequence into the striped engine: the composition-bias
// correction of a sequence query, then the striped profiles.
#include "StripedSmithWaterman.h"

#include <algorithm>
#include <cmath>

#include "BaseMatrix.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"

void SmithWaterman::ssw_init(const Sequence *q, const int8_t *scores, const BaseMatrix *m) {
    const int L = q->length;
    const bool isProfile = (q->seqType & 0xFFFF) == 2;
    ensureQueryCapacity((size_t)std::max(L, 0));
    const int8_t *biasPtr = nullptr;
    if (!isProfile && compBiasCorr && L > 0) {
        SubstitutionMatrix::calcLocalAaBiasCorrection(m, q->codes, L, biasWork, compBiasCorrScale);
        // rounded half away from zero, straight into the profile's own array
        int8_t *bias = profile->compositionBias;
        for (int i = 0; i < L; ++i) {
            bias[i] = (int8_t)(biasWork[i] < 0 ? -std::floor(-biasWork[i] + 0.5f) : std::floor(biasWork[i] + 0.5f));
        }
        biasPtr = bias;
    }
    initQueryProfile(q->codes, q->consensusCodes, L, q->seqType, (int64_t)q->id, scores, biasPtr);
}
