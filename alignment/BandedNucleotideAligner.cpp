// Banded nucleotide aligner: diagonal segment scan, then two banded
// extensions (start side score-only on reversed sequences, end side with the
// path); see the header.
#include "BandedNucleotideAligner.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BandedExtension.h"
#include "BaseMatrix.h"
#include "EvalueComputation.h"
#include "NucleotideMatrix.h"
#include "ReversedCodes.h"
#include "Sequence.h"

namespace {
// An alignment's path (its cigar words, as the caller's array), ends and
// score.
void setPath(s_align &r, const std::vector<uint32_t> &runs, int qStart, int tStart, int qEnd, int tEnd, int32_t score) {
    r.cigarLen = (int32_t)runs.size();
    r.cigar = new uint32_t[std::max<size_t>(runs.size(), 1)];
    std::copy(runs.begin(), runs.end(), r.cigar);
    r.score = (uint32_t)score;
    r.qStartPos = qStart;
    r.qEndPos = qEnd;
    r.dbStartPos = tStart;
    r.dbEndPos = tEnd;
}
} // namespace

// A written alignment holds no fall that the z-drop would stop an extension
// at, and is locally maximal. A path assembled from more than one extension
// (the gapless seed as a floor, a known path with extensions from both ends,
// two alignments spliced where they cross) can run through unrelated
// sequence: a rearrangement, an inversion, a homology that moves to a
// diagonal beyond the band; and an extension's path can open with a gap (a
// band corner, a tandem repeat). The path is scored column by column as the
// extension scores it; a stretch restarts after a column where its score is
// 0 or less, or lies more than the z-drop (plus the gap extensions of the
// diagonals between, as the extension's test allows) below the stretch's
// best so far; the best stretch is kept (the first of equals), so it starts
// and ends with an aligned pair, no prefix or suffix of it scores 0 or less,
// and the rest of the homology is left to the pair's other alignments.
void BandedNucleotideAligner::keepBestStretch(const uint8_t *qCodes, const uint8_t *tCodes, std::vector<uint32_t> &runs,
                                              int &qStart, int &tStart, int &qEnd, int &tEnd, int32_t &score) const {
    auto code = [](uint8_t c) -> int { return c < 5 ? c : 4; };
    // the stretch being scored: its first column, its letters before it,
    // its score and its best (the cell's diagonal)
    size_t column = 0, from = 0;
    int q = qStart, t = tStart, fromQ = qStart, fromT = tStart;
    int32_t running = 0, peak = 0;
    int peakDiagonal = qStart - tStart;
    // the best stretch so far: columns [bestFrom, bestTo), its first cell
    size_t bestFrom = 0, bestTo = 0;
    int bestQ = qStart, bestT = tStart;
    int32_t best = 0;
    char previous = 0;
    for (const uint32_t word : runs) {
        const uint32_t op = word & 0xF;
        const char c = op == 0 ? 'M' : op == 1 ? 'I' : 'D';
        for (uint32_t n = word >> 4; n > 0; --n) {
            if (c == 'M') {
                running += codeScores[code(tCodes[t]) * 5 + code(qCodes[q])];
                ++q;
                ++t;
            } else {
                running -= (previous == c ? 0 : gapOpen) + gapExtend;
                ++(c == 'I' ? q : t);
            }
            previous = c;
            ++column;
            const int diagonal = q - t;
            const int64_t allowed = (int64_t)zdrop + (int64_t)std::abs(diagonal - peakDiagonal) * gapExtend;
            if (running <= 0 || (int64_t)peak - running > allowed) {
                running = peak = 0;
                from = column;
                fromQ = q;
                fromT = t;
                peakDiagonal = diagonal;
                continue;
            }
            if (running > peak) {
                peak = running;
                peakDiagonal = diagonal;
            }
            if (running > best) {
                best = running;
                bestFrom = from;
                bestTo = column;
                bestQ = fromQ;
                bestT = fromT;
                qEnd = q - 1;
                tEnd = t - 1;
            }
        }
    }
    std::vector<uint32_t> kept;
    column = 0;
    for (const uint32_t word : runs) {
        const size_t n = word >> 4;
        const size_t lo = std::max(column, bestFrom), hi = std::min(column + n, bestTo);
        if (lo < hi) {
            kept.push_back((uint32_t)(hi - lo) << 4 | (word & 0xF));
        }
        column += n;
    }
    runs.swap(kept);
    qStart = bestQ;
    tStart = bestT;
    if (runs.empty()) {
        qEnd = qStart - 1;
        tEnd = tStart - 1;
    }
    score = best;
}

