// Engine construction, teardown and database installation on 1, 2 and 4
// emulated GPUs: device set-up, result buffers, kernel configuration lists,
// split over the GPUs, working sets for large and small memory budgets,
// batch destinations, prefetch of the resident batches, and the failures.
#include "trelvik.cuh"

#include "GpuTest.h"
#include "GpuTestUtil.h"
#include "PendraTestUtil.h"
#include "gpudatabaseallocation.cuh"
#include "hpc_helpers/device_switcher.cuh"

#include <gtest/gtest.h>

#include <memory>

using namespace trelvik;
using pendratest::firstDevices;
using pendratest::PaddedDb;

namespace {

// The facade's limits scaled down to the emulated devices' memory.
MemoryConfig testConfig() {
    // Fields not set here, maxGpuMem among them, keep MemoryConfig's defaults; the tests that need
    // a memory budget set it themselves.
    MemoryConfig config;
    config.maxBatchBytes = 1 << 20;
    config.maxBatchSequences = 100000;
    config.maxTempBytes = 1 << 16;
    return config;
}

// The config is taken by value, so a test that edits its own copy afterwards must also write the
// change into engine->memoryConfig before installing a database.
std::unique_ptr<Trelvik> makeEngine(int numDevices, MemoryConfig config = testConfig(), int numTop = 10,
                                    bool verbose = false) {
    return std::make_unique<Trelvik>(firstDevices(numDevices), numTop, BlosumType::BLOSUM62_20, config, verbose,
                                     KernelConfigFilenames{});
}

// The deleter does nothing because the PaddedDb still owns the database. The PaddedDb must
// therefore outlive each engine that holds the pointer, which is why the tests declare it before
// the engine.
std::shared_ptr<QuelmoDB> sharedDb(PaddedDb &db) {
    return std::shared_ptr<QuelmoDB>(&db.db, [](QuelmoDB *) {});
}

// The residues, lengths and offsets a GPU's batches l0 .. l1-1 hold, laid out as one region.
struct Region {
    std::vector<char> chars;
    std::vector<int> lengths;
    // The leading 0 gives the region one offset more than it has subjects, even when no batch is
    // added.
    std::vector<size_t> offsets{0};
};

// Runs each batch's copy plan serially on the host and joins the results, which gives the tests a
// reference to compare with the bytes read back from a GPU. A batch's offsets count from its own
// first residue, so they are shifted by the residues already joined: after a first batch of 4000
// residues, an offset of 100 in the second becomes 4100.
Region expectedRegion(const Trelvik &engine, size_t g, size_t l0, size_t l1) {
    Region out;
    for (size_t l = l0; l < l1; l++) {
        const DeviceBatchCopyToPinnedPlan &plan = engine.gpuBatchPlans[g][l];
        std::vector<char> chars(plan.batchChars);
        std::vector<int> lengths(plan.batchSubjects);
        std::vector<size_t> offsets(plan.batchSubjects + 1);
        executePinnedCopyPlanSerial(plan, chars.data(), lengths.data(), offsets.data(), engine.gpuDbPartitions[g]);
        // Must be read before the insert below, which makes out.chars longer.
        const size_t base = out.chars.size();
        out.chars.insert(out.chars.end(), chars.begin(), chars.end());
        out.lengths.insert(out.lengths.end(), lengths.begin(), lengths.end());
        // Starts at 1 because the batch's offset 0, once shifted, equals the end offset of the
        // batch before it, which is already in the list.
        for (size_t i = 1; i < offsets.size(); i++) {
            out.offsets.push_back(offsets[i] + base);
        }
    }
    return out;
}

} // namespace

// The parameter is the number of emulated GPUs, so each TEST_P below runs once with 1, once with 2
// and once with 4.
class GpuEngine : public GpuTest, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Devices, GpuEngine, ::testing::Values(1, 2, 4));

TEST_F(GpuTest, EngineRefusesAnEmptyDeviceList) {
    // Taken before construction, so the comparison at the end shows that the refusal comes before
    // any kernel is launched.
    const uint64_t launches = cudaemu::launchCount();
    try {
        Trelvik engine({}, 10, BlosumType::BLOSUM62_20, MemoryConfig{}, false, KernelConfigFilenames{});
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("No device selected", e.what());
    }
    EXPECT_EQ(launches, cudaemu::launchCount());
}

