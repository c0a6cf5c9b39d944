// The pairwise aligner: one engine per instance (striped Smith-Waterman for
// amino-acid and profile queries, the banded aligner for nucleotides), turned
// into result records with bit score, identity, coverages and positions.
#include "Matcher.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>

#include "BandedNucleotideAligner.h"
#include "BaseMatrix.h"
#include "Debug.h"
#include "EvalueComputation.h"
#include "Sequence.h"
#include "StripedSmithWaterman.h"
#include "Util.h"

// Exactly one engine is created, chosen by the low 16 bits of the query type: 1 takes the banded
// aligner, everything else the striped one. The other pointer stays null for the life of the
// object, and later methods rely on that.
Matcher::Matcher(int querySeqType, int targetSeqType, int maxSeqLen, BaseMatrix *m, EvalueComputation *evaluer,
                 bool aaBiasCorrection, float aaBiasCorrectionScale, int gapOpen, int gapExtend,
                 float correlationScoreWeight, int zdrop)
    : gapOpen(gapOpen), gapExtend(gapExtend), corrScoreWeight(correlationScoreWeight), query(nullptr),
      swAligner(nullptr), nucleotideAligner(nullptr), matrix(m), evalueComputation(evaluer), byteMatrix(nullptr) {
    // Works this early only because byteMatrix was initialised to null, which
    // setSubstitutionMatrix hands to delete[].
    setSubstitutionMatrix(m);
    if ((querySeqType & 0xFFFF) == 1) {
        nucleotideAligner = new BandedNucleotideAligner(m, (size_t)maxSeqLen, gapOpen, gapExtend, zdrop);
    } else {
        swAligner = new SmithWaterman((size_t)maxSeqLen, m->alphabetSize, aaBiasCorrection, aaBiasCorrectionScale,
                                      targetSeqType);
    }
}

Matcher::~Matcher() {
    delete swAligner;
    delete nucleotideAligner;
    delete[] byteMatrix;
}

// The caller owns the returned array and must release it with delete[]. Scores have to lie in -128
// to 127 to survive the narrowing to a byte.
int8_t *Matcher::makeByteMatrix(const BaseMatrix &m) {
    const int A = m.alphabetSize;
    int8_t *b = new int8_t[(size_t)A * A];
    for (int i = 0; i < A; ++i) {
        for (int j = 0; j < A; ++j) {
            b[i * A + j] = (int8_t)m.scoreMatrix[i][j];
        }
    }
    return b;
}

void Matcher::setSubstitutionMatrix(BaseMatrix *m) {
    // The new copy is complete before the old one is released, so a failed allocation leaves the
    // object with its former matrix. The striped engine receives the new array at the next
    // initQuery.
    int8_t *b = makeByteMatrix(*m);
    delete[] byteMatrix;
    byteMatrix = b;
}

// The branch follows the type of this query, not the one given to the constructor, so both must
// call for the same engine; otherwise the pointer used here is null. The query is kept by address
// and read again by getSWResult and toResult, so it must outlive those calls.
void Matcher::initQuery(Sequence *q) {
    query = q;
    if ((q->seqType & 0xFFFF) == 1) {
        nucleotideAligner->initQuery(q);
    } else if ((q->seqType & 0xFFFF) == 2) {
        // A profile query brings its own scores per position, which take the place of the shared
        // byte matrix.
        swAligner->ssw_init(q, q->alignmentProfile, matrix);
    } else {
        swAligner->ssw_init(q, byteMatrix, matrix);
    }
}

void Matcher::nameTarget(uint64_t name) {
    if (nucleotideAligner != nullptr) {
        nucleotideAligner->nameTarget(name);
    }
}

