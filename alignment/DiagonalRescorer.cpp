// Ungapped rescoring of prefilter hits along their diagonals.
#include "DiagonalRescorer.h"
#include "ResultEntry.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "BaseMatrix.h"
#include "Debug.h"
#include "DistanceCalculator.h"
#include "EvalueComputation.h"
#include "Itoa.h"
#include "NucleotideMatrix.h"
#include "Parameters.h"
#include "StripedSmithWaterman.h"
#include "Util.h"

namespace {

// Maps a character to an index below 123, the side of the letter score table. Anything above 'z'
// is scored as 'X', and the unsigned cast keeps negative chars from indexing before the table.
inline unsigned int li(char c) {
    const unsigned char u = (unsigned char)c;
    return u < 123 ? u : (unsigned int)'X';
}

// Best ungapped overlap found so far for one hit. start and end are inclusive offsets within the
// overlap, not sequence positions, and stay -1 while nothing has scored above zero or the mode
// yields no ends.
struct Candidate {
    int diagonal = 0;
    int distance = 0;
    unsigned int overlap = 0;
    int score = 0;
    int start = -1;
    int end = -1;
};

} // namespace

// Turns the substitution matrix into a table indexed directly by letters, so that scoring needs no
// letter-to-code lookup per residue.
DiagonalRescorer::DiagonalRescorer(const Parameters &par, BaseMatrix *matrix, EvalueComputation *evaluer,
                                   DBReader<unsigned int> *queryReader, DBReader<unsigned int> *targetReader,
                                   float scorePerColThr, bool sameDb, bool bidirectional, int rescoreMode)
    : par(par), matrix(matrix), evaluer(evaluer), queryReader(queryReader), targetReader(targetReader),
      scorePerColThr(scorePerColThr), sameDb(sameDb), bidirectional(bidirectional), rescoreMode(rescoreMode),
      letterScoreBlock(123 * 123), letterScores(123) {
    const BaseMatrix &m = *matrix;
    const int A = m.alphabetSize;
    for (int a = 0; a < 123; ++a) {
        // The rows point into letterScoreBlock, which gets its full size in the initializer list.
        // Resizing it later would leave these pointers dangling.
        letterScores[a] = letterScoreBlock.data() + a * 123;
        for (int b = 0; b < 123; ++b) {
            unsigned int ca = m.letterToCode[a], cb = m.letterToCode[b];
            // Codes outside the alphabet are scored as its last code, which keeps the matrix index
            // in range.
            ca = ca < (unsigned int)A ? ca : (unsigned int)(A - 1);
            cb = cb < (unsigned int)A ? cb : (unsigned int)(A - 1);
            letterScoreBlock[a * 123 + b] = (char)(int8_t)m.scoreMatrix[ca][cb];
        }
    }
}

// Scratch buffers that are reused from one entry to the next to avoid allocations. Calls running
// at the same time need separate workspaces.
DiagonalRescorer::Workspace::Workspace(size_t maxSeqLen) : revComp(maxSeqLen + 1) {
    alnResults.reserve(300);
    hits.reserve(300);
    queryCopy.reserve(32768);
}

// Scores n aligned letter pairs without gaps, in the way rescoreMode selects. Modes 0 and 1 yield
// a score only and set both ends to -1. The others also report where the scoring segment lies,
// counted from the start of the overlap.
void DiagonalRescorer::scoreOverlap(const char *q, const char *t, unsigned int n, int &score, int &start,
                                    int &end) const {
    const char *const *M = letterScores.data();
    switch (rescoreMode) {
    case 0: {
        int ids = 0;
        for (unsigned int i = 0; i < n; ++i)
            ids += (q[i] == t[i]);
        score = ids;
        start = end = -1;
        break;
    }
    case 1: {
        int s = 0, best = 0;
        for (unsigned int i = 0; i < n; ++i) {
            s += M[li(q[i])][li(t[i])];
            // Clamping at zero drops a prefix that would only lower the score, so best is the
            // highest-scoring segment.
            s = std::max(s, 0);
            best = std::max(best, s);
        }
        score = best;
        start = end = -1;
        break;
    }
    case 2: {
        int s = 0, best = 0, reset = -1;
        start = end = 0;
        for (unsigned int i = 0; i < n; ++i) {
            const int x = s + M[li(q[i])][li(t[i])];
            // A sum that falls to zero or below ends the segment, and the next one can start right
            // after it. Pair scores 4, -5, 6, 3 reset at index 1 and give a score of 9 with start
            // 2 and end 3. The strict comparison below keeps the first of equally good segments.
            if (x <= 0) reset = (int)i;
            s = std::max(x, 0);
            if (s > best) {
                best = s;
                end = (int)i;
                start = reset + 1;
            }
        }
        score = best;
        break;
    }
    case 3: {
        DistanceCalculator::LocalAlignment a =
            DistanceCalculator::computeGlobalSubstitutionStartEndDistance<char>(q, t, n, M);
        score = a.score;
        start = a.startPos;
        end = a.endPos;
        break;
    }
    default: {
        DistanceCalculator::LocalAlignment a =
            DistanceCalculator::computeWindowQualitySubstitutionStartEndDistance<char>(q, t, n, M, 20, 5);
        score = a.score;
        start = a.startPos;
        end = a.endPos;
        break;
    }
    }
}

