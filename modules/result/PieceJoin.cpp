// Joining of nucleotide piece hits into alignments of the whole sequences.
#include "result/PieceJoin.h"

#include "Alignment.h"
#include "BandedNucleotideAligner.h"
#include "DBReader.h"
#include "Dbtype.h"
#include "EvalueComputation.h"
#include "NucleotideMatrix.h"
#include "Orf.h"
#include "Parameters.h"
#include "Sequence.h"
#include "StripedSmithWaterman.h"
#include "Util.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <numeric>
#ifdef _OPENMP
#include <omp.h>
#endif

namespace {
// How far apart two hits' diagonals and spans may lie and still be parts of
// one alignment: the aligner's band.
const int kNear = 64;
// Context aligned beyond the joined span, so that the extension stops where
// it stops on the whole sequences (far more than the columns of unrelated
// sequence that take an extension below --zdrop); grown when the alignment
// reaches it. The extension's cost grows with the window.
const int kMargin = 256;
// The aligner's band (BandedNucleotideAligner's extensions).
const int kBand = 64;

// Whether an alignment [s, e] of a window [w0, w1] of a sequence of `length`
// letters may have been stopped by the window: an extension runs on past its
// best cell until the score falls more than the z-drop below it, and its band
// reads kBand letters ahead, so an end that close to an edge beyond which the
// sequence goes on may be the edge's doing (a mismatch in the edge column
// ends a local alignment just inside it).
bool nearEdge(long s, long e, long w0, long w1, long length, int zdrop) {
    const long reach = kBand + std::max(zdrop, 0);
    return (s - w0 < reach && w0 > 0) || (w1 - e < reach && w1 < length - 1);
}

// A hit in the query's search orientation: the minus strand counts on the
// reverse complement of the query, where the search aligned it.
struct Placed {
    size_t hit;
    unsigned int target;
    bool minus;
    int qa, qb, ta, tb;
    int diagonal() const { return qa - ta; }
};

Placed place(const Matcher::result_t &h, size_t index, unsigned int queryLength) {
    const bool minus = h.qStartPos > h.qEndPos;
    const int last = static_cast<int>(queryLength) - 1;
    return Placed{
        index,        h.dbKey,   minus, minus ? last - h.qStartPos : h.qStartPos, minus ? last - h.qEndPos : h.qEndPos,
        h.dbStartPos, h.dbEndPos};
}

// Hits that the aligner can place again: computed starts, a forward target
// and positions on the query's single copy.
bool placeable(const Matcher::result_t &h, unsigned int queryLength, int targetLength) {
    return h.qStartPos >= 0 && h.qEndPos >= 0 && h.dbStartPos >= 0 && h.dbStartPos <= h.dbEndPos &&
           std::max(h.qStartPos, h.qEndPos) < static_cast<int>(queryLength) && h.dbEndPos < targetLength;
}

// The search's thresholds (the ungapped rescoring allows float rounding on
// the identity).
bool accepted(Matcher::result_t &r, const JoinSettings &s) {
    if (s.gapped) {
        return Alignment::checkCriteria(r, false, s.evalThr, s.seqIdThr, s.alnLenThr, s.covMode, s.covThr);
    }
    return r.alnLength >= s.alnLenThr && Util::hasCoverage(s.covThr, s.covMode, r.qcov, r.dbcov) &&
           r.seqId >= s.seqIdThr - FLT_EPSILON && r.eval <= s.evalThr;
}

// Whether a's spans hold b's (give or take the band), on one target and
// strand.
bool contains(const Placed &a, const Placed &b) {
    return a.target == b.target && a.minus == b.minus && b.qa >= a.qa - kNear && b.qb <= a.qb + kNear &&
           b.ta >= a.ta - kNear && b.tb <= a.tb + kNear;
}

// Whether b is an alignment a holds already (a found from another piece, or
// from another part of one chain): b lies within a, or shares with a, on a
// near diagonal, all but a tenth of its query span. Alignments that only
// overlap (one ends where the band ends it, the next goes on) are aligned as
// one where they cross (see join).
bool duplicateOf(const Placed &b, const Placed &a) {
    if (contains(a, b)) {
        return true;
    }
    const int shared = std::min(a.qb, b.qb) - std::max(a.qa, b.qa) + 1;
    return a.target == b.target && a.minus == b.minus && std::abs(a.diagonal() - b.diagonal()) <= kNear &&
           a.ta <= b.tb && b.ta <= a.tb && 10 * static_cast<long>(shared) >= 9L * (b.qb - b.qa + 1);
}

} // namespace

