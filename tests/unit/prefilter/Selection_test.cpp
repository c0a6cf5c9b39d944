// Candidate selection: histogram threshold and the stable counting sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "IndexTable.h"
#include "QueryMatcher.h"
#include "TestMatrix.h"

namespace {
// Exercises the steps that cut candidate records down to a hit list. The early tests call single
// stages of a matcher: the score cutoff from a histogram, the sort that applies it, the building
// of hits and the rescoring of saturated records. The last two run matchQuery on hand-built index
// tables whose lists strain the hit buffer, and check both hits and counters. The fixture owns its
// matcher and deletes it before the table and matrix whose addresses the matcher was given.
struct MatcherFixture {
    BaseMatrix matrix;
    IndexTable table;
    QueryMatcher *matcher;
    MatcherFixture(size_t maxHits, unsigned int minScore) : table(20, 2, false) {
        fillTestMatrix(matrix, 21, 1);
        matcher = new QueryMatcher(&table, nullptr, &matrix, &matrix, 0, 2, 10, 100, maxHits, false, 1.0f, false,
                                   minScore, true);
    }
    ~MatcherFixture() { delete matcher; }
};
} // namespace

TEST(Selection, ThresholdFromHistogram) {
    struct Row {
        size_t maxHits;
        unsigned int minScore;
        std::vector<std::pair<int, unsigned int>> counts;
        unsigned int expected;
    };
    // Counting records down from score 255, the cutoff is the score at which maxHits is reached,
    // but not below minScore. In the first row 1 + 1 + 5 records pass 3 at score 20. The second
    // row raises that to 30, the third never reaches 10 records and falls back to 15, and the last
    // returns a minScore above 255 unclamped.
    const std::vector<Row> rows = {
        {3, 15, {{255, 1}, {200, 1}, {20, 5}}, 20},
        {3, 30, {{255, 1}, {200, 1}, {20, 5}}, 30},
        {10, 15, {{255, 1}, {40, 2}}, 15},
        {2, 0, {{7, 1}, {0, 9}}, 0},
        {1, 300, {{255, 4}}, 300},
    };
    for (const Row &r : rows) {
        MatcherFixture f(r.maxHits, r.minScore);
        unsigned int histogram[256];
        memset(histogram, 0, sizeof(histogram));
        for (const auto &c : r.counts)
            histogram[c.first] = c.second;
        EXPECT_EQ(f.matcher->selectThreshold(histogram), r.expected);
    }
}

TEST(Selection, CountingSortIsStableAndDescending) {
    MatcherFixture f(10, 0);
    const std::vector<CounterResult> in = {{1, 0, 5}, {2, 0, 9}, {3, 0, 5}, {4, 0, 1}, {5, 0, 9}, {6, 0, 0}};
    unsigned int histogram[256];
    memset(histogram, 0, sizeof(histogram));
    for (const CounterResult &r : in)
        histogram[r.score]++;
    // Sized for the whole input, though the cutoff of 5 leaves four records: ids 2 and 5 with
    // score 9, then 1 and 3 with score 5. Equal scores keep their input order.
    std::vector<CounterResult> out(in.size());
    const size_t n = f.matcher->radixSortByScoreSize(histogram, out.data(), 5, in.data(), in.size());
    ASSERT_EQ(n, 4u);
    const unsigned int order[4] = {2, 5, 1, 3};
    for (size_t i = 0; i < n; i++)
        EXPECT_EQ(out[i].targetId, order[i]);
}

TEST(Selection, IdentityFirstAndSkippedLater) {
    MatcherFixture f(1, 0);
    // Target 4 is passed to getResult as the identity. With room for one hit it takes that slot,
    // and its score becomes 255 although the record holds 200.
    std::vector<CounterResult> records = {{4, 0, 200}, {7, 3, 100}};
    const std::pair<hit_t *, size_t> one = f.matcher->getResult<0>(records.data(), 2, 4, 0, nullptr, 0);
    ASSERT_EQ(one.second, 1u);
    EXPECT_EQ(one.first[0].targetId, 4u);
    EXPECT_EQ(one.first[0].score, 255);

    MatcherFixture g(5, 0);
    const std::pair<hit_t *, size_t> all = g.matcher->getResult<0>(records.data(), 2, 4, 0, nullptr, 0);
    // Two hits, not three: target 4 already stands first, so its own record is passed over.
    ASSERT_EQ(all.second, 2u);
    EXPECT_EQ(all.first[1].targetId, 7u);
    EXPECT_EQ(all.first[1].diagonal, 3);
}

