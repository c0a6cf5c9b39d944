// Overlapping alignments of one target and strand, compared column by column
// (see PieceCrossing.h).
#include "result/PieceCrossing.h"

#include "result/PieceRealigner.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace piecejoin {
namespace {
// The target position of every query position lo..hi of a gapped alignment
// (the last target letter passed at a query letter against a gap), and
// whether the query letter is aligned to that target letter. Walked run by
// run over the compressed path: a genome-long alignment meets thousands of
// short ones in its box, and only the shared query stretch is compared.
struct Trace {
    std::vector<int> target;
    std::vector<char> matched;
};

bool trace(const Placed &p, const Matcher::result_t &r, int lo, int hi, Trace &out) {
    if (r.backtrace.empty()) {
        return false;
    }
    out.target.assign(static_cast<size_t>(hi - lo + 1), -1);
    out.matched.assign(out.target.size(), 0);
    int q = p.qa, t = p.ta;
    // a run longer than both spans cannot fit them (nor an int)
    const int64_t longest = (int64_t)(p.qb - p.qa) + (p.tb - p.ta) + 2;
    int64_t count = 0;
    for (char c : r.backtrace) {
        if (c >= '0' && c <= '9') {
            count = std::min<int64_t>(count * 10 + (c - '0'), longest + 1);
            continue;
        }
        if (count > longest) {
            return false;
        }
        const int n = count == 0 ? 1 : (int)count;
        count = 0;
        if (c != 'D' && q + n - 1 > p.qb) {
            return false;
        }
        if (c == 'M' || c == 'I') {
            const int from = std::max(q, lo);
            const int to = std::min(q + n - 1, hi);
            for (int k = from; k <= to; ++k) {
                out.target[k - lo] = c == 'M' ? t + (k - q) : t - 1;
                out.matched[k - lo] = c == 'M';
            }
        }
        q += c != 'D' ? n : 0;
        t += c != 'I' ? n : 0;
    }
    return q == p.qb + 1 && t == p.tb + 1;
}

} // namespace

Overlap overlap(const Placed &a, const Matcher::result_t &ra, const Placed &b, const Matcher::result_t &rb,
                std::string &path, Placed &span) {
    const int lo = std::max(a.qa, b.qa);
    const int hi = std::min(a.qb, b.qb);
    if (a.target != b.target || a.minus != b.minus || hi < lo || a.ta > b.tb + kNear || b.ta > a.tb + kNear) {
        return Overlap::Apart;
    }
    Trace ta, tb;
    if (!trace(a, ra, lo, hi, ta) || !trace(b, rb, lo, hi, tb)) {
        return Overlap::Apart;
    }
    int near = 0;
    int cross = -1;
    const int middle = lo + (hi - lo) / 2;
    for (int q = lo; q <= hi; ++q) {
        const int x = ta.target[q - lo];
        const int y = tb.target[q - lo];
        near += std::abs(x - y) <= kNear;
        if (x == y && ta.matched[q - lo] && tb.matched[q - lo] &&
            (cross < 0 || std::abs(q - middle) < std::abs(cross - middle))) {
            cross = q;
        }
    }
    // two that start or end in one cell are one stretch written twice,
    // however little of the query they share
    const bool oneEnd = (a.qa == b.qa && a.ta == b.ta) || (a.qb == b.qb && a.tb == b.tb);
    if ((near <= kNear && !oneEnd) || cross < 0) {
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
    const std::string f = Matcher::uncompressAlignment((aFirst ? ra : rb).backtrace);
    const std::string g = Matcher::uncompressAlignment((aFirst ? rb : ra).backtrace);
    path.clear();
    int q = first.qa;
    size_t k = 0;
    for (; k < f.size(); ++k) {
        path += f[k];
        const bool done = f[k] == 'M' && q == cross;
        q += f[k] != 'D';
        if (done) {
            break;
        }
    }
    q = second.qa;
    for (k = 0; k < g.size(); ++k) {
        const bool done = g[k] == 'M' && q == cross;
        q += g[k] != 'D';
        if (done) {
            break;
        }
    }
    if (k == g.size()) {
        return Overlap::Twice;
    }
    path.append(g, k + 1, std::string::npos);
    span = first;
    span.qb = second.qb;
    span.tb = second.tb;
    return Overlap::Crossing;
}

bool joinAtCrossing(PieceRealigner &realigner, const QueryStrands &strands, const Placed &span, const std::string &path,
                    const Matcher::result_t &better, const char *target, int targetLength, const JoinSettings &settings,
                    Matcher::result_t &joined) {
    return realigner.align(strands, span, Seed{span.diagonal(), false, &path}, better, target, targetLength, true,
                           joined) &&
           joined.score >= better.score && accepted(joined, settings);
}

} // namespace piecejoin