// The query contig as the search aligned it: forward letters and the
// reverse complement of the minus strand.
struct QueryStrands {
    std::string forward;
    std::string reverse;
    // whether the frames the search cut read the reverse complement as
    // `reverse` does (IUPAC complements): else no minus-strand hit is taken
    // as found
    bool reverseAsSearched = true;

    QueryStrands(const char *letters, unsigned int length, const BaseMatrix *matrix) : forward(letters, length) {
        reverse.resize(length);
        const NucleotideMatrix *m = static_cast<const NucleotideMatrix *>(matrix);
        for (unsigned int i = 0; i < length; ++i) {
            const int code = m->letterToCode[static_cast<unsigned char>(letters[i])];
            reverse[length - 1 - i] = m->codeToLetter[m->reverseResidue(std::min(code, m->alphabetSize - 1))];
        }
        for (unsigned int i = 0; i < length && reverseAsSearched; ++i) {
            const unsigned char c =
                Orf::iupacReverseComplementTable[static_cast<unsigned char>(letters[length - 1 - i])];
            reverseAsSearched = extensionCode(matrix, c == '.' ? 'N' : c) == extensionCode(matrix, reverse[i]);
        }
    }
    const std::string &strand(bool minus) const { return minus ? reverse : forward; }

    static int extensionCode(const BaseMatrix *matrix, char c) {
        const unsigned int code = matrix->letterToCode[static_cast<unsigned char>(c)];
        const unsigned int x = matrix->letterToCode[static_cast<unsigned char>('X')];
        const unsigned int known = code < static_cast<unsigned int>(matrix->alphabetSize) ? code : x;
        return static_cast<int>(std::min(known, 4u));
    }
};

// Where the aligner starts: as the search seeds it, on a diagonal; extended
// from the end of a span that is one alignment (fromEnd); or extended from
// both ends of a known alignment path of the span.
struct Seed {
    int diagonal;
    bool fromEnd;
    const std::string *path;
};

class PieceRealigner {
  public:
    PieceRealigner(const JoinSettings &s)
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

