// Gapless filter kernels on the CPU emulation, launched through their
// dispatchers: scores against the prefilter's scalar ungapped filter on
// SCOPe domains and hand-made cases, at and next to every tile boundary and
// multi-tile carry, for both approaches, score pairs and selection kinds.
//
// Expected values: wherever the exact score stays in the exact range of the
// score pair (short2: up to 32767; __half2: integers up to 2048), the kernel
// gives exactly the CPU filter's integer score. Beyond it the expected value
// is the same recurrence in the pair's arithmetic: a short2 sum that passes
// 32767 wraps to a negative value, which the floor turns to 0 (the reported
// score is the largest value reached before); a __half2 sum is rounded to
// binary16 at every step (above 2048 onto even numbers, multiples of 4 above
// 4096, ...) and becomes +inf at 65520.
#include "GaplessTestUtil.h"
#include "GpuTest.h"

#include <cmath>
#include <numeric>

using namespace gaplesstest;

namespace {

class GaplessKernel : public GpuTest {};

const std::vector<std::string> &scope() {
    static const std::vector<std::string> seqs =
        readFasta(std::string(QUELMO_TEST_FIXTURES) + "/libpendra/scope40_sample.fa");
    return seqs;
}

std::vector<int> iota(int n, int start = 0) {
    std::vector<int> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), start);
    return v;
}

// Subject lengths 0 to 7 (the full-word loop and every remainder), X and
// masked residues (code + 32, and 255), and a few whole SCOPe domains.
std::vector<Codes> edgeSubjects() {
    const auto &s = scope();
    std::vector<Codes> out;
    for (int len = 0; len <= 7; ++len) {
        Codes c = encode(s[10]);
        c.resize(static_cast<size_t>(len));
        out.push_back(c);
    }
    Codes masked = encode(s[12]);
    for (size_t i = 0; i < masked.size(); i += 3) {
        masked[i] = static_cast<unsigned char>(masked[i] + 32);
    }
    masked[1] = 255;
    out.push_back(masked);
    for (size_t i : {6, 7, 8, 20, 33}) {
        out.push_back(encode(s[i]));
    }
    return out;
}

// The longest subject of each length partition of the database model
// (48, 64, ..., 1280, 8000), cut from concatenated SCOPe domains.
std::vector<Codes> partitionSubjects() {
    std::string all;
    for (const std::string &q : scope()) {
        all += q;
    }
    while (all.size() < 8000) {
        all += all;
    }
    const int bounds[] = {48,  64,  80,  96,  112, 128, 144, 160, 176, 192, 208, 224,  240,  256,  288,  320,  352, 384,
                          416, 448, 480, 512, 576, 640, 704, 768, 832, 896, 960, 1024, 1088, 1152, 1216, 1280, 8000};
    std::vector<Codes> out;
    size_t at = 0;
    for (int b : bounds) {
        out.push_back(encode(all.substr(at % (all.size() - 8000), static_cast<size_t>(b))));
        at += 997;
    }
    return out;
}

Codes queryOfLength(int length, size_t seed) {
    std::string q;
    for (size_t i = seed; q.size() < static_cast<size_t>(length); ++i) {
        q += scope()[i % scope().size()];
    }
    return encode(q.substr(0, static_cast<size_t>(length)));
}

// Every score and index of one launch against both references.
void expectScores(const Kernel &k, const Pssm &pssm, const std::vector<Codes> &subjects, int numBlocks = 108) {
    SCOPED_TRACE(describe(k) + ", query length " + std::to_string(pssm.length));
    const PaddedSubjects db(subjects);
    const int n = static_cast<int>(subjects.size());
    // A list selection visits the subjects backwards: the stored index is
    // still the launch position.
    std::vector<int> positions = iota(n);
    if (k.listSelection) {
        std::reverse(positions.begin(), positions.end());
    }
    const Result r = runGapless(k, pssm, db, positions, 0, numBlocks);
    for (int p = 0; p < n; ++p) {
        const Codes &subject = subjects[static_cast<size_t>(positions[p])];
        const int exact = cpuUngappedScore(pssm, subject);
        const float model = k.half ? modelScore<__half2>(pssm, subject) : modelScore<short2>(pssm, subject);
        if (exact <= (k.half ? 2048 : 32767)) {
            EXPECT_EQ(model, static_cast<float>(exact)) << "the references disagree";
        }
        EXPECT_EQ(r.scores[p], model) << "position " << p << ", subject length " << subject.size();
        EXPECT_EQ(r.indices[p], 1000 + p);
    }
    EXPECT_EQ(r.scores[n], -7.0f) << "a slot past numSelected was written";
}