BandedNucleotideAligner::BandedNucleotideAligner(BaseMatrix *subMat, size_t maxSequenceLength, int gapOpen,
                                                 int gapExtend, int zdrop)
    : segmentScan(*subMat), targetCapacity((int32_t)maxSequenceLength), queryCodes(nullptr),
      queryCapacity((int32_t)maxSequenceLength), query(nullptr), matrix(subMat), gapOpen(gapOpen),
      gapExtend(gapExtend), zdrop(zdrop), alphabetSize(subMat->alphabetSize) {
    const int A = subMat->alphabetSize;
    codeScores = new int8_t[A * A];
    for (int i = 0; i < A; ++i) {
        for (int j = 0; j < A; ++j) {
            codeScores[i * A + j] = (int8_t)subMat->scoreMatrix[i][j];
        }
    }
    const size_t n = maxSequenceLength + 1;
    targetRev = (uint8_t *)malloc(n);
    queryRev = (uint8_t *)malloc(n);
    queryRevCompCodes = (uint8_t *)malloc(n);
    queryRevCompLetters = (char *)malloc(n);
    queryCompCodes = (uint8_t *)malloc(n);
}

BandedNucleotideAligner::~BandedNucleotideAligner() {
    delete[] codeScores;
    free(targetRev);
    free(queryRev);
    free(queryRevCompCodes);
    free(queryRevCompLetters);
    free(queryCompCodes);
}

void BandedNucleotideAligner::initQuery(Sequence *q) {
    query = q;
    strandIndexed[0] = strandIndexed[1] = false;
    queryCodes = q->codes;
    const int L = q->length;
    if (L >= queryCapacity) {
        queryRev = (uint8_t *)realloc(queryRev, (size_t)L + 1);
        queryRevCompCodes = (uint8_t *)realloc(queryRevCompCodes, (size_t)L + 1);
        queryRevCompLetters = (char *)realloc(queryRevCompLetters, (size_t)L + 1);
        queryCompCodes = (uint8_t *)realloc(queryCompCodes, (size_t)L + 1);
        queryCapacity = L;
    }
    const int A = matrix->alphabetSize;
    const int *complement = static_cast<NucleotideMatrix *>(matrix)->complementCodes;
    for (int j = 0; j < L; ++j) {
        const int c = std::min<int>(queryCodes[j], A - 1);
        queryRev[L - 1 - j] = (uint8_t)c;
        const int cc = complement[c];
        queryRevCompCodes[L - 1 - j] = (uint8_t)cc;
        queryRevCompLetters[L - 1 - j] = matrix->codeToLetter[cc];
    }
    for (int j = 0; j < L; ++j) {
        queryCompCodes[j] = queryRevCompCodes[L - 1 - j];
    }
}

BandedNucleotideAligner::Seed BandedNucleotideAligner::chooseSeed(const char *queryLetters, const char *targetLetters,
                                                                  int Lt, int diagonal, bool wrappedScoring) const {
    const int Lq = query->length;
    const int F = wrappedScoring ? Lq / 2 : Lq;
    const int32_t d16 = (int32_t)(uint16_t)(diagonal & 0xFFFF);

    int32_t bestScore = 0;
    int32_t bestDiag = 0;
    DiagonalSegmentScan::Segment chosen = {0, -1, -1, 0};
    auto consider = [&](int32_t c, int a, int b, int n) {
        if (n <= 0) return;
        const DiagonalSegmentScan::Segment s = segmentScan.scan(queryLetters + a, targetLetters + b, n);
        if (s.best > bestScore) {
            bestScore = s.best;
            bestDiag = c;
            chosen = s;
        }
    };
    if (!wrappedScoring || 2 * Lt > Lq) {
        for (int k = 1; k <= (Lt >> 15) + 1; ++k) {
            const int32_t c = d16 - 65536 * k;
            if (-c >= Lt) continue;
            consider(c, 0, -c, std::min(F, Lt + c));
        }
        for (int64_t c = d16; c <= (int64_t)((F & ~65535) + d16); c += 65536) {
            if (c >= F) continue;
            consider((int32_t)c, (int)c, 0, std::min<int>(Lt, F - (int)c));
        }
    } else {
        const int h = Lq / 2;
        const int n = std::min(Lt, h);
        if (h > 0 && n > 0) {
            for (int64_t jv = (int64_t)d16 - 65536; jv > -Lt; jv -= 65536) {
                consider((int32_t)(jv + h), (int)(jv + h), 0, n);
            }
            for (int64_t c = d16; c < h; c += 65536) {
                consider((int32_t)c, (int)c, 0, n);
            }
        }
    }

    Seed seed;
    seed.score = bestScore;
    seed.drop = chosen.drop;
    int &qStart = seed.qStart, &qEnd = seed.qEnd, &tStart = seed.tStart, &tEnd = seed.tEnd;
    if (chosen.end >= 0) {
        const int mag = std::abs(bestDiag);
        if (bestDiag >= 0) {
            qStart = mag + chosen.start;
            qEnd = mag + chosen.end;
            tStart = chosen.start;
            tEnd = chosen.end;
        } else {
            qStart = chosen.start;
            qEnd = chosen.end;
            tStart = mag + chosen.start;
            tEnd = mag + chosen.end;
        }
    }

    return seed;
}

