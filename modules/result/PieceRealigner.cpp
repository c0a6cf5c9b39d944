// Realignment of piece hits on the whole sequences (see PieceRealigner.h).
#include "result/PieceRealigner.h"

#include "Dbtype.h"
#include "EvalueComputation.h"
#include "NucleotideMatrix.h"
#include "Orf.h"
#include "StripedSmithWaterman.h"
#include "Util.h"

#include <algorithm>
#include <cstdlib>

namespace piecejoin {
namespace {
// The code the extension scores a letter with: beyond the fifth, the last.
int extensionCode(const BaseMatrix *matrix, char c) {
    // A code outside the matrix's alphabet is read as X before the cap, so the result lies between
    // 0 and 4.
    const unsigned int code = matrix->letterToCode[static_cast<unsigned char>(c)];
    const unsigned int x = matrix->letterToCode[static_cast<unsigned char>('X')];
    const unsigned int known = code < static_cast<unsigned int>(matrix->alphabetSize) ? code : x;
    return static_cast<int>(std::min(known, 4u));
}
} // namespace

// Builds both strands in one pass over the query, with a table lookup per letter. Position i of
// reverse holds the complement of letter length - 1 - i, the same mirroring that place() and
// record() use to turn minus-strand coordinates. The matrix must be a NucleotideMatrix, since the
// cast does not check it.
QueryStrands::QueryStrands(const char *letters, unsigned int length, const BaseMatrix *matrix)
    : forward(letters, length) {
    // per byte, once (a query may be a genome): its complement as the
    // aligner reads it, and whether the frames the search cut complement it
    // to a letter the extension scores alike
    const NucleotideMatrix *m = static_cast<const NucleotideMatrix *>(matrix);
    char complement[256];
    bool asSearched[256];
    for (int b = 0; b < 256; ++b) {
        const int code = m->letterToCode[b];
        complement[b] = m->codeToLetter[m->reverseResidue(std::min(code, m->alphabetSize - 1))];
        const unsigned char c = Orf::iupacReverseComplementTable[b];
        // Extension codes are compared, not letters: two different ambiguity letters that both
        // fall on code 4 count as alike. A '.' in the table is compared as N.
        asSearched[b] = extensionCode(matrix, c == '.' ? 'N' : c) == extensionCode(matrix, complement[b]);
    }
    reverse.resize(length);
    bool all = true;
    for (unsigned int i = 0; i < length; ++i) {
        const unsigned char b = static_cast<unsigned char>(letters[length - 1 - i]);
        reverse[i] = complement[b];
        // A single letter read differently clears the flag for the whole query; unchanged() and
        // others() then refuse its minus strand.
        all = all && asSearched[b];
    }
    reverseAsSearched = all;
}

// Fills a flat table of ungapped letter scores so that alignUngapped() needs one lookup per
// column. Row and column are the bytes letter() yields, which stay below 123 ('z' is 122): 'A'
// against 'C' sits at 65 * 123 + 67 = 8062. The settings are kept by reference and must outlive
// the object.
PieceRealigner::PieceRealigner(const JoinSettings &s)
    : settings(s), aligner(s.matrix, 0, s.gapOpen, s.gapExtend, s.zdrop),
      querySeq(1, Dbtype::Nucleotide, s.matrix, 0, false, false),
      targetSeq(1, Dbtype::Nucleotide, s.matrix, 0, false, false), letterScores(123 * 123) {
    const BaseMatrix &m = *s.ungappedMatrix;
    const int last = m.alphabetSize - 1;
    for (int a = 0; a < 123; ++a) {
        for (int b = 0; b < 123; ++b) {
            const int ca = std::min<int>(m.letterToCode[a], last);
            const int cb = std::min<int>(m.letterToCode[b], last);
            letterScores[a * 123 + b] = static_cast<int8_t>(m.scoreMatrix[ca][cb]);
        }
    }
}

// Aligns inside a window about the span and widens it (margins 256, 1024, 4096 and so on) while an
// end lies near an edge that cuts the sequence. The loop ends at the latest when the window holds
// both sequences whole, as nearEdge() ignores a sequence's real ends.
bool PieceRealigner::align(const QueryStrands &query, const Placed &span, const Seed &seed,
                           const Matcher::result_t &part, const char *target, int targetLength, bool backtraceWanted,
                           Matcher::result_t &out) {
    const int queryLength = static_cast<int>(query.forward.size());
    const std::string &q = query.strand(span.minus);
    for (long margin = kMargin;; margin *= 4) {
        const int q0 = static_cast<int>(std::max<long>(0, span.qa - margin));
        const int q1 = static_cast<int>(std::min<long>(queryLength - 1, span.qb + margin));
        const int t0 = static_cast<int>(std::max<long>(0, span.ta - margin));
        const int t1 = static_cast<int>(std::min<long>(targetLength - 1, span.tb + margin));
        querySeq.mapSequence(0, 0, q.data() + q0, static_cast<unsigned int>(q1 - q0 + 1));
        targetSeq.mapSequence(0, part.dbKey, target + t0, static_cast<unsigned int>(t1 - t0 + 1));
        aligner.initQuery(&querySeq);
        // record() takes the alignment length from this buffer's size, so no path of a narrower
        // window may remain in it.
        backtrace.clear();
        EvalueComputation *evaluer = const_cast<EvalueComputation *>(settings.evaluer.get());
        s_align a;
        // A known path takes precedence over fromEnd and is anchored at the span's start, while
        // fromEnd anchors at its end. Both positions are given relative to the window.
        if (seed.path != nullptr) {
            a = aligner.alignAround(&targetSeq, *seed.path, span.qa - q0, span.ta - t0, backtrace, evaluer);
        } else if (seed.fromEnd) {
            a = aligner.alignFrom(&targetSeq, span.qb - q0, span.tb - t0, backtrace, evaluer);
        } else {
            // A diagonal is query minus target position, so moving into the window shifts it by t0
            // - q0: with a span from query 1000 and target 800, diagonal 200 and margin 256, q0 is
            // 744, t0 is 544 and the diagonal becomes 0.
            a = aligner.align(&targetSeq, seed.diagonal - q0 + t0, false, backtrace, evaluer, false);
        }
        // The path is read from backtrace from here on, so the cigar is released before any of the
        // exits below.
        delete[] a.cigar;
        // Finding nothing ends the search at once, without a wider window, and leaves out
        // untouched.
        if (a.qStartPos < 0 || a.dbStartPos < 0 || a.score == 0) {
            return false;
        }
        if (nearEdge(q0 + a.qStartPos, q0 + a.qEndPos, q0, q1, queryLength, settings.zdrop) ||
            nearEdge(t0 + a.dbStartPos, t0 + a.dbEndPos, t0, t1, targetLength, settings.zdrop)) {
            continue;
        }
        record(a, q0, t0, span.minus, queryLength, targetLength, part, backtraceWanted, out);
        return true;
    }
}

// Turns window coordinates into those of the whole sequences. On the minus strand the query
// positions are mirrored and run backwards: with a query of 1000 letters, 100 to 299 on the
// reverse complement becomes 899 to 700. Copying part first keeps its key and ORF columns; the
// fields set afterwards replace the rest.
void PieceRealigner::record(const s_align &a, int q0, int t0, bool minus, int queryLength, int targetLength,
                            const Matcher::result_t &part, bool backtraceWanted, Matcher::result_t &out) const {
    const int qs = q0 + a.qStartPos;
    const int qe = q0 + a.qEndPos;
    out = part;
    out.qStartPos = minus ? queryLength - 1 - qs : qs;
    out.qEndPos = minus ? queryLength - 1 - qe : qe;
    out.dbStartPos = t0 + a.dbStartPos;
    out.dbEndPos = t0 + a.dbEndPos;
    out.qLen = queryLength;
    out.dbLen = targetLength;
    // The buffer holds the path uncompressed, one letter per column, so its size is the number of
    // columns.
    out.alnLength = static_cast<int>(backtrace.size());
    out.score = static_cast<int>(settings.evaluer->computeBitScore(a.score) + 0.5);
    out.eval = settings.evaluer->computeEvalue(a.score, queryLength);
    out.seqId = Util::computeSeqId(settings.seqIdMode, a.identicalCount, queryLength, targetLength, out.alnLength);
    // Coverage is taken from qs and qe, which ascend on either strand, not from the mirrored
    // positions in out.
    out.qcov = SmithWaterman::computeCov(static_cast<unsigned int>(qs), static_cast<unsigned int>(qe),
                                         static_cast<unsigned int>(queryLength));
    out.dbcov =
        SmithWaterman::computeCov(static_cast<unsigned int>(out.dbStartPos), static_cast<unsigned int>(out.dbEndPos),
                                  static_cast<unsigned int>(targetLength));
    if (backtraceWanted) {
        out.backtrace = Matcher::compressAlignment(backtrace);
    } else {
        out.backtrace.clear();
    }
}

void PieceRealigner::others(const QueryStrands &query, bool minus, const std::vector<const Matcher::result_t *> &found,
                            const char *target, int targetLength, std::vector<Matcher::result_t> &out) {
    out.clear();
    if (found.empty() || (minus && !query.reverseAsSearched)) {
        return;
    }
    const int queryLength = static_cast<int>(query.forward.size());
    const std::string &q = query.strand(minus);
    querySeq.mapSequence(0, 0, q.data(), static_cast<unsigned int>(queryLength));
    targetSeq.mapSequence(0, found[0]->dbKey, target, static_cast<unsigned int>(targetLength));
    aligner.initQuery(&querySeq);
    std::vector<BandedNucleotideAligner::Region> regions;
    std::vector<int> scores;
    for (const Matcher::result_t *r : found) {
        const Placed p = place(*r, 0, static_cast<unsigned int>(queryLength));
        const std::string path = r->backtrace.empty() ? std::to_string(p.qb - p.qa + 1) + "M"
                                                      : Matcher::uncompressAlignment(r->backtrace);
        regions.push_back(BandedNucleotideAligner::Region::of(p.qa, p.ta, path));
        scores.push_back(r->score);
    }
    // The aligner works on a copy, because regions must grow only with accepted alignments, in
    // step with scores and made.
    std::vector<BandedNucleotideAligner::Region> taken = regions;
    EvalueComputation *evaluer = const_cast<EvalueComputation *>(settings.evaluer.get());
    std::vector<Matcher::result_t> made;
    // named, a long target's sampled k-mers are kept for the next query's
    // pair with it (the target's letters stay where they are)
    aligner.nameTarget(static_cast<uint64_t>(found[0]->dbKey) + 1);
    aligner.otherAlignments(&targetSeq, false, taken, evaluer,
                            [&](s_align &a, std::string &path, const BandedNucleotideAligner::Region &region) {
                                delete[] a.cigar;
                                // record() reads the path from the member backtrace, so the
                                // aligner's string is swapped in for the call and swapped back
                                // before the callback returns.
                                backtrace.swap(path);
                                Matcher::result_t res;
                                record(a, 0, 0, minus, queryLength, targetLength, *found[0], true, res);
                                backtrace.swap(path);
                                if (!accepted(res, settings)) {
                                    return false;
                                }
                                regions.push_back(region);
                                scores.push_back(res.score);
                                made.push_back(res);
                                return true;
                            });
    // The name is the key plus one, so that a target with key 0 still differs from this 0. align()
    // and unchanged() later map mere windows of a target into the same targetSeq, which must not
    // pass for the named whole one.
    aligner.nameTarget(0);
    // Indexes below found.size() are the alignments passed in, which the caller has already; the
    // others point into made. With two found, index 3 is made[1].
    for (size_t k : BandedNucleotideAligner::Region::distinct(regions, scores)) {
        if (k >= found.size()) {
            out.push_back(made[k - found.size()]);
        }
    }
}

// Scans one diagonal for its highest-scoring run, keeping a running sum that falls back to 0. The
// window grows as in align(), until the run touches no edge short of the diagonal's own ends.
bool PieceRealigner::alignUngapped(const QueryStrands &query, const Placed &span, int diagonal,
                                   const Matcher::result_t &part, const char *target, int targetLength,
                                   bool backtraceWanted, Matcher::result_t &out) const {
    const int queryLength = static_cast<int>(query.forward.size());
    const std::string &q = query.strand(span.minus);
    const long d = diagonal;
    // target positions t whose query position t + d lies on the query
    const long first = std::max(0L, -d);
    // With diagonal -30, a query of 200 letters and a target of 1000, the scan may cover target
    // positions 30 to 229.
    const long last = std::min<long>(targetLength - 1, queryLength - 1 - d);
    for (long margin = kMargin;; margin *= 4) {
        const long t0 = std::max(first, span.ta - margin);
        const long t1 = std::min(last, span.tb + margin);
        int running = 0, best = 0;
        long reset = t0 - 1, start = -1, end = -1;
        for (long t = t0; t <= t1; ++t) {
            const int x = running + letterScores[letter(q[t + d]) * 123 + letter(target[t])];
            // A run starts just after the last column where the sum fell to 0 or below: scores 2,
            // 2, -5, 2, 2, 2 reset at the third column, and the best run is columns four to six
            // with score 6.
            if (x <= 0) {
                reset = t;
            }
            running = std::max(x, 0);
            // The strict comparison keeps the first of several equally good runs and adds no
            // columns that bring no gain.
            if (running > best) {
                best = running;
                start = reset + 1;
                end = t;
            }
        }
        if (best == 0) {
            return false;
        }
        if ((start == t0 && t0 > first) || (end == t1 && t1 < last)) {
            continue;
        }
        int ids = 0;
        for (long t = start; t <= end; ++t) {
            // Clearing bit 0x20 turns ASCII lower case into upper case, so 'a' and 'A' count as
            // identical.
            ids += (q[t + d] & ~0x20) == (target[t] & ~0x20);
        }
        const int qs = static_cast<int>(start + d);
        const int qe = static_cast<int>(end + d);
        out = part;
        out.qStartPos = span.minus ? queryLength - 1 - qs : qs;
        out.qEndPos = span.minus ? queryLength - 1 - qe : qe;
        out.dbStartPos = static_cast<int>(start);
        out.dbEndPos = static_cast<int>(end);
        out.qLen = queryLength;
        out.dbLen = targetLength;
        out.alnLength = static_cast<int>(end - start + 1);
        out.score = static_cast<int>(settings.ungappedEvaluer->computeBitScore(best) + 0.5);
        out.eval = settings.ungappedEvaluer->computeEvalue(best, queryLength);
        out.seqId = Util::computeSeqId(settings.seqIdMode, ids, queryLength, targetLength, out.alnLength);
        out.qcov = SmithWaterman::computeCov(static_cast<unsigned int>(qs), static_cast<unsigned int>(qe),
                                             static_cast<unsigned int>(queryLength));
        out.dbcov = SmithWaterman::computeCov(static_cast<unsigned int>(start), static_cast<unsigned int>(end),
                                              static_cast<unsigned int>(targetLength));
        out.backtrace = backtraceWanted ? std::to_string(out.alnLength) + "M" : std::string();
        return true;
    }
}

// Tests run from cheap to costly: record fields, then geometry, then the seed extension. Each
// false merely means that the hit must be aligned again, so a doubtful case has to return false.
bool PieceRealigner::unchanged(const QueryStrands &query, const Placed &span, const Matcher::result_t &hit,
                               const char *target, int targetLength, Matcher::result_t &out) {
    const int queryLength = static_cast<int>(query.forward.size());
    if (hit.backtrace.empty() || (span.minus && !query.reverseAsSearched) || hit.queryOrfStartPos < 0 ||
        hit.queryOrfEndPos < 0 || std::abs(hit.queryOrfEndPos - hit.queryOrfStartPos) + 1 != queryLength ||
        hit.dbOrfStartPos < 0 || hit.dbOrfEndPos < 0) {
        return false;
    }
    const long p0 = std::min(hit.dbOrfStartPos, hit.dbOrfEndPos);
    const long p1 = std::max(hit.dbOrfStartPos, hit.dbOrfEndPos);
    if (p0 > span.ta || p1 < span.tb || p1 >= targetLength) {
        return false;
    }
    const long q0 = std::max<long>(0, span.qa - kMargin);
    const long q1 = std::min<long>(queryLength - 1, span.qb + kMargin);
    const long t0 = std::max<long>(0, span.ta - kMargin);
    const long t1 = std::min<long>(targetLength - 1, span.tb + kMargin);
    // The first window must hold the entire query, so the hit may leave at most kMargin letters of
    // it unaligned on either side.
    if (q0 != 0 || q1 != queryLength - 1) {
        return false;
    }
    // The end side reads target rows up to kBand past the query's end
    // on its diagonal, the start side as far before: the window and the
    // piece must end alike there.
    const long endReach = span.ta + (queryLength - span.qa) - 1 + kBand;
    // For a query of 500 letters and a hit from query 20 to 479 on target 1000 to 1459, endReach
    // is 1543 and startReach is 916.
    const long startReach = span.tb - span.qb - kBand;
    // Ends beyond the reach are clamped to it and so count as alike: in that example a piece
    // ending at 1600 and a window ending at 1715 both give 1543.
    if (std::min(t1, endReach) != std::min(p1, endReach) || std::max(t0, startReach) != std::max(p0, startReach)) {
        return false;
    }
    const std::string &q = query.strand(span.minus);
    // These mappings also serve asItStands(), which scores the path on whatever the aligner and
    // targetSeq hold.
    querySeq.mapSequence(0, 0, q.data(), static_cast<unsigned int>(queryLength));
    targetSeq.mapSequence(0, hit.dbKey, target + t0, static_cast<unsigned int>(t1 - t0 + 1));
    aligner.initQuery(&querySeq);
    int qs = 0, ts = 0, qe = 0, te = 0;
    if (!aligner.extensionStart(&targetSeq, static_cast<int>(span.diagonal() + t0), qs, ts, qe, te) || qs != span.qa ||
        ts + t0 != span.ta || qe != span.qb || te + t0 != span.tb) {
        return false;
    }
    // the window's ends may bound the alignment: the realignment would widen it
    if (nearEdge(span.ta, span.tb, t0, t1, targetLength, settings.zdrop)) {
        return false;
    }
    return asItStands(span, hit, queryLength, static_cast<int>(t0), targetLength, out);
}

// Both ORF ranges must span their full sequences. No extension is run then: the stored path is
// only scored again and checked.
bool PieceRealigner::wholePair(const QueryStrands &query, const Placed &span, const Matcher::result_t &hit,
                               const char *target, int targetLength, Matcher::result_t &out) {
    const int queryLength = static_cast<int>(query.forward.size());
    if (hit.backtrace.empty() || hit.queryOrfStartPos < 0 || hit.queryOrfEndPos < 0 ||
        std::abs(hit.queryOrfEndPos - hit.queryOrfStartPos) + 1 != queryLength || hit.dbOrfStartPos < 0 ||
        hit.dbOrfEndPos < 0 || std::min(hit.dbOrfStartPos, hit.dbOrfEndPos) != 0 ||
        std::max(hit.dbOrfStartPos, hit.dbOrfEndPos) != targetLength - 1) {
        return false;
    }
    const std::string &q = query.strand(span.minus);
    querySeq.mapSequence(0, 0, q.data(), static_cast<unsigned int>(queryLength));
    targetSeq.mapSequence(0, hit.dbKey, target, static_cast<unsigned int>(targetLength));
    aligner.initQuery(&querySeq);
    return asItStands(span, hit, queryLength, 0, targetLength, out);
}

// The caller must have mapped the query strand and the target from t0 and called initQuery()
// first. On false, out is not written.
bool PieceRealigner::asItStands(const Placed &span, const Matcher::result_t &hit, int queryLength, int t0,
                                int targetLength, Matcher::result_t &out) {
    const int qs = span.qa, ts = span.ta - t0, qe = span.qb, te = span.tb - t0;
    const std::string path = Matcher::uncompressAlignment(hit.backtrace);
    int32_t raw = 0;
    int identical = 0;
    // a record the search aligned with this scoring scores so (not one
    // written with other options or by hand)
    if (!aligner.scorePath(&targetSeq, path, qs, ts, raw, identical) || raw <= 0 ||
        static_cast<int>(settings.evaluer->computeBitScore(static_cast<uint32_t>(raw)) + 0.5) != hit.score) {
        return false;
    }
    // the path must lead from the hit's start to its end
    long qn = 0, tn = 0;
    for (char c : path) {
        qn += c != 'D';
        tn += c != 'I';
    }
    if (qs + qn - 1 != qe || ts + tn - 1 != te) {
        return false;
    }
    out = hit;
    out.qLen = queryLength;
    out.dbLen = targetLength;
    out.alnLength = static_cast<int>(path.size());
    out.score = static_cast<int>(settings.evaluer->computeBitScore(static_cast<uint32_t>(raw)) + 0.5);
    out.eval = settings.evaluer->computeEvalue(static_cast<uint32_t>(raw), queryLength);
    out.seqId = Util::computeSeqId(settings.seqIdMode, identical, queryLength, targetLength, out.alnLength);
    // The span's query positions ascend on both strands, whereas the hit's run backwards on the
    // minus strand.
    out.qcov = SmithWaterman::computeCov(static_cast<unsigned int>(span.qa), static_cast<unsigned int>(span.qb),
                                         static_cast<unsigned int>(queryLength));
    out.dbcov = SmithWaterman::computeCov(static_cast<unsigned int>(span.ta), static_cast<unsigned int>(span.tb),
                                          static_cast<unsigned int>(targetLength));
    out.backtrace = Matcher::compressAlignment(path);
    return true;
}

} // namespace piecejoin
