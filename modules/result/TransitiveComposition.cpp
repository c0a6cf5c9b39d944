// Composition of alignments through a shared sequence.
#include "result/TransitiveComposition.h"

#include "EvalueComputation.h"
#include "result/LetterScores.h"

#include <algorithm>

// Works on a copy, so the stored record stays as it was. Each start and end pair moves as it
// stands, so a descending range stays descending.
Matcher::result_t reversedRecord(const Matcher::result_t &rToA) {
    Matcher::result_t r = rToA;
    std::swap(r.qStartPos, r.dbStartPos);
    std::swap(r.qEndPos, r.dbEndPos);
    std::swap(r.qLen, r.dbLen);
    for (char &c : r.backtrace) {
        c = c == 'I' ? 'D' : (c == 'D' ? 'I' : c);
    }
    return r;
}

namespace {
inline bool valid(char c) {
    return c == 'M' || c == 'I' || c == 'D';
}

// Reads ops from `from` until `rCount` R positions are passed; counts the
// other sequence's positions (moved by M and by `other`). Returns the index.
size_t skipOnR(const std::string &ops, size_t from, int rCount, char rOnly, char other, int &otherCount, bool &ok) {
    // Stops right after the operation that passes the last needed R position, so following
    // operations that do not move on R are left to the caller's loop. When ops runs out first, the
    // index equals its size and nothing gets composed.
    size_t i = from;
    int r = 0;
    while (i < ops.size() && r < rCount) {
        const char c = ops[i++];
        ok = ok && valid(c);
        r += c == 'M' || c == rOnly;
        otherCount += c == 'M' || c == other;
    }
    return i;
}
} // namespace

bool composeBacktraces(const std::string &x, const std::string &y, int d, int e, int &a0, int &b0,
                       std::string &composed) {
    composed.clear();
    bool ok = true;
    size_t i = 0;
    size_t j = 0;
    // Here y starts earlier on R. With d 5, e 3 and y MDMM, the two R positions are passed by MDM,
    // so j becomes 3 and b0 grows by 3.
    if (d > e) {
        int bMoved = 0;
        j = skipOnR(y, 0, d - e, 'I', 'D', bMoved, ok);
        b0 += bMoved;
    } else if (d < e) {
        int aMoved = 0;
        i = skipOnR(x, 0, e - d, 'D', 'I', aMoved, ok);
        a0 += aMoved;
    }
    while (i < x.size() && j < y.size()) {
        const char cx = x[i];
        const char cy = y[j];
        if (!valid(cx) || !valid(cy)) {
            return false;
        }
        if (cx == 'I') { // A only
            composed.push_back('I');
            ++i;
        } else if (cy == 'D') { // B only
            composed.push_back('D');
            ++j;
        } else { // both move on R
            if (cx == 'M') {
                composed.push_back(cy == 'M' ? 'M' : 'I');
            } else if (cy == 'M') {
                composed.push_back('D');
            }
            ++i;
            ++j;
        }
    }
    const size_t lastMatch = composed.rfind('M');
    composed.resize(lastMatch == std::string::npos ? 0 : lastMatch + 1);
    return ok;
}

Matcher::result_t selfRecord(unsigned int key, const char *seq, int n, const LetterScores &scores,
                             const EvalueComputation &evaluer) {
    int running = 0;
    int best = 0;
    for (int i = 0; i < n; ++i) {
        // Falling to 0 starts a new segment: self scores 5, -8, 4 give running 5, 0, 4 and best 5.
        running = std::max(0, running + scores.score(seq[i], seq[i]));
        best = std::max(best, running);
    }
    const double raw = static_cast<double>(best);
    Matcher::result_t r(key, static_cast<int>(evaluer.computeBitScore(raw)), 1.0f, 1.0f, 1.0f,
                        evaluer.computeEvalue(raw, n), n, 0, n - 1, n, 0, n - 1, n, std::string(n, 'M'));
    return r;
}