// Rescores all prefilter lines of one query and writes the accepted hits to out, which is cleared
// first. An empty entry therefore gives empty output. All lines are parsed before the first is
// scored, and a malformed one ends the process.
void DiagonalRescorer::rescoreEntry(const char *data, unsigned int queryKey, const char *resultName,
                                    unsigned int thread, Workspace &ws, std::string &out) const {
    out.clear();
    if (*data == '\0') {
        return;
    }
    // With bidirectional set, the matrix must really be a NucleotideMatrix, since the cast is
    // unchecked.
    const int *complement = bidirectional ? static_cast<NucleotideMatrix *>(matrix)->complementCodes : nullptr;
    const size_t queryId = queryReader->getId(queryKey);
    size_t checkedLength = 0;
    const char *querySeq = queryReader->getCheckedSequence(queryId, thread, checkedLength);
    const int qLen = (int)checkedLength;
    int L = qLen;
    if (par.wrappedScoring) {
        // The query is written twice so that an overlap can run across its end: with length 100,
        // offset 90 and 30 columns, positions 90 to 99 are followed by 0 to 19.
        ws.doubled.assign(querySeq, (size_t)qLen);
        ws.doubled.append(querySeq, (size_t)qLen);
        querySeq = ws.doubled.c_str();
        L = 2 * qLen;
    }
    if (bidirectional) {
        // The doubled query can be longer than the buffer the workspace started with.
        if ((size_t)L + 1 > ws.revComp.size()) ws.revComp.resize((size_t)L + 1);
        const int A = matrix->alphabetSize;
        // Fills the reverse complement from the query's last letter backwards. Codes are limited
        // to the alphabet before they index the complement table.
        for (int j = 0; j < L; ++j) {
            unsigned int c = matrix->letterToCode[(unsigned char)querySeq[L - 1 - j]];
            c = c < (unsigned int)A ? c : (unsigned int)(A - 1);
            ws.revComp[j] = matrix->codeToLetter[complement[c]];
        }
    }
    if (sameDb && DBReader<unsigned int>::isCompressed(queryReader->getDbtype())) {
        // Reading a compressed target on the same thread may reuse the buffer that holds the
        // query, so the query gets its own copy before targets are read.
        ws.queryCopy.assign(querySeq, (size_t)L);
        querySeq = ws.queryCopy.c_str();
    }

    // prefilter lines: exactly three words
    ws.hits.clear();
    ws.hitLines.clear();
    for (const char *line = data; *line != '\0';) {
        Matcher::parseTargetKey(line, queryKey, resultName);
        size_t n = 0;
        const char *p = line;
        while (*p != '\n' && *p != '\0' && n < 254) {
            while (*p == ' ' || *p == '\t')
                ++p;
            if (*p == '\n' || *p == '\0') break;
            ++n;
            while (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\0')
                ++p;
        }
        // Exactly three words also means that the scan stopped at the line's end, which the step
        // to the next line below relies on.
        if (n != 3) {
            Debug(Debug::ERROR) << "Invalid prefilter input: cols = " << n << " wordCnt[0]: " << line << "\n";
            EXIT(EXIT_FAILURE);
        }
        unsigned int key = 0;
        int score = 0;
        int diagonal = 0;
        ResultEntry::parsePrefilterLine(line, queryKey, resultName, key, score, diagonal);
        hit_t h;
        h.targetId = key;
        h.score = score;
        // Only the low 16 bits of the diagonal are kept. rescoreHit tries the full diagonals that
        // share them.
        h.diagonal = (short)diagonal;
        ws.hits.push_back(h);
        // Kept in step with ws.hits, so that an error can quote the line a hit came from.
        ws.hitLines.push_back(line);
        line = (*p == '\n') ? p + 1 : p;
    }

    ws.outHits.clear();
    // Holds pointers into the workspace's sequence buffers, so these must not change until the
    // last hit is scored.
    const Query query{queryId, querySeq, ws.revComp.data(), qLen, L};
    for (size_t i = 0; i < ws.hits.size(); ++i) {
        // Every writer of prefilter lines records a diagonal on which the
        // pair met, so one that touches neither sequence does not belong to
        // these sequences; scoring it would make up a hit.
        if (!rescoreHit(ws.hits[i], query, thread, ws)) {
            const char *start = ws.hitLines[i];
            const char *end = start;
            while (*end != '\n' && *end != '\0') {
                ++end;
            }
            Debug(Debug::ERROR) << "Corrupt result entry " << queryKey << " in database " << resultName
                                << ": the line \"" << std::string(start, end)
                                << "\" has a diagonal that lies outside both sequences\n";
            EXIT(EXIT_FAILURE);
        }
    }
    char buffer[1024];
    if (par.sortResults > 0) {
        std::sort(ws.alnResults.begin(), ws.alnResults.end(), Matcher::compareHits);
        std::sort(ws.outHits.begin(), ws.outHits.end(), hit_t::compareHitsByScoreAndId);
    }
    // Modes 2 and up fill alnResults and the lower modes fill outHits, so just one of these two
    // loops writes anything.
    for (const Matcher::result_t &r : ws.alnResults) {
        ws.line.assign(256 + 2 * r.backtrace.size(), '\0');
        const size_t len = Matcher::resultToBuffer(&ws.line[0], r, par.addBacktrace, false, false);
        out.append(ws.line.data(), len);
    }
    for (const hit_t &h : ws.outHits) {
        const size_t len = QueryMatcher::prefilterHitToBuffer(buffer, h);
        out.append(buffer, len);
    }
    // This list is not cleared at the start of a call, so leftovers would be written under the
    // next query.
    ws.alnResults.clear();
}

// Scores one hit on its possible diagonals and stores it if it passes the thresholds. A hit that
// is merely rejected still returns true. False means that both sequences have letters but no
// diagonal overlaps them.
bool DiagonalRescorer::rescoreHit(const hit_t &hit, const Query &query, unsigned int thread, Workspace &ws) const {
    // A negative prefilter score marks a hit on the reverse strand.
    const bool reverseHit = bidirectional && hit.score < 0;
    const char *qText = reverseHit ? query.revComp : query.seq;
    const size_t targetId = targetReader->getId(hit.targetId);
    const bool isIdentity = query.id == targetId && (sameDb || par.addSelfMatches);
    size_t targetLength = 0;
    const char *targetSeq = targetReader->getCheckedSequence(targetId, thread, targetLength);
    const int tLen = (int)targetLength;
    // Lengths that can never reach the coverage threshold are dropped before any letter is
    // compared.
    if (!Util::canBeCovered(par.covThr, par.covMode, (float)query.qLen, (float)tLen)) {
        return true;
    }
    Candidate best;
    // The unsigned view gives one base value for the 16 bits: a stored -6 becomes 65530, and
    // multiples of 65536 are then added or subtracted.
    const int D = (int)(uint16_t)hit.diagonal;
    bool onBoth = false;
    auto consider = [&](int diag, int distance, int qOff, int tOff, unsigned int n) {
        if (n == 0) return;
        onBoth = true;
        int s, st, en;
        scoreOverlap(qText + qOff, targetSeq + tOff, n, s, st, en);
        // The strict comparison keeps the first of equal candidates and means that an overlap
        // scoring zero never becomes the best one.
        if (s > best.score) {
            best.diagonal = diag;
            best.distance = distance;
            best.overlap = n;
            best.score = s;
            best.start = st;
            best.end = en;
        }
    };
    const bool circular = par.wrappedScoring && query.qLen >= tLen;
    if (!circular) {
        // Negative diagonals start at the query's first letter and at -d in the target. With D =
        // 65530, a query of 80 and a target of 100, k = 1 gives d = -6 and min(80, 94) = 80
        // columns.
        for (int k = 1; k <= tLen / 32768 + 1; ++k) {
            const int d = D - 65536 * k;
            if (-d >= tLen) continue;
            consider(d, -d, 0, -d, (unsigned int)std::min(query.qLen, tLen + d));
        }
        // Diagonals from zero up start at d in the query and at the target's first letter. With d
        // = 10 and the same lengths, min(100, 70) = 70 columns overlap.
        for (int k = 0; k <= query.qLen / 65536; ++k) {
            const int d = D + 65536 * k;
            if (d >= query.qLen) continue;
            consider(d, d, d, 0, (unsigned int)std::min(tLen, query.qLen - d));
        }
    } else {
        const unsigned int n = (unsigned int)std::min(tLen, query.qLen);
        // A negative diagonal wraps to the query's end: d = -6 with a query of 100 starts at 94.
        // Since the target is no longer than the query, the offset stays positive and the whole
        // target fits into the doubled text.
        for (int64_t d = (int64_t)D - 65536; d > -tLen; d -= 65536) {
            const int off = query.qLen + (int)d;
            consider(off, off, off, 0, n);
        }
        for (int64_t d = D; d < query.qLen; d += 65536) {
            consider((int)d, (int)d, (int)d, 0, n);
        }
    }

    if (!onBoth && query.qLen > 0 && tLen > 0) {
        return false;
    }

    const int S = best.score;
    const unsigned int n = best.overlap;
    const float qcovDiag = (float)n / (float)query.qLen;
    const float tcovDiag = (float)n / (float)tLen;
    float seqId = 0.0f;
    double evalue = 0.0;
    int bitScore = 0;
    int alnLen = (int)n;
    float qcov = qcovDiag, tcov = tcovDiag;
    int qStart = -1, qEnd = -1, tStart = -1, tEnd = -1;
    if (rescoreMode == 0) {
        // no scoring column (an empty sequence, or nothing in common): no identity
        seqId = n > 0 ? Util::computeSeqId(par.seqIdMode, S, query.qLen, tLen, (int)n) : 0.0f;
    } else {
        evalue = evaluer->computeEvalue(S, query.qLen);
        bitScore = (int)(evaluer->computeBitScore(S) + 0.5);
    }
    if (rescoreMode == 1) {
        alnLen = 0;
    } else if (rescoreMode >= 2) {
        // The shift belongs to the query on diagonals from zero up and to the target on negative
        // ones. A distance of 10 with ends 5 and 24 gives query 15 to 34, target 5 to 24 and 20
        // columns.
        if (best.diagonal >= 0) {
            qStart = best.distance + best.start;
            qEnd = best.distance + best.end;
            tStart = best.start;
            tEnd = best.end;
        } else {
            qStart = best.start;
            qEnd = best.end;
            tStart = best.distance + best.start;
            tEnd = best.distance + best.end;
        }
        alnLen = best.end - best.start + 1;
        // no positive overlap leaves no aligned column to count
        if (best.start >= 0 && (evalue <= par.evalThr || isIdentity)) {
            int ids = 0;
            for (int k = 0; k < alnLen; ++k) {
                // Clearing bit 0x20 makes the comparison ignore case. The positions must still
                // refer to qText here, so this has to come before the reverse-strand conversion.
                ids += ((qText[qStart + k] & ~0x20) == (targetSeq[tStart + k] & ~0x20));
            }
            seqId = Util::computeSeqId(par.seqIdMode, ids, query.qLen, tLen, alnLen);
        }
        qcov = SmithWaterman::computeCov((unsigned int)qStart, (unsigned int)qEnd, (unsigned int)query.qLen);
        tcov = SmithWaterman::computeCov((unsigned int)tStart, (unsigned int)tEnd, (unsigned int)tLen);
        if (reverseHit) {
            // As the aligner writes a reverse-strand pair: the query's span in
            // its own forward positions, the target's span running backwards.
            const int start = query.L - qEnd - 1;
            // Both query ends are mirrored: with L = 100, 15 to 34 becomes 65 to 84. The new start
            // is held in a local until the old one has been used.
            qEnd = query.L - qStart - 1;
            qStart = start;
            std::swap(tStart, tEnd);
        }
    }

    // Any one of three ways is enough: the score per column when filterHits is on, being the query
    // itself, or passing the length, coverage, identity and e-value limits together. A hit that
    // fails the first is still tried against the others.
    bool accept = false;
    if (par.filterHits && n > 0 && (float)S / (float)n >= scorePerColThr) {
        accept = true;
    } else if (isIdentity) {
        accept = true;
    } else if (alnLen >= par.minAlnLen && Util::hasCoverage(par.covThr, par.covMode, qcov, tcov) &&
               seqId >= par.minSeqId - FLT_EPSILON && evalue <= par.evalThr) {
        accept = true;
    }
    if (!accept) {
        return true;
    }
    if (rescoreMode >= 2) {
        std::string bt;
        if (par.addBacktrace) {
            // Without gaps the whole alignment is one match run, such as "20M".
            bt = SSTR(alnLen) + "M";
        }
        ws.alnResults.emplace_back(hit.targetId, bitScore, qcov, tcov, seqId, evalue, alnLen, qStart, qEnd, query.qLen,
                                   tStart, tEnd, tLen, bt);
    } else {
        hit_t h;
        h.targetId = hit.targetId;
        // Mode 0 reports the identity as a truncated percentage, so 0.756 becomes 75. The sign set
        // next carries the reverse strand on to the output, as in the input lines.
        h.score = rescoreMode == 1 ? bitScore : (int)(seqId * 100);
        if (reverseHit) h.score = -h.score;
        h.diagonal = (short)best.diagonal;
        ws.outHits.push_back(h);
    }
    return true;
}
