// The scan of one query on 1, 2 and 4 emulated GPUs against host oracles: the
// engine with resident and streamed batches, chunks beyond the reduce arrays,
// cached-database reuse from the second query on, the two-stage scan, and the
// facade's records, limits and refusals.
#include "pendra.h"
#include "trelvik.cuh"

#include "GpuTest.h"
#include "PendraTestUtil.h"
#include "ScanOracle.h"
#include "workingsetsizing.h"

#include <gtest/gtest.h>

#include <memory>

using namespace trelvik;
using pendratest::Hit;
using pendratest::firstDevices;
using pendratest::PaddedDb;

namespace {

// The empty deleter leaves ownership with the PaddedDb, so db has to outlive each engine holding
// this pointer. The tests declare db before the engine, which makes it the later one to be
// destroyed.
std::shared_ptr<QuelmoDB> sharedDb(PaddedDb &db) {
    return std::shared_ptr<QuelmoDB>(&db.db, [](QuelmoDB *) {});
}

// Fields not set here, such as maxGpuMem, keep the defaults of MemoryConfig. A test that wants
// streaming lowers maxGpuMem afterwards, before makeReady.
MemoryConfig batchLimits(size_t batchBytes, size_t batchSequences, size_t tempBytes) {
    MemoryConfig config;
    config.maxBatchBytes = batchBytes;
    config.maxBatchSequences = batchSequences;
    config.maxTempBytes = tempBytes;
    return config;
}

MemoryConfig smallConfig() { return batchLimits(1 << 20, 100000, 1 << 16); }

// An engine on the first n devices keeping the best numTop hits.
Trelvik engineOn(int n, int numTop, const MemoryConfig &config) {
    return Trelvik(firstDevices(n), numTop, BlosumType::BLOSUM62_20, config, false, KernelConfigFilenames{});
}

// The order of the result is kept, so comparing two such lists checks the rank of every hit as
// well as its score and id.
std::vector<Hit> hitsOf(const ScanResult &result) {
    std::vector<Hit> out;
    for (size_t k = 0; k < result.scores.size(); k++) {
        out.push_back({result.scores[k], result.referenceIds[k]});
    }
    return out;
}

// Asks the same chooser with the engine's own kernel tables, because the oracle has to round
// exactly as the chosen kernel does. A choice without dpx counts as half precision.
bool gaplessUsesHalf(const Trelvik &engine, int q) {
    return !chooseKernelConfig(q, engine.availableKernelConfigs_gapless_singletile,
                               engine.availableKernelConfigs_gapless_multitile)
                .config.dpx;
}

// The oracles are given only the profile and the length, so the residues in query have no
// influence on the hits expected here.
std::vector<Hit> scanHits(Trelvik &engine, const std::vector<char> &query, const std::vector<int8_t> &profile) {
    return hitsOf(engine.scan(QueryView(query.data(), static_cast<int>(query.size())), profile.data()));
}

// The codes cycle through 0, 5, 10 and 15, so they stay below 20 for any length.
std::vector<char> someQuery(int q) {
    std::vector<char> query(static_cast<size_t>(q));
    for (int i = 0; i < q; i++) {
        query[static_cast<size_t>(i)] = static_cast<char>((i * 5) % 20);
    }
    return query;
}

// Reads the list length and scan type from the engine instead of taking them as arguments, so it
// follows what the engine holds at the time of the call. Both oracles get the rounding of the
// gapless kernel; in the two-stage case that decides which subjects reach the second stage.
std::vector<Hit> expected(const Trelvik &engine, const PaddedDb &db, const std::vector<int8_t> &profile, int q) {
    const size_t r = static_cast<size_t>(engine.results_per_query);
    if (engine.scanType == 2) {
        return pendratest::expectedTwoStage(db, profile, q, r, gaplessUsesHalf(engine, q));
    }
    return pendratest::expectedGapless(db, profile, q, r, gaplessUsesHalf(engine, q));
}

} // namespace

class GpuScan : public GpuTest, public ::testing::WithParamInterface<int> {
  protected:
    // The parameter's number of devices, in use from here on.
    int devices() {
        // Has to run before the engine is built, since engineOn then asks for the first n devices.
        useDevices(GetParam());
        return GetParam();
    }
};
INSTANTIATE_TEST_SUITE_P(Devices, GpuScan, ::testing::Values(1, 2, 4));

