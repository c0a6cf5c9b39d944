// Chaining of hits into regions: joins gapless hits along one diagonal with
// the best one's values and as many columns as the spans, and every hit that
// cannot join (other target, strand, diagonal, a gap, a gapped path) gets a
// region of its own instead of being lost.
#include "result/OrfOffsets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {
// The column count comes from the longer of the two spans, which holds for a path whose gaps all
// lie on one side: query 10..62 against target 110..160 gives max(52, 50) + 1 = 53, the columns of
// 30M2I21M. The absolute values allow for a reverse hit, written with qs above qe.
Matcher::result_t hit(unsigned int key, int score, int qs, int qe, int ds, int de, const std::string &path = "") {
    const int columns = std::max(std::abs(qe - qs), std::abs(de - ds)) + 1;
    return Matcher::result_t(key, score, 1.0f, 1.0f, 1.0f, 1e-5, columns, qs, qe, 1000, ds, de, 1000, path);
}

// A region the chaining should return, its ends in written order, so a reverse one has qs above qe
// (100 and 10).
struct Region {
    unsigned int key;
    int score, qs, qe, ds, de;
    // Rows that leave this at -1 also skip the check of path, since one condition guards both.
    int columns = -1; // -1: not checked
    std::string path = "";
};

struct ChainCase {
    const char *name;
    std::vector<Matcher::result_t> hits;
    std::vector<Region> regions;
};

TEST(OrfOffsets, ChainsEachCase) {
    // Target start less the lowest query position gives the diagonal: 110 - 10 and 150 - 50 are
    // both 100, and query 10..60 overlaps 50..100, so the two join to 10..100. A hit at 50 - 5 =
    // 45 stays apart, and so do 10..20 and 50..60, which share diagonal 100 but leave 21..49
    // uncovered.
    const ChainCase cases[] = {
        {"two_overlapping_on_one_diagonal",
         {hit(1, 40, 10, 60, 110, 160), hit(1, 30, 50, 100, 150, 200)},
         {{1, 40, 10, 100, 110, 200}}},
        {"reverse_query_region_written_reverse",
         {hit(1, 40, 60, 10, 110, 160), hit(1, 30, 100, 50, 150, 200)},
         {{1, 40, 100, 10, 110, 200}}},
        {"other_diagonal_stays_apart",
         {hit(1, 40, 10, 60, 110, 160), hit(1, 20, 5, 20, 50, 65)},
         {{1, 40, 10, 60, 110, 160}, {1, 20, 5, 20, 50, 65}}},
        {"target_change_closes_and_keeps_both",
         {hit(1, 40, 10, 60, 110, 160), hit(2, 30, 10, 60, 110, 160)},
         {{1, 40, 10, 60, 110, 160}, {2, 30, 10, 60, 110, 160}}},
        {"gap_on_one_diagonal_keeps_both",
         {hit(1, 40, 10, 20, 110, 120), hit(1, 30, 50, 60, 150, 160)},
         {{1, 40, 10, 20, 110, 120}, {1, 30, 50, 60, 150, 160}}},
        {"gapless_union_as_long_as_its_spans",
         {hit(1, 40, 10, 60, 110, 160, "51M"), hit(1, 30, 50, 100, 150, 200, "51M")},
         {{1, 40, 10, 100, 110, 200, 91, "91M"}}},
        {"the_best_hit_of_a_run_kept",
         {hit(1, 5, 10, 30, 110, 130, "21M"), hit(1, 90, 20, 400, 120, 500, "381M")},
         {{1, 90, 10, 400, 110, 500, 391, "391M"}}},
        {"gapped_hits_stay_apart",
         {hit(1, 40, 10, 62, 110, 160, "30M2I21M"), hit(1, 30, 50, 100, 150, 200, "51M")},
         {{1, 40, 10, 62, 110, 160, 53, "30M2I21M"}, {1, 30, 50, 100, 150, 200, 51, "51M"}}},
        {"gapped_hit_found_again_inside_a_better_one",
         {hit(1, 40, 10, 102, 110, 200, "50M2I41M"), hit(1, 30, 20, 70, 120, 170, "51M")},
         {{1, 40, 10, 102, 110, 200, 93, "50M2I41M"}}},
        {"single_hit_unchanged", {hit(3, 9, 7, 2, 4, 9)}, {{3, 9, 7, 2, 4, 9}}},
        {"no_hits", {}, {}},
    };
    for (const ChainCase &c : cases) {
        // The call works on a copy, so the const table keeps its rows.
        std::vector<Matcher::result_t> hits = c.hits;
        std::vector<Matcher::result_t> chained;
        chainAlignmentHits(hits, chained);
        // This has to stop the test on a mismatch: the loop below indexes c.regions by the
        // position in chained, and a surplus region would read past its end.
        ASSERT_EQ(chained.size(), c.regions.size()) << c.name;
        for (size_t i = 0; i < chained.size(); ++i) {
            const Region &w = c.regions[i];
            const Matcher::result_t &g = chained[i];
            EXPECT_EQ(g.dbKey, w.key) << c.name << " region " << i;
            EXPECT_EQ(g.score, w.score) << c.name << " region " << i;
            EXPECT_EQ(g.qStartPos, w.qs) << c.name << " region " << i;
            EXPECT_EQ(g.qEndPos, w.qe) << c.name << " region " << i;
            EXPECT_EQ(g.dbStartPos, w.ds) << c.name << " region " << i;
            EXPECT_EQ(g.dbEndPos, w.de) << c.name << " region " << i;
            // Overlapping columns count once: two 51M hits over 10..60 and 50..100 make 91
            // columns, not 102.
            if (w.columns >= 0) {
                EXPECT_EQ(g.alnLength, w.columns) << c.name << " region " << i;
                EXPECT_EQ(g.backtrace, w.path) << c.name << " region " << i;
            }
        }
    }
}
} // namespace
