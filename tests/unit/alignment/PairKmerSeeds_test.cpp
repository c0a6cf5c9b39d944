// The k-mer matches of a pair read from an index of the target's sampled
// k-mers against the pass over the target (the reference): the same matches
// in the same order, on long targets with repeats, N runs and frequent query
// k-mers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "AlignmentTestData.h"
#include "PairKmerSeeds.h"

using namespace aligntest;

namespace {
typedef std::vector<uint8_t> Codes;

// The matches (q, t) as the pass over the target and as the index give them.
std::vector<std::pair<int, int>> scanned(const PairKmerSeeds &seeds, const Codes &t) {
    std::vector<std::pair<int, int>> m;
    seeds.forEachMatch(t.data(), (int)t.size(), [&](int q, int p) { m.emplace_back(q, p); });
    return m;
}
std::vector<std::pair<int, int>> looked(PairKmerSeeds &seeds, const SampledTargetKmers &index, size_t cap,
                                        bool &complete) {
    std::vector<std::pair<int, int>> m;
    std::vector<uint64_t> matches;
    complete = seeds.collectMatches(index, cap, matches);
    for (const uint64_t x : matches) {
        m.emplace_back((int)(uint32_t)x, (int)(x >> 32));
    }
    return complete ? m : std::vector<std::pair<int, int>>();
}
} // namespace

TEST(PairKmerSeeds, TargetIndexGivesThePassesMatchesInItsOrder) {
    std::mt19937 rng(65);
    const Codes segment = randomCodes(rng, 2000, 4);
    const Codes unit = randomCodes(rng, 13, 4);
    const Codes t = repeatTarget(rng, segment, unit);
    const Codes kmer(t.begin() + 40, t.begin() + 52);
    // a query k-mer in n copies, each between random letters
    const auto copies = [&](int n) {
        Codes q;
        for (int k = 0; k < n; ++k) {
            appendCodes(q, kmer);
            appendCodes(q, randomCodes(rng, 7, 4));
        }
        return q;
    };
    struct Case {
        const char *name;
        Codes query;
    };
    const std::vector<Case> cases = {
        {"piece_of_the_target", Codes(t.begin() + 7001, t.begin() + 12000)},
        {"mutated_piece_with_the_repeat", mutate(rng, Codes(t.begin() + 8000, t.begin() + 14000), 0.03, 0.01, 4)},
        {"reverse_complement_piece", reverseComplementCodes(Codes(t.begin() + 20003, t.begin() + 26000))},
        {"tandem_units_and_n_runs",
         [&] {
             Codes q;
             for (int k = 0; k < 40; ++k) {
                 appendCodes(q, unit);
                 appendCodes(q, Codes((size_t)(k % 5), 4));
             }
             return q;
         }()},
        {"kmer_at_the_occurrence_limit", copies(PairKmerSeeds::kMaxOccurrences)},
        {"kmer_past_the_occurrence_limit", copies(PairKmerSeeds::kMaxOccurrences + 1)},
        {"run_of_a", Codes(300, 0)},
        {"shorter_than_a_kmer", Codes(t.begin() + 100, t.begin() + 111)},
        {"empty", Codes()},
    };
    SampledTargetKmers index;
    ASSERT_TRUE(index.index(t.data(), (int)t.size()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PairKmerSeeds seeds;
        seeds.index(c.query.data(), (int)c.query.size());
        const auto want = scanned(seeds, t);
        bool complete = false;
        // twice: the query's k-mers sorted on the first lookup stay valid
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(looked(seeds, index, t.size(), complete), want);
            EXPECT_TRUE(complete);
        }
        if (!want.empty()) {
            // more matches than allowed: none given, the caller reads the target
            EXPECT_TRUE(looked(seeds, index, want.size() - 1, complete).empty());
            EXPECT_FALSE(complete);
        }
    }
    // the cases reach what they are about
    PairKmerSeeds limit;
    limit.index(cases[4].query.data(), (int)cases[4].query.size());
    EXPECT_GE(scanned(limit, t).size(), 16u);
    // past the limit the k-mer seeds from its first and last copies only
    PairKmerSeeds past;
    past.index(cases[5].query.data(), (int)cases[5].query.size());
    const auto at40 = [&](const PairKmerSeeds &seeds) {
        std::vector<int> q;
        for (const auto &m : scanned(seeds, t)) {
            if (m.second == 40 && m.first % 19 == 0) {
                q.push_back(m.first / 19);
            }
        }
        return q;
    };
    std::vector<int> ends;
    for (int k = 0; k <= PairKmerSeeds::kMaxOccurrences; ++k) {
        if (k != PairKmerSeeds::kMaxOccurrences / 2) {
            ends.push_back(k);
        }
    }
    EXPECT_EQ(at40(past), ends);
    EXPECT_EQ(at40(limit).size(), (size_t)PairKmerSeeds::kMaxOccurrences);
}

// A tandem run of far more copies than kMaxOccurrences in the query and a
// copy of it in the target: the run's ends still seed the copy on its own
// diagonal (once no copy of a frequent k-mer did), and no target letter
// costs more than kMaxOccurrences matches.
TEST(PairKmerSeeds, TandemRunSeedsItsCopyFromItsEnds) {
    std::mt19937 rng(12);
    const Codes unit = randomCodes(rng, 12, 4);
    Codes q = randomCodes(rng, 300, 4);
    for (int k = 0; k < 200; ++k) {
        appendCodes(q, unit);
    }
    appendCodes(q, randomCodes(rng, 300, 4));
    Codes t = randomCodes(rng, 1000, 4);
    const int offset = 1000 - 300;
    appendCodes(t, Codes(q.begin() + 300, q.end() - 300));
    appendCodes(t, randomCodes(rng, 500, 4));
    PairKmerSeeds seeds;
    seeds.index(q.data(), (int)q.size());
    int onDiagonalFirst = 0, onDiagonalLast = 0;
    std::vector<int> perTarget(t.size(), 0);
    for (const auto &m : scanned(seeds, t)) {
        ++perTarget[(size_t)m.second];
        if (m.first - m.second == -offset && m.first >= 300 && m.first < 300 + 2400) {
            (m.first < 300 + 1200 ? onDiagonalFirst : onDiagonalLast) += 1;
        }
    }
    EXPECT_GE(onDiagonalFirst, 20);
    EXPECT_GE(onDiagonalLast, 20);
    EXPECT_LE(*std::max_element(perTarget.begin(), perTarget.end()), PairKmerSeeds::kMaxOccurrences);
}

// A target indexed twice (a new target in the same object) answers for the
// second only.
TEST(PairKmerSeeds, TargetIndexRebuiltForAnotherTarget) {
    std::mt19937 rng(7);
    const Codes a = randomCodes(rng, 40000, 4), b = randomCodes(rng, 30000, 4);
    const Codes query(b.begin() + 1000, b.begin() + 3000);
    PairKmerSeeds seeds;
    seeds.index(query.data(), (int)query.size());
    SampledTargetKmers index;
    ASSERT_TRUE(index.index(a.data(), (int)a.size()));
    ASSERT_TRUE(index.index(b.data(), (int)b.size()));
    bool complete = false;
    EXPECT_EQ(looked(seeds, index, b.size(), complete), scanned(seeds, b));
    EXPECT_GE(scanned(seeds, b).size(), 400u);
}
