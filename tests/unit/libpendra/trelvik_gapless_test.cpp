// The engine's gapless launch: the kernel its choice gives for the query
// length, single- or multi-tile, scores the selected subjects of a batch;
// temp storage too small for one multi-tile block scores everything 0.
#include "trelvik.cuh"

#include "GaplessTestUtil.h"
#include "GpuTest.h"
#include "PendraTestUtil.h"

#include <memory>
#include <numeric>

using namespace trelvik;
using namespace gaplesstest;

namespace {

// Calls the engine's kernel choice and launch directly, without a full scan, on arrays the fixture
// uploads itself. The engine only borrows db, which is a member declared before it and so outlives
// it.
class EngineGapless : public GpuTest {
  protected:
    // Subjects of 1 to 300 residues; the longest sizes the multi-tile temp rows.
    pendratest::PaddedDb db{pendratest::randomLengths(40, 3, 300)};
    std::unique_ptr<Trelvik> engine;

    void SetUp() override {
        GpuTest::SetUp();
        MemoryConfig config;
        config.maxBatchBytes = 1 << 20;
        config.maxTempBytes = 1 << 16;
        engine = std::make_unique<Trelvik>(std::vector<int>{0}, 10, BlosumType::BLOSUM62_20, config, false,
                                           KernelConfigFilenames{});
        engine->makeReady(std::shared_ptr<QuelmoDB>(&db.db, [](QuelmoDB *) {}));
    }
    void TearDown() override {
        // The engine is destroyed before the base class tears down, while the device set-up it was
        // built on is still in place.
        engine.reset();
        GpuTest::TearDown();
    }

    std::vector<Codes> subjects() const {
        std::vector<Codes> out;
        for (size_t s = 0; s < db.lengths.size(); ++s) {
            out.emplace_back(db.chars.begin() + static_cast<long>(db.offsets[s]),
                             db.chars.begin() + static_cast<long>(db.offsets[s]) + db.lengths[s]);
        }
        return out;
    }

    // Scans subjects first .. first + n - 1 of the database for a query of
    // queryLength with tempBytes of temp storage.
    Result scan(const Pssm &pssm, int first, int n, size_t tempBytes) {
        // Set by hand because the kernel choice below reads it and no setQuery call precedes it.
        engine->queryLength = pssm.length;
        const KernelChoice<GaplessKernelConfig> choice = engine->chooseGaplessKernelConfig();
        gputest::DeviceArray<char> chars(db.chars);
        gputest::DeviceArray<size_t> offsets(db.offsets);
        gputest::DeviceArray<int> lengths(db.lengths);
        gputest::DeviceArray<int> source(pssm.scores);
        // At least one byte is allocated even for a request of none, while the launch is still
        // told the true tempBytes.
        gputest::DeviceArray<char> temp(std::vector<char>(std::max<size_t>(tempBytes, 1)));
        // Prefilled with -7, so a position the kernel skipped cannot pass for a score of 0.
        gputest::DeviceArray<float> scores(std::vector<float>(static_cast<size_t>(n), -7.0f));
        gputest::DeviceArray<int> indices(std::vector<int>(static_cast<size_t>(n), -7));
        GpuPermutedPSSMforGapless permuted;
        const PSSM_2D_View<int> in{21, pssm.length, pssm.length, source.data()};
        // The permuted profile must have the element type of the chosen kernel, short with dpx and
        // half precision otherwise, and use the same group size and register count.
        if (choice.config.dpx) {
            permuted.fromGpuPSSMView<short, 16, int>(in, choice.config.groupsize, choice.config.numRegs, 0);
        } else {
            permuted.fromGpuPSSMView<__half, 16, int>(in, choice.config.groupsize, choice.config.numRegs, 0);
        }
        // Offset 50 is added to the launch position and not to the subject number: with first = 5,
        // position 0 scores subject 5 and reports index 50.
        TopNMaximaArray view{50, scores.data(), indices.data(), static_cast<size_t>(n)};
        engine->runGaplessFilterKernels_PSSM(view, permuted, chars.data(), lengths.data(), offsets.data(),
                                             thrust::counting_iterator<int>(first), static_cast<size_t>(n), temp.data(),
                                             tempBytes, 0);
        // The launch may still be running, so the results are read back only after the device has
        // finished.
        CUDACHECK(cudaDeviceSynchronize());
        return Result{scores.toHost(), indices.toHost()};
    }
};

TEST_F(EngineGapless, ShortAndLongQueriesScoreLikeTheCpuFilter) {
    const std::vector<Codes> all = subjects();
    // sm80 tables: 40 is single-tile (4, 12); 3000 is multi-tile (16, 48).
    for (int q : {40, 3000}) {
        Codes query;
        for (int i = 0; i < q; ++i) {
            // The term i / 7 shifts the pattern every seven residues: position 7 gets (35 + 1) %
            // 21 = 15 instead of 14.
            query.push_back(static_cast<unsigned char>((i * 5 + i / 7) % 21));
        }
        const Pssm pssm = blosumPssm(query);
        const Result r = scan(pssm, 5, 30, size_t(1) << 20);
        for (int p = 0; p < 30; ++p) {
            EXPECT_EQ(r.scores[p], static_cast<float>(cpuUngappedScore(pssm, all[static_cast<size_t>(5 + p)])))
                << "query " << q << " position " << p;
            EXPECT_EQ(r.indices[p], 50 + p);
        }
    }
}

TEST_F(EngineGapless, EmptySelectionLaunchesNothing) {
    for (int q : {40, 3000}) {
        // The count is taken before scan, which also permutes the profile on the device. A
        // difference of one therefore means that no scoring kernel ran.
        const uint64_t launches = cudaemu::launchCount();
        const Result r = scan(blosumPssm(Codes(static_cast<size_t>(q), 2)), 0, 0, size_t(1) << 20);
        EXPECT_TRUE(r.scores.empty());
        EXPECT_EQ(cudaemu::launchCount() - launches, 1u) << "the PSSM permutation only";
    }
}

TEST_F(EngineGapless, TempStorageShortOfOneBlockScoresEverythingZero) {
    const Pssm pssm = blosumPssm(Codes(3000, 4));
    // The choice depends on the query length, so it has to be set before the block size is worked
    // out from the group size.
    engine->queryLength = 3000;
    const GaplessKernelConfig c = engine->chooseGaplessKernelConfig().config;
    // Bytes needed by one block for the longest subject. The test runs one byte below this size
    // and then exactly at it, to pin down the limit.
    const size_t oneBlock = planGaplessMultiTile(engine->maxDbLength(), c.groupsize, 0, 1).valuesPerBlock * 8;
    testing::internal::CaptureStdout();
    const Result r = scan(pssm, 0, 12, oneBlock - 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), notEnoughTempStorageMessage(3000));
    EXPECT_EQ(r.scores, std::vector<float>(12, 0.0f));
    EXPECT_EQ(r.indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << "indices without the offset";

    testing::internal::CaptureStdout();
    const Result fits = scan(pssm, 0, 12, oneBlock);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // With room for one block the normal path runs again, so the offset is back: 50 + 11 = 61.
    EXPECT_EQ(fits.indices[11], 61);
}

} // namespace