// Resident database: the first query fills the cached region batch by batch,
// later ones read it as one unit; every query must give the oracle's list.
TEST_P(GpuScan, ResidentDatabaseGivesTheBestHitsForEveryQuery) {
    const int n = devices();
    PaddedDb db(pendratest::randomLengths(300, 11, 300), 5);
    // With at most 50 subjects a batch, 300 subjects make at least six batches, so the cached
    // region is put together from several pieces.
    Trelvik engine = engineOn(n, 25, batchLimits(8192, 50, 1 << 20));
    engine.makeReady(sharedDb(db));
    // Guards the premise of the test: each batch of GPU 0 must have a place in its cached region,
    // or the later queries would not read it as a whole.
    ASSERT_EQ(engine.workingSets[0]->numCachedBatches, engine.gpuBatchPlans[0].size());
    // Length 40 comes twice. The profile seed depends only on q, 140 both times, so the third
    // query repeats the first with the cached region already filled and must give the same hits.
    const int lengths[] = {40, 333, 40};
    for (int k = 0; k < 3; k++) {
        const int q = lengths[k];
        const std::vector<int8_t> profile = pendratest::randomProfile(q, 100 + static_cast<unsigned>(q));
        expectKeepsCurrentDevice([&] {
            EXPECT_EQ(expected(engine, db, profile, q), scanHits(engine, someQuery(q), profile)) << "query " << k;
        });
        // Checked after each query: the first one has to set the flag, and the later ones must not
        // clear it.
        EXPECT_TRUE(engine.gpuBatchDstInfos[0][0].isUploaded);
    }
}

// A budget that keeps two batches resident streams the others through the
// copy buffers; reduce arrays of 16 entries cut every batch into chunks.
TEST_P(GpuScan, StreamedBatchesAndChunksGiveTheSameHits) {
    const int n = devices();
    PaddedDb db(pendratest::randomLengths(3000, 3, 120), 9);
    Trelvik engine = engineOn(n, 12, batchLimits(4096, 40, 1 << 14));
    // Must be set before makeReady and agree with the 16 passed to streamingFixedBytes below. A
    // batch of 40 subjects then needs at least three chunks, for example 16, 16 and 8.
    engine.maxReduceArraySize = 16;
    // Beyond the fixed part the budget has 8 bytes and two batches of 4096 + 12 * 40 = 4576 bytes,
    // 9160 in all. The 3000 subjects at up to 40 a batch need at least 75 batches, far more than
    // that room holds even when four GPUs share them.
    engine.memoryConfig.maxGpuMem = streamingFixedBytes(2, 4096, 40, 1 << 14, 16) + 8 + 2 * (4096 + 12 * 40);
    engine.makeReady(sharedDb(db));
    // Without this check a database that fits completely would pass the test and never touch the
    // copy buffers.
    for (int g = 0; g < n; g++) {
        ASSERT_LT(engine.workingSets[g]->numCachedBatches, engine.gpuBatchPlans[g].size()) << "must stream";
    }
    // The small reduce arrays must not shorten the list: 12 results still fit into 16 entries.
    ASSERT_EQ(12, engine.results_per_query);
    for (int q : {64, 100}) {
        const std::vector<int8_t> profile = pendratest::randomProfile(q, 7 + static_cast<unsigned>(q));
        EXPECT_EQ(expected(engine, db, profile, q), scanHits(engine, someQuery(q), profile)) << q;
    }
}

// Scan type 2 scores the gapless hits again with Smith-Waterman, from the
// resident database (one GPU) or gathered on the host (several GPUs, or a
// streamed database).
TEST_P(GpuScan, TwoStageScanRescoresTheGaplessHits) {
    const int n = devices();
    PaddedDb db(pendratest::randomLengths(200, 21, 150), 13);
    for (bool streamed : {false, true}) {
        Trelvik engine = engineOn(n, 20, batchLimits(4096, 40, 1 << 16));
        if (streamed) {
            // Room for a single batch of 4096 + 480 bytes next to the fixed part, while 200
            // subjects at up to 40 a batch make at least five batches in total.
            engine.memoryConfig.maxGpuMem = streamingFixedBytes(2, 4096, 40, 1 << 16, 524288) + 8 + 4096 + 12 * 40;
        }
        // Set before makeReady, and also what expected() reads to pick the two-stage oracle.
        engine.scanType = 2;
        engine.makeReady(sharedDb(db));
        for (int q : {50, 120}) {
            const std::vector<int8_t> profile = pendratest::randomProfile(q, 31 + static_cast<unsigned>(q), -4, 5);
            // The vector returned by someQuery lives until the end of this full expression, so the
            // view is valid during the scan and must not be used after it.
            const ScanResult result =
                engine.scan(QueryView(someQuery(q).data(), q), std::optional<const int8_t *>(profile.data()));
            EXPECT_EQ(expected(engine, db, profile, q), hitsOf(result)) << streamed << " " << q;
            // A scan has to leave the type and the target selection as it found them, because the
            // same engine goes on to q = 120. A changed type would also make expected() switch to
            // the other oracle.
            EXPECT_EQ(2, engine.scanType);
            EXPECT_FALSE(engine.targetSubjectIds);
            EXPECT_EQ(result.scores.size(), result.endPositions.size());
        }
    }
}

