// Overlapping alignments of one target and strand, compared column by column
// (see PieceCrossing.h).
#include "result/PieceCrossing.h"

#include "result/PieceRealigner.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace piecejoin {
namespace {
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

} // namespace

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

bool joinAtCrossing(PieceRealigner &realigner, const QueryStrands &strands, const Placed &span, const std::string &path,
                    const Matcher::result_t &better, const char *target, int targetLength, const JoinSettings &settings,
                    Matcher::result_t &joined) {
    return realigner.align(strands, span, Seed{span.diagonal(), false, &path}, better, target, targetLength, true,
                           joined) &&
           joined.score >= better.score && accepted(joined, settings);
}

} // namespace piecejoin