// A segment over the whole query length and the whole target is the
// alignment as it stands only when its score never falls more than the
// z-drop below its peak: the extension stops any path at such a fall, and
// across it the diagonal may have run off the true one (an insertion and a
// deletion) so that a gapped path scores far higher.
bool BandedNucleotideAligner::isWholeAlignment(const Seed &seed, int F, int Lt) const {
    return seed.qEnd - seed.qStart == F - 1 && seed.tStart == 0 && seed.tEnd == Lt - 1 && seed.drop <= zdrop;
}

// The segment's letters scored again with a restart wherever the running
// score falls more than the z-drop below its peak, as at 0: the best run is
// the stretch between such falls that scores highest.
BandedNucleotideAligner::Seed BandedNucleotideAligner::bestStretch(const char *ql, const char *tl,
                                                                   const Seed &seed) const {
    Seed s;
    int32_t running = 0, peak = 0;
    int reset = -1;
    for (int l = 0; l <= seed.qEnd - seed.qStart; ++l) {
        const int32_t x = running + segmentScan.letterScore(ql[seed.qStart + l], tl[seed.tStart + l]);
        if (x <= 0 || peak - x > zdrop) {
            running = 0;
            peak = 0;
            reset = l;
            continue;
        }
        running = x;
        peak = std::max(peak, x);
        if (running > s.score) {
            s.score = running;
            s.qStart = seed.qStart + reset + 1;
            s.qEnd = seed.qStart + l;
            s.tStart = seed.tStart + reset + 1;
            s.tEnd = seed.tStart + l;
        }
    }
    return s;
}

s_align BandedNucleotideAligner::gapless(const Seed &seed, const uint8_t *qCodes, const uint8_t *tCodes, int Lt, int F,
                                         bool wrappedScoring, std::string &backtrace,
                                         EvalueComputation *evaluer) const {
    const int Lq = query->length;
    const int n = seed.qEnd - seed.qStart + 1;
    s_align r;
    r.secondScore = 0;
    r.secondDbEndPos = 0;
    r.score = (uint32_t)seed.score;
    r.qStartPos = seed.qStart;
    r.qEndPos = seed.qEnd;
    r.dbStartPos = seed.tStart;
    r.dbEndPos = seed.tEnd;
    r.cigarLen = 1;
    r.cigar = new uint32_t[1];
    r.cigar[0] = (uint32_t)n << 4;
    const float qCov = SmithWaterman::computeCov((unsigned int)seed.qStart, (unsigned int)seed.qEnd, (unsigned int)Lq);
    r.qCov = wrappedScoring ? std::min(1.0f, 2.0f * qCov) : qCov;
    r.tCov = SmithWaterman::computeCov((unsigned int)seed.tStart, (unsigned int)seed.tEnd, (unsigned int)Lt);
    r.evalue = evaluer->computeEvalue(r.score, F);
    int ids = 0;
    for (int k = 0; k < n; ++k) {
        ids += sameBase(qCodes[seed.qStart + k], tCodes[seed.tStart + k]);
    }
    r.identicalCount = ids;
    backtrace.append((size_t)n, 'M');
    return r;
}

void BandedNucleotideAligner::reverseTargetPrefix(const Sequence *targetSeqObj, int n) {
    const uint8_t *tCodes = targetSeqObj->codes;
    const int Lt = targetSeqObj->length;
    const int A = matrix->alphabetSize;
    if (Lt >= targetCapacity) {
        targetRev = (uint8_t *)realloc(targetRev, (size_t)Lt + 1);
        targetCapacity = Lt;
    }
    // the pieces of one genome meet the same long target pair after pair:
    // its reversal was most of a pair's own work
    const bool kept = targetName != 0 && reversedName == targetName && reversedText == targetSeqObj->sourceText &&
                      reversedTargetLength == Lt;
    const int from = kept ? std::min(reversedLetters, n) : 0;
    // targetRev[Lt - 1 - i] for i = from .. n - 1
    if (n > from) {
        reverseCodes(tCodes + from, n - from, (uint8_t)(A - 1), targetRev + Lt - n);
    }
    reversedName = targetName;
    reversedText = targetSeqObj->sourceText;
    reversedTargetLength = Lt;
    reversedLetters = kept ? std::max(reversedLetters, n) : n;
}

