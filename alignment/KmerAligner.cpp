// The k-mer chaining aligner of alignbykmer.
#include "KmerAligner.h"

#include <algorithm>

#include "BaseMatrix.h"
#include "Sequence.h"

using KmerPos = KmerAligner::KmerPos;
using Stretche = KmerAligner::Stretche;

namespace {

const uint16_t NO_DIAGONAL = 0xFFFF; // -1 as an unsigned 16-bit diagonal

// Groups sorted k-mer hits into stretches: maximal runs of hits on one diagonal.
void buildStretches(const std::vector<KmerPos> &hits, std::vector<Stretche> &out) {
    out.clear();
    uint16_t runDiag = NO_DIAGONAL;
    bool open = false;
    Stretche run = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < hits.size(); ++i) {
        const KmerPos &h = hits[i];
        const bool last = i + 1 == hits.size();
        const uint16_t next = last ? NO_DIAGONAL : hits[i + 1].diagonal;
        // A hit that matches neither the next hit nor the open run is skipped. With diagonals 5,
        // 7, 7 the 5 is dropped and the two 7s form one stretch with count 2.
        if (h.diagonal != next && h.diagonal != runDiag) {
            continue;
        }
        if (!open) {
            run = {h.qPos, h.qPos, h.tPos, h.tPos, 0};
            open = true;
        }
        run.qStart = std::min(run.qStart, h.qPos);
        run.qEnd = std::max(run.qEnd, h.qPos);
        run.tStart = std::min(run.tStart, h.tPos);
        run.tEnd = std::max(run.tEnd, h.tPos);
        run.count++;
        if (h.diagonal == next && !last) {
            runDiag = h.diagonal;
        } else {
            out.push_back(run);
            open = false;
            runDiag = NO_DIAGONAL;
        }
    }
    std::sort(out.begin(), out.end(), Stretche::compareStretche);
}