std::vector<Kernel> familiesOf(int groupsize, int numRegs, bool multiTile) {
    std::vector<Kernel> out;
    for (bool kpz : {false, true}) {
        for (bool half : {false, true}) {
            out.push_back({kpz, half, multiTile, groupsize, numRegs, kpz != half});
        }
    }
    return out;
}

TEST_F(GaplessKernel, WorkedExampleOfTheRecurrence) {
    // Column i scores +5 in row i and -4 elsewhere.
    Pssm pssm;
    pssm.length = 3;
    pssm.scores.assign(63, -4);
    for (int i = 0; i < 3; ++i) {
        pssm.scores[static_cast<size_t>(i) * 3 + i] = 5;
    }
    const std::vector<Codes> subjects = {{0, 1, 2}, {0, 9, 2}, {0, 9, 9, 2}, {}, {9, 9, 9}};
    for (const Kernel &k : {Kernel{false, false, false, 4, 4, false}, Kernel{true, true, false, 16, 64, true},
                            Kernel{false, true, true, 8, 4, true}, Kernel{true, false, true, 16, 64, false}}) {
        const Result r = runGapless(k, pssm, PaddedSubjects(subjects), iota(5));
        EXPECT_EQ(r.scores, (std::vector<float>{15, 6, 5, 0, 0, -7})) << describe(k);
    }
}

struct Pair {
    int groupsize, numRegs;
};
std::string pairName(const ::testing::TestParamInfo<Pair> &info) {
    return "g" + std::to_string(info.param.groupsize) + "r" + std::to_string(info.param.numRegs);
}

// Single tile: queries of the full tile width and one less, for the
// smallest and largest groupsize and numRegs and both sides of the 48 KiB
// shared-memory opt-in (groupsize 16, numRegs 36 and 40).
class GaplessSingleTile : public GpuTest, public ::testing::WithParamInterface<Pair> {};
INSTANTIATE_TEST_SUITE_P(Pairs, GaplessSingleTile,
                         ::testing::Values(Pair{4, 4}, Pair{4, 64}, Pair{8, 12}, Pair{16, 4}, Pair{16, 36},
                                           Pair{16, 40}, Pair{16, 64}),
                         pairName);

TEST_P(GaplessSingleTile, MatchesTheCpuFilterAtTheTileWidth) {
    const Pair c = GetParam();
    const int W = trelvik::gaplessTileSize(c.groupsize, c.numRegs);
    for (int q : {W, W - 1}) {
        const Pssm pssm = blosumPssm(queryOfLength(q, static_cast<size_t>(q)));
        for (const Kernel &k : familiesOf(c.groupsize, c.numRegs, false)) {
            expectScores(k, pssm, edgeSubjects());
        }
    }
}

// Multi tile: one tile (W), the first carry (W + 1), two tiles without a
// middle one (2W) and with one (2W + 1); the widest tiles only with a carry.
class GaplessMultiTile : public GpuTest, public ::testing::WithParamInterface<Pair> {};
INSTANTIATE_TEST_SUITE_P(Pairs, GaplessMultiTile, ::testing::Values(Pair{8, 4}, Pair{8, 64}, Pair{16, 4}, Pair{16, 64}),
                         pairName);

TEST_P(GaplessMultiTile, CarriesMatchOneWideTile) {
    const Pair c = GetParam();
    const int W = trelvik::gaplessTileSize(c.groupsize, c.numRegs);
    const std::vector<int> lengths =
        W <= 256 ? std::vector<int>{W, W + 1, 2 * W, 2 * W + 1} : std::vector<int>{W + 1, 2 * W + 1};
    for (int q : lengths) {
        const Pssm pssm = blosumPssm(queryOfLength(q, static_cast<size_t>(q) + 3));
        for (const Kernel &k : familiesOf(c.groupsize, c.numRegs, true)) {
            expectScores(k, pssm, edgeSubjects());
        }
    }
}

