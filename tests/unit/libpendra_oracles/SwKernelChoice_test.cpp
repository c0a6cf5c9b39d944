// The Smith-Waterman stage of the GPU scan through the library's facade, with
// the kernel choice of the CUDA build (this build compiles the whole grid):
// query lengths at and just past every tile width of the single-tile and the
// multi-tile list, on a device of the float table (compute capability 8.0)
// and one of the DPX table (9.0). Every end lies inside the query and the
// subject, and wherever the best cell is unique it is the striped CPU
// engine's. Subjects that hold the query's last residues make the best cell
// end at the query's last column, where the zero columns behind it tie. For
// every multi-tile entry the choice picks, one query also aligns pieces of
// itself of every length remainder in the kernel's group of lanes, whose best
// alignment crosses a tile boundary in the last partial group of rows.
#include "SwKernelRun.h"
#include "SwOracles.h"
#include "kernelchoice.h"
#include "kernelconfigs.h"
#include "libpendra/GpuTest.h"
#include "pendra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace swtest;

namespace {

trelvik::AvailableKernelConfigs tablesOf(int major) {
    return trelvik::makeAvailableKernelConfigs(trelvik::KernelConfigFilenames{},
                                               [major] { return std::pair<int, int>(major, 0); });
}

trelvik::KernelChoice<trelvik::SmithWatermanKernelConfig> choiceFor(int queryLength,
                                                                    const trelvik::AvailableKernelConfigs &tables) {
    return trelvik::chooseKernelConfig(queryLength, tables.sw_singletile, tables.sw_multitile);
}

std::pair<int, int> shape(const trelvik::SmithWatermanKernelConfig &c) {
    return {c.groupsize, c.numRegs};
}

// Each single tile width T and T + 1; for each multi tile width the first
// multiple past the largest single tile and one more; the 2049; for
// each multi-tile entry that none of these picks, the shortest query it scores.
std::vector<int> lengthsAtTileWidths(int major) {
    const trelvik::AvailableKernelConfigs tables = tablesOf(major);
    std::set<int> lengths{2049};
    int maxSingle = 0;
    for (const trelvik::SmithWatermanKernelConfig &c : tables.sw_singletile) {
        lengths.insert(c.tilesize);
        lengths.insert(c.tilesize + 1);
        maxSingle = std::max(maxSingle, c.tilesize);
    }
    for (const trelvik::SmithWatermanKernelConfig &c : tables.sw_multitile) {
        const int whole = (maxSingle / c.tilesize + 1) * c.tilesize;
        lengths.insert(whole);
        lengths.insert(whole + 1);
    }
    std::set<std::pair<int, int>> chosen;
    for (int q : lengths) {
        if (q > maxSingle) {
            chosen.insert(shape(choiceFor(q, tables).config));
        }
    }
    for (int q = maxSingle + 1; q <= 16 * maxSingle && chosen.size() < tables.sw_multitile.size(); ++q) {
        if (chosen.insert(shape(choiceFor(q, tables).config)).second) {
            lengths.insert(q);
        }
    }
    return std::vector<int>(lengths.begin(), lengths.end());
}

// The best score of the plain recurrence and how many cells of the query and
// the subject reach it.
struct BestCells {
    int score = 0;
    int count = 0;
};

BestCells bestCells(const Pssm &pssm, const std::vector<uint8_t> &subject) {
    const int Q = pssm.columns;
    const long inf = -9999999;
    std::vector<long> hUp(Q, 0), fUp(Q, inf), hRow(Q), fRow(Q);
    BestCells out;
    for (size_t r = 0; r < subject.size(); ++r) {
        long e = inf;
        long hLeft = 0;
        long diag = 0;
        for (int c = 0; c < Q; ++c) {
            if (c > 0) {
                e = std::max(hLeft + kGapOpen, e + kGapExtend);
            }
            const long f = std::max(hUp[c] + kGapOpen, fUp[c] + kGapExtend);
            const long h = std::max({diag + pssm.at(subject[r], c), e, f, 0L});
            diag = hUp[c];
            hRow[c] = h;
            fRow[c] = f;
            hLeft = h;
            if (h > out.score) {
                out = BestCells{static_cast<int>(h), 1};
            } else if (h == out.score) {
                ++out.count;
            }
        }
        hUp.swap(hRow);
        fUp.swap(fRow);
    }
    return out;
}

// Subjects around the words and group sizes, SCOPe domains, and pieces of the
// query: its end alone, its end followed by more residues (the diagonal of the
// best cell runs on into the zero columns, rows of the subject), its start;
// added to `out`, and all in length order as the padded database holds them.
std::vector<std::vector<uint8_t>> subjectsFor(const std::vector<uint8_t> &query, size_t seed,
                                              std::vector<std::vector<uint8_t>> out) {
    for (int len : {1, 3, 4, 5, 8, 17, 33, 64, 65}) {
        out.push_back(scope().cut(seed + static_cast<size_t>(len), len));
    }
    for (size_t i = 0; i < 4; ++i) {
        out.push_back(scope().domain(seed + 13 * i));
    }
    const size_t piece = std::min<size_t>(query.size(), 30);
    const std::vector<uint8_t> tail(query.end() - static_cast<long>(piece), query.end());
    out.push_back(tail);
    std::vector<uint8_t> tailThenMore = tail;
    const std::vector<uint8_t> more = scope().cut(seed + 101, 300);
    tailThenMore.insert(tailThenMore.end(), more.begin(), more.end());
    out.push_back(tailThenMore);
    std::vector<uint8_t> headThenMore(query.begin(), query.begin() + static_cast<long>(piece));
    headThenMore.insert(headThenMore.end(), more.begin(), more.end());
    out.push_back(headThenMore);
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.size() < b.size(); });
    return out;
}