    // The alignment of the span of `part` (its template for key and ORF
    // columns) on the whole sequences, with the window about the span grown
    // until the alignment does not reach its edge; false when there is none.
    bool align(const QueryStrands &query, const Placed &span, const Seed &seed, const Matcher::result_t &part,
               const char *target, int targetLength, bool backtraceWanted, Matcher::result_t &out) {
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
            backtrace.clear();
            EvalueComputation *evaluer = const_cast<EvalueComputation *>(settings.evaluer.get());
            s_align a;
            if (seed.path != nullptr) {
                a = aligner.alignAround(&targetSeq, *seed.path, span.qa - q0, span.ta - t0, backtrace, evaluer);
            } else if (seed.fromEnd) {
                a = aligner.alignFrom(&targetSeq, span.qb - q0, span.tb - t0, backtrace, evaluer);
            } else {
                a = aligner.align(&targetSeq, seed.diagonal - q0 + t0, false, backtrace, evaluer, false);
            }
            delete[] a.cigar;
            if (a.qStartPos < 0 || a.dbStartPos < 0 || a.score == 0) {
                return false;
            }
            if (nearEdge(q0 + a.qStartPos, q0 + a.qEndPos, q0, q1, queryLength, settings.zdrop) ||
                nearEdge(t0 + a.dbStartPos, t0 + a.dbEndPos, t0, t1, targetLength, settings.zdrop)) {
                continue;
            }
            const int qs = q0 + a.qStartPos;
            const int qe = q0 + a.qEndPos;
            out = part;
            out.qStartPos = span.minus ? queryLength - 1 - qs : qs;
            out.qEndPos = span.minus ? queryLength - 1 - qe : qe;
            out.dbStartPos = t0 + a.dbStartPos;
            out.dbEndPos = t0 + a.dbEndPos;
            out.qLen = queryLength;
            out.dbLen = targetLength;
            out.alnLength = static_cast<int>(backtrace.size());
            out.score = static_cast<int>(settings.evaluer->computeBitScore(a.score) + 0.5);
            out.eval = settings.evaluer->computeEvalue(a.score, queryLength);
            out.seqId =
                Util::computeSeqId(settings.seqIdMode, a.identicalCount, queryLength, targetLength, out.alnLength);
            out.qcov = SmithWaterman::computeCov(static_cast<unsigned int>(qs), static_cast<unsigned int>(qe),
                                                 static_cast<unsigned int>(queryLength));
            out.dbcov = SmithWaterman::computeCov(static_cast<unsigned int>(out.dbStartPos),
                                                  static_cast<unsigned int>(out.dbEndPos),
                                                  static_cast<unsigned int>(targetLength));
            if (backtraceWanted) {
                out.backtrace = Matcher::compressAlignment(backtrace);
            } else {
                out.backtrace.clear();
            }
            return true;
        }
    }

    // The best ungapped segment of the diagonal about the span (the best local run
    // of letter scores, reset at 0), as the ungapped rescoring finds it on
    // the whole sequences; false when there is none.
    bool alignUngapped(const QueryStrands &query, const Placed &span, int diagonal, const Matcher::result_t &part,
                       const char *target, int targetLength, bool backtraceWanted, Matcher::result_t &out) const {
        const int queryLength = static_cast<int>(query.forward.size());
        const std::string &q = query.strand(span.minus);
        const long d = diagonal;
        // target positions t whose query position t + d lies on the query
        const long first = std::max(0L, -d);
        const long last = std::min<long>(targetLength - 1, queryLength - 1 - d);
        for (long margin = kMargin;; margin *= 4) {
            const long t0 = std::max(first, span.ta - margin);
            const long t1 = std::min(last, span.tb + margin);
            int running = 0, best = 0;
            long reset = t0 - 1, start = -1, end = -1;
            for (long t = t0; t <= t1; ++t) {
                const int x = running + letterScores[letter(q[t + d]) * 123 + letter(target[t])];
                if (x <= 0) {
                    reset = t;
                }
                running = std::max(x, 0);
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

    // A hit that the aligner on the whole sequences finds as it stands: the
    // hit was aligned whole on its pieces (the query not cut, the target
    // piece reaching as far as both extensions read), and on the window the
    // realignment opens first, the seed segment ends where the hit ends and
    // the start-side extension picks the hit's start. The end-side extension
    // from that start then reads the same letters as on the piece, and so
    // finds the hit again (or, had it fallen short of the segment end on the
    // piece, falls short here too and the start side's path is taken, which
    // reads the same letters on both); only score and e-value change, to
    // those of the whole target database. False when that cannot be shown:
    // the hit is aligned again.
    bool unchanged(const QueryStrands &query, const Placed &span, const Matcher::result_t &hit, const char *target,
                   int targetLength, Matcher::result_t &out) {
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
        if (q0 != 0 || q1 != queryLength - 1) {
            return false;
        }
        // The end side reads target rows up to kBand past the query's end
        // on its diagonal, the start side as far before: the window and the
        // piece must end alike there.
        const long endReach = span.ta + (queryLength - span.qa) - 1 + kBand;
        const long startReach = span.tb - span.qb - kBand;
        if (std::min(t1, endReach) != std::min(p1, endReach) || std::max(t0, startReach) != std::max(p0, startReach)) {
            return false;
        }
        const std::string &q = query.strand(span.minus);
        querySeq.mapSequence(0, 0, q.data(), static_cast<unsigned int>(queryLength));
        targetSeq.mapSequence(0, hit.dbKey, target + t0, static_cast<unsigned int>(t1 - t0 + 1));
        aligner.initQuery(&querySeq);
        int qs = 0, ts = 0, qe = 0, te = 0;
        if (!aligner.extensionStart(&targetSeq, static_cast<int>(span.diagonal() + t0), qs, ts, qe, te) ||
            qs != span.qa || ts + t0 != span.ta || qe != span.qb || te + t0 != span.tb) {
            return false;
        }
        // the window's ends may bound the alignment: the realignment would widen it
        if (nearEdge(span.ta, span.tb, t0, t1, targetLength, settings.zdrop)) {
            return false;
        }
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
        out.qcov = SmithWaterman::computeCov(static_cast<unsigned int>(span.qa), static_cast<unsigned int>(span.qb),
                                             static_cast<unsigned int>(queryLength));
        out.dbcov = SmithWaterman::computeCov(static_cast<unsigned int>(span.ta), static_cast<unsigned int>(span.tb),
                                              static_cast<unsigned int>(targetLength));
        out.backtrace = Matcher::compressAlignment(path);
        return true;
    }

  private:
    static unsigned int letter(char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 123 ? u : static_cast<unsigned int>('X');
    }

    const JoinSettings &settings;
    BandedNucleotideAligner aligner;
    Sequence querySeq;
    Sequence targetSeq;
    std::string backtrace;
    std::vector<int8_t> letterScores;
};

bool joinsPieceHits(const Parameters &par) {
    return par.mergeQuery == 1 && par.chainAlignments == 0 && !par.wrappedScoring;
}

void PieceJoiner::keepCovered(std::vector<Matcher::result_t> &hits, const std::vector<char> &joinable) const {
    size_t kept = 0;
    for (size_t i = 0; i < hits.size(); ++i) {
        const Matcher::result_t &r = hits[i];
        if (!joinable[i] || (r.alnLength >= settings.alnLenThr &&
                             Util::hasCoverage(settings.covThr, settings.covMode, r.qcov, r.dbcov))) {
            hits[kept++] = r;
        }
    }
    hits.resize(kept);
}


struct JoinEvaluer::Fit {
    size_t targetResidues;
    BaseMatrix *matrix;
    int gapOpen;
    int gapExtend;
    std::once_flag once;
    std::unique_ptr<EvalueComputation> evaluer;
};

JoinEvaluer::JoinEvaluer(const EvalueComputation *ready) : ready(ready) {}

JoinEvaluer::JoinEvaluer(size_t targetResidues, BaseMatrix *matrix, int gapOpen, int gapExtend)
    : ready(nullptr), fit(std::make_shared<Fit>()) {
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
    std::call_once(f.once, [&f] {
        f.evaluer.reset(new EvalueComputation(f.targetResidues, f.matrix, f.gapOpen, f.gapExtend));
    });
    return f.evaluer.get();
}

namespace {
// Chains of a query whose spans add up to this many query letters are
// aligned as tasks that other threads may take.
const long kTaskWork = 20000;

int currentThread() {
#ifdef _OPENMP
    return omp_get_thread_num();
#else
    return 0;
#endif
}

int teamSize() {
#ifdef _OPENMP
    return omp_get_num_threads();
#else
    return 1;
#endif
}

// Hits (indices into the placed hits, in query order) that continue one
// another within the band: one alignment cut at piece ends, or parts of one.
struct Chain {
    std::vector<size_t> parts;
    size_t best; // the part of the best score
    Placed span;
    bool backtraceWanted;

    // Whether p (placed after the parts, on their target and strand)
    // continues the last part's diagonal within the band, where the span ends.
    bool continuedBy(const Placed &p, const std::vector<Placed> &placed) const {
        const Placed &last = placed[parts.back()];
        return std::abs(p.diagonal() - last.diagonal()) <= kNear && p.qa <= span.qb + kNear &&
               p.ta <= span.tb + kNear && p.tb >= span.ta - kNear;
    }
};

// A part the aligner cannot place again, kept as found, but with its
// coverage on the whole sequences and the e-value of the whole target
// database (from its score).
Matcher::result_t asFound(const Matcher::result_t &h, const Placed &p, int queryLength, int targetLength,
                          const JoinSettings &s) {
    Matcher::result_t r = h;
    const EvalueComputation *e = s.gapped ? s.evaluer.get() : s.ungappedEvaluer;
    r.eval = e->computeEvalue(e->computeRawScoreFromBitScore(h.score), queryLength);
    r.qcov = SmithWaterman::computeCov(static_cast<unsigned int>(p.qa), static_cast<unsigned int>(p.qb),
                                       static_cast<unsigned int>(queryLength));
    r.dbcov = SmithWaterman::computeCov(static_cast<unsigned int>(p.ta), static_cast<unsigned int>(p.tb),
                                        static_cast<unsigned int>(targetLength));
    return r;
}

// The alignments of one chain on the whole sequences: the chain aligned as
// one, seeded as the search seeds it. Parts it does not hold (it scores below
// the chain's best part, or the parts drift apart by more than the band) are
// aligned on their own, in query order and passing by parts an alignment made
// before holds: a part with its path is extended from both its ends over the
// whole sequences, one without from its end; so no alignment stops where a
// piece stopped it.
void alignChain(const Chain &chain, const std::vector<Placed> &placed, const std::vector<Matcher::result_t> &hits,
                const QueryStrands &query, PieceRealigner &realigner, DBReader<unsigned int> &targets, int thread,
                const JoinSettings &settings, std::vector<Matcher::result_t> &out, std::vector<char> &wanted) {
    const Matcher::result_t &part = hits[placed[chain.best].hit];
    const size_t targetId = targets.getId(part.dbKey);
    const char *target = targets.getData(targetId, thread);
    const int targetLength = static_cast<int>(targets.getSeqLen(targetId));
    const int queryLength = static_cast<int>(query.forward.size());
    const bool single = chain.parts.size() == 1;
    const int diagonal = placed[chain.best].diagonal();
    Matcher::result_t aligned;
    bool found = false;
    if (settings.gapped) {
        found = !settings.realignAll && single &&
                realigner.unchanged(query, chain.span, part, target, targetLength, aligned);
        // gapped alignments keep their paths until the join has compared
        // them (see join), then only those wanted
        found = found || realigner.align(query, chain.span, Seed{diagonal, false, nullptr}, part, target,
                                         targetLength, true, aligned);
    } else {
        found = realigner.alignUngapped(query, chain.span, diagonal, part, target, targetLength,
                                        chain.backtraceWanted, aligned);
    }
    std::vector<Placed> made;
    if (found && (settings.realignAll || aligned.score >= part.score)) {
        out.push_back(aligned);
        wanted.push_back(chain.backtraceWanted);
        made.push_back(place(aligned, 0, static_cast<unsigned int>(queryLength)));
    }
    for (size_t k : chain.parts) {
        const Placed &p = placed[k];
        bool held = false;
        for (const Placed &m : made) {
            held = held || contains(m, p);
        }
        if (held) {
            continue;
        }
        const Matcher::result_t &h = hits[p.hit];
        bool own = false;
        if (!settings.gapped) {
            own = !single && realigner.alignUngapped(query, p, p.diagonal(), h, target, targetLength,
                                                     !h.backtrace.empty(), aligned);
        } else if (!h.backtrace.empty()) {
            const std::string path = Matcher::uncompressAlignment(h.backtrace);
            own = realigner.align(query, p, Seed{p.diagonal(), false, &path}, h, target, targetLength, true, aligned);
        }
        if (settings.gapped && !own) {
            own = realigner.align(query, p, Seed{p.diagonal(), true, nullptr}, h, target, targetLength, true,
                                  aligned);
        }
        out.push_back(own ? aligned : asFound(h, p, queryLength, targetLength, settings));
        wanted.push_back(!own || !h.backtrace.empty() || !settings.gapped);
        made.push_back(place(out.back(), 0, static_cast<unsigned int>(queryLength)));
    }
}

// The target position of every query position of a gapped alignment (the
// last target letter passed at a query letter against a gap), and whether
// the query letter is aligned to that target letter.
struct Trace {
    std::vector<int> target;
    std::vector<char> matched;
    std::string path;
};

bool trace(const Placed &p, const Matcher::result_t &r, Trace &out) {
    if (r.backtrace.empty()) {
        return false;
    }
    out.path = Matcher::uncompressAlignment(r.backtrace);
    out.target.assign(static_cast<size_t>(p.qb - p.qa + 1), -1);
    out.matched.assign(out.target.size(), 0);
    int q = p.qa, t = p.ta;
    for (char c : out.path) {
        if (c != 'D' && (q < p.qa || q > p.qb)) {
            return false;
        }
        if (c == 'M') {
            out.target[q - p.qa] = t;
            out.matched[q - p.qa] = 1;
        } else if (c == 'I') {
            out.target[q - p.qa] = t - 1;
        }
        q += c != 'D';
        t += c != 'I';
    }
    return q == p.qb + 1 && t == p.tb + 1;
}

// How alignment b (placed, with its record) stands to a, on one target and
// strand: apart (on other diagonals, sharing no more query letters than the
// band is wide, or crossing nowhere: repeats); over one stretch of the query
// within the band of each other and crossing in a column both align, so one
// alignment written twice (Twice); or so, and where `path` (from first's
// start, `span`) follows the one that starts first up to that column and the
// other after it, the two aligned as one (Crossing).
enum class Overlap { Apart, Twice, Crossing };

Overlap overlap(const Placed &a, const Matcher::result_t &ra, const Placed &b, const Matcher::result_t &rb,
                std::string &path, Placed &span) {
    const int lo = std::max(a.qa, b.qa);
    const int hi = std::min(a.qb, b.qb);
    if (a.target != b.target || a.minus != b.minus || hi < lo || a.ta > b.tb + kNear || b.ta > a.tb + kNear) {
        return Overlap::Apart;
    }
    Trace ta, tb;
    if (!trace(a, ra, ta) || !trace(b, rb, tb)) {
        return Overlap::Apart;
    }
    int near = 0;
    int cross = -1;
    const int middle = lo + (hi - lo) / 2;
    for (int q = lo; q <= hi; ++q) {
        const int x = ta.target[q - a.qa];
        const int y = tb.target[q - b.qa];
        near += std::abs(x - y) <= kNear;
        if (x == y && ta.matched[q - a.qa] && tb.matched[q - b.qa] &&
            (cross < 0 || std::abs(q - middle) < std::abs(cross - middle))) {
            cross = q;
        }
    }
    if (near <= kNear || cross < 0) {
        return Overlap::Apart;
    }
    // one holding the other's query span keeps its own path
    const bool aFirst = a.qa < b.qa || (a.qa == b.qa && a.ta <= b.ta);
    const Placed &first = aFirst ? a : b;
    const Placed &second = aFirst ? b : a;
    if (second.qb <= first.qb) {
        return Overlap::Twice;
    }
    // first's columns up to the crossing column, second's after it
    const Trace &f = aFirst ? ta : tb;
    const Trace &g = aFirst ? tb : ta;
    path.clear();
    int q = first.qa;
    size_t k = 0;
    for (; k < f.path.size(); ++k) {
        path += f.path[k];
        const bool done = f.path[k] == 'M' && q == cross;
        q += f.path[k] != 'D';
        if (done) {
            break;
        }
    }
    q = second.qa;
    for (k = 0; k < g.path.size(); ++k) {
        const bool done = g.path[k] == 'M' && q == cross;
        q += g.path[k] != 'D';
        if (done) {
            break;
        }
    }
    if (k == g.path.size()) {
        return Overlap::Twice;
    }
    path.append(g.path, k + 1, std::string::npos);
    span = first;
    span.qb = second.qb;
    span.tb = second.tb;
    return Overlap::Crossing;
}
} // namespace

PieceJoiner::PieceJoiner(const JoinSettings &s, int threads) : settings(s) {
    for (int t = 0; t < std::max(1, threads); ++t) {
        realigners.push_back(new PieceRealigner(s));
    }
}

PieceJoiner::~PieceJoiner() {
    for (PieceRealigner *r : realigners) {
        delete r;
    }
}

void PieceJoiner::join(std::vector<Matcher::result_t> &hits, const std::vector<char> &joinable, const char *query,
                       unsigned int queryLength, DBReader<unsigned int> &targets, int thread) {
    std::vector<Placed> placed;
    std::vector<Matcher::result_t> kept;
    for (size_t i = 0; i < hits.size(); ++i) {
        const size_t id = targets.getId(hits[i].dbKey);
        const int targetLength = id == UINT_MAX ? -1 : static_cast<int>(targets.getSeqLen(id));
        if (joinable[i] && placeable(hits[i], queryLength, targetLength)) {
            placed.push_back(place(hits[i], i, queryLength));
        } else {
            kept.push_back(hits[i]);
        }
    }
    if (placed.empty()) {
        return;
    }
    // In query order per target and strand, so that the parts of one
    // alignment follow each other; the input order breaks ties.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        if (a.target != b.target) return a.target < b.target;
        if (a.minus != b.minus) return a.minus < b.minus;
        if (a.qa != b.qa) return a.qa < b.qa;
        return a.ta < b.ta;
    });
    // Each hit continues the open chain of its target and strand whose last
    // part lies nearest its diagonal (the first made of equals), so that hits
    // on other diagonals in between (repeats) do not cut an alignment apart;
    // a chain whose span ends before the hit's start is closed.
    std::vector<Chain> chains;
    std::vector<size_t> open;
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed &p = placed[i];
        size_t kept = 0;
        size_t into = SIZE_MAX;
        int nearest = INT_MAX;
        for (size_t c : open) {
            const Chain &chain = chains[c];
            if (chain.span.target != p.target || chain.span.minus != p.minus || chain.span.qb + kNear < p.qa) {
                continue;
            }
            open[kept++] = c;
            const int off = std::abs(p.diagonal() - placed[chain.parts.back()].diagonal());
            if (chain.continuedBy(p, placed) && off < nearest) {
                nearest = off;
                into = c;
            }
        }
        open.resize(kept);
        if (into == SIZE_MAX) {
            open.push_back(chains.size());
            chains.push_back(Chain{{i}, i, p, !hits[p.hit].backtrace.empty()});
            continue;
        }
        Chain &c = chains[into];
        c.parts.push_back(i);
        c.span.qb = std::max(c.span.qb, p.qb);
        c.span.ta = std::min(c.span.ta, p.ta);
        c.span.tb = std::max(c.span.tb, p.tb);
        if (hits[p.hit].score > hits[placed[c.best].hit].score) {
            c.best = i;
        }
        c.backtraceWanted = c.backtraceWanted || !hits[p.hit].backtrace.empty();
    }
    long work = 0;
    for (const Chain &c : chains) {
        work += c.span.qb - c.span.qa + 1;
    }
    const QueryStrands strands(query, queryLength, settings.matrix);
    // With an aligner for every thread of the team, the chains of a long
    // query go to whichever threads are free, the longest first; each writes
    // its own slot, so the result does not depend on who aligned what.
    const bool everyThread = teamSize() <= static_cast<int>(realigners.size());
    const bool tasks = everyThread && chains.size() > 1 && work >= kTaskWork;
    std::vector<size_t> longestFirst(chains.size());
    std::iota(longestFirst.begin(), longestFirst.end(), 0);
    std::stable_sort(longestFirst.begin(), longestFirst.end(), [&](size_t a, size_t b) {
        return chains[a].span.qb - chains[a].span.qa > chains[b].span.qb - chains[b].span.qa;
    });
    std::vector<std::vector<Matcher::result_t>> aligned(chains.size());
    std::vector<std::vector<char>> wanted(chains.size());
    for (size_t c : longestFirst) {
#pragma omp task if (tasks) default(shared) firstprivate(c)
        {
            const int t = everyThread ? currentThread() : thread;
            alignChain(chains[c], placed, hits, strands, *realigners[everyThread ? t : 0], targets, t, settings,
                       aligned[c], wanted[c]);
        }
    }
