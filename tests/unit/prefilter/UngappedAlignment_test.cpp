// Ungapped diagonal scoring: the AVX2 batch path against the scalar
// single-diagonal reference, on random targets and the edge diagonals.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Sequence.h"
#include "SequenceLookup.h"
#include "TestMatrix.h"
#include "UngappedAlignment.h"

namespace {
// Compares the batched ungapped scoring with a scalar reference that scores one diagonal at a
// time. The fixture builds a random query and random targets from a seed, puts the targets into a
// lookup and supplies a zero bias, so scores come from the matrix alone. A test then creates an
// aligner on that matrix and lookup, and must call createProfile before it scores anything. Scores
// stored by align are bytes capped at 255, so the reference value is capped before the two are
// compared.
struct Fixture {
    BaseMatrix matrix;
    std::vector<std::vector<unsigned char>> targets;
    SequenceLookup *lookup = nullptr;
    Sequence *query = nullptr;
    std::vector<float> bias;

    Fixture(const std::vector<size_t> &lengths, size_t queryLength, unsigned int seed) {
        fillTestMatrix(matrix, 21, seed);
        std::mt19937 rng(seed);
        size_t total = 0;
        for (size_t len : lengths) {
            std::vector<unsigned char> t(len);
            for (auto &c : t)
                c = static_cast<unsigned char>(rng() % 21);
            targets.push_back(t);
            total += len;
        }
        // The lookup is created with the total residue count, so the targets are generated first
        // and added in a second pass, back to back: offset is the sum of the lengths before target
        // i.
        lookup = new SequenceLookup(lengths.size(), total);
        size_t offset = 0;
        for (size_t i = 0; i < targets.size(); i++) {
            lookup->addSequence(targets[i].data(), static_cast<int>(targets[i].size()), i, offset);
            offset += targets[i].size();
        }
        std::string text(queryLength, 'A');
        for (auto &c : text)
            c = static_cast<char>('A' + rng() % 20);
        // Mapping the query turns letters into codes through this table, which fillTestMatrix does
        // not fill itself, so this has to come before mapSequence.
        for (int a = 0; a < 21; a++)
            matrix.letterToCode[static_cast<unsigned char>('A' + a)] = static_cast<unsigned char>(a);
        query = new Sequence(queryLength + 1, 0, &matrix, 6, false, false);
        query->mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
        bias.assign(queryLength + 1, 0.0f);
    }
    ~Fixture() {
        delete query;
        delete lookup;
    }
};
} // namespace

TEST(UngappedAlignment, BatchesAgreeWithScalarReference) {
    std::vector<size_t> lengths;
    std::mt19937 rng(9);
    for (int i = 0; i < 64; i++)
        lengths.push_back(1 + rng() % 400);
    Fixture f(lengths, 300, 21);
    UngappedAlignment aligner(1000, &f.matrix, f.lookup);
    aligner.createProfile(f.query, f.bias.data());
    std::vector<CounterResult> records;
    // On a query of 300, diagonal 299 leaves one residue pair, and -399 leaves one only for a
    // target of 400. With 64 targets, a diagonal makes eight full batches of eight.
    const short diagonals[] = {0, 3, -5, 120, -350, 299, -399, 17};
    for (short d : diagonals) {
        for (unsigned int t = 0; t < 64; t++) {
            records.push_back({t, static_cast<unsigned short>(d), 0});
        }
    }
    // Nine candidates on one extra diagonal: one batch of eight plus a single.
    for (unsigned int t = 0; t < 9; t++)
        records.push_back({t, 42, 0});
    aligner.align(records.data(), records.size());
    for (const CounterResult &r : records) {
        // The 16-bit diagonal has to be read as signed here: -5 is stored as 65531, and
        // distanceFromDiagonal turns that into 5.
        const int full = UngappedAlignment::computeSingelSequenceScores(
            aligner.getProfile(), 300, f.lookup->getSequence(r.targetId), static_cast<short>(r.diagonal),
            UngappedAlignment::distanceFromDiagonal(r.diagonal));
        EXPECT_EQ(r.score, full > 255 ? 255 : full);
        // Unlike align, this returns the uncapped score. The records vector is not const, so
        // casting away the const of r is well defined.
        EXPECT_EQ(aligner.scoreSingelSequenceByCounterResult(const_cast<CounterResult &>(r)), full);
    }
}