Matcher::result_t Matcher::getSWResult(Sequence *dbSeq, int diagonal, bool isReverse, int covMode, float covThr,
                                       double evalThr, unsigned int alignmentMode, unsigned int seqIdMode,
                                       bool isIdentical, bool wrappedScoring) {
    // For wrapped scoring the loaded query is twice as long as the real one, so the record reports
    // half: 600 loaded letters give a qLen of 300.
    const int qLen = wrappedScoring ? query->length / 2 : query->length;
    const int maskLen = query->length / 2;
    std::string backtrace;
    s_align a;
    const bool nucleotide = (dbSeq->seqType & 0xFFFF) == 1;
    if (nucleotide) {
        // The banded aligner works around a given diagonal and cannot look for one, so a hit
        // without it ends the program instead of yielding an empty record.
        if (diagonal == INT_MAX || nucleotideAligner == nullptr) {
            Debug(Debug::ERROR) << "Query sequence " << query->dbKey
                                << " has a result with no diagonal information. Please check your database.\n";
            EXIT(EXIT_FAILURE);
        }
        a = nucleotideAligner->align(dbSeq, diagonal, isReverse, backtrace, evalueComputation, wrappedScoring);
        // The requested mode is overridden because this engine delivers a path; toResult then
        // takes coverages, identities and length from it whatever the caller asked for.
        alignmentMode = Matcher::SW_BACKTRACE;
    } else if (isIdentical) {
        a = swAligner->scoreIdentical(dbSeq->codes, dbSeq->length, evalueComputation, (int)alignmentMode, backtrace);
    } else {
        // Gap costs are passed as single bytes, so they must lie in 0 to 255.
        a = swAligner->ssw_align(dbSeq->codes, dbSeq->consensusCodes, dbSeq->alignmentProfile, dbSeq->length, backtrace,
                                 (uint8_t)gapOpen, (uint8_t)gapExtend, (uint8_t)alignmentMode, evalThr,
                                 evalueComputation, covMode, covThr, corrScoreWeight, maskLen, dbSeq->id);
    }

    return toResult(a, backtrace, dbSeq, nucleotide && isReverse, alignmentMode, seqIdMode, qLen);
}

Matcher::result_t Matcher::toResult(s_align &a, std::string &backtrace, const Sequence *dbSeq, bool isReverse,
                                    unsigned int alignmentMode, unsigned int seqIdMode, int qLen) const {
    int qStart = a.qStartPos, qEnd = a.qEndPos;
    const int dbStart = a.dbStartPos, dbEnd = a.dbEndPos;
    if (isReverse) {
        // The engine aligned the query's reverse complement; the record gives
        // the query's span in its own forward positions and lets the target's
        // span run backwards, with the columns in that order (query
        // ascending, target descending). Turned round by swapresults this is
        // the record a search of the target against this query writes.
        const int L = query->length;
        // Start and end trade places when mirrored. With L = 100, engine positions 10 to 29 become
        // 70 to 89.
        qStart = L - 1 - a.qEndPos;
        qEnd = L - 1 - a.qStartPos;
        std::reverse(backtrace.begin(), backtrace.end());
    }
    // A length from the positions alone. It is replaced below by the number of path columns when
    // there is a path, since only the path shows gaps on both sides.
    int alnLength = Matcher::computeAlnLength(qStart, qEnd, dbStart, dbEnd);
    float qcov = 0.0f, dbcov = 0.0f;
    if (alignmentMode == Matcher::SW_SCORE_START_COV || alignmentMode == Matcher::SW_BACKTRACE) {
        qcov = a.qCov;
        dbcov = a.tCov;
        if (alignmentMode == Matcher::SW_BACKTRACE && a.cigar != nullptr) {
            alnLength = (int)backtrace.size();
        }
    }

    float seqId = 0.0f;
    if (alignmentMode == Matcher::SW_BACKTRACE) {
        seqId = Util::computeSeqId((int)seqIdMode, a.identicalCount, qLen, dbSeq->length, alnLength);
    } else if (alignmentMode == Matcher::SW_SCORE_START_COV) {
        unsigned int qSpan = (unsigned int)(qEnd - qStart);
        unsigned int dbSpan = (unsigned int)(dbEnd - dbStart);
        // Keeps the divisor in the estimate above zero when the alignment starts and ends on the
        // same query position.
        if (qSpan == 0) qSpan = 1;
        seqId = estimateSeqIdByScorePerCol((uint16_t)a.score, qSpan, dbSpan);
    } else if (alignmentMode == Matcher::SW_SCORE_END) {
        // No start positions are known in this mode, so the end positions stand in for the spans.
        unsigned int qe = (unsigned int)qEnd;
        unsigned int de = (unsigned int)dbEnd;
        if (qe == 0) qe = 1;
        seqId = estimateSeqIdByScorePerCol((uint16_t)a.score, qe, de);
    }

    // Adding 0.5 before the cast rounds to the nearest integer: 45.6 becomes 46.
    const int bitScore = (int)(evalueComputation->computeBitScore(a.score) + 0.5);
    result_t r(dbSeq->dbKey, bitScore, qcov, dbcov, seqId, a.evalue, alnLength, qStart, qEnd, qLen,
               isReverse ? dbEnd : dbStart, isReverse ? dbStart : dbEnd, dbSeq->length, -1, -1, -1, -1, backtrace);
    // The cigar is released here for every engine result, so callers must not read or free a.cigar
    // afterwards.
    delete[] a.cigar;
    return r;
}