s_align BandedNucleotideAligner::align(Sequence *targetSeqObj, int diagonal, bool reverse, std::string &backtrace,
                                       EvalueComputation *evaluer, bool wrappedScoring) {
    const char *queryLetters = reverse ? queryRevCompLetters : query->sourceText;
    const uint8_t *qCodes = reverse ? queryRevCompCodes : queryCodes;
    const uint8_t *qRevCodes = reverse ? queryCompCodes : queryRev;
    const char *targetLetters = targetSeqObj->sourceText;
    const uint8_t *tCodes = targetSeqObj->codes;
    const int Lt = targetSeqObj->length;
    const int Lq = query->length;
    const int F = wrappedScoring ? Lq / 2 : Lq;
    const Seed seed = chooseSeed(queryLetters, targetLetters, Lt, diagonal, wrappedScoring);
    const int qEnd = seed.qEnd, tEnd = seed.tEnd;
    const bool segmentFound = qEnd >= 0;
    // every start-side extension below ends at or before the segment's end
    reverseTargetPrefix(targetSeqObj, tEnd + 1);

    if (segmentFound && isWholeAlignment(seed, F, Lt)) {
        return gapless(seed, qCodes, tCodes, Lt, F, wrappedScoring, backtrace, evaluer);
    }
    const size_t pathStart = backtrace.size();
    s_align r = extend(qCodes, qRevCodes, tCodes, Lt, F, wrappedScoring, qEnd, tEnd, backtrace, evaluer);
    if (!segmentFound || seed.drop <= zdrop) {
        return r;
    }
    // The segment falls deeper than the z-drop before its best (a block of
    // substitutions, a run of N, an inversion, a stretch off the diagonal
    // between an insertion and a deletion), where the extension from its end
    // stops: the stronger part may lie before the fall. The floor is the
    // segment's best stretch between such falls, not the segment across them
    // (that would carry the alignment over what the z-drop stops): an
    // extension that scores below it gives way to the better of the extension
    // from the stretch's end and the stretch itself.
    const Seed stretch = bestStretch(queryLetters, targetLetters, seed);
    if ((int64_t)r.score >= stretch.score) {
        return r;
    }
    auto keepBetter = [&](s_align other, const std::string &otherPath) {
        if (other.score > r.score) {
            std::swap(r, other);
            backtrace.resize(pathStart);
            backtrace += otherPath;
        }
        delete[] other.cigar;
    };
    std::string path;
    if (stretch.qEnd != qEnd || stretch.tEnd != tEnd) {
        keepBetter(extend(qCodes, qRevCodes, tCodes, Lt, F, wrappedScoring, stretch.qEnd, stretch.tEnd, path, evaluer),
                   path);
        path.clear();
    }
    keepBetter(gapless(stretch, qCodes, tCodes, Lt, F, wrappedScoring, path, evaluer), path);
    return r;
}

s_align BandedNucleotideAligner::extend(const uint8_t *qCodes, const uint8_t *qRevCodes, const uint8_t *tCodes, int Lt,
                                        int F, bool wrappedScoring, int qEnd, int tEnd, std::string &backtrace,
                                        EvalueComputation *evaluer) {
    const int Lq = query->length;
    s_align r;
    r.secondScore = 0;
    r.secondDbEndPos = 0;
    // start side, score only, on the reversed prefixes ending at (qEnd, tEnd)
    int qlen1 = qEnd + 1;
    if (wrappedScoring) qlen1 = std::min(qlen1, F);
    const int tlen1 = tEnd + 1;
    ksw_extz_t ez1;
    ksw_extz2_sse(nullptr, qlen1, qRevCodes + (Lq - qEnd - 1), tlen1, targetRev + (Lt - tEnd - 1), 5, codeScores,
                  (int8_t)gapOpen, (int8_t)gapExtend, 64, zdrop, 0x41, &ez1);
    const int qStart = qEnd - ez1.max_q;
    const int tStart = tEnd - ez1.max_t;

    // end side with the path
    int qlen2 = Lq - qStart;
    if (wrappedScoring) qlen2 = std::min(qlen2, F);
    ksw_extz_t ez2;
    ksw_extz2_sse(nullptr, qlen2, qCodes + qStart, Lt - tStart, tCodes + tStart, 5, codeScores, (int8_t)gapOpen,
                  (int8_t)gapExtend, 64, zdrop, 0x40, &ez2);
    bool reversedRuns = false;
    if (ez2.max_q < ez1.max_q && ez2.max_t < ez1.max_t) {
        free(ez2.cigar);
        ksw_extz2_sse(nullptr, qlen1, qRevCodes + (Lq - qEnd - 1), tlen1, targetRev + (Lt - tEnd - 1), 5, codeScores,
                      (int8_t)gapOpen, (int8_t)gapExtend, 64, zdrop, 0x40, &ez2);
        reversedRuns = true;
    }
    std::vector<uint32_t> runs((size_t)std::max(ez2.n_cigar, 0));
    for (int k = 0; k < ez2.n_cigar; ++k) {
        runs[k] = reversedRuns ? ez2.cigar[ez2.n_cigar - 1 - k] : ez2.cigar[k];
    }
    int32_t score = ez2.max;
    int qFirst = qStart, tFirst = tStart, qLast = qStart + ez2.max_q, tLast = tStart + ez2.max_t;
    free(ez2.cigar);
    free(ez1.cigar);
    keepBestStretch(qCodes, tCodes, runs, qFirst, tFirst, qLast, tLast, score);
    setPath(r, runs, qFirst, tFirst, qLast, tLast, score);
    const float qCov = SmithWaterman::computeCov((unsigned int)r.qStartPos, (unsigned int)r.qEndPos, (unsigned int)Lq);
    r.qCov = wrappedScoring ? std::min(1.0f, 2.0f * qCov) : qCov;
    r.tCov = SmithWaterman::computeCov((unsigned int)r.dbStartPos, (unsigned int)r.dbEndPos, (unsigned int)Lt);
    r.evalue = evaluer->computeEvalue(r.score, F);
    int ids = 0;
    SmithWaterman::expandCigar(r.cigar, r.cigarLen, qFirst, tFirst, backtrace,
                               [&](int32_t q, int32_t t) { ids += sameBase(qCodes[q], tCodes[t]); });
    r.identicalCount = ids;
    return r;
}