TEST(UngappedAlignment, LeavesScoredCandidatesAndCapsAt255) {
    Fixture f({200}, 200, 4);
    // The query against itself: a long positive segment on diagonal 0.
    f.targets[0].assign(f.query->codes, f.query->codes + 200);
    f.lookup->addSequence(f.targets[0].data(), 200, 0, 0);
    UngappedAlignment aligner(1000, &f.matrix, f.lookup);
    aligner.createProfile(f.query, f.bias.data());
    // A score of 0 marks a record still to be scored. The 7 makes align pass over the second one,
    // though target and diagonal are the same.
    std::vector<CounterResult> records = {{0, 0, 0}, {0, 0, 7}};
    aligner.align(records.data(), records.size());
    // The matrix diagonal is at least 5, so 200 matches give at least 1000, far above the byte
    // limit.
    EXPECT_EQ(records[0].score, 255);
    EXPECT_EQ(records[1].score, 7);
    EXPECT_GT(aligner.scoreSingelSequenceByCounterResult(records[0]), 255);
}

TEST(UngappedAlignment, DistanceAndOutOfRangeDiagonals) {
    EXPECT_EQ(UngappedAlignment::distanceFromDiagonal(0), 0);
    EXPECT_EQ(UngappedAlignment::distanceFromDiagonal(0x8000), 32768);
    // Distances wrap at 65536: 65535 stands for -1, which is 65536 - 65535 = 1 away from diagonal
    // 0.
    EXPECT_EQ(UngappedAlignment::distanceFromDiagonal(65535), 1);
    Fixture f({50}, 40, 2);
    UngappedAlignment aligner(1000, &f.matrix, f.lookup);
    aligner.createProfile(f.query, f.bias.data());
    // Diagonal 40 starts just past the last query residue and -50 just past the last target
    // residue, so neither has a pair to score.
    std::vector<CounterResult> records = {{0, 40, 0}, {0, static_cast<unsigned short>(-50), 0}};
    aligner.align(records.data(), records.size());
    EXPECT_EQ(records[0].score, 0);
    EXPECT_EQ(records[1].score, 0);
}

TEST(UngappedAlignment, LongTargetsUseAllCongruentDiagonals) {
    // Eight targets on one diagonal, one of them longer than 32767 residues.
    std::vector<size_t> lengths = {100, 120, 140, 160, 180, 200, 220, 70000};
    Fixture f(lengths, 150, 8);
    // Plant the query at target position 65536 + 10 of the long target: diagonal -(65546) == -10 mod 65536.
    std::copy(f.query->codes, f.query->codes + 150, f.targets[7].begin() + 65546);
    // The planted stretch must reach the lookup, so the targets are added again at the offsets the
    // fixture used; only the last one has changed.
    size_t offset = 0;
    for (size_t i = 0; i < 8; i++) {
        f.lookup->addSequence(f.targets[i].data(), static_cast<int>(f.targets[i].size()), i, offset);
        offset += f.targets[i].size();
    }
    UngappedAlignment aligner(1000, &f.matrix, f.lookup);
    aligner.createProfile(f.query, f.bias.data());
    std::vector<CounterResult> records;
    for (unsigned int t = 0; t < 8; t++)
        records.push_back({t, static_cast<unsigned short>(-10), 0});
    aligner.align(records.data(), records.size());
    EXPECT_EQ(records[7].score, 255);
    // Sixteen bits cannot tell -10 from -65546, so a long target has to be scored on both. The
    // planted 150 residues match at 5 or more each, at least 750 in total.
    const int longScore = UngappedAlignment::computeLongScore(aligner.getProfile(), 150, f.lookup->getSequence(7),
                                                              static_cast<unsigned short>(-10));
    EXPECT_GT(longScore, 255);
}

