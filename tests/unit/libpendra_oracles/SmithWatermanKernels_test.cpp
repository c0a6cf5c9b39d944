// The Smith-Waterman kernels on emulated devices, called through their
// dispatchers, against the striped CPU engine: the same scores on the same
// PSSM and subjects, ends inside both sequences always, and the same end
// positions wherever the best cell is unique. Rows past the subject and
// columns past the query tie with the best cell, but never count: where cells
// of the sequences tie, the expected end follows the kernels' rule: per lane
// the first cell in the order tile, row, column; between lanes the one whose
// index with its bits reversed is largest. A small model below computes that
// from the plain recurrence over the cells the kernels visit.
#include "pssm.cuh"

#include "SwKernelRun.h"
#include "SwOracles.h"
#include "libpendra/GpuTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace trelvik;
using namespace swtest;

namespace {

struct ModelResult {
    Hit hit;
    int bestCells; // cells of the query and the subject that reach the best score
};

int bitReversed(int lane, int groupsize) {
    int r = 0;
    for (int b = 1; b < groupsize; b <<= 1) {
        r = (r << 1) | ((lane & b) ? 1 : 0);
    }
    return r;
}

// The kernels' result from the plain Gotoh recurrence over the cells they
// visit: lane l computes rows up to steps - 1 - l; rows past the subject are
// code X, columns past the query score 0. A later tile starts from the last
// column of the previous one; past the subject it gets (0, 0), or the pair of
// the subject's last row when the length is a positive multiple of the group
// size. The running maximum takes the subject's rows of the lanes that hold a
// query column of the tile (zero columns of such a lane included). Valid for
// PSSMs whose X row has no positive entry (rows above the subject then hold
// H = 0).
ModelResult kernelModel(const Pssm &pssm, const std::vector<uint8_t> &subject, const Config &cfg) {
    const int Q = pssm.columns;
    const int L = static_cast<int>(subject.size());
    const int T = cfg.tile();
    const int gs = cfg.groupsize;
    const int tiles = cfg.multi ? (Q + T - 1) / T : 1;
    const int steps = cfg.multi ? (L >= 1 ? L + gs - 1 : gs - 1) : std::max(1, L + (Q - 1) / cfg.numRegs);
    const int rows = std::max(steps, 1);
    const long inf = -9999999;
    auto score = [&](int r, int c) { return c >= Q ? 0 : pssm.at(r < L ? subject[r] : kX, c); };
    auto taken = [&](int t, int r, int cInTile) {
        const int lane = cInTile / cfg.numRegs;
        return r < L && r <= steps - 1 - lane && t * T + lane * cfg.numRegs < Q;
    };

    std::vector<long> H(static_cast<size_t>(tiles) * T * rows, inf);
    std::vector<long> leftH(rows, 0), leftE(rows, kGapOpen);
    for (int t = 0; t < tiles; ++t) {
        std::vector<long> hUp(T, 0), fUp(T, inf), hRow(T), fRow(T), hLast(rows), eLast(rows);
        for (int r = 0; r < rows; ++r) {
            long e = leftE[r];
            long diag = r == 0 ? 0 : leftH[r - 1];
            long hLeft = 0;
            for (int k = 0; k < T; ++k) {
                if (k > 0) {
                    e = std::max(hLeft + kGapOpen, e + kGapExtend);
                }
                const long f = std::max(hUp[k] + kGapOpen, fUp[k] + kGapExtend);
                const long h = std::max({diag + score(r, t * T + k), e, f, 0L});
                diag = hUp[k];
                hRow[k] = h;
                fRow[k] = f;
                hLeft = h;
                if (taken(t, r, k)) {
                    H[(static_cast<size_t>(t) * rows + r) * T + k] = h;
                }
            }
            eLast[r] = std::max(hLeft + kGapOpen, e + kGapExtend);
            hLast[r] = hLeft;
            hUp.swap(hRow);
            fUp.swap(fRow);
        }
        for (int r = 0; r < rows; ++r) {
            if (r < L) {
                leftH[r] = hLast[r];
                leftE[r] = eLast[r];
            } else if (L > 0 && L % gs == 0) {
                leftH[r] = hLast[L - 1];
                leftE[r] = eLast[L - 1];
            } else {
                leftH[r] = 0;
                leftE[r] = 0;
            }
        }
    }
    ModelResult out{Hit{0, 0, 0}, 0};
    if (L == 0) {
        return out;
    }
    const long best = *std::max_element(H.begin(), H.end());
    int bestRank = -1;
    for (int lane = 0; lane < gs; ++lane) {
        bool found = false;
        for (int t = 0; t < tiles && !found; ++t) {
            for (int r = 0; r < rows && !found; ++r) {
                for (int k = lane * cfg.numRegs; k < (lane + 1) * cfg.numRegs && !found; ++k) {
                    if (H[(static_cast<size_t>(t) * rows + r) * T + k] == best) {
                        found = true;
                        if (bitReversed(lane, gs) > bestRank) {
                            bestRank = bitReversed(lane, gs);
                            out.hit = Hit{static_cast<int>(best), t * T + k, r};
                        }
                    }
                }
            }
        }
    }
    for (int t = 0; t < tiles; ++t) {
        for (int r = 0; r < L; ++r) {
            for (int k = 0; k < T && t * T + k < Q; ++k) {
                out.bestCells += H[(static_cast<size_t>(t) * rows + r) * T + k] == best ? 1 : 0;
            }
        }
    }
    return out;
}

// End positions inside the query and the (non-empty) subject.
void expectEndsInside(const Hit &hit, int queryLength, int subjectLength) {
    EXPECT_GE(hit.queryEnd, 0);
    EXPECT_LT(hit.queryEnd, queryLength);
    EXPECT_GE(hit.subjectEnd, 0);
    EXPECT_LT(hit.subjectEnd, std::max(subjectLength, 1));
}

class SwKernels : public GpuTest {};

// Query lengths at and next to the tile boundaries of a configuration.
std::vector<int> queryLengths(const Config &cfg) {
    const int T = cfg.tile();
    if (!cfg.multi) {
        std::vector<int> q = {1, cfg.numRegs, cfg.numRegs + 1, T - 1, T};
        q.erase(std::remove_if(q.begin(), q.end(), [&](int v) { return v < 1 || v > T; }), q.end());
        return q;
    }
    return {T - 1, T, T + 1, 2 * T, 2 * T + 1};
}

// Subjects around the kernels' boundaries (group size, 4-residue words,
// word batches) plus SCOPe domains; X residues and masked copies included.
Subjects edgeSubjects(const Config &cfg, size_t seed) {
    Subjects s;
    const int gs = cfg.groupsize;
    for (int len : {0, 1, 2, 3, 4, 5, gs - 1, gs, gs + 1, 2 * gs, 4 * gs, 4 * gs + 1}) {
        s.add(scope().cut(seed + len, len));
    }
    std::vector<uint8_t> withX = scope().cut(seed + 7, 60);
    for (size_t i = 0; i < withX.size(); i += 5) {
        withX[i] = kX;
    }
    s.add(withX);
    for (int i = 0; i < 6; ++i) {
        s.add(scope().domain(seed + 11 * i), i % 2 == 1);
    }
    return s;
}

void expectMatchesEngines(const Config &cfg, const Pssm &pssm, const std::vector<uint8_t> &query,
                          const Subjects &subjects, const LaunchResult &got, const std::vector<int> &subjectOf,
                          const std::string &what) {
    StripedOracle striped(query);
    for (size_t i = 0; i < got.hits.size(); ++i) {
        const std::vector<uint8_t> &subject = subjects.codes[subjectOf[i]];
        const ModelResult model = kernelModel(pssm, subject, cfg);
        const Hit cpu = striped.align(subject);
        SCOPED_TRACE(what + ", position " + std::to_string(i) + ", subject length " + std::to_string(subject.size()));
        EXPECT_EQ(got.scores[i], static_cast<float>(cpu.score));
        EXPECT_EQ(got.hits[i], model.hit);
        expectEndsInside(got.hits[i], pssm.columns, static_cast<int>(subject.size()));
        if (model.bestCells == 1 && model.hit.score > 0) {
            EXPECT_EQ(got.hits[i].queryEnd, cpu.queryEnd);
            EXPECT_EQ(got.hits[i].subjectEnd, cpu.subjectEnd);
        }
    }
}

template <class T> void checkConfigOnScope(const Config &cfg, bool listSelection) {
    ASSERT_FALSE(scope().empty()) << "SCOPe sequences missing: " << aligntest::scopePath();
    const std::vector<int8_t> matrix = aligntest::byteMatrix(aligntest::blosum62());
    size_t seed = static_cast<size_t>(cfg.groupsize * 7 + cfg.numRegs);
    for (int Q : queryLengths(cfg)) {
        const std::vector<uint8_t> query = scope().cut(seed * 3 + Q, Q);
        const Pssm pssm = pssmOfSequence(query, matrix, StripedOracle::alphabet());
        const Subjects subjects = edgeSubjects(cfg, seed + Q);
        Launch launch;
        launch.listSelection = listSelection;
        launch.numSelected = static_cast<int>(subjects.codes.size());
        std::vector<int> subjectOf(launch.numSelected);
        for (int i = 0; i < launch.numSelected; ++i) {
            subjectOf[i] = listSelection ? launch.numSelected - 1 - i : i;
        }
        launch.list = subjectOf;
        const LaunchResult got = runKernel<T>(cfg, pssm, subjects, launch);
        expectMatchesEngines(cfg, pssm, query, subjects, got, subjectOf, cfg.name() + ", query length " +
                                                                             std::to_string(Q));
    }
}

// One test per compiled configuration and element type; the float runs use
// the list selection where the int runs use the counting one, and the other
// way round, so that every configuration sees both.
struct KernelCase {
    Config cfg;
    bool intScores;
};

void PrintTo(const KernelCase &c, std::ostream *os) {
    *os << c.cfg.name() << (c.intScores ? " int" : " float");
}

class SwKernelsOnScope : public GpuTest, public ::testing::WithParamInterface<KernelCase> {};

TEST_P(SwKernelsOnScope, ScoresAndEndsMatchTheStripedEngineAtTileBoundaries) {
    const KernelCase &c = GetParam();
    const bool list = (c.cfg.numRegs % 8 == 0) != c.intScores;
    if (c.intScores) {
        checkConfigOnScope<int>(c.cfg, list);
    } else {
        checkConfigOnScope<float>(c.cfg, list);
    }
}

std::vector<KernelCase> kernelCases() {
    std::vector<KernelCase> out;
    for (const Config &cfg : compiledConfigs()) {
        out.push_back(KernelCase{cfg, false});
        out.push_back(KernelCase{cfg, true});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Compiled, SwKernelsOnScope, ::testing::ValuesIn(kernelCases()),
                         [](const ::testing::TestParamInfo<KernelCase> &info) {
                             const Config &cfg = info.param.cfg;
                             return std::string(cfg.multi ? "multi" : "single") + std::to_string(cfg.groupsize) +
                                    "x" + std::to_string(cfg.numRegs) + (info.param.intScores ? "_int" : "_float");
                         });

// The longest subject of each length partition against a query that needs
// the largest single-tile and the smallest multi-tile configuration.
TEST_F(SwKernels, LongestSubjectOfEveryLengthPartition) {
    const std::vector<int8_t> matrix = aligntest::byteMatrix(aligntest::blosum62());
    for (const Config &cfg : {Config{4, 4, false}, Config{8, 24, true}}) {
        const int Q = cfg.multi ? cfg.tile() + 5 : cfg.tile();
        const std::vector<uint8_t> query = scope().cut(5, Q);
        const Pssm pssm = pssmOfSequence(query, matrix, StripedOracle::alphabet());
        Subjects subjects;
        for (int bound : {48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 256, 288, 320, 352, 384, 416,
                          448, 480, 512, 576, 640, 704, 768, 832, 896, 960, 1024, 1088, 1152, 1216, 1280, 8000}) {
            subjects.add(scope().cut(bound, bound));
        }
        Launch launch;
        launch.numSelected = static_cast<int>(subjects.codes.size());
        launch.numBlocks = 1;
        std::vector<int> subjectOf(launch.numSelected);
        for (int i = 0; i < launch.numSelected; ++i) {
            subjectOf[i] = i;
        }
        expectMatchesEngines(cfg, pssm, query, subjects, runKernel<int>(cfg, pssm, subjects, launch), subjectOf,
                             cfg.name());
    }
}

// Hand-made PSSMs whose results the kernels' rules fix exactly.
TEST_F(SwKernels, TiesAndEmptyScoresFollowTheKernelRules) {
    struct Case {
        const char *name;
        Config cfg;
        int Q;
        std::vector<std::vector<uint8_t>> subjects;
        int positiveCode, positiveColumn, positiveScore; // one positive entry (code -1: none)
        int xRowScore;
        Hit expected;
    };
    std::vector<uint8_t> longSubject(40, 1);
    longSubject[0] = 5;
    const std::vector<Case> cases = {
        // no cell above 0: the first subject cell of the top-ranked lane that holds a query column
        {"nothing positive, single 4x4", {4, 4, false}, 16, {{1, 2, 3}}, -1, 0, 0, -1, {0, 12, 0}},
        {"nothing positive, lane 3 past the query", {4, 4, false}, 9, {{1, 2, 3}}, -1, 0, 0, -1, {0, 4, 0}},
        {"nothing positive, multi 8x24", {8, 24, true}, 400, {{1, 2, 3}}, -1, 0, 0, -1, {0, 168, 0}},
        {"empty subject, single 4x4", {4, 4, false}, 5, {{}}, -1, 0, 0, -1, {0, 0, 0}},
        {"empty subject, multi 8x24", {8, 24, true}, 200, {{}}, -1, 0, 0, -1, {0, 0, 0}},
        // the best cell ties with the zero-column cell of lane 1 one row down
        {"tie with a zero column", {4, 4, false}, 4, {{5, 1, 1}}, 5, 3, 5, -1, {5, 3, 0}},
        {"tie with a zero column of the same lane", {4, 4, false}, 6, {{1, 5, 1, 1}}, 5, 5, 5, -1, {5, 5, 1}},
        // ... and in the last tile with lane 1, 24 columns along the diagonal
        {"tie with a zero column, multi 8x24", {8, 24, true}, 193, {longSubject}, 5, 192, 5, -1, {5, 192, 0}},
        {"tie with a zero column, multi 16x20", {16, 20, true}, 321, {longSubject}, 5, 320, 5, -1, {5, 320, 0}},
        // the best cell in the subject's last row ties with row L of the next column
        {"tie past the subject", {4, 4, false}, 12, {{1, 1, 5}}, 5, 3, 5, 0, {5, 3, 2}},
        {"tie past the subject, multi 8x24", {8, 24, true}, 200, {{1, 1, 5}}, 5, 23, 5, 0, {5, 23, 2}},
        // a positive X row scores nothing outside the subject
        {"positive X row", {4, 4, false}, 4, {{}}, -1, 0, 0, 2, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pssm pssm;
        pssm.columns = c.Q;
        pssm.values.assign(static_cast<size_t>(kRows) * c.Q, -1);
        for (int k = 0; k < c.Q; ++k) {
            pssm.values[static_cast<size_t>(kX) * c.Q + k] = c.xRowScore;
        }
        if (c.positiveCode >= 0) {
            pssm.values[static_cast<size_t>(c.positiveCode) * c.Q + c.positiveColumn] = c.positiveScore;
        }
        Subjects subjects;
        for (const auto &s : c.subjects) {
            subjects.add(s);
        }
        Launch launch;
        launch.numSelected = 1;
        for (bool useInt : {false, true}) {
            const LaunchResult got = useInt ? runKernel<int>(c.cfg, pssm, subjects, launch)
                                            : runKernel<float>(c.cfg, pssm, subjects, launch);
            EXPECT_EQ(got.hits[0], c.expected) << (useInt ? "int" : "float");
            if (c.xRowScore <= 0) {
                EXPECT_EQ(kernelModel(pssm, subjects.codes[0], c.cfg).hit, c.expected) << "the test's model";
            }
        }
    }
}

// Slot i holds position i's result with index i + the low 32 bits of the
// offset, for a counting selection with a start and a list in any order with
// repeats; more positions than groups in the grid make several passes.
TEST_F(SwKernels, EverySlotHoldsItsPositionForBothSelections) {
    const std::vector<int8_t> matrix = aligntest::byteMatrix(aligntest::blosum62());
    for (const Config &cfg : {Config{32, 4, false}, Config{16, 20, true}}) {
        SCOPED_TRACE(cfg.name());
        const int Q = cfg.multi ? cfg.tile() + 3 : 70;
        const std::vector<uint8_t> query = scope().cut(17, Q);
        const Pssm pssm = pssmOfSequence(query, matrix, StripedOracle::alphabet());
        Subjects subjects;
        for (int i = 0; i < 60; ++i) {
            subjects.add(scope().cut(100 + i, 20 + (i * 37) % 90));
        }
        const int gpb = 512 / cfg.groupsize;
        for (bool listSelection : {false, true}) {
            Launch launch;
            launch.numBlocks = 1;
            launch.listSelection = listSelection;
            launch.countingStart = 7;
            launch.numSelected = listSelection ? gpb * 2 + 3 : 60 - 7;
            std::vector<int> subjectOf(launch.numSelected);
            std::mt19937 rng(3);
            for (int i = 0; i < launch.numSelected; ++i) {
                subjectOf[i] = listSelection ? static_cast<int>(rng() % 60) : 7 + i;
            }
            launch.list = subjectOf;
            const LaunchResult got = runKernel<float>(cfg, pssm, subjects, launch);
            for (int i = 0; i < launch.numSelected; ++i) {
                EXPECT_EQ(got.indices[i], i + 1000);
                EXPECT_EQ(got.hits[i], kernelModel(pssm, subjects.codes[subjectOf[i]], cfg).hit) << "position " << i;
            }
        }
    }
}

// Every dispatcher accepts exactly its kind's grid.
TEST_F(SwKernels, DispatchersRejectPairsOutsideTheirGrid) {
    const std::vector<std::pair<int, int>> badSingle = {{32, 36}, {4, 48}, {1, 4},  {2, 8},
                                                        {64, 4},  {4, 0},  {4, 6}, {-4, 4}};
    const std::vector<std::pair<int, int>> badMulti = {{8, 20}, {8, 40}, {16, 36}, {32, 32}, {4, 24}, {64, 20}};
    PSSM_2D_View<float> pf{21, 16, 16, nullptr};
    PSSM_2D_View<int> pi{21, 16, 16, nullptr};
    SwScoreOutput out{0, nullptr, nullptr, nullptr, 0};
    const thrust::counting_iterator<int> counting(0);
    int *list = nullptr;
    auto expectInvalid = [](auto call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "invalid groupsize/numregs config");
        }
    };
    const uint64_t launchesBefore = cudaemu::launchCount();
    for (auto [g, r] : badSingle) {
        SCOPED_TRACE("single " + std::to_string(g) + "/" + std::to_string(r));
        expectInvalid([&] {
            call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile<float, 512, true, true,
                                                                                     SwScoreOutput>(
                1, g, r, nullptr, out, nullptr, nullptr, counting, 1, 16, pf, -11.0f, -1.0f, 0);
        });
        expectInvalid([&] {
            call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile<int, 512, true, true,
                                                                                     SwScoreOutput>(
                1, g, r, nullptr, out, nullptr, nullptr, list, 1, 16, pi, -11, -1, 0);
        });
    }
    for (auto [g, r] : badMulti) {
        SCOPED_TRACE("multi " + std::to_string(g) + "/" + std::to_string(r));
        expectInvalid([&] {
            call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile<int, 512, true, true,
                                                                                    SwScoreOutput>(
                1, g, r, nullptr, out, nullptr, nullptr, counting, 1, 16, pi, -11, -1, nullptr, 0, 0);
        });
        expectInvalid([&] {
            call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile<float, 512, true, true,
                                                                                    SwScoreOutput>(
                1, g, r, nullptr, out, nullptr, nullptr, list, 1, 16, pf, -11.0f, -1.0f, nullptr, 0, 0);
        });
    }
    EXPECT_EQ(cudaemu::launchCount(), launchesBefore) << "nothing is launched";
}

// Above 48 KiB of shared memory a launcher raises its kernel's limit on the
// first call on each device and never again there; below it never asks.
// Devices 2 and 3 are used by no other test, so every instance is fresh on them.
TEST_F(SwKernels, SharedMemoryOptInOncePerInstanceAndDevice) {
    useDevices(4);
    const std::vector<int8_t> matrix = aligntest::byteMatrix(aligntest::blosum62());
    const std::vector<uint8_t> query = scope().cut(1, 50);
    const Pssm pssm = pssmOfSequence(query, matrix, StripedOracle::alphabet());
    Subjects subjects;
    subjects.add(scope().cut(2, 40));
    Launch launch;
    launch.numSelected = 1;
    struct Row {
        Config cfg;
        bool optIn;
    };
    for (const Row &row : {Row{{16, 40, false}, true}, Row{{32, 32, false}, true}, Row{{32, 20, true}, true},
                           Row{{8, 12, false}, false}, Row{{8, 36, true}, false}}) {
        SCOPED_TRACE(row.cfg.name());
        const std::pair<int, uint64_t> calls[] = {{2, 1}, {2, 0}, {3, 1}};
        for (auto [device, expected] : calls) {
            ASSERT_EQ(cudaSetDevice(device), cudaSuccess);
            const uint64_t before = cudaemu::funcAttributeCallCount();
            const LaunchResult got = runKernel<int>(row.cfg, pssm, subjects, launch);
            EXPECT_EQ(cudaemu::funcAttributeCallCount() - before, row.optIn ? expected : 0u) << "device " << device;
            EXPECT_EQ(got.hits[0], kernelModel(pssm, subjects.codes[0], row.cfg).hit);
        }
    }
}

} // namespace