#pragma omp taskwait
    // Every record is held to the search's thresholds on the whole sequences;
    // an alignment found from two pieces (or two parts that aligned into
    // one) is kept once: the better of the two.
    std::vector<Matcher::result_t> joined;
    std::vector<char> joinedWanted;
    for (size_t c = 0; c < aligned.size(); ++c) {
        for (size_t k = 0; k < aligned[c].size(); ++k) {
            if (accepted(aligned[c][k], settings)) {
                joined.push_back(aligned[c][k]);
                joinedWanted.push_back(wanted[c][k]);
            }
        }
    }
    std::vector<size_t> order(joined.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return Matcher::compareHits(joined[a], joined[b]); });
    // Two alignments that cross over one stretch of the query within the
    // band of each other are one alignment written twice (the band ended
    // each where the other goes on): they are aligned as one through that
    // column, or the better one is kept when that scores lower.
    std::vector<Placed> taken;
    std::vector<char> takenWanted;
    hits.swap(kept);
    const size_t first = hits.size();
    PieceRealigner &realigner = *realigners[everyThread ? currentThread() : 0];
    std::string path;
    for (size_t i : order) {
        const Placed p = place(joined[i], i, queryLength);
        bool duplicate = false;
        for (size_t k = 0; k < taken.size() && !duplicate; ++k) {
            duplicate = duplicateOf(p, taken[k]);
            Placed span;
            const Overlap o = duplicate || !settings.gapped
                                  ? Overlap::Apart
                                  : overlap(p, joined[i], taken[k], hits[first + k], path, span);
            if (o == Overlap::Apart) {
                continue;
            }
            duplicate = true;
            Matcher::result_t one;
            const size_t id = targets.getId(hits[first + k].dbKey);
            if (o == Overlap::Crossing &&
                realigner.align(strands, span, Seed{span.diagonal(), false, &path}, hits[first + k],
                                targets.getData(id, thread), static_cast<int>(targets.getSeqLen(id)), true, one) &&
                one.score >= hits[first + k].score && accepted(one, settings)) {
                hits[first + k] = one;
                taken[k] = place(one, taken[k].hit, queryLength);
                takenWanted[k] = takenWanted[k] || joinedWanted[i];
            }
        }
        if (!duplicate) {
            taken.push_back(p);
            takenWanted.push_back(joinedWanted[i]);
            hits.push_back(joined[i]);
        }
    }
    for (size_t k = 0; k < taken.size(); ++k) {
        if (!takenWanted[k]) {
            hits[first + k].backtrace.clear();
        }
    }
}