// One piece of the query per remainder m = 0 .. groupsize - 1 of its length
// groupsize + m, for a multi-tile kernel of the given tile width. A piece
// starts groupsize + 1 columns before the first tile boundary, so its best
// alignment crosses that boundary at row groupsize + 1 and reads the boundary
// column at row groupsize, the first row of the last partial group (m >= 2),
// which the kernel stores after its last step; the m - 1 rows behind the
// crossing then count only when that store is complete.
std::vector<std::vector<uint8_t>> lastGroupPieces(const std::vector<uint8_t> &query, int groupsize, int tile) {
    std::vector<std::vector<uint8_t>> out;
    const long first = tile - groupsize - 1;
    for (int m = 0; m < groupsize; ++m) {
        out.emplace_back(query.begin() + first, query.begin() + first + groupsize + m);
    }
    return out;
}

struct ChoiceCase {
    int major;
    int queryLength;
    bool lastGroupRows; // the first query of its multi-tile entry
};

void PrintTo(const ChoiceCase &c, std::ostream *os) {
    *os << "sm" << c.major << "0 query length " << c.queryLength << (c.lastGroupRows ? " with last-group rows" : "");
}

class SwKernelChoice : public GpuTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SwKernelChoice, EndsLieInsideAndMatchTheStripedEngine) {
    const ChoiceCase &c = GetParam();
    ASSERT_FALSE(scope().empty()) << "SCOPe sequences missing: " << aligntest::scopePath();
    cudaemu::DeviceSpec spec;
    spec.major = c.major;
    spec.minor = 0;
    spec.memoryBytes = size_t(256) << 20;
    cudaemu::configureDevices({spec});

    const int Q = c.queryLength;
    const size_t seed = static_cast<size_t>(Q) * 5 + static_cast<size_t>(c.major);
    const std::vector<uint8_t> query = scope().cut(seed, Q);
    const Pssm pssm = pssmOfSequence(query, aligntest::byteMatrix(aligntest::blosum62()), StripedOracle::alphabet());
    std::vector<int8_t> profile(pssm.values.begin(), pssm.values.end());