// Chain, split gaps, extend, score and write the path of one pair.
KmerAligner::Result alignPair(std::vector<Stretche> &stretches, const unsigned char *q, int qLen,
                              const unsigned char *t, int tLen, short **M, int k, int gapOpen, int gapExtend,
                              std::vector<int64_t> &pred, std::vector<int32_t> &chainScore,
                              std::vector<int32_t> &prefix, std::string &bt) {
    KmerAligner::Result r;
    const size_t n = stretches.size();
    if (n == 0) {
        // bt is cleared only further down, so without a stretch it keeps the content it came with.
        return r;
    }
    pred.assign(n, 0);
    chainScore.assign(n, 0);
    for (size_t s = 0; s < n; ++s) {
        // A stretch that is its own predecessor starts a chain; the walk back below stops on that.
        pred[s] = (int64_t)s;
        chainScore[s] = stretches[s].count;
    }
    for (size_t s = 1; s < n; ++s) {
        // Only stretches earlier in the sorted order can be predecessors, so the sort in
        // buildStretches decides which links are tried.
        for (size_t u = 0; u < s; ++u) {
            const Stretche &a = stretches[u];
            const Stretche &b = stretches[s];
            if (a.qEnd < b.qStart && a.tEnd < b.tStart) {
                const int32_t cand = chainScore[u] + 2 * k * b.count + gapOpen - gapExtend * (b.qStart - a.qEnd);
                if (cand > chainScore[s]) {
                    chainScore[s] = cand;
                    pred[s] = (int64_t)u;
                }
            }
        }
    }
    size_t best = 0;
    for (size_t s = 1; s < n; ++s) {
        if (chainScore[s] > chainScore[best]) best = s;
    }
    std::vector<Stretche> chain;
    for (int64_t s = (int64_t)best;; s = pred[(size_t)s]) {
        chain.push_back(stretches[(size_t)s]);
        if (pred[(size_t)s] == s) break;
    }
    // The walk went from the last stretch to the first; the steps below need them in sequence
    // order.
    std::reverse(chain.begin(), chain.end());

    // best split of every gap, so that only one sequence keeps a gap
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        Stretche &a = chain[i];
        Stretche &b = chain[i + 1];
        if (!(a.qEnd < b.qStart && a.tEnd < b.tStart)) continue;
        // The columns that can be paired without a gap are bounded by the shorter side: ends at
        // query 10 and target 20, next starts at 14 and 26, give c = min(4, 6) = 4.
        const int c = std::min(b.qStart - a.qEnd, b.tStart - a.tEnd);
        prefix.assign((size_t)c + 1, 0);
        int32_t acc = 0;
        for (int x = 0; x < c; ++x) {
            acc += M[q[a.qEnd + x]][t[a.tEnd + x]];
            prefix[(size_t)x] = acc; // F(x)
        }
        prefix[(size_t)c] = 0;
        int bestU = -1;
        int32_t bestTotal = 0;
        int32_t R = 0;
        int taken = 0; // pairs counted into R
        for (int u = c; u >= 1; --u) {
            const int need = c + 1 - u;
            // Each step down in u raises need by one, so R grows by a single pair per round and
            // the search stays linear in c. At most c pairs are read, which keeps both indexes
            // behind the end of a.
            while (taken < need) {
                R += M[q[b.qStart - taken]][t[b.tStart - taken]];
                ++taken;
            }
            const int32_t total = prefix[(size_t)u] + R;
            if (total > bestTotal) {
                bestTotal = total;
                bestU = u;
            }
        }
        // The two moves add up to c, which closes the shorter gap. In the example above, bestU = 3
        // moves the ends to 13 and 23 and the starts to 13 and 25, leaving 2 target columns. If no
        // split scores above 0, both gaps stay.
        if (bestU > 0) {
            a.qEnd = (uint16_t)(a.qEnd + bestU);
            a.tEnd = (uint16_t)(a.tEnd + bestU);
            b.qStart = (uint16_t)(b.qStart - (c - bestU));
            b.tStart = (uint16_t)(b.tStart - (c - bestU));
        }
    }

    // ungapped extension of both ends
    Stretche &first = chain.front();
    {
        int32_t sum = 0;
        int farthest = 0;
        for (int p = 0; first.qStart - p >= 0 && first.tStart - p >= 0; ++p) {
            sum += M[q[first.qStart - p]][t[first.tStart - p]];
            // Keeps the farthest column where the running sum is still positive, not the one with
            // the highest sum, and a negative sum does not stop the scan. Column scores 4, -5, 3,
            // -1 give sums 4, -1, 2, 1 and so farthest = 3.
            if (sum > 0) farthest = p;
        }
        first.qStart = (uint16_t)(first.qStart - farthest);
        first.tStart = (uint16_t)(first.tStart - farthest);
    }
    Stretche &lastS = chain.back();
    {
        int32_t sum = 0;
        int farthest = 0;
        // Starts on the end column itself, so its score counts toward the sum as well.
        for (int p = 0; lastS.qEnd + p < qLen && lastS.tEnd + p < tLen; ++p) {
            sum += M[q[lastS.qEnd + p]][t[lastS.tEnd + p]];
            if (sum > 0) farthest = p;
        }
        lastS.qEnd = (uint16_t)(lastS.qEnd + farthest);
        lastS.tEnd = (uint16_t)(lastS.tEnd + farthest);
    }

    // path and raw score; the last stretch includes its end column so the
    // path spans exactly the reported coordinates
    bt.clear();
    int32_t raw = 0;
    int ids = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        const Stretche &s = chain[i];
        const bool isLast = i + 1 == chain.size();
        // Inner stretches stop before their end column, which then belongs to the gap or to the
        // next stretch; this matches the ends set by the gap split.
        const int stop = isLast ? s.qEnd + 1 : s.qEnd;
        for (int qp = s.qStart, tp = s.tStart; qp < stop; ++qp, ++tp) {
            raw += M[q[qp]][t[tp]];
            ids += (q[qp] == t[tp]);
            bt.push_back('M');
        }
        if (isLast) break;
        const Stretche &nx = chain[i + 1];
        const int qSkip = nx.qStart - s.qEnd;
        const int tSkip = nx.tStart - s.tEnd;
        // Opening is charged once per joint, even when both sequences skip, and extension for
        // every skipped column including the first: with costs 11 and 1, a gap of 3 takes off 14.
        // Stretches that meet exactly cost nothing.
        if (qSkip > 0 || tSkip > 0) {
            raw -= gapOpen;
        }
        for (int x = 0; x < tSkip; ++x) {
            bt.push_back('D');
            raw -= gapExtend;
        }
        for (int x = 0; x < qSkip; ++x) {
            bt.push_back('I');
            raw -= gapExtend;
        }
    }
    r.ok = !bt.empty();
    r.rawScore = raw;
    r.identities = ids;
    // All four coordinates count from 0, and the ends are inclusive.
    r.qStart = first.qStart;
    r.tStart = first.tStart;
    r.qEnd = lastS.qEnd;
    r.tEnd = lastS.tEnd;
    return r;
}

} // namespace