s_align BandedNucleotideAligner::alignFrom(Sequence *targetSeqObj, int qEnd, int tEnd, std::string &backtrace,
                                           EvalueComputation *evaluer, bool reverse) {
    const uint8_t *tCodes = targetSeqObj->codes;
    const int Lt = targetSeqObj->length;
    // only the reversed prefix the start side reads
    reverseTargetPrefix(targetSeqObj, tEnd + 1);
    return extend(reverse ? queryRevCompCodes : queryCodes, reverse ? queryCompCodes : queryRev, tCodes, Lt,
                  query->length, false, qEnd, tEnd, backtrace, evaluer);
}

bool BandedNucleotideAligner::Region::holds(int q, int t) const {
    // a few diagonals of slack: an exact k-mer beside an indel of the path
    const int slack = 8;
    if (q < qStart || q > qEnd || t < tStart || t > tEnd || q - t < lowDiagonal - slack ||
        q - t > highDiagonal + slack) {
        return false;
    }
    // the k-mers come in target order: most lie on the run the last one did,
    // or the next
    for (size_t k = lastRun; k < runs.size() && k <= lastRun + 1; ++k) {
        const Run &r = runs[k];
        if (q >= r.q && q < r.q + r.length && std::abs(q - t - (r.q - r.t)) <= slack) {
            lastRun = k;
            return true;
        }
    }
    return offPath(q, t) <= slack;
}

bool BandedNucleotideAligner::Region::nearPath(int q, int t) const {
    return q >= qStart && q <= qEnd && t >= tStart && t <= tEnd && q - t >= lowDiagonal - kBand &&
           q - t <= highDiagonal + kBand && offPath(q, t) <= kBand;
}

int BandedNucleotideAligner::Region::offPath(int q, int t) const {
    const int d = q - t;
    int off = INT_MAX;
    const auto distance = [&](int low, int high) { return d < low ? low - d : d > high ? d - high : 0; };
    // along one coordinate: the diagonal of the run over the position, or,
    // in a gap between two runs, those the path takes across the gap (its
    // other coordinate between the end of the one and the start of the next)
    const auto along = [&](auto first, auto second, int at, int sign) {
        const auto next =
            std::partition_point(runs.begin(), runs.end(), [&](const Run &r) { return first(r) <= at; });
        if (next == runs.begin()) {
            return;
        }
        const Run &r = *(next - 1);
        if (at < first(r) + r.length) {
            off = std::min(off, std::abs(d - (r.q - r.t)));
        } else if (next != runs.end()) {
            const int a = sign * (at - (second(r) + r.length - 1)), b = sign * (at - (second(*next) - 1));
            off = std::min(off, distance(std::min(a, b), std::max(a, b)));
        }
    };
    along([](const Run &r) { return r.q; }, [](const Run &r) { return r.t; }, q, 1);
    along([](const Run &r) { return r.t; }, [](const Run &r) { return r.q; }, t, -1);
    return off;
}

bool BandedNucleotideAligner::Region::runOnPath(int q, int t, int length) const {
    const int d = q - t;
    bool beside = false;
    bool near = true;
    const auto along = [&](auto first, int from) {
        auto r = std::partition_point(runs.begin(), runs.end(),
                                      [&](const Run &x) { return first(x) + x.length <= from; });
        for (; r != runs.end() && first(*r) < from + length; ++r) {
            beside = true;
            near = near && std::abs(d - (r->q - r->t)) <= kBand;
        }
    };
    along([](const Run &x) { return x.q; }, q);
    along([](const Run &x) { return x.t; }, t);
    return beside && near;
}

bool BandedNucleotideAligner::Region::covers(const Region &o) const {
    if (o.qStart < qStart || o.qEnd > qEnd || o.tStart < tStart || o.tEnd > tEnd) {
        return false;
    }
    for (const Run &r : o.runs) {
        if (!runOnPath(r.q, r.t, r.length)) {
            return false;
        }
    }
    return true;
}

bool BandedNucleotideAligner::Region::sharesAnEnd(const Region &o) const {
    return (o.qStart == qStart && o.tStart == tStart) || (o.qEnd == qEnd && o.tEnd == tEnd);
}

std::vector<size_t> BandedNucleotideAligner::Region::distinct(const std::vector<Region> &regions,
                                                              const std::vector<int> &scores) {
    std::vector<size_t> order(regions.size());
    for (size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });
    std::vector<size_t> kept;
    for (size_t k : order) {
        bool duplicate = false;
        for (size_t i : kept) {
            duplicate = duplicate || regions[i].covers(regions[k]) || regions[i].sharesAnEnd(regions[k]);
        }
        if (!duplicate) {
            kept.push_back(k);
        }
    }
    return kept;
}