TEST_P(GpuEngine, ConstructionSetsUpEveryDeviceAndKeepsTheCurrentOne) {
    const int n = GetParam();
    useDevices(n);
    expectKeepsCurrentDevice([&] {
        Trelvik engine(firstDevices(n), 10, BlosumType::BLOSUM62, MemoryConfig{}, false, KernelConfigFilenames{});
        EXPECT_EQ(static_cast<size_t>(n), engine.deviceStreams.size());
        EXPECT_EQ(static_cast<size_t>(n), engine.deviceEvents.size());
        for (int g = 0; g < n; g++) {
            EXPECT_EQ(g, engine.deviceStreams[g].getDeviceId());
            EXPECT_EQ(g, engine.deviceEvents[g].getDeviceId());
        }
        EXPECT_EQ(10, engine.results_per_query);
        EXPECT_EQ(10u, engine.hostTopScores.size);
        // The device result arrays have a block of numTop entries for each GPU, the host arrays a
        // single one: with 4 GPUs and numTop 10 that is 40 entries against 10.
        EXPECT_EQ(10u * n, engine.deviceTopScores.size);
        EXPECT_EQ(10u * n, engine.deviceTopEndPositions.size);
        EXPECT_FALSE(engine.haveDatabase);
        // The argument chooses the program-wide matrix only.
        EXPECT_EQ(BlosumType::BLOSUM62_20, engine.blosumType);
        EXPECT_EQ(25, hostBlosumDim);
        EXPECT_EQ(-11, engine.gapOpen);
        EXPECT_EQ(-1, engine.gapExtend);
        EXPECT_EQ(524288, engine.maxReduceArraySize);
        EXPECT_FALSE(engine.availableKernelConfigs_gapless_singletile.empty());
        EXPECT_FALSE(engine.availableKernelConfigs_sw_multitile.empty());
    });
}

// Checks the range of numTop at its edges: 524288 is accepted and 524289 throws, 0 gives empty
// buffers, and a negative value leaves the previous setting alone. Each engine lives in its own
// block so that it is gone before the live allocations are counted at the end.
TEST_P(GpuEngine, NumTopLimitsAndBuffers) {
    const int n = GetParam();
    useDevices(n, size_t(256) << 20);
    {
        auto engine = makeEngine(n, testConfig(), 524288);
        EXPECT_EQ(524288u, engine->hostTopReferenceIds.size);
        EXPECT_EQ(524288u * n, engine->deviceTopReferenceIds.size);
        // Both the capacity and the address are kept, since a buffer reallocated at the same
        // capacity would show in the address alone.
        const size_t capacity = engine->deviceTopScores.capacity;
        const float *block = engine->deviceTopScores.data;
        engine->setNumTop(7); // fits: nothing is reallocated
        EXPECT_EQ(7, engine->results_per_query);
        EXPECT_EQ(block, engine->deviceTopScores.data);
        EXPECT_EQ(capacity, engine->deviceTopScores.capacity);
        engine->setNumTop(-3); // ignored
        EXPECT_EQ(7, engine->numTop);
        EXPECT_THROW(engine->setNumTop(524289), std::runtime_error);
    }
    {
        auto engine = makeEngine(n, testConfig(), 0);
        EXPECT_EQ(0, engine->results_per_query);
        EXPECT_EQ(0u, engine->hostTopScores.size);
        EXPECT_EQ(0u, engine->deviceTopScores.size);
    }
    {
        // A negative count is ignored in the constructor too, so the engine stays at 10 results,
        // with buffers to match. Zero, in the block above, is a real setting.
        auto engine = makeEngine(n, testConfig(), -5);
        EXPECT_EQ(10, engine->numTop);
        EXPECT_EQ(10u, engine->hostTopScores.size);
    }
    expectKeepsCurrentDevice([&] {
        try {
            // The exception leaves the constructor, so no engine exists to clean up. The members
            // built so far must release their own memory and the current device must be put back
            // during unwinding.
            makeEngine(n, testConfig(), 524289);
            FAIL();
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ("setNumTop: value too large", e.what());
        }
        EXPECT_EQ(0u, cudaemu::liveAllocationCount()) << "unwinding left allocations";
    });
}