// The longest subject of every length partition, with the smallest tiles
// (the per-subject work does not grow with the tile).
TEST_F(GaplessKernel, LongestSubjectOfEveryLengthPartition) {
    const std::vector<Codes> subjects = partitionSubjects();
    expectScores(Kernel{false, false, false, 4, 4, false}, blosumPssm(queryOfLength(32, 1)), subjects);
    expectScores(Kernel{true, true, false, 4, 4, true}, blosumPssm(queryOfLength(31, 2)), subjects);
    expectScores(Kernel{false, true, true, 8, 4, false}, blosumPssm(queryOfLength(129, 3)), subjects, 4);
    expectScores(Kernel{true, false, true, 8, 4, true}, blosumPssm(queryOfLength(65, 4)), subjects, 4);
}

// A high-scoring diagonal through the tile border (query positions W - 2
// to W + 1) is one segment: the carried column continues it.
TEST_F(GaplessKernel, DiagonalAcrossTheTileBorderIsOneSegment) {
    const int W = 64;
    Pssm pssm;
    pssm.length = 2 * W + 1;
    pssm.scores.assign(static_cast<size_t>(21) * pssm.length, -3);
    const Codes subject = {1, 2, 3, 4, 5, 6};
    for (int k = 0; k < 6; ++k) {
        pssm.scores[static_cast<size_t>(subject[k]) * pssm.length + (W - 3 + k)] = 10;
    }
    for (const Kernel &k : familiesOf(8, 4, true)) {
        const Result r = runGapless(k, pssm, PaddedSubjects({subject}), {0});
        EXPECT_EQ(r.scores[0], 60.0f) << describe(k);
    }
}

// The pairs' exact ranges: 278 positions of +127 sum to 35306; short2 wraps
// after 258 steps (32766) and reports that, __half2 rounds every partial sum
// above 2048 and reaches 35552; 600 of them reach +inf. All +1: __half2 stops
// growing at 2048.
struct Saturation {
    int score;
    int length;
    float shortScore, halfScore;
};
class GaplessSaturation : public GpuTest, public ::testing::WithParamInterface<Saturation> {};
INSTANTIATE_TEST_SUITE_P(Cases, GaplessSaturation,
                         ::testing::Values(Saturation{127, 278, 32766.0f, 35552.0f},
                                           Saturation{1, 2100, 2100.0f, 2048.0f},
                                           Saturation{127, 600, 32766.0f, INFINITY}));

TEST_P(GaplessSaturation, FollowsThePairArithmetic) {
    const Saturation c = GetParam();
    Pssm pssm;
    pssm.length = c.length;
    pssm.scores.assign(static_cast<size_t>(21) * c.length, c.score);
    const std::vector<Codes> subjects = {Codes(static_cast<size_t>(c.length), 3)};
    for (const Kernel &k : {Kernel{false, false, true, 16, 64, false}, Kernel{true, true, true, 16, 64, true},
                            Kernel{false, true, true, 8, 60, false}, Kernel{true, false, true, 8, 4, true}}) {
        if (k.numRegs == 4 && c.length > 1000) {
            continue; // 33 narrow tiles: slow on the emulation, and the carries are tested elsewhere
        }
        SCOPED_TRACE(describe(k));
        const Result r = runGapless(k, pssm, PaddedSubjects(subjects), {0});
        EXPECT_EQ(r.scores[0], k.half ? c.halfScore : c.shortScore);
        EXPECT_EQ(r.scores[0], k.half ? modelScore<__half2>(pssm, subjects[0]) : modelScore<short2>(pssm, subjects[0]));
    }
}

TEST_F(GaplessKernel, AllNegativeProfileScoresZero) {
    Pssm pssm;
    pssm.length = 40;
    pssm.scores.assign(21 * 40, -1);
    const std::vector<Codes> subjects = {encode(scope()[3]), encode(scope()[4]), {}};
    for (const Kernel &k : familiesOf(4, 8, false)) {
        EXPECT_EQ(runGapless(k, pssm, PaddedSubjects(subjects), iota(3)).scores, (std::vector<float>{0, 0, 0, -7}));
    }
}