namespace {
// An alignment with its place on the pair, in the aligner's positions.
struct PairAlignment {
    Matcher::result_t result;
    // Kept beside the record because toResult mirrors minus-strand positions, while overlaps must
    // be compared in the engine's own.
    BandedNucleotideAligner::Region region;
};
} // namespace

// Relies on the query that produced `first` still being loaded, and on `first` carrying its
// backtrace, because its region is rebuilt from the path.
void Matcher::otherNucleotideResults(Sequence *dbSeq, bool isReverse, unsigned int seqIdMode, const result_t &first,
                                     const std::function<bool(result_t &)> &accept, std::vector<result_t> &out) {
    out.clear();
    const int L = query->length;
    // the first alignment in the aligner's positions: on the reverse
    // complement, read backwards, for the minus strand
    std::string path = uncompressAlignment(first.backtrace);
    if (isReverse) {
        // Undoes the reversal made in toResult, so the path again runs with ascending target
        // positions.
        std::reverse(path.begin(), path.end());
    }
    // The mirror formula is its own inverse: with L = 100, a record spanning 70 to 89 starts at 10
    // again. The minimum on the next line does the same for the target, whose start and end were
    // swapped.
    const int qStart = isReverse ? L - 1 - first.qEndPos : first.qStartPos;
    const int tStart = std::min(first.dbStartPos, first.dbEndPos);
    std::vector<PairAlignment> found{{first, BandedNucleotideAligner::Region::of(qStart, tStart, path)}};
    std::vector<BandedNucleotideAligner::Region> taken{found[0].region};
    nucleotideAligner->otherAlignments(
        dbSeq, isReverse, taken, evalueComputation,
        [&](s_align &a, std::string &backtrace, const BandedNucleotideAligner::Region &region) {
            result_t res = toResult(a, backtrace, dbSeq, isReverse, SW_BACKTRACE, seqIdMode, L);
            // accept() gets a modifiable reference, and the record is stored as accept() leaves
            // it. A rejected one needs no cleanup, its cigar being gone already.
            if (!accept(res)) {
                return false;
            }
            found.push_back(PairAlignment{res, region});
            return true;
        });
    std::vector<BandedNucleotideAligner::Region> regions;
    std::vector<int> scores;
    // Both lists run parallel to found, so an index returned by distinct() also names the record.
    // Entry 0 is `first`, which competes like the others and can drop out.
    for (const PairAlignment &p : found) {
        regions.push_back(p.region);
        scores.push_back(p.result.score);
    }
    for (size_t k : BandedNucleotideAligner::Region::distinct(regions, scores)) {
        out.push_back(std::move(found[k].result));
    }
}