// The two emulated devices differ in compute capability, 9.0 and 8.6, and so in their kernel
// tables: 17 entries with dpx in the first single-tile entry, against 16 without. Swapping the
// list to {1, 0} shows that the first entry of the list decides, not device 0.
TEST_F(GpuTest, EngineTakesTheKernelTablesOfTheFirstDevice) {
    cudaemu::DeviceSpec hopper, ampere;
    hopper.major = 9;
    hopper.minor = 0;
    ampere.major = 8;
    ampere.minor = 6;
    cudaemu::configureDevices({hopper, ampere});
    {
        Trelvik engine({0, 1}, 10, BlosumType::BLOSUM62_20, MemoryConfig{}, false, KernelConfigFilenames{});
        EXPECT_EQ(17u, engine.availableKernelConfigs_gapless_multitile.size());
        EXPECT_TRUE(engine.availableKernelConfigs_sw_singletile[0].dpx);
    }
    {
        Trelvik engine({1, 0}, 10, BlosumType::BLOSUM62_20, MemoryConfig{}, false, KernelConfigFilenames{});
        EXPECT_EQ(16u, engine.availableKernelConfigs_gapless_multitile.size());
        EXPECT_FALSE(engine.availableKernelConfigs_sw_singletile[0].dpx);
    }
    // A kernel configuration file that can't be opened ends construction with an exception that
    // names the path; the built-in tables don't step in.
    KernelConfigFilenames bad;
    bad.gaplessFile = std::string("/nonexistent/gapless.txt");
    try {
        Trelvik engine({0, 1}, 10, BlosumType::BLOSUM62_20, MemoryConfig{}, false, bad);
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("could not open file /nonexistent/gapless.txt", e.what());
    }
}

TEST_P(GpuEngine, InstallationWithRoomForEverythingCachesEveryBatch) {
    const int n = GetParam();
    useDevices(n);
    // At most 40 sequences fit in a batch, so 400 subjects need at least ten batches over all
    // GPUs. That leaves several on each GPU, as the check on the plan count requires.
    PaddedDb db(pendratest::randomLengths(400, 21));
    MemoryConfig config = testConfig();
    config.maxBatchBytes = 6000; // several batches per GPU
    config.maxBatchSequences = 40;
    config.maxTempBytes = 1 << 16;
    auto engine = makeEngine(n, config);
    expectKeepsCurrentDevice([&] { engine->makeReady(sharedDb(db)); });
    EXPECT_TRUE(engine->haveDatabase);
    EXPECT_EQ(10, engine->results_per_query);
    size_t subjects = 0;
    for (int g = 0; g < n; g++) {
        const auto &ws = *engine->workingSets[g];
        EXPECT_EQ(g, ws.deviceId);
        EXPECT_GT(engine->gpuBatchPlans[g].size(), 1u);
        // Every batch is resident, so the cached subjects of all GPUs together must add up to the
        // whole database.
        EXPECT_EQ(engine->gpuBatchPlans[g].size(), ws.numCachedBatches);
        EXPECT_EQ(engine->gpuSubjectCounts[g], ws.numCachedSubjects);
        subjects += ws.numCachedSubjects;
        // Twice the 10 results per query.
        EXPECT_EQ(20u, ws.topScores.size);
        EXPECT_EQ(20u, ws.topEndPositionsSpare.size);
        // The resident batches lie one after another in the cached database, so the first one's
        // destination is the start of its residues.
        EXPECT_EQ(ws.cachedDb->getCharData(), engine->gpuBatchDstInfos[g][0].charsPtr);
        // However many batches are resident, the upload is described by a single plan that covers
        // all their subjects.
        ASSERT_EQ(1u, engine->gpuCachedDbPlans[g].size());
        EXPECT_EQ(ws.numCachedSubjects, engine->gpuCachedDbPlans[g][0].batchSubjects);
        // No streamed batch: no device copy buffers; pinned staging only with several GPUs.
        EXPECT_EQ(0u, ws.deviceChars[0].size);
        EXPECT_EQ(n > 1 ? config.maxBatchBytes : 0u, ws.pinnedChars[1].size);
    }
    EXPECT_EQ(db.lengths.size(), subjects);

    expectKeepsCurrentDevice([&] { engine->prefetchDBToGpus(); });
    for (int g = 0; g < n; g++) {
        const auto &ws = *engine->workingSets[g];
        EXPECT_TRUE(engine->gpuCachedDbDstInfos[g][0].isUploaded);
        for (const auto &dst : engine->gpuBatchDstInfos[g]) {
            EXPECT_TRUE(dst.isUploaded);
        }
        ASSERT_EQ(cudaSetDevice(g), cudaSuccess);
        // One contiguous region is compared, not batch by batch, so a gap, an overlap or an offset
        // that was not shifted between two batches would show up here.
        Region want = expectedRegion(*engine, g, 0, ws.numCachedBatches);
        EXPECT_EQ(want.chars, gputest::toHost(ws.cachedDb->getCharData(), ws.numCachedChars)) << g;
        EXPECT_EQ(want.lengths, gputest::toHost(ws.cachedDb->getLengthData(), ws.numCachedSubjects)) << g;
        EXPECT_EQ(want.offsets, gputest::toHost(ws.cachedDb->getOffsetData(), ws.numCachedSubjects + 1)) << g;
    }
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
    // The first prefetch set the isUploaded flags, and a second one must find nothing left to do.
    // The launch count shows this without looking at the copies themselves.
    const uint64_t launches = cudaemu::launchCount();
    engine->prefetchDBToGpus(); // everything is on the devices already
    EXPECT_EQ(launches, cudaemu::launchCount());
}