#include "Sequence.h"
#include "SequenceLookup.h"
#include "UngappedAlignment.h"

TEST(Selection, RescaledScoresAboveTheSelfScoreSaturate) {
    // Residue B scores 9 against A while A scores 5 against itself, so a
    // target of B outscores the query's own diagonal.
    BaseMatrix matrix;
    fillTestMatrix(matrix, 21, 2);
    for (int a = 0; a < 21; a++) {
        for (int b = 0; b < 21; b++)
            matrix.scoreMatrix[a][b] = a == b ? 5 : -1;
        matrix.letterToCode[static_cast<unsigned char>('A' + a)] = static_cast<unsigned char>(a);
    }
    // Set after the loop, which would otherwise reset it to -1. The query against itself still
    // scores 100 * 5 = 500, while the target reaches 100 * 9 = 900.
    matrix.scoreMatrix[0][1] = 9;
    const std::string text(100, 'A');
    Sequence query(200, 0, &matrix, 2, false, false);
    query.mapSequence(0, 0, text.c_str(), 100);
    std::vector<unsigned char> target(100, 1);
    SequenceLookup lookup(1, 100);
    lookup.addSequence(target.data(), 100, 0, 0);
    UngappedAlignment aligner(200, &matrix, &lookup);
    std::vector<float> bias(101, 0.0f);
    aligner.createProfile(&query, bias.data());

    MatcherFixture f(10, 0);
    unsigned int histogram[256];
    memset(histogram, 0, sizeof(histogram));
    // The record enters at the byte limit, and what lies above 255 is compared: 245 for the query
    // itself, 645 for the target. That is more than the full share, so the score has to stay at
    // 255.
    std::vector<CounterResult> records = {{0, 0, 255}};
    const std::pair<size_t, int> r = f.matcher->rescoreHits(&query, histogram, records.data(), 1, &aligner, 255);
    EXPECT_EQ(r.first, 1u);
    EXPECT_EQ(r.second, 500 - 255);
    EXPECT_EQ(records[0].score, 255) << "900 - 255 over a self score of 245 must not wrap the byte";
    EXPECT_EQ(histogram[255], 1u);
}

TEST(Selection, OversizedIndexListIsCountedNotFatalForTheQuery) {
    // k = 2 over 20 letters: list "AA" (index 0) holds more entries than the
    // whole hit buffer, list "AC" (index 0 + 2 * 20 = 40) one entry of target 5 on diagonal 0.
    BaseMatrix matrix;
    fillTestMatrix(matrix, 21, 3);
    for (int a = 0; a < 21; a++)
        matrix.letterToCode[static_cast<unsigned char>('A' + a)] = static_cast<unsigned char>(a);
    const size_t big = 2100000;
    std::vector<IndexEntryLocal> entries(big + 1);
    for (size_t i = 0; i < big; i++)
        entries[i] = IndexEntryLocal(static_cast<unsigned int>(i % 1000), 7);
    // The k-mer AC starts at query position 1 and this entry sits at target position 1, which
    // gives diagonal 0.
    entries[big] = IndexEntryLocal(5, 1);
    // List k spans offsets[k] to offsets[k + 1], hence 20 * 20 + 1 = 401 values. After the loop
    // below, list 0 holds the first big entries, list 40 the last one, and the others are empty.
    std::vector<size_t> offsets(401, big + 1);
    offsets[0] = 0;
    for (size_t k = 1; k <= 40; k++)
        offsets[k] = big;
    IndexTable table(20, 2, true);
    table.attachExternalData(entries.size(), 1000, entries.data(), offsets.data());
    // Once through the offsets, once through the occupancy side table.
    for (const bool occupancy : {false, true}) {
        SCOPED_TRACE(occupancy);
        // The side table is added to the index table both passes share, so the pass without it has
        // to come first.
        if (occupancy) table.buildOccupancy();
        ASSERT_EQ(table.hasOccupancy(), occupancy);
        QueryMatcher matcher(&table, nullptr, &matrix, &matrix, 0, 2, 1000, 100, 10, false, 1.0f, false, 0, true);
        Sequence query(100, 0, &matrix, 2, false, false);
        const std::string text = "AAC";
        query.mapSequence(0, 0, text.c_str(), 3);
        const std::pair<hit_t *, size_t> hits = matcher.matchQuery(&query, QueryMatcher::NO_IDENTITY, false);
        // The oversized list is dropped whole, including its own entries for target 5, so this hit
        // comes from list AC.
        ASSERT_EQ(hits.second, 1u);
        EXPECT_EQ(hits.first[0].targetId, 5u);
        EXPECT_EQ(matcher.getStatistics()->overflow, 1u);
        EXPECT_EQ(matcher.getStatistics()->droppedRecords, big);
    }
}

