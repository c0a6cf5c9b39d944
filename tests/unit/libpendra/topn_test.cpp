// Top-N update of a working set against a host oracle: stable descending
// sort of the reduce entries, first-run copy, later merges in the one hit
// order (reduce entries first on ties), end positions moving with their hits.
#include "gpuworkingset.cuh"

#include "GpuTest.h"
#include "GpuTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace trelvik;

namespace {

// The end position travels inside the hit, so the host sort and merge move it along without extra
// work.
struct HostHit {
    float score;
    int id;
    AlignmentEndPosition end;
};

// Higher scores come first, then lower ids. Two hits equal in both are not before each other in
// either direction, and std::merge then takes the one from its first range.
bool before(const HostHit &a, const HostHit &b) {
    if (a.score > b.score) {
        return true;
    }
    if (b.score > a.score) {
        return false;
    }
    return a.id < b.id;
}

// Capacity of the reduce arrays; the longest run in these tests, 64 entries, fills them
// completely.
constexpr int kReduce = 64;

// Owns a working set and the stream its work is queued on. noPartitions stands before ws because
// members are initialised in the order of declaration and ws is built from it.
struct Fixture {
    std::vector<DBdataView> noPartitions;
    GpuWorkingSet ws{size_t(1) << 20, 4096, 64, 1000, noPartitions, {}, false, kReduce};
    CudaStream stream;

    // A merge handles at most r new entries and r kept ones, so 2 * r entries are enough: 20 for r
    // = 10. The resets give the list the start values that a short first run leaves visible.
    explicit Fixture(size_t r) {
        ws.topScores.resize(2 * r);
        ws.topSubjectIds.resize(2 * r);
        ws.topScoresSpare.resize(2 * r);
        ws.topSubjectIdsSpare.resize(2 * r);
        ws.topEndPositions.resize(2 * r);
        ws.topEndPositionsSpare.resize(2 * r);
        ws.resetMaxReduceArray(stream.getStream());
        ws.resetTopNArrays(stream.getStream());
    }

    // What a kernel run leaves: scores and ids offset + k for launch positions k.
    void writeReduce(const std::vector<HostHit> &hits) {
        std::vector<float> scores;
        std::vector<int> ids;
        std::vector<AlignmentEndPosition> ends;
        for (const HostHit &h : hits) {
            scores.push_back(h.score);
            ids.push_back(h.id);
            ends.push_back(h.end);
        }
        auto s = stream.getStream();
        // The sizes are in bytes: 4 for a float or an int, 8 for the two ints of an end position.
        // The caller must not pass more than kReduce hits, as nothing here checks it.
        CUDACHECK(cudaMemcpyAsync(ws.reduceScores.data, scores.data(), scores.size() * 4, cudaMemcpyHostToDevice, s));
        CUDACHECK(cudaMemcpyAsync(ws.reduceSubjectIds.data, ids.data(), ids.size() * 4, cudaMemcpyHostToDevice, s));
        CUDACHECK(cudaMemcpyAsync(ws.reduceEndPositions.data, ends.data(), ends.size() * 8, cudaMemcpyHostToDevice, s));
        // The source vectors are local, so the copies have to finish before this method returns
        // and frees them.
        CUDACHECK(cudaStreamSynchronize(s));
    }

    // Waits for the queued update first, then reads the leading r of the 2 * r entries. The merged
    // list must therefore end up in the top arrays themselves, not in the spare ones.
    std::vector<HostHit> top(size_t r) {
        CUDACHECK(cudaStreamSynchronize(stream.getStream()));
        auto scores = gputest::toHost(ws.topScores.data, r);
        auto ids = gputest::toHost(ws.topSubjectIds.data, r);
        auto ends = gputest::toHost(ws.topEndPositions.data, r);
        std::vector<HostHit> out;
        for (size_t i = 0; i < r; i++) {
            out.push_back({scores[i], ids[i], ends[i]});
        }
        return out;
    }
};

// A failed size check leaves only this helper, before any entry past the shorter list is read; the
// calling test goes on.
void expectSame(const std::vector<HostHit> &want, const std::vector<HostHit> &got, bool ends, const char *what) {
    ASSERT_EQ(want.size(), got.size()) << what;
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(want[i].score, got[i].score) << what << " entry " << i;
        EXPECT_EQ(want[i].id, got[i].id) << what << " entry " << i;
        if (ends) {
            EXPECT_EQ(want[i].end.x, got[i].end.x) << what << " entry " << i;
            EXPECT_EQ(want[i].end.y, got[i].end.y) << what << " entry " << i;
        }
    }
}

// Ids rise without gaps from firstId, as after a kernel run. The end position follows from the id,
// for example (21, 35) for id 7, so one that was separated from its hit shows up.
std::vector<HostHit> randomRun(size_t n, int firstId, std::mt19937 &gen) {
    std::uniform_int_distribution<int> score(0, 12); // many ties
    std::vector<HostHit> hits;
    for (size_t k = 0; k < n; k++) {
        const int id = firstId + static_cast<int>(k);
        hits.push_back({static_cast<float>(score(gen)), id, AlignmentEndPosition{id * 3, id * 5}});
    }
    return hits;
}

} // namespace

