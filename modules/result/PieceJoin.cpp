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
#include <numeric>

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

bool overlaps(const Placed &a, const Placed &b) {
    return a.target == b.target && a.minus == b.minus && std::abs(a.diagonal() - b.diagonal()) <= kNear &&
           a.qa <= b.qb && b.qa <= a.qb && a.ta <= b.tb && b.ta <= a.tb;
}

} // namespace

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

    void setQuery(const char *letters, unsigned int length) {
        forward.assign(letters, length);
        reverse.resize(length);
        const NucleotideMatrix *m = static_cast<const NucleotideMatrix *>(settings.matrix);
        for (unsigned int i = 0; i < length; ++i) {
            const int code = m->letterToCode[static_cast<unsigned char>(letters[i])];
            reverse[length - 1 - i] = m->codeToLetter[m->reverseResidue(std::min(code, m->alphabetSize - 1))];
        }
        // The search aligned the minus strand on the query's reverse
        // complement as the frames are cut (IUPAC complements); where that
        // reads other codes than this one, no hit of that strand is taken as
        // found.
        reverseAsSearched = true;
        for (unsigned int i = 0; i < length && reverseAsSearched; ++i) {
            const unsigned char c =
                Orf::iupacReverseComplementTable[static_cast<unsigned char>(letters[length - 1 - i])];
            reverseAsSearched = extensionCode(c == '.' ? 'N' : c) == extensionCode(reverse[i]);
        }
    }

    // The alignment of the span of `part` (its template for key and ORF
    // columns), seeded on `diagonal`; false when there is none.
    bool align(const Placed &span, int diagonal, const Matcher::result_t &part, const char *target, int targetLength,
               bool backtraceWanted, Matcher::result_t &out) {
        const int queryLength = static_cast<int>(forward.size());
        const std::string &q = span.minus ? reverse : forward;
        for (long margin = kMargin;; margin *= 4) {
            const int q0 = static_cast<int>(std::max<long>(0, span.qa - margin));
            const int q1 = static_cast<int>(std::min<long>(queryLength - 1, span.qb + margin));
            const int t0 = static_cast<int>(std::max<long>(0, span.ta - margin));
            const int t1 = static_cast<int>(std::min<long>(targetLength - 1, span.tb + margin));
            querySeq.mapSequence(0, 0, q.data() + q0, static_cast<unsigned int>(q1 - q0 + 1));
            targetSeq.mapSequence(0, part.dbKey, target + t0, static_cast<unsigned int>(t1 - t0 + 1));
            aligner.initQuery(&querySeq);
            backtrace.clear();
            const int seed = diagonal - q0 + t0;
            s_align a = aligner.align(&targetSeq, seed, false, backtrace,
                                      const_cast<EvalueComputation *>(settings.evaluer), false);
            delete[] a.cigar;
            if (a.qStartPos < 0 || a.dbStartPos < 0 || a.score == 0) {
                return false;
            }
            const bool cut = (a.qStartPos == 0 && q0 > 0) || (a.qEndPos == q1 - q0 && q1 < queryLength - 1) ||
                             (a.dbStartPos == 0 && t0 > 0) || (a.dbEndPos == t1 - t0 && t1 < targetLength - 1);
            if (cut) {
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
    bool alignUngapped(const Placed &span, int diagonal, const Matcher::result_t &part, const char *target,
                       int targetLength, bool backtraceWanted, Matcher::result_t &out) const {
        const int queryLength = static_cast<int>(forward.size());
        const std::string &q = span.minus ? reverse : forward;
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
    bool unchanged(const Placed &span, const Matcher::result_t &hit, const char *target, int targetLength,
                   Matcher::result_t &out) {
        const int queryLength = static_cast<int>(forward.size());
        if (hit.backtrace.empty() || (span.minus && !reverseAsSearched) || hit.queryOrfStartPos < 0 ||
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
        const std::string &q = span.minus ? reverse : forward;
        querySeq.mapSequence(0, 0, q.data(), static_cast<unsigned int>(queryLength));
        targetSeq.mapSequence(0, hit.dbKey, target + t0, static_cast<unsigned int>(t1 - t0 + 1));
        aligner.initQuery(&querySeq);
        int qs = 0, ts = 0, qe = 0, te = 0;
        if (!aligner.extensionStart(&targetSeq, static_cast<int>(span.diagonal() + t0), qs, ts, qe, te) ||
            qs != span.qa || ts + t0 != span.ta || qe != span.qb || te + t0 != span.tb) {
            return false;
        }
        // the window's ends bound the alignment: the realignment would widen it
        if ((span.ta == t0 && t0 > 0) || (span.tb == t1 && t1 < targetLength - 1)) {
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
    int extensionCode(char c) const {
        const unsigned int code = settings.matrix->letterToCode[static_cast<unsigned char>(c)];
        const unsigned int x = settings.matrix->letterToCode[static_cast<unsigned char>('X')];
        const unsigned int known = code < static_cast<unsigned int>(settings.matrix->alphabetSize) ? code : x;
        return static_cast<int>(std::min(known, 4u));
    }

    static unsigned int letter(char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 123 ? u : static_cast<unsigned int>('X');
    }

    const JoinSettings &settings;
    BandedNucleotideAligner aligner;
    Sequence querySeq;
    Sequence targetSeq;
    std::string forward;
    std::string reverse;
    std::string backtrace;
    std::vector<int8_t> letterScores;
    bool reverseAsSearched = false;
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

PieceJoiner::PieceJoiner(const JoinSettings &s) : settings(s), realigner(new PieceRealigner(s)) {}

PieceJoiner::~PieceJoiner() {
    delete realigner;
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
    realigner->setQuery(query, queryLength);
    std::vector<Matcher::result_t> joined;
    for (size_t first = 0; first < placed.size();) {
        // A chain: hits that continue the span within the band.
        Placed span = placed[first];
        size_t best = first;
        size_t last = first;
        bool backtraceWanted = !hits[placed[first].hit].backtrace.empty();
        size_t next = first + 1;
        for (; next < placed.size(); ++next) {
            const Placed &p = placed[next];
            const Placed &prev = placed[last];
            const bool continues = p.target == span.target && p.minus == span.minus &&
                                   std::abs(p.diagonal() - prev.diagonal()) <= kNear && p.qa <= span.qb + kNear &&
                                   p.ta <= span.tb + kNear && p.tb >= span.ta - kNear;
            if (!continues) {
                break;
            }
            span.qb = std::max(span.qb, p.qb);
            span.ta = std::min(span.ta, p.ta);
            span.tb = std::max(span.tb, p.tb);
            if (hits[p.hit].score > hits[placed[best].hit].score) {
                best = next;
            }
            backtraceWanted = backtraceWanted || !hits[p.hit].backtrace.empty();
            last = next;
        }
        const Matcher::result_t &part = hits[placed[best].hit];
        const size_t targetId = targets.getId(part.dbKey);
        const char *target = targets.getData(targetId, thread);
        const int targetLength = static_cast<int>(targets.getSeqLen(targetId));
        // A joined alignment scores at least as its best part; one that does
        // not is no continuation of the parts (they may not lie where their
        // records say), and the parts stay as they were found.
        Matcher::result_t aligned;
        bool found = false;
        if (settings.gapped) {
            found = !settings.realignAll && next == first + 1 &&
                    realigner->unchanged(span, part, target, targetLength, aligned);
            found = found ||
                realigner->align(span, placed[best].diagonal(), part, target, targetLength, backtraceWanted, aligned);
        } else {
            found = realigner->alignUngapped(span, placed[best].diagonal(), part, target, targetLength, backtraceWanted,
                                             aligned);
        }
        if (found && (settings.realignAll || aligned.score >= part.score)) {
            if (accepted(aligned, settings)) {
                joined.push_back(aligned);
            }
        } else {
            for (size_t k = first; k < next; ++k) {
                joined.push_back(hits[placed[k].hit]);
            }
        }
        first = next;
    }
    // An alignment found from two pieces (or two parts that aligned into one)
    // is kept once: the better of overlapping ones on one diagonal.
    std::vector<size_t> order(joined.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return Matcher::compareHits(joined[a], joined[b]); });
    std::vector<Placed> taken;
    hits.swap(kept);
    for (size_t i : order) {
        const Placed p = place(joined[i], i, queryLength);
        bool duplicate = false;
        for (const Placed &t : taken) {
            duplicate = duplicate || overlaps(p, t);
        }
        if (!duplicate) {
            taken.push_back(p);
            hits.push_back(joined[i]);
        }
    }
}