    const trelvik::KernelChoice<trelvik::SmithWatermanKernelConfig> choice = choiceFor(Q, tablesOf(c.major));
    ASSERT_EQ(choice.config.dpx, c.major == 9) << "the DPX table at 9.0, the float one at 8.0";
    ASSERT_TRUE(!c.lastGroupRows || !choice.singleTile);
    SCOPED_TRACE(std::string(choice.singleTile ? "single" : "multi") + " " + std::to_string(choice.config.groupsize) +
                 "x" + std::to_string(choice.config.numRegs) + (choice.config.dpx ? " int" : " float"));
    const std::vector<std::vector<uint8_t>> subjects =
        subjectsFor(query, seed,
                    c.lastGroupRows ? lastGroupPieces(query, choice.config.groupsize, choice.config.tilesize)
                                    : std::vector<std::vector<uint8_t>>{});
    Subjects db;
    db.base = 0;
    for (const std::vector<uint8_t> &s : subjects) {
        db.add(s);
    }
    db.offsets.push_back(db.chars.size());

    const size_t n = subjects.size();
    std::vector<Pendra::Result> out(n);
    {
        Pendra pendra(n, StripedOracle::alphabet(), db.maxLength(), n, Pendra::SMITH_WATERMAN);
        void *handle = pendra.loadDb(db.chars.data(), db.offsets.data(), db.lengths.data(), db.chars.size());
        pendra.setDb(handle);
        std::vector<char> codes(query.begin(), query.end());
        ASSERT_EQ(n, pendra.scan(codes.data(), codes.size(), profile.data(), out.data()).numResults);
        Pendra::releaseDb(handle);
    }
    StripedOracle striped(query);
    int uniqueBest = 0;
    for (const Pendra::Result &hit : out) {
        ASSERT_GE(hit.id, 0);
        ASSERT_LT(static_cast<size_t>(hit.id), n);
        const std::vector<uint8_t> &subject = subjects[static_cast<size_t>(hit.id)];
        SCOPED_TRACE("subject " + std::to_string(hit.id) + ", length " + std::to_string(subject.size()));
        const Hit cpu = striped.align(subject);
        EXPECT_EQ(hit.score, cpu.score);
        EXPECT_GE(hit.qEndPos, 0);
        EXPECT_LT(hit.qEndPos, Q);
        EXPECT_GE(hit.dbEndPos, 0);
        EXPECT_LT(hit.dbEndPos, static_cast<int>(subject.size()));
        const BestCells best = bestCells(pssm, subject);
        if (best.count == 1 && best.score > 0) {
            ++uniqueBest;
            EXPECT_EQ(hit.qEndPos, cpu.queryEnd);
            EXPECT_EQ(hit.dbEndPos, cpu.subjectEnd);
        }
    }
    EXPECT_GE(uniqueBest, 3) << "the query's own pieces have one best cell each";
}

std::vector<ChoiceCase> choiceCases() {
    std::vector<ChoiceCase> out;
    for (int major : {8, 9}) {
        const trelvik::AvailableKernelConfigs tables = tablesOf(major);
        std::set<std::pair<int, int>> withRows;
        for (int q : lengthsAtTileWidths(major)) {
            const trelvik::KernelChoice<trelvik::SmithWatermanKernelConfig> choice = choiceFor(q, tables);
            out.push_back(ChoiceCase{major, q, !choice.singleTile && withRows.insert(shape(choice.config)).second});
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(TileWidths, SwKernelChoice, ::testing::ValuesIn(choiceCases()),
                         [](const ::testing::TestParamInfo<ChoiceCase> &info) {
                             return "sm" + std::to_string(info.param.major) + "0_q" +
                                    std::to_string(info.param.queryLength);
                         });

} // namespace