TEST(UngappedAlignment, DiagonalKernelAgreesWithScalarReferenceAtBlockEdges) {
    // Lanes are read eight residues at a time: lengths at, just below and
    // just above the block edges, empty lanes, and lanes in any order.
    struct Case {
        const char *name;
        unsigned int lengths[8];
    };
    const Case cases[] = {
        {"ascending across edges", {0, 1, 7, 8, 9, 15, 16, 17}},
        {"one lane only", {0, 0, 0, 0, 0, 0, 0, 63}},
        {"all equal, full blocks", {64, 64, 64, 64, 64, 64, 64, 64}},
        {"unordered", {33, 2, 40, 0, 24, 25, 8, 31}},
    };
    // Targets of 64 and a query of 70 leave room for the larger shift: 3 + 64 = 67 query rows at
    // most.
    Fixture f(std::vector<size_t>(8, 64), 70, 12);
    UngappedAlignment aligner(1000, &f.matrix, f.lookup);
    aligner.createProfile(f.query, f.bias.data());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned int m : {0u, 3u}) {
            const unsigned char *targets[8];
            unsigned int scores[8] = {0};
            for (unsigned int l = 0; l < 8; l++)
                targets[l] = f.lookup->getSequence(l).first;
            // The kernel is given no diagonal; starting the profile m rows further on expresses
            // it. The reference takes the whole profile and the diagonal instead, with the target
            // cut to the lane length.
            UngappedAlignment::unrolledDiagonalScoring(aligner.getProfile() + m * UngappedAlignment::PROFILE_ROW,
                                                       c.lengths, targets, scores);
            for (unsigned int l = 0; l < 8; l++) {
                const std::pair<const unsigned char *, const unsigned int> lane(targets[l], c.lengths[l]);
                const int expected = UngappedAlignment::computeSingelSequenceScores(aligner.getProfile(), 70, lane,
                                                                                    static_cast<int>(m), m);
                EXPECT_EQ(static_cast<int>(scores[l]), expected) << "lane " << l << " diagonal " << m;
            }
        }
    }
}