KmerAligner::KmerAligner(BaseMatrix *matrix, int k, int gapOpen, int gapExtend, size_t maxSeqLen)
    : matrix(matrix), k(k), gapOpen(gapOpen), gapExtend(gapExtend), indexer((size_t)matrix->alphabetSize, k) {
    // One slot for every possible k-mer, so the table grows by the factor of the alphabet size
    // with each step of k: 21 letters and k = 3 need 9261 slots.
    size_t tableSize = 1;
    for (int i = 0; i < k; ++i)
        tableSize *= (size_t)matrix->alphabetSize;
    firstPos.assign(tableSize, 0xFFFF);
    hits.reserve(maxSeqLen + 1);
}

// clearQuery must run before the next query is indexed: touched is emptied here, so slots still
// filled from the former query would no longer be known and would yield false hits.
void KmerAligner::indexQuery(Sequence &query) {
    touched.clear();
    while (query.hasNextKmer()) {
        const unsigned char *kmer = query.nextKmer();
        const size_t idx = indexer.int2index(kmer, 0, k);
        // Only the first position of a repeated query k-mer is kept; later ones are ignored.
        if (firstPos[idx] == 0xFFFF) {
            firstPos[idx] = (uint16_t)query.getCurrentPosition();
            touched.push_back(idx);
        }
    }
}

void KmerAligner::clearQuery() {
    // Resets just the slots this query filled, which spares a pass over the whole table.
    for (size_t idx : touched) {
        firstPos[idx] = 0xFFFF;
    }
    touched.clear();
}

// Needs the same query indexed before. The table is only read, so many targets can follow one
// indexQuery, but the work buffers are members, so one aligner must not run two alignments at
// once.
KmerAligner::Result KmerAligner::align(const Sequence &query, int qLen, Sequence &target, int tLen, std::string &bt) {
    hits.clear();
    while (target.hasNextKmer()) {
        const unsigned char *kmer = target.nextKmer();
        const uint16_t qp = firstPos[indexer.int2index(kmer, 0, k)];
        if (qp != 0xFFFF) {
            const uint16_t tp = (uint16_t)target.getCurrentPosition();
            // The diagonal wraps modulo 65536: query position 3 and target position 10 give 65529.
            // Hits with the same offset still get the same value.
            hits.push_back({(uint16_t)(qp - tp), qp, tp});
        }
    }
    // Must precede buildStretches, which would otherwise see the hits in target order and split
    // the runs.
    std::sort(hits.begin(), hits.end(), KmerPos::compareKmerPos);
    buildStretches(hits, stretches);
    return alignPair(stretches, query.codes, qLen, target.codes, tLen, matrix->scoreMatrix, k, gapOpen, gapExtend, pred,
                     chainScore, prefix, bt);
}