BandedNucleotideAligner::Region BandedNucleotideAligner::Region::of(int qStart, int tStart, const std::string &path) {
    Region r{qStart, qStart - 1, tStart, tStart - 1, qStart - tStart, qStart - tStart, {}, 0};
    char previous = 0;
    for (char c : path) {
        if (c == 'M') {
            if (previous == 'M') {
                ++r.runs.back().length;
            } else {
                r.runs.push_back(Run{r.qEnd + 1, r.tEnd + 1, 1});
            }
        }
        previous = c;
        r.qEnd += c != 'D';
        r.tEnd += c != 'I';
        const int d = r.qEnd - r.tEnd;
        r.lowDiagonal = std::min(r.lowDiagonal, d);
        r.highDiagonal = std::max(r.highDiagonal, d);
    }
    return r;
}

// Every k-mer match outside the taken regions is extended without gaps both
// ways while the running score stays within the z-drop of its best (X-drop);
// a match within a stretch already found on its diagonal adds nothing.
void BandedNucleotideAligner::otherSeeds(const Sequence *targetSeqObj, bool reverse, const std::vector<Region> &taken,
                                         std::vector<OtherSeed> &out) {
    out.clear();
    const int Lq = query->length;
    const int Lt = targetSeqObj->length;
    const uint8_t *qCodes = reverse ? queryRevCompCodes : queryCodes;
    const uint8_t *tCodes = targetSeqObj->codes;
    if (!strandIndexed[reverse]) {
        strandSeeds[reverse].index(qCodes, Lq);
        strandIndexed[reverse] = true;
    }
    auto score = [&](int q, int t) -> int32_t {
        return codeScores[std::min<int>(qCodes[q], 4) * 5 + std::min<int>(tCodes[t], 4)];
    };
    // end: that of the stretch last found on the match's diagonal, or -1
    const auto extendMatch = [&](int q, int t, int32_t &end) {
        if (t <= end) {
            return;
        }
        for (const Region &r : taken) {
            if (r.holds(q, t)) {
                end = t + PairKmerSeeds::k - 1;
                return;
            }
        }
        int32_t running = 0;
        for (int i = 0; i < PairKmerSeeds::k; ++i) {
            running += score(q + i, t + i);
        }
        int32_t best = running;
        int right = PairKmerSeeds::k - 1;
        for (int i = PairKmerSeeds::k; q + i < Lq && t + i < Lt && running > best - zdrop; ++i) {
            running += score(q + i, t + i);
            if (running > best) {
                best = running;
                right = i;
            }
        }
        running = best;
        int left = 0;
        for (int i = -1; q + i >= 0 && t + i >= 0 && running > best - zdrop; --i) {
            running += score(q + i, t + i);
            if (running > best) {
                best = running;
                left = i;
            }
        }
        end = t + right;
        if (best >= kOtherSeedScore) {
            out.push_back(OtherSeed{best, q + left, q + right, t + left, t + right});
        }
    };
    // A pair of more matches than a sixteenth of the target's letters (a
    // repeat of both) takes the pass: the list of matches and the table of
    // their diagonals then stay below 0.5 and 2 bytes a target letter.
    const SampledTargetKmers *kmers = keptKmers(targetSeqObj);
    std::vector<uint64_t> &matches = matchScratch;
    if (kmers != nullptr && strandSeeds[reverse].collectMatches(*kmers, (size_t)Lt / 16, matches)) {
        // the ends by diagonal in a table of the pair's own few thousand
        // diagonals (d << 32 | end), not in an array over all Lq + Lt of them
        int bits = 6;
        while (((size_t)1 << bits) < 2 * matches.size()) {
            ++bits;
        }
        const uint32_t mask = (1u << bits) - 1;
        diagonalSlots.assign((size_t)mask + 1, kNoDiagonal);
        for (const uint64_t m : matches) {
            const int q = (int)(uint32_t)m, t = (int)(m >> 32);
            const uint32_t d = (uint32_t)(q - t + Lt);
            uint32_t s = (d * 0x9E3779B1u) >> (32 - bits);
            while (diagonalSlots[s] != kNoDiagonal && (uint32_t)(diagonalSlots[s] >> 32) != d) {
                s = (s + 1) & mask;
            }
            int32_t end = diagonalSlots[s] == kNoDiagonal ? -1 : (int32_t)(uint32_t)diagonalSlots[s];
            extendMatch(q, t, end);
            diagonalSlots[s] = (uint64_t)d << 32 | (uint32_t)end;
        }
    } else {
        // the end per diagonal; only the entries this pair touched are reset
        // after it
        if (diagonalEnd.size() < (size_t)Lq + (size_t)Lt) {
            diagonalEnd.assign((size_t)Lq + (size_t)Lt, -1);
        }
        touchedDiagonals.clear();
        strandSeeds[reverse].forEachMatch(tCodes, Lt, [&](int q, int t) {
            int32_t &end = diagonalEnd[(size_t)(q - t + Lt)];
            if (end < 0) {
                touchedDiagonals.push_back(q - t + Lt);
            }
            extendMatch(q, t, end);
        });
        for (int32_t d : touchedDiagonals) {
            diagonalEnd[(size_t)d] = -1;
        }
    }
    std::sort(out.begin(), out.end(), [](const OtherSeed &a, const OtherSeed &b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.tStart != b.tStart) return a.tStart < b.tStart;
        return a.qStart < b.qStart;
    });
}