TEST_P(GpuEngine, SmallBudgetStreamsTheLaterBatches) {
    const int n = GetParam();
    useDevices(n);
    // 1200 subjects of 100 residues: batches of 40 subjects (4000 residues), each
    // costing 4000 + 12 x 40 = 4480 resident bytes.
    PaddedDb db(std::vector<int>(1200, 100));
    MemoryConfig config;
    config.maxBatchBytes = 4096;
    config.maxBatchSequences = 64;
    config.maxTempBytes = 1024;
    auto engine = makeEngine(n, config);
    // Has to come before makeReady, which sizes the reduce arrays by it. At the default of 524288
    // entries and 16 bytes an entry they alone would take 8 MiB, far above the budget set below.
    engine->maxReduceArraySize = 256;
    // Copy buffers, temp and reduce arrays, plus room for about two resident batches.
    const size_t fixed = streamingFixedBytes(2, 4096, 64, 1024, 256);
    // The fixed part is 2 x 4872 + 1024 + 16 x 256 = 14864 bytes. The 8 bytes pay for the one
    // offset beyond the subject count, and 2 x 4864 = 9728 remain for resident batches. Two
    // batches take 8960 of them, and the 768 left over can't hold a third of 4480.
    config.maxGpuMem = fixed + 8 + 2 * (4096 + 12 * 64);
    // The engine was built with its own copy of the configuration, so changing the local one has
    // no effect on it.
    engine->memoryConfig.maxGpuMem = config.maxGpuMem;
    engine->makeReady(sharedDb(db));
    for (int g = 0; g < n; g++) {
        const auto &ws = *engine->workingSets[g];
        const auto &plans = engine->gpuBatchPlans[g];
        // More than two streamed batches are needed for the two copy buffers to be used a second
        // time, which is what the loop over the destinations checks.
        ASSERT_GT(plans.size(), ws.numCachedBatches + 2) << "the fixture must stream";
        EXPECT_EQ(2u, ws.numCachedBatches);
        EXPECT_EQ(80u, ws.numCachedSubjects);
        EXPECT_EQ(8000u, ws.numCachedChars);
        EXPECT_EQ(4096u, ws.deviceChars[0].size);
        // A copy buffer for 64 sequences needs 65 offsets, the last one marking the end.
        EXPECT_EQ(65u, ws.deviceOffsets[1].size);
        EXPECT_EQ(1024u, ws.tempStorage.size);
        EXPECT_EQ(256u, ws.reduceScores.size);
        const auto &dst = engine->gpuBatchDstInfos[g];
        for (size_t l = ws.numCachedBatches; l < plans.size(); l++) {
            // Streamed batches take the two copy buffers in turn, counted from the first batch
            // that is not resident. With two resident batches, batch 2 gets buffer 0, batch 3 gets
            // buffer 1 and batch 4 gets buffer 0 again.
            const size_t k = (l - ws.numCachedBatches) % 2;
            EXPECT_EQ(ws.deviceChars[k].data, dst[l].charsPtr) << g << " " << l;
            EXPECT_EQ(ws.deviceOffsets[k].data, dst[l].offsetsPtr) << g << " " << l;
            EXPECT_FALSE(dst[l].isUploaded);
        }
    }
    engine->prefetchDBToGpus();
    for (int g = 0; g < n; g++) {
        const auto &ws = *engine->workingSets[g];
        ASSERT_EQ(cudaSetDevice(g), cudaSuccess);
        Region want = expectedRegion(*engine, g, 0, ws.numCachedBatches);
        EXPECT_EQ(want.chars, gputest::toHost(ws.cachedDb->getCharData(), ws.numCachedChars));
        EXPECT_EQ(want.offsets, gputest::toHost(ws.cachedDb->getOffsetData(), ws.numCachedSubjects + 1));
        // Prefetch stops at the resident prefix: a streamed batch shares its buffer with others,
        // so its flag must stay false.
        EXPECT_FALSE(engine->gpuBatchDstInfos[g][ws.numCachedBatches].isUploaded);
    }
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
}