TEST(UngappedAlignment, MixedLanesAgreeWithScalarReference) {
    // Eight lanes on eight different diagonals, handed over as the pooled
    // batches are: sorted by length (ties included), empty lanes in front.
    const std::vector<size_t> lengths = {30, 80, 80, 150, 200, 260, 333, 400};
    Fixture f(lengths, 300, 5);
    UngappedAlignment aligner(1000, &f.matrix, f.lookup);
    aligner.createProfile(f.query, f.bias.data());
    const char *profile = aligner.getProfile();
    const short diagonals[] = {0, 7, -12, 150, -150, 290, -130, 1};
    struct Lane {
        const char *row;
        const unsigned char *target;
        unsigned int length;
        int expected;
    };
    std::vector<Lane> lanes;
    for (unsigned int t = 0; t < 8; t++) {
        const auto target = f.lookup->getSequence(t);
        const short d = diagonals[t];
        const unsigned int m = UngappedAlignment::distanceFromDiagonal(static_cast<unsigned short>(d));
        // Number of residue pairs on the diagonal. The chosen diagonals all overlap their targets,
        // so the unsigned subtractions cannot wrap: target 4 has 200 residues and distance 150,
        // which leaves 50.
        const unsigned int length =
            d >= 0 ? std::min<unsigned int>(target.second, 300 - m) : std::min<unsigned int>(300, target.second - m);
        // A positive diagonal skips m query rows, a negative one skips m target residues; the
        // other side starts at 0.
        lanes.push_back({profile + (d >= 0 ? m : 0) * UngappedAlignment::PROFILE_ROW, target.first + (d >= 0 ? 0 : m),
                         length, UngappedAlignment::computeSingelSequenceScores(profile, 300, target, d, m)});
    }
    // Expected scores move with their lanes. The lengths come out as 10, 30, 50, 68, 80, 150, 203
    // and 299.
    std::stable_sort(lanes.begin(), lanes.end(), [](const Lane &a, const Lane &b) { return a.length < b.length; });
    struct Case {
        const char *name;
        unsigned int empty;
    };
    const Case cases[] = {{"all lanes", 0}, {"one empty", 1}, {"seven empty", 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *rows[8];
        const unsigned char *targets[8];
        unsigned int laneLength[8];
        for (unsigned int l = 0; l < 8; l++) {
            rows[l] = lanes[l].row;
            targets[l] = lanes[l].target;
            // Emptying from the front keeps the lengths ascending; with seven empty lanes, the one
            // of 299 remains.
            laneLength[l] = l < c.empty ? 0 : lanes[l].length;
        }
        unsigned int scores[8] = {0};
        UngappedAlignment::unrolledMixedScoring(rows, laneLength, targets, scores);
        for (unsigned int l = 0; l < 8; l++) {
            EXPECT_EQ(static_cast<int>(scores[l]), l < c.empty ? 0 : lanes[l].expected) << "lane " << l;
        }
    }
}

TEST(UngappedAlignment, PartlyFilledDiagonalsAgreeWithScalarReference) {
    // Diagonals with one to seven candidates each (pooled over diagonals),
    // between full batches of eight, with candidates that end outside
    // the query or target, an empty target and one longer than 32767.
    std::vector<size_t> lengths;
    std::mt19937 rng(31);
    for (int i = 0; i < 40; i++)
        lengths.push_back(1 + rng() % 500);
    lengths.push_back(0);
    lengths.push_back(40000);
    Fixture f(lengths, 250, 17);
    UngappedAlignment aligner(1000, &f.matrix, f.lookup);
    aligner.createProfile(f.query, f.bias.data());
    std::vector<CounterResult> records;
    // With a query of 250, diagonal 249 leaves one pair, while 250 and 300 leave none. -600 lies
    // outside every target but the one of 40000.
    const short diagonals[] = {0, 1, -1, 5, -17, 100, -240, 249, 250, -499, -600, 300};
    unsigned int next = 0;
    for (size_t d = 0; d < sizeof(diagonals) / sizeof(diagonals[0]); d++) {
        const unsigned int n = 1 + d % 9; // 1..8, 9: partial, full and full plus one
        for (unsigned int i = 0; i < n; i++) {
            records.push_back({next % 42, static_cast<unsigned short>(diagonals[d]), 0});
            // 5 and 42 share no factor, so the target repeats only after 42 records and never
            // within one diagonal.
            next += 5;
        }
    }
    // Target 40 is the empty one and 41 the long one; here each is the only candidate on its
    // diagonal.
    records.push_back({40, 3, 0});
    records.push_back({41, static_cast<unsigned short>(-20), 0});
    aligner.align(records.data(), records.size());
    for (const CounterResult &r : records) {
        const auto target = f.lookup->getSequence(r.targetId);
        // Above DIRECT_LIMIT the reference is computeLongScore, which takes the raw 16-bit
        // diagonal; up to it, the diagonal is read as signed.
        const int full = target.second > UngappedAlignment::DIRECT_LIMIT
                             ? UngappedAlignment::computeLongScore(aligner.getProfile(), 250, target, r.diagonal)
                             : UngappedAlignment::computeSingelSequenceScores(
                                   aligner.getProfile(), 250, target, static_cast<short>(r.diagonal),
                                   UngappedAlignment::distanceFromDiagonal(r.diagonal));
        EXPECT_EQ(r.score, full > 255 ? 255 : full) << "target " << r.targetId << " diagonal " << r.diagonal;
    }
}
