// Chaining of piece hits and their alignment on the whole sequences (see
// PieceChains.h).
#include "result/PieceChains.h"

#include "DBReader.h"
#include "EvalueComputation.h"
#include "StripedSmithWaterman.h"
#include "result/PieceRealigner.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace piecejoin {

// The diagonal is compared with the part added last, not with the first or best one, so a chain
// may drift step by step: parts on diagonals 0, kNear and 2 * kNear can all join. No lower bound
// on p.qa is tested, because hits arrive in rising query start.
bool Chain::continuedBy(const Placed &p, const std::vector<Placed> &placed) const {
    const Placed &last = placed[parts.back()];
    return std::abs(p.diagonal() - last.diagonal()) <= kNear && p.qa <= span.qb + kNear && p.ta <= span.tb + kNear &&
           p.tb >= span.ta - kNear;
}

// One pass over the sorted hits. `open` holds indices into `chains` rather than pointers, since
// growing `chains` may move its elements. The sort by target, strand and query start is a
// precondition: a chain dropped from `open` never gets another hit.
std::vector<Chain> chainHits(const std::vector<Placed> &placed, const std::vector<Matcher::result_t> &hits) {
    std::vector<Chain> chains;
    std::vector<size_t> open;
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed &p = placed[i];
        size_t kept = 0;
        size_t into = SIZE_MAX;
        int nearest = INT_MAX;
        for (size_t c : open) {
            const Chain &chain = chains[c];
            // A later hit cannot return to an earlier target or strand, nor start further left, so
            // a chain failing here is finished for good.
            if (chain.span.target != p.target || chain.span.minus != p.minus || chain.span.qb + kNear < p.qa) {
                continue;
            }
            // Compacts `open` in place while it is being read; kept never passes the read
            // position, so no unread entry is overwritten.
            open[kept++] = c;
            const int off = std::abs(p.diagonal() - placed[chain.parts.back()].diagonal());
            // The strict comparison lets the earliest chain win when two lie equally near.
            if (chain.continuedBy(p, placed) && off < nearest) {
                nearest = off;
                into = c;
            }
        }
        open.resize(kept);
        if (into == SIZE_MAX) {
            open.push_back(chains.size());
            // The new span is a copy of p, so it also carries the target and strand that later
            // hits are matched against.
            chains.push_back(Chain{{i}, i, p, !hits[p.hit].backtrace.empty()});
            continue;
        }
        Chain &c = chains[into];
        c.parts.push_back(i);
        c.span.qb = std::max(c.span.qb, p.qb);
        // The target start can move left although the query start cannot: a later hit on a nearby
        // diagonal may begin earlier in the target. That is why span.qa is not updated here.
        c.span.ta = std::min(c.span.ta, p.ta);
        c.span.tb = std::max(c.span.tb, p.tb);
        // On equal scores the earlier part stays the best.
        if (hits[p.hit].score > hits[placed[c.best].hit].score) {
            c.best = i;
        }
        c.backtraceWanted = c.backtraceWanted || !hits[p.hit].backtrace.empty();
    }
    return chains;
}

Matcher::result_t asFound(const Matcher::result_t &h, const Placed &p, int queryLength, int targetLength,
                          const JoinSettings &s) {
    Matcher::result_t r = h;
    // The evaluer must match the kind of scoring, as it turns the bit score back into a raw score
    // before the e-value is computed.
    const EvalueComputation *e = s.gapped ? s.evaluer.get() : s.ungappedEvaluer;
    r.eval = e->computeEvalue(e->computeRawScoreFromBitScore(h.score), queryLength);
    r.qcov = SmithWaterman::computeCov(static_cast<unsigned int>(p.qa), static_cast<unsigned int>(p.qb),
                                       static_cast<unsigned int>(queryLength));
    r.dbcov = SmithWaterman::computeCov(static_cast<unsigned int>(p.ta), static_cast<unsigned int>(p.tb),
                                        static_cast<unsigned int>(targetLength));
    return r;
}

