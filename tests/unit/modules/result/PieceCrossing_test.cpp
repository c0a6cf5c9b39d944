// Two alignments of one target and strand compared column by column: apart
// (repeats, other targets, too little shared), one written twice, or two
// that cross and are aligned as one through the crossing column.
#include "result/PieceCrossing.h"
#include "PieceJoinFixture.h"
#include "result/PieceRealigner.h"

#include <gtest/gtest.h>

#include <string>

using namespace piecejoin;

namespace {
Matcher::result_t record(unsigned int key, int qs, int qe, int ts, int te, const std::string &path) {
    return Matcher::result_t(key, 100, 1.0f, 1.0f, 1.0f, 1e-5, static_cast<int>(path.size()), qs, qe, 1000, ts, te,
                             3000, Matcher::compressAlignment(path));
}

std::string repeat(char c, int n) {
    return std::string(static_cast<size_t>(n), c);
}

struct OverlapCase {
    const char *name;
    Matcher::result_t a, b;
    Overlap want;
    bool bothWays;    // the same with a and b swapped
    std::string path; // Crossing: the joined path from `span`'s start
    int qa, qb, ta, tb;
};
} // namespace

TEST(PieceCrossing, ComparesTwoAlignments) {
    const OverlapCase cases[] = {
        {"other_target", record(7, 0, 399, 1000, 1399, repeat('M', 400)),
         record(8, 0, 399, 1000, 1399, repeat('M', 400)), Overlap::Apart, true, "", 0, 0, 0, 0},
        {"repeat_on_another_diagonal", record(7, 0, 399, 1000, 1399, repeat('M', 400)),
         record(7, 100, 399, 1600, 1899, repeat('M', 300)), Overlap::Apart, true, "", 0, 0, 0, 0},
        {"sharing_no_more_than_the_band", record(7, 0, 399, 1000, 1399, repeat('M', 400)),
         record(7, 340, 699, 1340, 1699, repeat('M', 360)), Overlap::Apart, true, "", 0, 0, 0, 0},
        {"inside_the_other", record(7, 0, 399, 1000, 1399, repeat('M', 400)),
         record(7, 100, 299, 1100, 1299, repeat('M', 200)), Overlap::Twice, true, "", 0, 0, 0, 0},
        // the other way round the shorter starts first and the two cross
        // into the longer one's path
        {"same_start_shorter", record(7, 0, 399, 1000, 1399, repeat('M', 400)),
         record(7, 0, 199, 1000, 1199, repeat('M', 200)), Overlap::Twice, false, "", 0, 0, 0, 0},
        // from one cell, sharing fewer query letters than the band is wide:
        // one stretch written twice
        {"same_start_sharing_less_than_the_band", record(7, 0, 112, 1000, 1112, repeat('M', 113)),
         record(7, 0, 42, 1000, 1042, repeat('M', 43)), Overlap::Twice, false, "", 0, 0, 0, 0},
        {"same_end_sharing_less_than_the_band", record(7, 0, 112, 1000, 1112, repeat('M', 113)),
         record(7, 70, 112, 1070, 1112, repeat('M', 43)), Overlap::Twice, true, "", 0, 0, 0, 0},
        // b takes a 3-letter deletion a does not: joined at the middle of the
        // shared stretch, a's columns before it and b's after
        {"crossing", record(7, 0, 399, 1000, 1399, repeat('M', 400)),
         record(7, 200, 599, 1200, 1602, repeat('M', 300) + "DDD" + repeat('M', 100)), Overlap::Crossing, true,
         repeat('M', 500) + "DDD" + repeat('M', 100), 0, 599, 1000, 1602},
    };
    for (const OverlapCase &c : cases) {
        for (const bool swapped : {false, true}) {
            if (swapped && !c.bothWays) {
                continue;
            }
            const Matcher::result_t &ra = swapped ? c.b : c.a;
            const Matcher::result_t &rb = swapped ? c.a : c.b;
            std::string path;
            Placed span{};
            const Overlap o = overlap(place(ra, 0, 1000), ra, place(rb, 1, 1000), rb, path, span);
            EXPECT_EQ(static_cast<int>(o), static_cast<int>(c.want)) << c.name << (swapped ? " swapped" : "");
            if (c.want == Overlap::Crossing && o == Overlap::Crossing) {
                EXPECT_EQ(path, c.path) << c.name;
                EXPECT_EQ(std::vector<int>({span.qa, span.qb, span.ta, span.tb}),
                          std::vector<int>({c.qa, c.qb, c.ta, c.tb}))
                    << c.name;
            }
        }
    }
}

// Two alignments joined at their crossing take the better one's place only
// when the joined one scores at least as well: a path that follows the
// better one to the crossing and then a worse one (here a 3-letter
// deletion into letters that do not agree) leaves the better one standing;
// the better one's own path is joined as it is.
TEST(PieceCrossing, AJoinedAlignmentReplacesNoBetterOne) {
    piecejointest::Fixture f;
    const JoinSettings settings = f.settings(true);
    PieceRealigner realigner(settings);
    const std::string read = f.target.substr(1000, 600);
    const QueryStrands strands(read.data(), 600, &f.matrix);
    Matcher::result_t better =
        piecejointest::hit(0, 599, 1000, 1599, "600M", static_cast<int>(f.evaluer.computeBitScore(1200) + 0.5));
    better.qLen = 600;
    struct JoinCase {
        const char *name;
        std::string path;
        int qb, tb;
        bool replaces;
    };
    const JoinCase cases[] = {
        {"worse_after_the_crossing", repeat('M', 300) + "DDD" + repeat('M', 60), 359, 1362, false},
        {"the_better_ones_path", repeat('M', 600), 599, 1599, true},
    };
    for (const JoinCase &c : cases) {
        const Placed span{0, 7, false, 0, c.qb, 1000, c.tb};
        Matcher::result_t joined;
        EXPECT_EQ(
            joinAtCrossing(realigner, strands, span, c.path, better, f.targets->getData(0, 0), 3000, settings, joined),
            c.replaces)
            << c.name;
    }
}
