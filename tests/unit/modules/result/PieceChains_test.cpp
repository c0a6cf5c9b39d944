// Chaining of piece hits: parts of one alignment follow each other whatever
// lies between them on other diagonals (repeats), and chains of other
// targets, strands or spans stay apart.
#include "result/PieceChains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace piecejoin;

namespace {
// The score comes last here, after the spans. The query length of 5000 has to match the one given
// to place() below.
Matcher::result_t record(unsigned int key, int qs, int qe, int ts, int te, int score) {
    return Matcher::result_t(key, score, 1.0f, 1.0f, 1.0f, 1e-5, std::abs(qe - qs) + 1, qs, qe, 5000, ts, te, 9000, "");
}

struct ChainCase {
    const char *name;
    std::vector<Matcher::result_t> hits; // in query order per target and strand
    std::vector<std::vector<size_t>> want;
    // For each chain, the index into hits of its highest-scoring part, not a position within the
    // chain: for {1, 2} with scores 200 and 400 it is 2.
    std::vector<size_t> best;
};
} // namespace

TEST(PieceChains, ChainsThePartsOfOneAlignment) {
    // Target start less query start gives the plus-strand diagonals. The repeat row has 1000, 5800
    // and 1002, so hit 2 continues hit 0 past hit 1. In the next row 1340 - 300 = 1040 lies 30
    // from hit 1 and 40 from hit 0, so hit 1 is continued although it scores less. The last row
    // stays on diagonal 1000 but leaves query 300..399 uncovered.
    const ChainCase cases[] = {
        {"parts_around_a_repeat",
         {record(7, 0, 299, 1000, 1299, 300), record(7, 200, 400, 6000, 6200, 350),
          record(7, 300, 599, 1302, 1601, 290)},
         {{0, 2}, {1}},
         {0, 1}},
        {"nearest_diagonal_continues",
         {record(7, 0, 299, 1000, 1299, 300), record(7, 10, 299, 1080, 1369, 200),
          record(7, 300, 599, 1340, 1639, 400)},
         {{0}, {1, 2}},
         {0, 2}},
        {"other_target_and_strand",
         {record(7, 0, 299, 1000, 1299, 300), record(7, 4999, 4700, 1300, 1599, 300),
          record(8, 300, 599, 1300, 1599, 300)},
         {{0}, {1}, {2}},
         {0, 1, 2}},
        {"a_gap_in_the_query_closes_the_chain",
         {record(7, 0, 299, 1000, 1299, 300), record(7, 400, 699, 1400, 1699, 300)},
         {{0}, {1}},
         {0, 1}},
    };
    for (const ChainCase &c : cases) {
        std::vector<Placed> placed;
        for (size_t i = 0; i < c.hits.size(); ++i) {
            // The index handed over is also the position in placed, so the expected numbers read
            // as rows of c.hits.
            placed.push_back(place(c.hits[i], i, 5000));
        }
        const std::vector<Chain> chains = chainHits(placed, c.hits);
        ASSERT_EQ(chains.size(), c.want.size()) << c.name;
        for (size_t k = 0; k < chains.size(); ++k) {
            EXPECT_EQ(chains[k].parts, c.want[k]) << c.name << " chain " << k;
            EXPECT_EQ(chains[k].best, c.best[k]) << c.name << " chain " << k;
        }
    }
}