TEST(Selection, HitsOfEveryBufferFlushAreKept) {
    // k = 2 over 20 letters, query "ABCDEFG": six k-mers whose lists hold
    // 900,000 entries of 1,000 busy targets each, so the 2,000,000-entry hit
    // buffer takes two lists and is flushed twice. Target 5000 + b appears only
    // in the two lists of batch b, on one diagonal: the records reduced at
    // every flush must survive the later ones.
    BaseMatrix matrix;
    fillTestMatrix(matrix, 21, 3);
    for (int a = 0; a < 21; a++)
        matrix.letterToCode[static_cast<unsigned char>('A' + a)] = static_cast<unsigned char>(a);
    const size_t busy = 900000;
    // The indexes 20, 41, 62, 83, 104 and 125 must ascend, because the loop below walks k upwards
    // with a single cursor into this array.
    const size_t lists[6] = {0 + 1 * 20, 1 + 2 * 20, 2 + 3 * 20, 3 + 4 * 20, 4 + 5 * 20, 5 + 6 * 20};
    std::vector<IndexEntryLocal> entries;
    entries.reserve(6 * (busy + 1));
    std::vector<size_t> offsets(401, 0);
    size_t list = 0;
    for (size_t k = 0; k < 400; k++) {
        offsets[k] = entries.size();
        if (list < 6 && lists[list] == k) {
            for (size_t i = 0; i < busy; i++)
                entries.push_back(
                    IndexEntryLocal(static_cast<unsigned int>(10 + i % 1000), static_cast<unsigned short>(i / 1000)));
            // List n belongs to the k-mer at query position n, so odd lists add 1 to the target
            // position to stay on the diagonal of their batch: 2 - 40000 and 3 - 40001 are both
            // -39998.
            entries.push_back(IndexEntryLocal(static_cast<unsigned int>(5000 + list / 2),
                                              static_cast<unsigned short>(40000 + list % 2)));
            list++;
        }
    }
    offsets[400] = entries.size();
    IndexTable table(20, 2, true);
    table.attachExternalData(entries.size(), 6000, entries.data(), offsets.data());
    // Once through the offsets, once through the occupancy side table.
    for (const bool occupancy : {false, true}) {
        SCOPED_TRACE(occupancy);
        if (occupancy) table.buildOccupancy();
        ASSERT_EQ(table.hasOccupancy(), occupancy);
        QueryMatcher matcher(&table, nullptr, &matrix, &matrix, 0, 2, 6000, 100, 2000, false, 1.0f, false, 0, true);
        Sequence query(100, 0, &matrix, 2, false, false);
        const std::string text = "ABCDEFG";
        query.mapSequence(0, 0, text.c_str(), 7);
        const std::pair<hit_t *, size_t> hits = matcher.matchQuery(&query, QueryMatcher::NO_IDENTITY, false);
        EXPECT_EQ(matcher.getStatistics()->overflow, 1u);
        EXPECT_EQ(matcher.getStatistics()->droppedRecords, 0u);
        // 1,000 busy targets plus three rare ones. The limit of 2000 hits lies above that, so a
        // shortfall points to lost records and not to a cut list.
        ASSERT_EQ(hits.second, 1003u);
        std::vector<unsigned int> rare;
        for (size_t i = 0; i < hits.second; i++) {
            if (hits.first[i].targetId >= 5000) rare.push_back(hits.first[i].targetId);
        }
        std::sort(rare.begin(), rare.end());
        EXPECT_EQ(rare, (std::vector<unsigned int>{5000, 5001, 5002}));
    }
}
