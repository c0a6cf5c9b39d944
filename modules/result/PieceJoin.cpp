// Joining of nucleotide piece hits into alignments of the whole sequences:
// the hits placed on the whole sequences, chained, each chain aligned again
// (as tasks on a long query), every record held to the thresholds, and
// alignments written twice kept once or aligned as one where they cross.
#include "result/PieceJoin.h"

#include "DBReader.h"
#include "Parameters.h"
#include "Util.h"
#include "result/PieceChains.h"
#include "result/PieceCrossing.h"
#include "result/PieceRealigner.h"
#include "result/PieceSpans.h"
#include "result/SpanIndex.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <numeric>
#include <string>
#ifdef _OPENMP
#include <omp.h>
#endif

using namespace piecejoin;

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

// Whether the caller runs outside any team of more than one thread (a
// module whose one query is its one work item), so that a team of its own
// may align that query's chains.
bool alone() {
#ifdef _OPENMP
    return omp_get_active_level() == 0;
#else
    return true;
#endif
}
} // namespace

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
    const QueryStrands strands(query, queryLength, settings.matrix);
    const bool everyThread = teamSize() <= static_cast<int>(realigners.size());
    PieceRealigner &realigner = *realigners[everyThread ? currentThread() : 0];
    Matcher::result_t whole;
    for (size_t i = 0; i < hits.size(); ++i) {
        const size_t id = targets.getId(hits[i].dbKey);
        const int targetLength = id == UINT_MAX ? -1 : static_cast<int>(targets.getSeqLen(id));
        if (!joinable[i] || !placeable(hits[i], queryLength, targetLength)) {
            kept.push_back(hits[i]);
            continue;
        }
        const Placed p = place(hits[i], i, queryLength);
        // A pair the search aligned whole has its alignments (every one of
        // them, best first) as an uncut search finds them: nothing to join.
        if (settings.gapped && !settings.realignAll &&
            realigner.wholePair(strands, p, hits[i], targets.getData(id, thread), targetLength, whole)) {
            if (accepted(whole, settings)) {
                kept.push_back(whole);
            }
            continue;
        }
        placed.push_back(p);
    }
    if (placed.empty()) {
        hits.swap(kept);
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
    const std::vector<Chain> chains = chainHits(placed, hits);
    long work = 0;
    for (const Chain &c : chains) {
        work += c.span.qb - c.span.qa + 1;
    }
    // With an aligner for every thread of the team, the chains of a long
    // query go to whichever threads are free, the longest first; each writes
    // its own slot, so the result does not depend on who aligned what. A
    // caller that runs alone (one query, one work item) opens a team of one
    // thread per aligner for them.
    const bool worth = chains.size() > 1 && work >= kTaskWork;
    const bool tasks = everyThread && worth;
    const bool ownTeam = tasks && alone() && realigners.size() > 1;
    std::vector<size_t> longestFirst(chains.size());
    std::iota(longestFirst.begin(), longestFirst.end(), 0);
    std::stable_sort(longestFirst.begin(), longestFirst.end(), [&](size_t a, size_t b) {
        return chains[a].span.qb - chains[a].span.qa > chains[b].span.qb - chains[b].span.qa;
    });
    std::vector<std::vector<Matcher::result_t>> aligned(chains.size());
    std::vector<std::vector<char>> wanted(chains.size());
    auto alignChains = [&](bool anyThread) {
        for (size_t c : longestFirst) {
#pragma omp task if (tasks) default(shared) firstprivate(c)
            {
                const int t = anyThread ? currentThread() : thread;
                alignChain(chains[c], placed, hits, strands, *realigners[anyThread ? t : 0], targets, t, settings,
                           aligned[c], wanted[c]);
            }
        }
#pragma omp taskwait
    };
    if (ownTeam) {
#pragma omp parallel num_threads(static_cast<int>(realigners.size()))
#pragma omp single
        alignChains(true);
    } else {
        alignChains(everyThread);
    }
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
    SpanIndex nearTaken;
    hits.swap(kept);
    const size_t first = hits.size();
    std::string path;
    for (size_t i : order) {
        const Placed p = place(joined[i], i, queryLength);
        bool duplicate = false;
        // in the order taken, as a comparison with every one would be: the
        // others lie too far from p to be a duplicate or to cross it
        for (size_t k : nearTaken.near(p)) {
            if (duplicate) {
                break;
            }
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
                joinAtCrossing(realigner, strands, span, path, hits[first + k], targets.getData(id, thread),
                               static_cast<int>(targets.getSeqLen(id)), settings, one)) {
                hits[first + k] = one;
                taken[k] = place(one, taken[k].hit, queryLength);
                nearTaken.add(taken[k], k);
                takenWanted[k] = takenWanted[k] || joinedWanted[i];
            }
        }
        if (!duplicate) {
            nearTaken.add(p, taken.size());
            taken.push_back(p);
            takenWanted.push_back(joinedWanted[i]);
            hits.push_back(joined[i]);
        }
    }
    if (settings.realignAll && settings.gapped) {
        // linsearch seeds a pair once per piece, and only where the index
        // keeps the k-mers: the other copies of a repeat in the target are
        // searched over the whole pair, as the search does on a pair it
        // aligns whole
        addOthers(realigner, strands, targets, thread, first, hits, taken, takenWanted);
    }
    for (size_t k = 0; k < taken.size(); ++k) {
        if (!takenWanted[k]) {
            hits[first + k].backtrace.clear();
        }
    }
}

void PieceJoiner::addOthers(PieceRealigner &realigner, const QueryStrands &strands, DBReader<unsigned int> &targets,
                            int thread, size_t first, std::vector<Matcher::result_t> &hits, std::vector<Placed> &taken,
                            std::vector<char> &takenWanted) const {
    const size_t made = taken.size();
    std::vector<char> done(made, 0);
    std::vector<Matcher::result_t> others;
    for (size_t k = 0; k < made; ++k) {
        if (done[k]) {
            continue;
        }
        // the pair's alignments on this strand, in the order taken (best first)
        std::vector<const Matcher::result_t *> found;
        bool wanted = false;
        for (size_t j = k; j < made; ++j) {
            if (taken[j].target == taken[k].target && taken[j].minus == taken[k].minus) {
                done[j] = 1;
                found.push_back(&hits[first + j]);
                wanted = wanted || takenWanted[j];
            }
        }
        // A query longer than a piece of the target (a genome against a
        // genome) is left as seeded: such a pair holds too many k-mer
        // matches to be scanned whole in time.
        const Matcher::result_t &best = *found[0];
        const long piece = std::labs(static_cast<long>(best.dbOrfEndPos) - best.dbOrfStartPos) + 1;
        if (best.dbOrfStartPos >= 0 && best.dbOrfEndPos >= 0 && static_cast<long>(strands.forward.size()) > piece) {
            continue;
        }
        const size_t id = targets.getId(best.dbKey);
        realigner.others(strands, taken[k].minus, found, targets.getData(id, thread),
                         static_cast<int>(targets.getSeqLen(id)), others);
        for (Matcher::result_t &r : others) {
            taken.push_back(place(r, taken.size(), static_cast<unsigned int>(strands.forward.size())));
            takenWanted.push_back(wanted);
            hits.push_back(std::move(r));
        }
    }
}
