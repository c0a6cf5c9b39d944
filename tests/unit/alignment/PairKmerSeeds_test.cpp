// The k-mer matches of a pair read from an index of the target's sampled
// k-mers against the pass over the target (the reference): the same matches
// in the same order, on long targets with repeats, N runs and frequent query
// k-mers; and the aligner's seeds and alignments with the target named (its
// index and reversal kept across pairs) against the same calls unnamed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "AlignmentTestData.h"
#include "BandedNucleotideAligner.h"
#include "EvalueComputation.h"
#include "PairKmerSeeds.h"
#include "Sequence.h"

using namespace aligntest;

namespace {
typedef std::vector<uint8_t> Codes;

void append(Codes &to, const Codes &from) {
    to.insert(to.end(), from.begin(), from.end());
}

Codes reverseComplement(const Codes &c) {
    Codes r(c.rbegin(), c.rend());
    for (auto &x : r) {
        x = x <= 3 ? (uint8_t)(3 - x) : x;
    }
    return r;
}

// A genome-like target: random letters with a segment in six copies (two
// reversed), a tandem repeat, runs of N of lengths about the stride and a
// long run of A.
Codes repeatTarget(std::mt19937 &rng, const Codes &segment, const Codes &unit) {
    Codes t;
    for (int block = 0; block < 6; ++block) {
        append(t, randomCodes(rng, 9000 + 997 * block, 4));
        append(t, block % 3 == 2 ? reverseComplement(segment) : mutate(rng, segment, 0.01, 0.0, 4));
        append(t, Codes((size_t)(1 + block * 3), 4));
    }
    for (int copy = 0; copy < 300; ++copy) {
        append(t, unit);
    }
    append(t, Codes(500, 0));
    append(t, randomCodes(rng, 5000, 4));
    return t;
}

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
            append(q, kmer);
            append(q, randomCodes(rng, 7, 4));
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
        {"reverse_complement_piece", reverseComplement(Codes(t.begin() + 20003, t.begin() + 26000))},
        {"tandem_units_and_n_runs",
         [&] {
             Codes q;
             for (int k = 0; k < 40; ++k) {
                 append(q, unit);
                 append(q, Codes((size_t)(k % 5), 4));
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
    PairKmerSeeds past;
    past.index(cases[5].query.data(), (int)cases[5].query.size());
    EXPECT_LT(scanned(past, t).size(), scanned(limit, t).size());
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

namespace {
struct NamedFixture {
    EvalueComputation evaluer{1000000, &nucleotides(), 7, 1};
    Sequence qs{400000, 1, &nucleotides(), 0, false, false};
    Sequence ts{400000, 1, &nucleotides(), 0, false, false};
    Sequence other{400000, 1, &nucleotides(), 0, false, false};
    BandedNucleotideAligner aligner{&nucleotides(), 1000, 5, 2, 40};
};

std::string withNs(const Codes &c) {
    std::string s;
    for (auto x : c) {
        s.push_back("ACGTN"[x]);
    }
    return s;
}

bool sameSeeds(const std::vector<BandedNucleotideAligner::OtherSeed> &a,
               const std::vector<BandedNucleotideAligner::OtherSeed> &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) {
               return x.score == y.score && x.qStart == y.qStart && x.qEnd == y.qEnd && x.tStart == y.tStart &&
                      x.tEnd == y.tEnd;
           });
}

// score, spans, identities and path of an alignment, its cigar freed
std::vector<int> summary(s_align a, const std::string &bt) {
    std::vector<int> s{(int)a.score, a.qStartPos, a.qEndPos, a.dbStartPos, a.dbEndPos, a.identicalCount,
                       (int)std::hash<std::string>()(bt)};
    delete[] a.cigar;
    return s;
}
} // namespace

// Pieces of a genome against a long target, pair after pair, with another
// target between: the named target's seeds (from its index from the second
// pair on, or from the pass where a repeat gives too many matches) and
// alignments (on its reversal kept) are those of the unnamed calls, on both
// strands and with regions taken.
TEST(BandedNucleotideAligner, NamedTargetGivesTheSameSeedsAndAlignments) {
    std::mt19937 rng(650);
    const Codes segment = randomCodes(rng, 2000, 4);
    const Codes unit = randomCodes(rng, 13, 4);
    Codes target = repeatTarget(rng, segment, unit);
    // long enough to be indexed
    append(target, randomCodes(rng, 200000, 4));
    // N runs inside a stretch the pieces share
    for (size_t k = 30000; k < 30040; k += 9) {
        target[k] = 4;
    }
    const std::string t = withNs(target);
    const std::string o = withNs(randomCodes(rng, 90000, 4));
    std::string tandem;
    for (int copy = 0; copy < 40; ++copy) {
        tandem += withNs(unit);
    }
    NamedFixture named, plain;
    for (NamedFixture *f : {&named, &plain}) {
        f->ts.mapSequence(1, 2, t.c_str(), (unsigned int)t.size());
        f->other.mapSequence(2, 3, o.c_str(), (unsigned int)o.size());
    }
    for (int piece = 0; piece < 6; ++piece) {
        SCOPED_TRACE(piece);
        const size_t from = 5000 + (size_t)piece * 5311;
        const std::string q = withNs(mutate(rng, Codes(target.begin() + from, target.begin() + from + 4000), 0.02,
                                            0.005, 4)) +
                              t.substr(60000 - piece * 700, 1500) + revComp(t.substr(70000 - piece * 900, 1200)) +
                              // two pieces with the tandem repeat: more matches than the index path takes
                              (piece == 3 || piece == 4 ? tandem : std::string());
        for (NamedFixture *f : {&named, &plain}) {
            f->qs.mapSequence(0, 1, q.c_str(), (unsigned int)q.size());
            f->aligner.initQuery(&f->qs);
        }
        for (const bool reverse : {false, true}) {
            SCOPED_TRACE(reverse);
            const BandedNucleotideAligner::Region taken =
                BandedNucleotideAligner::Region::of(0, (int)from, std::string(1200, 'M'));
            for (const std::vector<BandedNucleotideAligner::Region> &regions :
                 {std::vector<BandedNucleotideAligner::Region>{}, {taken}}) {
                std::vector<BandedNucleotideAligner::OtherSeed> a, b;
                named.aligner.nameTarget(2);
                named.aligner.otherSeeds(&named.ts, reverse, regions, a);
                plain.aligner.otherSeeds(&plain.ts, reverse, regions, b);
                EXPECT_TRUE(sameSeeds(a, b));
                EXPECT_FALSE(a.empty());
                // alignments from the seeds: each reverses up to its seed's end
                for (size_t k = 0; k < std::min<size_t>(a.size(), 4); ++k) {
                    std::string btA, btB;
                    const auto x = summary(named.aligner.alignFrom(&named.ts, a[k].qEnd, a[k].tEnd, btA,
                                                                   &named.evaluer, reverse),
                                           btA);
                    const auto y = summary(plain.aligner.alignFrom(&plain.ts, b[k].qEnd, b[k].tEnd, btB,
                                                                   &plain.evaluer, reverse),
                                           btB);
                    EXPECT_EQ(x, y);
                }
            }
            std::string btA, btB;
            const int diagonal = reverse ? 0 : (int)(uint16_t)(-(int)from);
            EXPECT_EQ(summary(named.aligner.align(&named.ts, diagonal, reverse, btA, &named.evaluer), btA),
                      summary(plain.aligner.align(&plain.ts, diagonal, reverse, btB, &plain.evaluer), btB));
            // another target between the pairs, named and not
            named.aligner.nameTarget(piece % 2 == 0 ? 3 : 0);
            btA.clear();
            btB.clear();
            EXPECT_EQ(summary(named.aligner.align(&named.other, 0, reverse, btA, &named.evaluer), btA),
                      summary(plain.aligner.align(&plain.other, 0, reverse, btB, &plain.evaluer), btB));
        }
    }
}

// The reversal kept for a named target grows with the prefixes asked for,
// each letter reversed once: a longer prefix after a shorter one, after
// another target of the same length filled the buffer with its own letters,
// aligns as unnamed. The start-side extension reads the reversal to find
// where the alignment starts: a stale letter there would move the start.
TEST(BandedNucleotideAligner, NamedTargetReversalGrowsWithThePrefixes) {
    std::mt19937 rng(66);
    std::string t = letters(randomCodes(rng, 50000, 4));
    const std::string o(t.size(), 'T');
    // the first letter of the stretch, just past the first prefix reversed,
    // is not the other target's
    t[1000] = 'C';
    const std::string q = t.substr(1000, 8000);
    NamedFixture named, plain;
    for (NamedFixture *f : {&named, &plain}) {
        f->ts.mapSequence(1, 2, t.c_str(), (unsigned int)t.size());
        f->other.mapSequence(2, 3, o.c_str(), (unsigned int)o.size());
        f->qs.mapSequence(0, 1, q.c_str(), (unsigned int)q.size());
        f->aligner.initQuery(&f->qs);
    }
    std::string btA, btB;
    named.aligner.nameTarget(3);
    summary(named.aligner.alignFrom(&named.other, 7999, 7999, btA, &named.evaluer), btA);
    named.aligner.nameTarget(2);
    for (const int tEnd : {999, 4000, 8999, 3000, 8999}) {
        SCOPED_TRACE(tEnd);
        const int qEnd = std::max(0, tEnd - 1000);
        btA.clear();
        btB.clear();
        const auto x = summary(named.aligner.alignFrom(&named.ts, qEnd, tEnd, btA, &named.evaluer), btA);
        const auto y = summary(plain.aligner.alignFrom(&plain.ts, qEnd, tEnd, btB, &plain.evaluer), btB);
        EXPECT_EQ(x, y);
        if (tEnd > 1000) {
            // the whole stretch back to the query's start
            EXPECT_EQ(std::vector<int>({y[1], y[3]}), std::vector<int>({0, 1000}));
        }
    }
}