// Every hit of a half-precision gapless scan is the half-stepped diagonal sum:
// past 2048 a long identity diagonal loses the odd steps.
TEST_F(GpuTest, HalfPrecisionScoresFollowTheRoundedDiagonal) {
    const int q = 600;
    // The 600 residues are listed first, yet the test reads that subject at index 2, so it relies
    // on PaddedDb storing subjects by ascending length.
    PaddedDb db({600, 300, 20}, 0);
    // The profile has 21 rows of q columns. Each column gets 7 in the row of the subject's residue
    // at that position and -3 elsewhere; row 5, column 2 is entry 5 * 600 + 2 = 3002. The main
    // diagonal of the longest subject thus sums to 7 * 600 = 4200.
    std::vector<int8_t> profile(static_cast<size_t>(21) * q, -3);
    const char *longest = pendratest::subjectOf(db, 2);
    for (int i = 0; i < q; i++) {
        profile[static_cast<size_t>(pendratest::rowOf(longest[i])) * q + i] = 7;
    }
    Trelvik engine = engineOn(1, 3, smallConfig());
    engine.makeReady(sharedDb(db));
    const bool half = gaplessUsesHalf(engine, q);
    const std::vector<Hit> got = scanHits(engine, someQuery(q), profile);
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(2, got[0].id);
    // After 292 steps the sum is 2044, and the next one would be 2051. From 2048 to 4096 half
    // precision holds only even numbers, so the sum leaves the exact path there. A 16-bit integer
    // holds 4200 without loss, hence the exact score in the other branch.
    if (half) {
        EXPECT_NE(7 * q, got[0].score) << "the fixture must pass 2048";
    } else {
        EXPECT_EQ(7 * q, got[0].score);
    }
    EXPECT_EQ(pendratest::expectedGapless(db, profile, q, 3, half), got);
}

TEST_F(GpuTest, ScanRefusesMissingInputs) {
    PaddedDb db({10, 20});
    Trelvik engine = engineOn(1, 5, smallConfig());
    const std::vector<int8_t> profile(21 * 4, 1);
    const char query[4] = {0, 1, 2, 3};
    // FAIL returns from the test if nothing is thrown. The try block is used in place of
    // EXPECT_THROW because the message is compared too.
    try {
        engine.scan(QueryView(query, 4), profile.data());
        FAIL() << "scan without a database";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("DB not set correctly", e.what());
    }
    engine.makeReady(sharedDb(db));
    try {
        engine.scan(QueryView(query, 4), static_cast<const int8_t *>(nullptr));
        FAIL() << "scan without a profile";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("setQuery pssm is nullptr", e.what());
    }
    try {
        // The buffer holds four residues, so the length has to be refused before any of them is
        // read. The refused value, 2147483516, still fits into an int.
        engine.setQuery(QueryView(query, maxQueryLength + 1), profile.data());
        FAIL() << "query beyond the longest length";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("Query length is 2147483516, but config allows only lengths <= 2147483515", e.what());
    }
    // A null pointer with a positive length is already refused by the view itself, without an
    // engine.
    EXPECT_THROW(QueryView(nullptr, 3), std::runtime_error);
}