TEST_P(GpuEngine, BudgetBelowTheFixedBuffersIsRefused) {
    const int n = GetParam();
    useDevices(n);
    PaddedDb db(pendratest::randomLengths(600, 34, 300));
    MemoryConfig config;
    config.maxBatchBytes = 4096;
    config.maxBatchSequences = 64;
    config.maxTempBytes = 1024;
    // One byte below the fixed buffers, 14863 bytes, so even a plan with no resident batch at all
    // does not fit.
    config.maxGpuMem = streamingFixedBytes(2, 4096, 64, 1024, 256) - 1;
    auto engine = makeEngine(n, config);
    // Must equal the last argument of streamingFixedBytes above. With the default size the budget
    // would be short by megabytes and the test would no longer sit on the boundary.
    engine->maxReduceArraySize = 256;
    expectKeepsCurrentDevice([&] {
        try {
            engine->makeReady(sharedDb(db));
            FAIL();
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ("Out of memory working set", e.what());
        }
        // A refused installation leaves the engine without a database, and GPU 0's working set
        // pointer is still null.
        EXPECT_FALSE(engine->haveDatabase);
        EXPECT_EQ(nullptr, engine->workingSets[0]);
    });
}

TEST_P(GpuEngine, FailedDeviceAllocationReportsAndUnwinds) {
    const int n = GetParam();
    useDevices(n);
    PaddedDb db(pendratest::randomLengths(100, 35));
    auto engine = makeEngine(n);
    // GPU 0's working set allocates the query PSSM, temp storage and reduce
    // scores first; its reduce subject ids fail.
    cudaemu::injectFault(cudaemu::Fault::DeviceAllocation, 3);
    // Capture starts just before the failing call, since the allocator reports on standard error
    // before std::bad_alloc arrives here. The expected size is the default 524288 reduce entries
    // of 4 bytes each.
    testing::internal::CaptureStderr();
    EXPECT_THROW(engine->makeReady(sharedDb(db)), std::bad_alloc);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              err.find("SimpleAllocator: Failed to allocate 524288 * 4 = 2097152 bytes using cudaMalloc!\n"))
        << err;
    EXPECT_FALSE(engine->haveDatabase);
    // The engine survives the failed installation and still owns the result buffers from its
    // construction, so it has to go before the live allocations can be expected to be 0.
    engine.reset();
    EXPECT_EQ(0u, cudaemu::liveAllocationCount());
}

TEST_P(GpuEngine, LaunchFailureInPrefetchEndsWithTheCudaErrorReport) {
    const int n = GetParam();
    useDevices(n);
    PaddedDb db(pendratest::randomLengths(50, 36));
    auto engine = makeEngine(n);
    engine->makeReady(sharedDb(db));
    // The statement runs in a child process, because the failure ends the process with exit code 1
    // instead of throwing. Google Test matches the pattern against the child's standard error, so
    // standard output is redirected there first. The fault is set inside the statement and so
    // leaves the parent process untouched.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            cudaemu::injectFault(cudaemu::Fault::Launch);
            engine->prefetchDBToGpus();
        },
        ::testing::ExitedWithCode(1), "CUDA error: .* : lib/libpendra/src/dbbatching.cu, line [0-9]+");
}

TEST_P(GpuEngine, VerboseInstallationReports) {
    const int n = GetParam();
    useDevices(n);
    // 100 subjects fit in one batch under testConfig's limits, and so does each GPU's smaller
    // share. That is why the messages below can name exactly one batch per GPU.
    PaddedDb db(pendratest::randomLengths(100, 37));
    auto engine = makeEngine(n, testConfig(), 10, true);
    testing::internal::CaptureStdout();
    engine->makeReady(sharedDb(db));
    engine->prefetchDBToGpus();
    std::string out = testing::internal::GetCapturedStdout();
    for (int g = 0; g < n; g++) {
        EXPECT_NE(std::string::npos, out.find("Batch plan gpu " + std::to_string(g) + ": 1 batches\n")) << out;
        EXPECT_NE(std::string::npos, out.find("gpu " + std::to_string(g) + " may use ")) << out;
    }
    EXPECT_NE(std::string::npos, out.find("Allocate Memory: \n"));
    EXPECT_NE(std::string::npos, out.find("1 out of 1 DB batches will be cached in gpu memory\n"));
    EXPECT_NE(std::string::npos, out.find("# elapsed time (ALLOC_MEM): "));
    // Each GPU number is followed by a space, the last one too, so for two GPUs the line ends in
    // "0 1 " before the line break.
    std::string uploaded = "Transferred DB data in advance to GPU(s) ";
    for (int g = 0; g < n; g++) {
        uploaded += std::to_string(g) + " ";
    }
    EXPECT_NE(std::string::npos, out.find(uploaded + "\n")) << out;
    EXPECT_NE(std::string::npos, out.find("# elapsed time (transfer DB to GPUs): "));
}

