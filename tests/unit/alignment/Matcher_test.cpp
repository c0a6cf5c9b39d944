// The pairwise aligner's other alignments of a nucleotide pair: every region
// of the pair that passes, best first, on either strand; a pair of one region
// keeps its one alignment as getSWResult() writes it.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AlignmentTestData.h"
#include "EvalueComputation.h"
#include "Matcher.h"
#include "NucleotideMatrix.h"
#include "Sequence.h"

using namespace aligntest;

namespace {
struct PairFixture {
    EvalueComputation evaluer{1000000, &nucleotides(), 5, 2};
    Sequence qs{100000, 1, &nucleotides(), 0, false, false};
    Sequence ts{100000, 1, &nucleotides(), 0, false, false};
    Matcher matcher{1, 1, 1000, &nucleotides(), &evaluer, false, 0.0f, 5, 2, 0.0f, 40};

    // getSWResult() on the diagonal, then the pair's other alignments
    std::vector<Matcher::result_t> align(const std::string &q, const std::string &t, int diagonal, bool reverse,
                                         Matcher::result_t &first) {
        qs.mapSequence(0, 1, q.c_str(), (unsigned int)q.size());
        ts.mapSequence(1, 2, t.c_str(), (unsigned int)t.size());
        matcher.initQuery(&qs);
        first = matcher.getSWResult(&ts, diagonal, reverse, 0, 0.0f, 1e-3, Matcher::SW_BACKTRACE, 0, false);
        std::vector<Matcher::result_t> out;
        matcher.otherNucleotideResults(
            &ts, reverse, 0, first, [](Matcher::result_t &r) { return r.eval <= 1e-3; }, out);
        return out;
    }
};

bool same(const Matcher::result_t &a, const Matcher::result_t &b) {
    return a.dbKey == b.dbKey && a.score == b.score && a.eval == b.eval && a.seqId == b.seqId &&
           a.alnLength == b.alnLength && a.qStartPos == b.qStartPos && a.qEndPos == b.qEndPos &&
           a.dbStartPos == b.dbStartPos && a.dbEndPos == b.dbEndPos && a.backtrace == b.backtrace;
}
} // namespace

// 600 letters of target 2000.., 100 random letters, 300 letters of target
// 200..: both regions, the better first (the prefilter's diagonal is that of
// the weaker on one pass); on the minus strand the query positions are the
// forward query's and the target runs backwards. Alone, the first region's
// alignment is the one record.
TEST(Matcher, APairGetsEveryRegionBestFirst) {
    std::mt19937 rng(29);
    const std::string t = letters(randomCodes(rng, 3000, 4));
    const std::string q = t.substr(2000, 600) + letters(randomCodes(rng, 100, 4)) + t.substr(200, 300);
    struct Case {
        const char *name;
        bool reverse;
        int diagonal;
    } cases[] = {{"forward", false, -2000}, {"weaker_first", false, 500}, {"minus", true, -2000}};
    for (const Case &c : cases) {
        PairFixture f;
        Matcher::result_t first;
        const std::vector<Matcher::result_t> out = f.align(c.reverse ? revComp(q) : q, t, c.diagonal, c.reverse, first);
        ASSERT_EQ(out.size(), 2u) << c.name;
        EXPECT_GT(out[0].score, out[1].score) << c.name;
        const bool strongFirst = c.diagonal == -2000;
        EXPECT_TRUE(same(out[strongFirst ? 0 : 1], first)) << c.name;
        const std::vector<int> strong{0, 599, 2000, 2599}, weak{700, 999, 200, 499};
        for (size_t k = 0; k < 2; ++k) {
            const Matcher::result_t &r = out[k];
            const std::vector<int> want = k == 0 ? strong : weak;
            // positions on the query searched (its reverse complement's mirror)
            const int L = (int)q.size();
            const std::vector<int> got =
                c.reverse ? std::vector<int>{L - 1 - r.qEndPos, L - 1 - r.qStartPos, r.dbEndPos, r.dbStartPos}
                          : std::vector<int>{r.qStartPos, r.qEndPos, r.dbStartPos, r.dbEndPos};
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_LE(std::abs(got[i] - want[i]), 3) << c.name << " alignment " << k << " position " << i;
            }
        }
    }
    PairFixture f;
    Matcher::result_t first;
    const std::vector<Matcher::result_t> alone = f.align(t.substr(2000, 600), t, -2000, false, first);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(same(alone[0], first));
}