// The parameter says whether end positions are kept and compared.
class GpuTopN : public GpuTest, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Kinds, GpuTopN, ::testing::Values(false, true));

TEST_P(GpuTopN, RunsFoldIntoTheBestInHitOrder) {
    const bool sw = GetParam();
    const size_t r = 10;
    Fixture f(r);
    std::mt19937 gen(5);
    std::vector<HostHit> oracle;
    int nextId = 0;
    // The lengths cover a first run longer than the list, a run shorter than it, one that fills
    // the reduce arrays, and one in between. nextId goes on counting, so no id occurs twice.
    for (size_t n : {size_t(40), size_t(3), size_t(64), size_t(17)}) {
        std::vector<HostHit> run = randomRun(n, nextId, gen);
        nextId += static_cast<int>(n);
        const bool first = oracle.empty();
        f.writeReduce(run);
        updateTopNWithReduceResults(f.ws, n, r, sw, first, f.stream.getStream());
        // The sort has to be stable: ids ascend within a run, so equal scores stay in ascending id
        // order, which the merge needs as sorted input.
        std::stable_sort(run.begin(), run.end(), [](const HostHit &a, const HostHit &b) { return a.score > b.score; });
        if (first) {
            oracle.assign(run.begin(), run.begin() + std::min(n, r));
        } else {
            std::vector<HostHit> merged;
            // Entries of the sorted run beyond the first r can never reach the best r. The old
            // list already has ten entries after the first run of 40, so resizing the merged list
            // to r only cuts and never pads.
            run.resize(std::min(n, r));
            std::merge(run.begin(), run.end(), oracle.begin(), oracle.end(), std::back_inserter(merged), before);
            merged.resize(r);
            oracle = merged;
        }
        expectSame(oracle, f.top(r), sw, "after a run");
    }
}

TEST_P(GpuTopN, FirstRunShorterThanTheListKeepsResetValues) {
    const bool sw = GetParam();
    const size_t r = 6;
    Fixture f(r);
    f.writeReduce({{2, 7, {1, 1}}, {5, 8, {2, 2}}, {2, 9, {3, 3}}});
    updateTopNWithReduceResults(f.ws, 3, r, sw, true, f.stream.getStream());
    auto got = f.top(r);
    EXPECT_EQ(5.0f, got[0].score);
    EXPECT_EQ(8, got[0].id);
    // Equal scores keep their launch order.
    EXPECT_EQ(7, got[1].id);
    EXPECT_EQ(9, got[2].id);
    // Three hits do not fill a list of six, so the remaining entries must still show the reset
    // values, score -1 and id 0.
    for (size_t i = 3; i < r; i++) {
        EXPECT_EQ(-1.0f, got[i].score);
        EXPECT_EQ(0, got[i].id);
    }
    if (sw) {
        EXPECT_EQ(3, got[2].end.x);
    }
}

TEST_P(GpuTopN, MergeTiesPutTheNewEntryFirst) {
    const bool sw = GetParam();
    const size_t r = 3;
    Fixture f(r);
    f.writeReduce({{4, 1, {10, 10}}, {4, 2, {20, 20}}, {1, 3, {30, 30}}});
    updateTopNWithReduceResults(f.ws, 3, r, sw, true, f.stream.getStream());
    // Same score and index as a top entry: the reduce entry comes first. (A
    // kernel writes ascending indices, so the run is in hit order after sorting.)
    f.writeReduce({{4, 0, {98, 98}}, {4, 2, {99, 99}}});
    updateTopNWithReduceResults(f.ws, 2, r, sw, false, f.stream.getStream());
    // The merge of 0 and 2 into 1, 2 and 3 gives 0, 1, new 2, old 2, 3, cut after three entries.
    // Both hits with id 2 look alike except for their end position, so only the case with end
    // positions can tell that the new one won.
    auto got = f.top(r);
    EXPECT_EQ(0, got[0].id);
    EXPECT_EQ(1, got[1].id);
    EXPECT_EQ(2, got[2].id);
    if (sw) {
        EXPECT_EQ(98, got[0].end.x);
        EXPECT_EQ(10, got[1].end.x);
        EXPECT_EQ(99, got[2].end.x) << "the reduce entry precedes the equal top entry";
    }
}

TEST_F(GpuTest, SetAllScoresToZero) {
    helpers::DeviceAllocation<float> scores;
    helpers::DeviceAllocation<int> ids;
    helpers::DeviceAllocation<AlignmentEndPosition> ends;
    scores.resize(3);
    ids.resize(3);
    ends.resize(3);
    // The view is given offset 100, yet the ids expected below are the plain positions 0, 1 and 2:
    // this call does not add the offset.
    TopNMaximaArrayWithExtra<AlignmentEndPosition> view{100, scores.data, ids.data, ends.data, 3};
    CudaStream stream;
    view.setAllScoresToZero(stream.getStream());
    CUDACHECK(cudaStreamSynchronize(stream.getStream()));
    EXPECT_EQ(std::vector<float>(3, 0.0f), gputest::toHost(scores.data, 3));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), gputest::toHost(ids.data, 3));
    for (const auto &e : gputest::toHost(ends.data, 3)) {
        EXPECT_EQ(0, e.x);
        EXPECT_EQ(0, e.y);
    }
}