// The same steps as the verbose test with the flag off. Comparing with the empty string catches
// any stray message, not just the known ones.
TEST_P(GpuEngine, QuietInstallationPrintsNothing) {
    const int n = GetParam();
    useDevices(n);
    PaddedDb db(pendratest::randomLengths(100, 38));
    auto engine = makeEngine(n);
    testing::internal::CaptureStdout();
    engine->makeReady(sharedDb(db));
    engine->prefetchDBToGpus();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST_P(GpuEngine, ReinstallingReplacesEverythingAndCapsResults) {
    const int n = GetParam();
    useDevices(n);
    // The second database is smaller than the 10 requested results and smaller than four GPUs, so
    // it tests the cap on results and an empty share at once.
    PaddedDb big(pendratest::randomLengths(300, 39)), small({10, 20, 30});
    auto engine = makeEngine(n);
    engine->makeReady(sharedDb(big));
    // Uploads the first database so that its isUploaded flags are true; the check after the second
    // installation would prove nothing otherwise.
    engine->prefetchDBToGpus();
    // The ids are chosen around the range of the small database, whose subjects are 0 to 2: -1 and
    // 299 lie outside, and 3 is the first id past the end. Installing must drop those three and
    // keep 0 and 2 in order.
    engine->targetSubjectIds = std::make_shared<TargetSubjectIds>(TargetSubjectIds{{-1, 0, 2, 3, 299}});
    engine->makeReady(sharedDb(small));
    EXPECT_EQ(3, engine->results_per_query);
    EXPECT_EQ((std::vector<int>{0, 2}), engine->targetSubjectIds->subjectIds);
    size_t subjects = 0;
    for (int g = 0; g < n; g++) {
        subjects += engine->workingSets[g]->numCachedSubjects;
        // With four GPUs and three subjects at least one GPU gets nothing, and a working set
        // without resident batches has no cached destination to look at.
        if (engine->workingSets[g]->numCachedBatches > 0) {
            EXPECT_FALSE(engine->gpuCachedDbDstInfos[g][0].isUploaded);
        }
    }
    EXPECT_EQ(3u, subjects);
}

// A second engine is given the device copies made by the first. It must use those very
// allocations, mark them as uploaded and launch nothing when asked to prefetch.
TEST_P(GpuEngine, ExistingDeviceDatabaseIsTakenAsResident) {
    const int n = GetParam();
    useDevices(n);
    PaddedDb db(pendratest::randomLengths(200, 40));
    // Declared outside the block so that the device databases outlive both engines; these pointers
    // are then their last owners.
    std::vector<std::shared_ptr<GpuDatabaseAllocationBase>> full;
    {
        auto engine = makeEngine(n);
        engine->makeReady(sharedDb(db));
        engine->prefetchDBToGpus();
        for (int g = 0; g < n; g++) {
            full.push_back(engine->workingSets[g]->cachedDb);
        }
        auto second = makeEngine(n);
        second->makeReadyWithExistingFullGpuDB(sharedDb(db), full);
        for (int g = 0; g < n; g++) {
            const auto &ws = *second->workingSets[g];
            EXPECT_EQ(full[g].get(), ws.cachedDb.get());
            EXPECT_EQ(10, ws.numWorkStreams);
            EXPECT_EQ(second->gpuBatchPlans[g].size(), ws.numCachedBatches);
            EXPECT_TRUE(second->gpuCachedDbDstInfos[g][0].isUploaded);
            EXPECT_TRUE(second->gpuBatchDstInfos[g][0].isUploaded);
        }
        // Counted after the installation, so the comparison covers the prefetch alone.
        const uint64_t launches = cudaemu::launchCount();
        second->prefetchDBToGpus();
        EXPECT_EQ(launches, cudaemu::launchCount());
    }
    for (int g = 0; g < n; g++) {
        // Dropping the last reference frees the device memory, so the GPU that holds it is made
        // current first.
        ASSERT_EQ(cudaSetDevice(g), cudaSuccess);
        full[g].reset();
    }
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
}

// Repeats the whole life of an engine once for each device that could be current at its end. The
// destructor has to switch to each GPU to release its memory and then return to the device it
// found.
TEST_P(GpuEngine, TeardownReleasesEverythingWithAnyDeviceCurrent) {
    const int n = GetParam();
    useDevices(n);
    PaddedDb db(pendratest::randomLengths(200, 41));
    for (int current = 0; current < n; current++) {
        auto engine = makeEngine(n);
        engine->makeReady(sharedDb(db));
        engine->prefetchDBToGpus();
        ASSERT_EQ(cudaSetDevice(current), cudaSuccess);
        engine.reset();
        EXPECT_EQ(current, currentDevice());
        EXPECT_EQ(0u, cudaemu::liveAllocationCount());
        // Checked per device as well, so that memory left on one GPU can be told apart from the
        // others.
        for (int d = 0; d < n; d++) {
            EXPECT_EQ(0u, cudaemu::deviceBytesInUse(d));
        }
    }
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
}

TEST_F(GpuTest, ScopedSetDeviceThrowsAndKeepsTheDevice) {
    useDevices(2);
    // Starts on device 1 because a guard that went back to device 0 by mistake would pass
    // unnoticed if the test began there.
    ASSERT_EQ(cudaSetDevice(1), cudaSuccess);
    try {
        // Only devices 0 and 1 exist, so 7 is refused. The constructor throws, no destructor runs,
        // and the current device must still be 1.
        helpers::ScopedSetDevice guard(7);
        FAIL();
    } catch (const helpers::cuda_error &e) {
        EXPECT_STREQ("cudaError 101: Failed to set device", e.what());
    }
    EXPECT_EQ(1, currentDevice());
    {
        // The guard restores device 1 when the block ends, which the check after it relies on.
        helpers::ScopedSetDevice guard(0);
        EXPECT_EQ(0, currentDevice());
    }
    EXPECT_EQ(1, currentDevice());
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
}

// Notes the handles and addresses of a streaming engine, destroys it while the emulator logs the
// releases, and checks that the noted ones appear in the expected order. Releases that are not in
// the list may come in between, as only the relative order is tested.
TEST_P(GpuEngine, TeardownReleasesInReverseDeclarationOrder) {
    const int n = GetParam();
    useDevices(n);
    PaddedDb db(pendratest::randomLengths(1200, 42));
    MemoryConfig config = testConfig();
    config.maxBatchBytes = 4096;
    config.maxBatchSequences = 64;
    config.maxTempBytes = 1024;
    // Less than any GPU's share: the later batches stream, so the copy buffers exist too.
    config.maxGpuMem = streamingFixedBytes(2, 4096, 64, 1024, 1024) + 10000;
    auto engine = makeEngine(n, config);
    // Matches the 1024 reduce entries in the budget above, which leaves 10000 bytes for resident
    // batches and keeps the rest streaming.
    engine->maxReduceArraySize = 1024;
    engine->makeReady(sharedDb(db));
    engine->prefetchDBToGpus();
    // Handles and buffers in the order the destructor must release them.
    std::vector<const void *> expected{engine->deviceTopEndPositions.data, engine->deviceTopReferenceIds.data,
                                       engine->deviceTopScores.data,       engine->hostTopEndPositions.data,
                                       engine->hostTopReferenceIds.data,   engine->hostTopScores.data};
    // The working sets are expected to go in ascending GPU order, each one completely before the
    // next.
    for (int g = 0; g < n; g++) {
        const auto &ws = *engine->workingSets[g];
        ASSERT_GT(ws.deviceChars[0].size, 0u) << "the fixture must stream";
        const std::vector<const void *> w{ws.queryPssm.data.data,
                                          ws.partitionOffsets.globalPartitionStarts.data,
                                          ws.partitionOffsets.subjectCounts.data,
                                          ws.workStreams[0].getStream(),
                                          ws.deviceBufferFreeEvents[1].getEvent(),
                                          ws.pinnedBufferFreeEvents[0].getEvent(),
                                          ws.copyStreams[1].getStream(),
                                          ws.deviceOffsets[1].data,
                                          ws.deviceChars[0].data,
                                          ws.syncEvent.getEvent(),
                                          ws.auxStream.getStream(),
                                          ws.stagingStream.getStream(),
                                          ws.tempStorage.data,
                                          ws.topEndPositionsSpare.data,
                                          ws.topScores.data,
                                          ws.reduceEndPositions.data,
                                          ws.reduceScores.data};
        expected.insert(expected.end(), w.begin(), w.end());
        if (n > 1) {
            // Pinned staging buffers go right after the device copy buffers.
            expected.insert(expected.end() - 8, ws.pinnedChars[0].data);
        }
    }
    // Two separate loops, because the events of all GPUs go before the first of the streams.
    for (int g = 0; g < n; g++) {
        expected.push_back(engine->deviceEvents[g].getEvent());
    }
    for (int g = 0; g < n; g++) {
        expected.push_back(engine->deviceStreams[g].getStream());
    }
    std::vector<const void *> log;
    // The log is a local vector, so it is attached just before the engine is destroyed and
    // detached right after, before the vector goes out of scope.
    cudaemu::setReleaseLog(&log);
    engine.reset();
    cudaemu::setReleaseLog(nullptr);
    size_t last = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        // The first match counts, so the position is that of the first release of this address or
        // handle.
        auto it = std::find(log.begin(), log.end(), expected[i]);
        ASSERT_NE(log.end(), it) << "entry " << i << " never released";
        const size_t pos = static_cast<size_t>(it - log.begin());
        if (i > 0) {
            EXPECT_GT(pos, last) << "entry " << i << " released too early";
        }
        last = pos;
    }
}