// The facade: records in the engine's order, end positions only for the
// Smith-Waterman kinds, the result count capped by the database and by 524288.
TEST_F(GpuTest, FacadeWritesOneRecordPerResult) {
    useDevices(2);
    PaddedDb db(pendratest::randomLengths(5, 2, 60), 3);
    const int q = 30;
    const std::vector<int8_t> profile = pendratest::randomProfile(q, 4, -2, 6);
    const std::vector<char> query = someQuery(q);
    // With five subjects the requests of 10, 0 and 3 cover a count capped by the database, an
    // empty list and a list cut short: min(10, 5) = 5, min(0, 5) = 0 and min(3, 5) = 3.
    const std::vector<std::pair<Pendra::AlignmentType, size_t>> cases = {
        {Pendra::GAPLESS, 10}, {Pendra::GAPLESS, 0}, {Pendra::SMITH_WATERMAN, 3},
        {Pendra::GAPLESS_SMITH_WATERMAN, 3}, {Pendra::GAPLESS_SMITH_WATERMAN, 10}};
    for (const auto &[type, maxResults] : cases) {
        {
            Pendra pendra(5, 21, db.lengths.back(), maxResults, type);
            void *handle = pendra.loadDb(db.chars.data(), db.offsets.data(), db.lengths.data(), db.chars.size());
            pendra.setDb(handle);
            // Six records for at most five results, so out[want] exists even when want is 5. The
            // value -7 shows whether a record was written at all.
            std::vector<Pendra::Result> out(6, Pendra::Result{-7, -7, -7, -7});
            const Pendra::Stats stats = pendra.scan(query.data(), q, const_cast<int8_t *>(profile.data()), out.data());
            const size_t want = std::min<size_t>(maxResults, 5);
            ASSERT_EQ(want, stats.numResults);
            EXPECT_EQ(-7, out[want].id) << "record past the results written";
            std::vector<Hit> hits;
            for (size_t k = 0; k < want; k++) {
                hits.push_back({out[k].score, out[k].id});
                if (type == Pendra::GAPLESS) {
                    EXPECT_EQ(-1, out[k].qEndPos);
                    EXPECT_EQ(-1, out[k].dbEndPos);
                } else {
                    EXPECT_GE(out[k].qEndPos, 0);
                    EXPECT_GE(out[k].dbEndPos, 0);
                }
            }
            // Scores every subject on the host and ranks them afterwards. Exact sums will do for
            // the gapless kind: 30 columns of at most 6 give 180, far below 2048, where half
            // precision starts to round.
            std::vector<Hit> all;
            for (size_t s = 0; s < 5; s++) {
                const char *subject = pendratest::subjectOf(db, s);
                const int score = type == Pendra::GAPLESS
                                      ? static_cast<int>(pendratest::ungappedScore(profile, q, subject,
                                                                                   db.lengths[s], false))
                                      : pendratest::swScore(profile, q, subject, db.lengths[s]);
                all.push_back({score, static_cast<int>(s)});
            }
            // The two-stage kind needs its own oracle: the gapless scores choose the subjects
            // first, so the best Smith-Waterman scores over all subjects may belong to others.
            if (type == Pendra::GAPLESS_SMITH_WATERMAN) {
                EXPECT_EQ(pendratest::expectedTwoStage(db, profile, q, want, gaplessUsesHalf(*pendra.engine, q)), hits);
            } else {
                EXPECT_EQ(pendratest::topHits(all, want), hits) << type << " " << maxResults;
            }
            EXPECT_EQ(0, stats.numOverflows);
            EXPECT_THROW(pendra.scan(nullptr, q, const_cast<int8_t *>(profile.data()), out.data()),
                         std::runtime_error);
            // Comes after the last scan, because the object still refers to the loaded database
            // until then.
            Pendra::releaseDb(handle);
        }
    }
}

// An empty query has no hit and writes no record, for every scan kind and on
// any number of devices; the next query of the same object scans as usual.
TEST_F(GpuTest, FacadeEmptyQueryHasNoHits) {
    const std::vector<Pendra::AlignmentType> types = {Pendra::GAPLESS, Pendra::SMITH_WATERMAN,
                                                      Pendra::GAPLESS_SMITH_WATERMAN};
    for (const int devices : {1, 2}) {
        useDevices(devices);
        PaddedDb db(pendratest::randomLengths(5, 2, 60), 5);
        const int q = 12;
        const std::vector<int8_t> profile = pendratest::randomProfile(q, 6, -2, 6);
        const std::vector<char> query = someQuery(q);
        for (const Pendra::AlignmentType type : types) {
            Pendra pendra(5, 21, db.lengths.back(), 4, type);
            void *handle = pendra.loadDb(db.chars.data(), db.offsets.data(), db.lengths.data(), db.chars.size());
            pendra.setDb(handle);
            std::vector<Pendra::Result> out(4, Pendra::Result{-7, -7, -7, -7});
            EXPECT_EQ(0u, pendra.scan(query.data(), 0, const_cast<int8_t *>(profile.data()), out.data()).numResults)
                << type << " on " << devices;
            EXPECT_EQ(-7, out[0].id) << "record written for an empty query";
            // The full query on the same object must return min(4, 5) = 4 results, which shows
            // that the empty one left no state behind that stops a scan.
            EXPECT_EQ(4u, pendra.scan(query.data(), q, const_cast<int8_t *>(profile.data()), out.data()).numResults);
            Pendra::releaseDb(handle);
        }
    }
}