void BandedNucleotideAligner::otherAlignments(
    Sequence *targetSeqObj, bool reverse, std::vector<Region> &taken, EvalueComputation *evaluer,
    const std::function<bool(s_align &, std::string &, const Region &)> &accept) {
    std::vector<OtherSeed> seeds;
    otherSeeds(targetSeqObj, reverse, taken, seeds);
    int misses = 0;
    std::string backtrace;
    for (const OtherSeed &seed : seeds) {
        if (misses >= kOtherMisses) {
            break;
        }
        // A seed on a path taken, or within its band and its spans (a tandem
        // run's copy a few units off the alignment through it), extends into
        // an alignment of that path again: passed by, not counted as a seed
        // that gave nothing, so that such runs never end the search before
        // the seeds of a weaker copy elsewhere.
        bool held = false;
        for (const Region &r : taken) {
            held = held || r.holds(seed.qEnd, seed.tEnd) ||
                   (r.nearPath(seed.qStart, seed.tStart) && r.nearPath(seed.qEnd, seed.tEnd));
        }
        if (held) {
            continue;
        }
        backtrace.clear();
        s_align a = alignFrom(targetSeqObj, seed.qEnd, seed.tEnd, backtrace, evaluer, reverse);
        const Region region = Region::of(a.qStartPos, a.dbStartPos, backtrace);
        bool inside = a.score == 0 || a.qStartPos < 0;
        for (const Region &r : taken) {
            inside = inside || r.covers(region);
        }
        // a stretch found again from another seed is passed by too
        taken.push_back(region);
        if (inside) {
            delete[] a.cigar;
            ++misses;
        } else if (accept(a, backtrace, region)) {
            misses = 0;
        } else {
            ++misses;
        }
    }
}

const SampledTargetKmers *BandedNucleotideAligner::keptKmers(const Sequence *targetSeqObj) {
    const int Lt = targetSeqObj->length;
    if (targetName == 0 || Lt < kMinIndexedLength || (int64_t)Lt < (int64_t)kIndexedLengthRatio * query->length) {
        return nullptr;
    }
    KeptTarget *kept = nullptr;
    int64_t indexedLetters = 0;
    for (KeptTarget &e : keptTargets) {
        if (e.name == targetName && e.text == targetSeqObj->sourceText && e.length == Lt) {
            kept = &e;
        } else if (e.indexed) {
            indexedLetters += e.length;
        }
    }
    if (kept == nullptr) {
        if (keptTargets.size() < kKeptTargets) {
            keptTargets.emplace_back();
            kept = &keptTargets.back();
        } else {
            kept = &*std::min_element(keptTargets.begin(), keptTargets.end(),
                                      [](const KeptTarget &a, const KeptTarget &b) { return a.lastUse < b.lastUse; });
            kept->kmers.clear();
        }
        kept->name = targetName;
        kept->text = targetSeqObj->sourceText;
        kept->length = Lt;
        kept->indexed = false;
        kept->lastUse = ++useClock;
        return nullptr;
    }
    kept->lastUse = ++useClock;
    if (!kept->indexed) {
        if (indexedLetters + Lt > kKeptLetters) {
            return nullptr;
        }
        if (!kept->kmers.index(targetSeqObj->codes, Lt)) {
            return nullptr;
        }
        kept->indexed = true;
    }
    return &kept->kmers;
}