TEST_P(GpuEngine, InstalledSplitFollowsTheResidueShares) {
    const int n = GetParam();
    useDevices(n);
    // Ten subjects of 10 residues in 12-byte slots: shares of 120 / n residues,
    // every piece but the last holding more than its share.
    PaddedDb db(std::vector<int>(10, 10));
    auto engine = makeEngine(n);
    engine->makeReady(sharedDb(db));
    // Indexed by the number of GPUs; rows 0 and 3 are empty since those counts are not run. With 2
    // GPUs the share is 60: five subjects fill exactly 60, which is not more, so GPU 0 takes a
    // sixth. With 4 the share is 30: two subjects make 24 and the third passes it with 36, so
    // three GPUs take 3 and the last gets 1.
    const std::vector<std::vector<size_t>> expected{{}, {10}, {6, 4}, {}, {3, 3, 3, 1}};
    EXPECT_EQ(expected[n], engine->gpuSubjectCounts);
    size_t before = 0;
    for (int g = 0; g < n; g++) {
        EXPECT_EQ(expected[n][g], engine->workingSets[g]->numCachedSubjects);
        // Each GPU's start is the sum of the counts before it: 0, 3, 6 and 9 with four GPUs.
        EXPECT_EQ(before, engine->hostPartitionOffsets.gpuStartsInPartition[g * 36]);
        before += expected[n][g];
    }
}