TEST_F(GpuTest, FacadeHelpers) {
    int sms = 0;
    ASSERT_EQ(cudaSuccess, cudaDeviceGetAttribute(&sms, cudaDevAttrMultiProcessorCount, 0));
    // The three expected values agree with a quarter of the length, rounded up, times 512 bytes
    // for each multiprocessor: 1 gives 1, 0 gives 0 and 65535 gives 16384.
    EXPECT_EQ(static_cast<size_t>(sms) * 512, getMaxTempBytes(1));
    EXPECT_EQ(0u, getMaxTempBytes(0));
    EXPECT_EQ(static_cast<size_t>(sms) * 16384 * 512, getMaxTempBytes(65535));
    EXPECT_EQ(0, mapCswScanType(Pendra::GAPLESS));
    EXPECT_EQ(1, mapCswScanType(Pendra::SMITH_WATERMAN));
    EXPECT_EQ(2, mapCswScanType(Pendra::GAPLESS_SMITH_WATERMAN));
    // A type outside the three kinds falls back to 0, the same as GAPLESS.
    EXPECT_EQ(0, mapCswScanType(static_cast<Pendra::AlignmentType>(7)));
    // Each character of the second argument is a separator of its own, and leading, trailing or
    // repeated separators produce no empty fields.
    EXPECT_EQ((std::vector<std::string>{"a", "bc", "d"}), split("::a:bc::d:", ":"));
    EXPECT_EQ(std::vector<std::string>{}, split(":::", ":"));
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), split("x \ny", " \n"));
}

TEST_F(GpuTest, FacadeExportsTheResidentDatabaseAsText) {
    PaddedDb db(pendratest::randomLengths(20, 8, 90), 4);
    Pendra pendra(20, 21, db.lengths.back(), 10, Pendra::GAPLESS);
    void *handle = pendra.loadDb(db.chars.data(), db.offsets.data(), db.lengths.data(), db.chars.size());
    // Nothing is resident before setDb, so there is no handle to export yet.
    EXPECT_THROW(pendra.getDbMemoryHandle(), std::runtime_error);
    pendra.setDb(handle);
    const std::string text = pendra.getDbMemoryHandle();
    ASSERT_EQ('\n', text.back());
    const std::vector<std::string> fields = split(text, ":\n");
    ASSERT_EQ(5u, fields.size());
    // split drops empty fields, so five fields alone would not reveal a doubled colon; the count
    // of four does.
    EXPECT_EQ(4, std::count(text.begin(), text.end(), ':'));
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(88u, fields[static_cast<size_t>(k)].size());
    }
    EXPECT_EQ(std::to_string(db.chars.size()), fields[3]);
    EXPECT_EQ("20", fields[4]);
    EXPECT_THROW(pendra.setDbWithAllocation(handle, "abc:def"), std::runtime_error);
    std::vector<Pendra::Result> out(10);
    int8_t profile[21] = {0};
    try {
        // The length must be checked before it is narrowed: as a 32-bit int, 3000000000 would
        // become -1294967296 and pass an upper limit. The message has to show the full value.
        pendra.scan("A", size_t(3000000000), profile, out.data());
        FAIL() << "a length beyond an int";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("Query length is 3000000000, but config allows only lengths <= 2147483515", e.what());
    }
    Pendra::releaseDb(handle);
}

// A subject longer than a batch is in no plan (the planner warns and stops):
// the scan still ends, with the hits of the planned subjects.
TEST_F(GpuTest, SubjectsOutsideEveryPlanDoNotStopTheScan) {
    // With 256 bytes a batch, the subjects of 10, 20 and 30 residues can be planned and the one of
    // 400 cannot.
    PaddedDb db({10, 20, 30, 400}, 6);
    Trelvik engine = engineOn(1, 4, batchLimits(256, 100000, 1 << 16));
    engine.makeReady(sharedDb(db));
    size_t planned = 0;
    for (const auto &plan : engine.gpuBatchPlans[0]) {
        planned += plan.batchSubjects;
    }
    ASSERT_EQ(3u, planned) << "the fixture must leave the longest subject out";
    const int q = 20;
    const std::vector<int8_t> profile = pendratest::randomProfile(q, 12, -2, 6);
    // Uses the same second argument, 6, as the full database; the comparison needs the first three
    // subjects to have the same residues in both.
    PaddedDb plannedOnly({10, 20, 30}, 6);
    const std::vector<Hit> got = scanHits(engine, someQuery(q), profile);
    // The list still has four entries, as the database has four subjects. Only the first three
    // belong to planned subjects, so the last one is left out of the comparison.
    ASSERT_EQ(4u, got.size());
    std::vector<Hit> want = pendratest::expectedGapless(plannedOnly, profile, q, 3, gaplessUsesHalf(engine, q));
    EXPECT_EQ(want, std::vector<Hit>(got.begin(), got.begin() + 3));
}