// A counting selection from 100 scores subjects 100 onwards; indices are
// the launch positions plus the offset, for lists too.
TEST_F(GaplessKernel, SelectionsAndIndices) {
    std::vector<Codes> subjects;
    for (int i = 0; i < 110; ++i) {
        subjects.push_back(encode(scope()[static_cast<size_t>(i) % scope().size()].substr(0, 30 + i % 13)));
    }
    const PaddedSubjects db(subjects);
    const Pssm pssm = blosumPssm(queryOfLength(20, 9));
    for (bool multi : {false, true}) {
        Kernel counting{multi, !multi, multi, 8, 4, false};
        const Result a = runGapless(counting, pssm, db, iota(10, 100), 100, 108, 5);
        Kernel list = counting;
        list.listSelection = true;
        const Result b = runGapless(list, pssm, db, {104, 7, 100}, 0, 108, 5);
        for (int p = 0; p < 10; ++p) {
            EXPECT_EQ(a.scores[p], static_cast<float>(cpuUngappedScore(pssm, subjects[static_cast<size_t>(100 + p)])));
            EXPECT_EQ(a.indices[p], 5 + p);
        }
        EXPECT_EQ(b.scores[0], a.scores[4]);
        EXPECT_EQ(b.scores[2], a.scores[0]);
        EXPECT_EQ(b.indices, (std::vector<int>{5, 6, 7, -7}));
    }
}

// A multi-tile grid smaller than the groups needed: with groupsize 8 one
// block has 64 groups and 130 subjects take three passes, the last with
// positions 128 and 129 only; every group reuses its temp row.
TEST_F(GaplessKernel, MultiTileGroupsStrideOverTheSelection) {
    std::vector<Codes> subjects;
    for (int i = 0; i < 130; ++i) {
        subjects.push_back(encode(scope()[static_cast<size_t>(i * 7) % scope().size()].substr(0, 5 + i % 40)));
    }
    const Pssm pssm = blosumPssm(queryOfLength(150, 11));
    expectScores(Kernel{false, false, true, 8, 4, false}, pssm, subjects, 1);
    expectScores(Kernel{true, true, true, 8, 4, true}, pssm, subjects, 2);
}

TEST_F(GaplessKernel, DispatchersRefusePairsOutsideTheGrid) {
    struct Case {
        int groupsize, numRegs;
        bool single, multi; // compiled for the tiling
    };
    const Case cases[] = {{4, 64, true, false}, {4, 4, true, false},   {16, 64, true, true},  {8, 4, true, true},
                          {8, 6, false, false}, {8, 2, false, false},  {8, 0, false, false},  {8, 68, false, false},
                          {2, 4, false, false}, {12, 4, false, false}, {32, 4, false, false}, {16, -4, false, false}};
    const Pssm pssm = blosumPssm(queryOfLength(8, 0));
    const std::vector<Codes> subjects = {encode("ACDE")};
    for (const Case &c : cases) {
        for (bool multi : {false, true}) {
            for (Kernel k : familiesOf(c.groupsize, c.numRegs, multi)) {
                SCOPED_TRACE(describe(k));
                if (multi ? c.multi : c.single) {
                    EXPECT_EQ(runGapless(k, pssm, PaddedSubjects(subjects), {0}).scores[0],
                              static_cast<float>(cpuUngappedScore(pssm, subjects[0])));
                    continue;
                }
                // Refused before any CUDA call: no launch, and the null pointers are never read.
                const uint64_t launches = cudaemu::launchCount();
                auto refuse = [&](auto pairType, auto selection) {
                    using T = decltype(pairType);
                    try {
                        dispatch<T>(k, 1, nullptr, trelvik::TopNMaximaArray{}, nullptr, nullptr, selection, 1, 8,
                                    trelvik::PSSM_2D_View<T>{21, 8, 8, nullptr}, nullptr, 2);
                        ADD_FAILURE() << "no exception";
                    } catch (const std::runtime_error &e) {
                        EXPECT_STREQ(e.what(), "invalid groupsize/numregs config");
                    }
                };
                int *list = nullptr;
                refuse(short2{}, thrust::counting_iterator<int>(0));
                refuse(short2{}, list);
                refuse(__half2{}, thrust::counting_iterator<int>(0));
                refuse(__half2{}, list);
                EXPECT_EQ(cudaemu::launchCount(), launches);
            }
        }
    }
}