TEST_P(GpuEngine, FailedPinnedAllocationReportsAndUnwinds) {
    const int n = GetParam();
    useDevices(n);
    expectKeepsCurrentDevice([&] {
        // Set before the engine exists, so it hits the constructor's first pinned allocation: 10
        // result entries of 4 bytes, the 40 bytes in the message.
        cudaemu::injectFault(cudaemu::Fault::PinnedAllocation);
        testing::internal::CaptureStderr();
        EXPECT_THROW(makeEngine(n), std::bad_alloc);
        EXPECT_EQ("SimpleAllocator: Failed to allocate 10 * 4 = 40 bytes using cudaMallocHost!\n",
                  testing::internal::GetCapturedStderr());
        EXPECT_EQ(0u, cudaemu::liveAllocationCount());
    });
}

TEST_F(GpuTest, VerboseBatchCountsIncludeEmptyShares) {
    // One subject for four GPUs: GPU 0 takes it and the other three get empty shares, which must
    // still have a working set and a line in the report.
    useDevices(4);
    PaddedDb db({30});
    auto engine = makeEngine(4, testConfig(), 10, true);
    testing::internal::CaptureStdout();
    engine->makeReady(sharedDb(db));
    std::string out = testing::internal::GetCapturedStdout();
    // Searched as one string, so the four lines must also follow each other in GPU order with
    // nothing in between.
    EXPECT_NE(std::string::npos, out.find("Batch plan gpu 0: 1 batches\nBatch plan gpu 1: 0 batches\n"
                                          "Batch plan gpu 2: 0 batches\nBatch plan gpu 3: 0 batches\n"))
        << out;
    EXPECT_EQ(1u, engine->workingSets[0]->numCachedSubjects);
    EXPECT_EQ(0u, engine->workingSets[3]->numCachedSubjects);
    // The cap follows the size of the whole database, one subject, although 10 results were asked
    // for.
    EXPECT_EQ(1, engine->results_per_query);
}