namespace {
// The columns of a part's path before and after the alignment made from it
// (start cell, path): the aligner cuts a path where its score falls deeper
// than the z-drop (an inversion or a rearrangement inside a gapless hit), and
// the sides it leaves are aligned on their own, so that no homology of the
// part is lost. None when the alignment does not start on the path.
std::vector<std::pair<Placed, std::string>> sidesLeft(const Placed &p, const std::string &path, const Placed &made) {
    std::vector<std::pair<Placed, std::string>> sides;
    // A first beyond path.size() means that the start cell has not been met; last at path.size()
    // means that nothing is left behind the alignment.
    size_t first = path.size() + 1, last = path.size();
    int q = p.qa, t = p.ta;
    // An alignment that begins at or before the part in both sequences leaves no side in front of
    // it.
    if (made.qa <= p.qa && made.ta <= p.ta) {
        first = 0;
    }
    for (size_t k = 0; k < path.size(); ++k) {
        if (first > path.size() && q == made.qa && t == made.ta) {
            first = k;
        }
        q += path[k] != 'D';
        t += path[k] != 'I';
        if (first <= k && q - 1 == made.qb && t - 1 == made.tb) {
            last = k + 1;
            break;
        }
    }
    if (first > path.size()) {
        return sides;
    }
    // With a path of 8 M from query 10 and target 110, and an alignment over 13..15 and 113..115,
    // first is 3 and last is 6. The sides become query 10..12 with target 110..112, and query
    // 16..17 with target 116..117.
    auto side = [&](size_t from, size_t to) {
        // Drops an empty range as well as one made of gaps only, since neither holds an aligned
        // pair to seed from.
        if (path.find('M', from) >= to) {
            return;
        }
        Placed s = p;
        int sq = p.qa, st = p.ta;
        for (size_t k = 0; k < from; ++k) {
            sq += path[k] != 'D';
            st += path[k] != 'I';
        }
        s.qa = sq;
        s.ta = st;
        for (size_t k = from; k < to; ++k) {
            sq += path[k] != 'D';
            st += path[k] != 'I';
        }
        s.qb = sq - 1;
        s.tb = st - 1;
        sides.emplace_back(s, path.substr(from, to - from));
    };
    side(0, first);
    side(last, path.size());
    return sides;
}
} // namespace

// Appends to out and wanted in step, one flag per record. Each chain yields at least one record:
// if its joint alignment is not taken, `made` is empty and the first part is written by itself.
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
        // Only a lone hit can be tried for reuse as it stands; several parts need a new alignment
        // to become one.
        found = !settings.realignAll && single &&
                realigner.unchanged(query, chain.span, part, target, targetLength, aligned);
        // gapped alignments keep their paths until the join has compared
        // them (see join), then only those wanted
        found = found || realigner.align(query, chain.span, Seed{diagonal, false, nullptr}, part, target, targetLength,
                                         true, aligned);
    } else {
        found = realigner.alignUngapped(query, chain.span, diagonal, part, target, targetLength, chain.backtraceWanted,
                                        aligned);
    }
    std::vector<Placed> made;
    // Without realignAll, a joint alignment scoring below the best part is discarded, and the
    // parts are then handled one by one.
    if (found && (settings.realignAll || aligned.score >= part.score)) {
        out.push_back(aligned);
        wanted.push_back(chain.backtraceWanted);
        // `made` collects the spans written so far for the containment tests below; the hit index
        // 0 is only a filler.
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
        std::vector<std::pair<Placed, std::string>> sides;
        if (!settings.gapped) {
            // For a lone ungapped hit the attempt above already used this same span and diagonal,
            // so it is not repeated and the hit is kept as found.
            own = !single && realigner.alignUngapped(query, p, p.diagonal(), h, target, targetLength,
                                                     !h.backtrace.empty(), aligned);
        } else if (!h.backtrace.empty()) {
            const std::string path = Matcher::uncompressAlignment(h.backtrace);
            own = realigner.align(query, p, Seed{p.diagonal(), false, &path}, h, target, targetLength, true, aligned);
            if (own) {
                sides = sidesLeft(p, path, place(aligned, 0, static_cast<unsigned int>(queryLength)));
            }
        }
        // Reached by a part without a path and by one whose path gave no alignment; `sides` is
        // empty in both cases.
        if (settings.gapped && !own) {
            own = realigner.align(query, p, Seed{p.diagonal(), true, nullptr}, h, target, targetLength, true, aligned);
        }
        out.push_back(own ? aligned : asFound(h, p, queryLength, targetLength, settings));
        // An ungapped record or one kept as found already has the backtrace it should have, so
        // nothing is to be cleared later. A gapped one was aligned with its path regardless, and
        // keeps it only if the hit came with one.
        wanted.push_back(!own || !h.backtrace.empty() || !settings.gapped);
        made.push_back(place(out.back(), 0, static_cast<unsigned int>(queryLength)));
        // A work list: aligning a side may leave sides of its own. Each of these is shorter than
        // the path it was cut from, so the loop ends.
        while (!sides.empty()) {
            // Copied, not referenced: pop_back destroys the element, and the seed below points to
            // this string.
            const std::pair<Placed, std::string> side = sides.back();
            sides.pop_back();
            bool sideHeld = false;
            for (const Placed &m : made) {
                sideHeld = sideHeld || contains(m, side.first);
            }
            // A side that cannot be aligned is simply dropped, as its part already has a record in
            // out.
            if (sideHeld || !realigner.align(query, side.first, Seed{side.first.diagonal(), false, &side.second}, h,
                                             target, targetLength, true, aligned)) {
                continue;
            }
            out.push_back(aligned);
            wanted.push_back(true);
            made.push_back(place(aligned, 0, static_cast<unsigned int>(queryLength)));
            for (auto &rest : sidesLeft(side.first, side.second, made.back())) {
                sides.push_back(rest);
            }
        }
    }
}

} // namespace piecejoin