// Walks the existing path once, keeping a running score that restarts whenever it falls to zero or
// below, and remembers the best stretch seen. Column scores 5, -2, 4, -9, 6 run as 5, 3, 7, 0, 6,
// so columns 0 to 2 win with 7. The path must hold one letter per column, and both sequences are
// read forwards from the record's start positions.
void Matcher::updateResultByRescoringBacktrace(const char *querySeq, const char *targetSeq, const char *const *subMat,
                                               EvalueComputation &evaluer, int gapOpen, int gapExtend,
                                               result_t &result) {
    int maxScore = 0;
    int maxBtEndPos = 0;
    int maxBtStartPos = 0;
    int maxQueryEndPos = 0;
    int maxTargetEndPos = 0;
    int maxQueryStartPos = 0;
    int maxTargetStartPos = 0;
    // The column before the current stretch; -1 lets the first stretch begin at column 0.
    int minPos = -1;
    int minQueryPos = result.qStartPos;
    int minTargetPos = result.dbStartPos;
    int score = 0;
    int identities = 0;
    int maxIdentities = 0;
    int queryPos = result.qStartPos;
    int targetPos = result.dbStartPos;
    bool isGapOpen = false;
    const std::string &bt = result.backtrace;
    for (size_t i = 0; i < bt.size(); ++i) {
        const char c = bt[i];
        if (c == 'M') {
            const unsigned char qc = (unsigned char)querySeq[queryPos];
            const unsigned char tc = (unsigned char)targetSeq[targetPos];
            score += subMat[qc][tc];
            identities += (qc == tc);
            isGapOpen = false;
        } else {
            score -= isGapOpen ? gapExtend : gapOpen;
            isGapOpen = true;
        }
        if (score <= 0) {
            // the stretch restarts after this column
            minPos = (int)i;
            minQueryPos = (c == 'D' ? queryPos - 1 : queryPos) + 1;
            minTargetPos = (c == 'I' ? targetPos - 1 : targetPos) + 1;
            identities = 0;
            score = 0;
        }
        // The strict comparison keeps the earliest of equally good ends, so columns adding nothing
        // are left off.
        if (score > maxScore) {
            maxScore = score;
            maxBtEndPos = (int)i;
            maxBtStartPos = minPos + 1;
            maxQueryEndPos = queryPos;
            maxTargetEndPos = targetPos;
            maxQueryStartPos = minQueryPos;
            maxTargetStartPos = minTargetPos;
            maxIdentities = identities;
        }
        // Moved only at the end of the column, so that the code above sees the positions this
        // column itself uses.
        queryPos += (c == 'M' || c == 'I');
        targetPos += (c == 'M' || c == 'D');
    }
    result.qStartPos = maxQueryStartPos;
    result.qEndPos = maxQueryEndPos;
    result.dbStartPos = maxTargetStartPos;
    result.dbEndPos = maxTargetEndPos;
    if (bt.empty()) {
        result.qStartPos = result.qEndPos = result.dbStartPos = result.dbEndPos = 0;
        // A length of 1 instead of 0 keeps the identity division at the end defined.
        result.alnLength = 1;
        result.backtrace.clear();
    } else {
        result.alnLength = maxBtEndPos - maxBtStartPos + 1;
        result.backtrace = bt.substr((size_t)maxBtStartPos, (size_t)result.alnLength);
    }
    result.setScore((int)evaluer.computeBitScore(maxScore));
    result.eval = evaluer.computeEvalue(maxScore, result.qLen);
    result.seqId = (float)maxIdentities / (float)result.alnLength;
}

void Matcher::checkStripedGapCosts(int gapOpen, int gapExtend) {
    if (gapOpen < gapExtend) {
        Debug(Debug::ERROR) << "Gap open cost " << gapOpen << " is smaller than gap extension cost " << gapExtend
                            << ": the protein aligner needs --gap-open >= --gap-extend\n";
        EXIT(EXIT_FAILURE);
    }
}

float Matcher::estimateSeqIdByScorePerCol(uint16_t score, unsigned int qLen, unsigned int tLen) {
    const float scorePerCol = (float)score / (float)std::max(qLen, tLen);
    float estimate = (float)((double)scorePerCol * 0.1656 + 0.1141);
    if (estimate > 1.0f) {
        estimate = 1.0f;
    }
    if (estimate < 0.0f) {
        estimate = 0.0f;
    }
    return estimate;
}
