// The kept alignments a piece join compares a new one with: every one that
// could be its duplicate or cross it (of its target and strand, query spans
// within the band) is offered, in the order kept, each once.
#include "result/SpanIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace piecejoin;

namespace {
Placed at(unsigned int target, bool minus, int qa, int qb) { return Placed{0, target, minus, qa, qb, qa, qb}; }

// what the join needs offered: same target and strand, the query span
// meeting the kept one's widened by the band
bool mayMeet(const Placed &kept, const Placed &p) {
    return kept.target == p.target && kept.minus == p.minus && p.qa <= kept.qb + kNear && kept.qa - kNear <= p.qb;
}

struct NearCase {
    const char *name;
    std::vector<Placed> kept;
    Placed probe;
    std::vector<size_t> want;
};
} // namespace

TEST(SpanIndex, OffersTheKeptOnesNearASpan) {
    const NearCase cases[] = {
        {"none_kept", {}, at(1, false, 0, 100), {}},
        {"other_target_and_strand_not_offered",
         {at(2, false, 0, 100), at(1, true, 0, 100), at(1, false, 50, 60)},
         at(1, false, 0, 100),
         {2}},
        // the band reaches across a bucket edge on both sides
        {"within_the_band_beyond_a_bucket_edge",
         {at(1, false, 1000, 1020), at(1, false, 1100 + kNear, 1200), at(1, false, 2048 + kNear + 1, 2100)},
         at(1, false, 1024 + 10, 1100 - 1),
         {0, 1}},
        {"band_reaching_back_across_a_bucket_edge", {at(1, false, 2048 + 10, 2100)}, at(1, false, 1030, 2047), {0}},
        {"long_alignment_over_many_buckets_offered_once",
         {at(1, false, 0, 50000)},
         at(1, false, 20000, 30000),
         {0}},
        {"in_the_order_kept", {at(1, false, 5000, 6000), at(1, false, 10, 20), at(1, false, 4990, 5000)},
         at(1, false, 0, 5500),
         {0, 1, 2}},
        {"at_the_query_start", {at(1, false, 0, 0)}, at(1, false, 0, 0), {0}},
    };
    for (const NearCase &c : cases) {
        SCOPED_TRACE(c.name);
        SpanIndex index;
        for (size_t k = 0; k < c.kept.size(); ++k) {
            index.add(c.kept[k], k);
        }
        EXPECT_EQ(index.near(c.probe), c.want);
    }
}

TEST(SpanIndex, AlignmentAddedAgainIsOfferedOverItsNewSpan) {
    SpanIndex index;
    index.add(at(1, false, 0, 100), 0);
    index.add(at(1, false, 50, 80), 1);
    // 0 grew where it crossed another alignment
    index.add(at(1, false, 0, 9000), 0);
    EXPECT_EQ(index.near(at(1, false, 8000, 8500)), std::vector<size_t>({0}));
    EXPECT_EQ(index.near(at(1, false, 60, 70)), std::vector<size_t>({0, 1}));
}

// Against a comparison with every kept one: nothing that may meet is left
// out, on spans that fall about bucket edges and grow.
TEST(SpanIndex, MissesNoneThatMayMeet) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> start(0, 20000), length(0, 3000), strand(0, 1), target(1, 2);
    SpanIndex index;
    std::vector<Placed> kept;
    for (int i = 0; i < 2000; ++i) {
        const int qa = start(random);
        const Placed p = at(static_cast<unsigned int>(target(random)), strand(random) == 1, qa, qa + length(random));
        const std::vector<size_t> offered = index.near(p);
        for (size_t k = 1; k < offered.size(); ++k) {
            ASSERT_LT(offered[k - 1], offered[k]);
        }
        for (size_t k = 0; k < kept.size(); ++k) {
            if (mayMeet(kept[k], p)) {
                ASSERT_TRUE(std::binary_search(offered.begin(), offered.end(), k)) << "kept " << k << " probe " << i;
            }
        }
        if (i % 3 == 0 && !kept.empty()) {
            Placed &grown = kept[static_cast<size_t>(i) % kept.size()];
            grown.qb += length(random);
            index.add(grown, static_cast<size_t>(i) % kept.size());
        } else {
            index.add(p, kept.size());
            kept.push_back(p);
        }
    }
}