// Above 48 KiB of shared memory a kernel is opted in once per device: the
// attribute calls of each launch, in order. Instances that no other test
// launches, since a launcher remembers its opt-ins for the whole process.
TEST_F(GaplessKernel, SharedMemoryOptInOncePerInstanceAndDevice) {
    useDevices(2);
    const Pssm pssm = blosumPssm(queryOfLength(40, 5));
    const std::vector<Codes> subjects = {encode(scope()[2])};
    const Kernel below{false, false, false, 16, 36, true}; // 48384 bytes
    const Kernel above{false, false, false, 16, 44, false};
    const Kernel multi{true, true, true, 16, 60, true};
    struct Step {
        int device;
        Kernel kernel;
        uint64_t optIns;
    };
    const Step steps[] = {{0, below, 0}, {0, above, 1}, {0, above, 0}, {0, multi, 1},
                          {1, below, 0}, {1, multi, 1}, {1, above, 1}, {1, multi, 0}};
    for (const Step &s : steps) {
        ASSERT_EQ(cudaSetDevice(s.device), cudaSuccess);
        const uint64_t before = cudaemu::funcAttributeCallCount();
        const Result r = runGapless(s.kernel, pssm, PaddedSubjects(subjects), {0});
        EXPECT_EQ(cudaemu::funcAttributeCallCount() - before, s.optIns) << describe(s.kernel) << " on " << s.device;
        EXPECT_EQ(r.scores[0], static_cast<float>(cpuUngappedScore(pssm, subjects[0])));
    }
    ASSERT_EQ(cudaSetDevice(0), cudaSuccess);
}

TEST_F(GaplessKernel, SharedMemorySizesOfTheGrid) {
    EXPECT_EQ(trelvik::gaplessSharedBytes(4, 32), 21504u);
    EXPECT_EQ(trelvik::gaplessSharedBytes(8, 32), 21504u);
    EXPECT_EQ(trelvik::gaplessSharedBytes(16, 36), 48384u);
    EXPECT_EQ(trelvik::gaplessSharedBytes(16, 40), 53760u);
    EXPECT_EQ(trelvik::gaplessSharedBytes(16, 64), 86016u);
    int optIns = 0;
    for (int g : {4, 8, 16}) {
        for (int r = 4; r <= 64; r += 4) {
            optIns += trelvik::gaplessNeedsSharedOptIn(g, r) ? 1 : 0;
        }
    }
    EXPECT_EQ(optIns, 7) << "groupsize 16 with numRegs 40 to 64";
}

// A launch CUDA refuses ends the process with the report of its site.
TEST_F(GaplessKernel, RefusedLaunchReportsItsSiteAndExits) {
    const Pssm pssm = blosumPssm(queryOfLength(8, 0));
    const std::vector<Codes> subjects = {encode("ACDE")};
    EXPECT_EXIT(
        {
            stdoutToStderr();
            cudaemu::injectFault(cudaemu::Fault::Launch, 1); // after the PSSM permutation
            runGapless(Kernel{false, false, false, 4, 4, false}, pssm, PaddedSubjects(subjects), {0});
        },
        ::testing::ExitedWithCode(1), "CUDA error: .* : lib/libpendra/src/pssmkernels_gapless.cuh, line 437");
    EXPECT_EXIT(
        {
            stdoutToStderr();
            cudaemu::injectFault(cudaemu::Fault::Launch, 1); // after the PSSM permutation
            runGapless(Kernel{true, true, true, 8, 4, true}, pssm, PaddedSubjects(subjects), {0});
        },
        ::testing::ExitedWithCode(1), "CUDA error: .* : lib/libpendra/src/pssmkernels_gapless.cuh, line 2073");
}

} // namespace