s_align BandedNucleotideAligner::alignAround(Sequence *targetSeqObj, const std::string &path, int qStart, int tStart,
                                             std::string &backtrace, EvalueComputation *evaluer) {
    s_align r;
    r.secondScore = 0;
    r.secondDbEndPos = 0;
    r.score = 0;
    r.qStartPos = r.qEndPos = r.dbStartPos = r.dbEndPos = -1;
    r.cigar = nullptr;
    r.cigarLen = 0;
    int32_t pathScore = 0;
    int pathIdentical = 0;
    if (path.empty() || !scorePath(targetSeqObj, path, qStart, tStart, pathScore, pathIdentical)) {
        return r;
    }
    int qEnd = qStart - 1, tEnd = tStart - 1;
    std::vector<uint32_t> runs;
    for (size_t k = 0; k < path.size();) {
        size_t n = 1;
        while (k + n < path.size() && path[k + n] == path[k]) {
            ++n;
        }
        const uint32_t op = path[k] == 'M' ? 0 : path[k] == 'I' ? 1 : 2;
        runs.push_back((uint32_t)n << 4 | op);
        qEnd += path[k] != 'D' ? (int)n : 0;
        tEnd += path[k] != 'I' ? (int)n : 0;
        k += n;
    }
    const uint8_t *tCodes = targetSeqObj->codes;
    const int Lt = targetSeqObj->length;
    const int Lq = query->length;
    reverseTargetPrefix(targetSeqObj, tStart);
    // towards the start: the reversed prefixes ending before (qStart, tStart)
    ksw_extz_t back;
    ksw_extz2_sse(nullptr, qStart, queryRev + (Lq - qStart), tStart, targetRev + (Lt - tStart), 5, codeScores,
                  (int8_t)gapOpen, (int8_t)gapExtend, 64, zdrop, 0x40, &back);
    // towards the ends: from the column after (qEnd, tEnd)
    ksw_extz_t ahead;
    ksw_extz2_sse(nullptr, Lq - qEnd - 1, queryCodes + qEnd + 1, Lt - tEnd - 1, tCodes + tEnd + 1, 5, codeScores,
                  (int8_t)gapOpen, (int8_t)gapExtend, 64, zdrop, 0x40, &ahead);
    std::vector<uint32_t> cigar;
    for (int k = back.n_cigar - 1; k >= 0; --k) {
        cigar.push_back(back.cigar[k]);
    }
    cigar.insert(cigar.end(), runs.begin(), runs.end());
    cigar.insert(cigar.end(), ahead.cigar, ahead.cigar + ahead.n_cigar);
    free(back.cigar);
    free(ahead.cigar);
    int32_t score = pathScore + (int32_t)back.max + (int32_t)ahead.max;
    int qFirst = qStart - 1 - back.max_q, tFirst = tStart - 1 - back.max_t;
    int qLast = qEnd + 1 + ahead.max_q, tLast = tEnd + 1 + ahead.max_t;
    keepBestStretch(queryCodes, tCodes, cigar, qFirst, tFirst, qLast, tLast, score);
    if (cigar.empty() || score <= 0) {
        return r;
    }
    setPath(r, cigar, qFirst, tFirst, qLast, tLast, score);
    r.qCov = SmithWaterman::computeCov((unsigned int)r.qStartPos, (unsigned int)r.qEndPos, (unsigned int)Lq);
    r.tCov = SmithWaterman::computeCov((unsigned int)r.dbStartPos, (unsigned int)r.dbEndPos, (unsigned int)Lt);
    r.evalue = evaluer->computeEvalue(r.score, Lq);
    int ids = 0;
    SmithWaterman::expandCigar(r.cigar, r.cigarLen, r.qStartPos, r.dbStartPos, backtrace,
                               [&](int32_t q, int32_t t) { ids += sameBase(queryCodes[q], tCodes[t]); });
    r.identicalCount = ids;
    return r;
}

bool BandedNucleotideAligner::extensionStart(Sequence *targetSeqObj, int diagonal, int &qStart, int &tStart, int &qEnd,
                                             int &tEnd) {
    const int Lt = targetSeqObj->length;
    const Seed seed = chooseSeed(query->sourceText, targetSeqObj->sourceText, Lt, diagonal, false);
    const int Lq = query->length;
    if (seed.qEnd < 0 || isWholeAlignment(seed, Lq, Lt) || seed.drop > zdrop) {
        return false;
    }
    // only the reversed prefix the extension reads
    reverseTargetPrefix(targetSeqObj, seed.tEnd + 1);
    qEnd = seed.qEnd;
    tEnd = seed.tEnd;
    ksw_extz_t ez1;
    ksw_extz2_sse(nullptr, qEnd + 1, queryRev + (Lq - qEnd - 1), tEnd + 1, targetRev + (Lt - tEnd - 1), 5, codeScores,
                  (int8_t)gapOpen, (int8_t)gapExtend, 64, zdrop, 0x41, &ez1);
    free(ez1.cigar);
    qStart = qEnd - ez1.max_q;
    tStart = tEnd - ez1.max_t;
    return true;
}

bool BandedNucleotideAligner::scorePath(const Sequence *targetSeqObj, const std::string &path, int qStart, int tStart,
                                        int32_t &score, int &identical) const {
    const uint8_t *tCodes = targetSeqObj->codes;
    const int Lq = query->length;
    const int Lt = targetSeqObj->length;
    // the extension's letter codes: beyond the fifth, the last
    auto code = [](uint8_t c) -> int { return c < 5 ? c : 4; };
    int q = qStart, t = tStart;
    int32_t s = 0;
    int ids = 0;
    for (size_t k = 0; k < path.size();) {
        const char op = path[k];
        size_t run = 1;
        while (k + run < path.size() && path[k + run] == op) {
            ++run;
        }
        if (op == 'M') {
            if (q < 0 || t < 0 || q + (int)run > Lq || t + (int)run > Lt) {
                return false;
            }
            for (size_t r = 0; r < run; ++r, ++q, ++t) {
                s += codeScores[code(tCodes[t]) * 5 + code(queryCodes[q])];
                ids += sameBase(queryCodes[q], tCodes[t]);
            }
        } else if (op == 'I' || op == 'D') {
            s -= gapOpen + (int32_t)run * gapExtend;
            (op == 'I' ? q : t) += (int)run;
            if (q > Lq || t > Lt) {
                return false;
            }
        } else {
            return false;
        }
        k += run;
    }
    score = s;
    identical = ids;
    return true;
}
