// Database split over GPUs, local-to-global tables, the batch planner and the
// host gather of a batch.
#include "dbbatching.h"

#include "PendraTestUtil.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

using namespace trelvik;
using pendratest::PaddedDb;

namespace {

std::vector<size_t> countsOf(const PaddedDb &db) {
    return db.db.metaData.numSequencesPerLengthPartition;
}

// Tables are stored row by row, one row of numPartitions entries per GPU. With 36 partitions, GPU
// 2 and partition 1 land on entry 2 * 36 + 1 = 73.
size_t at(const std::vector<size_t> &table, const HostGpuPartitionOffsets &o, int g, int p) {
    return table[static_cast<size_t>(g) * o.numPartitions + p];
}

// Maps local subject `local` of GPU g through the tables, as the device kernel does.
size_t localToGlobal(const HostGpuPartitionOffsets &o, int g, size_t local) {
    // The row holds this GPU's ascending partition starts, so it can be searched by bisection.
    // `local` must be below the GPU's subject count; a larger value would still match some
    // partition and give a meaningless index.
    const size_t *row = o.localPartitionStarts.data() + static_cast<size_t>(g) * o.numPartitions;
    // Empty partitions repeat the start of their successor, so the search must take the last
    // partition whose start is not above `local`. For starts 0, 0, 3 and local 0, upper_bound
    // points at entry 2 and p becomes 1, past the empty partition 0.
    int p = static_cast<int>(std::upper_bound(row, row + o.numPartitions, local) - row) - 1;
    // Three parts add up: the position inside the partition, the partition's start in the
    // database, and the subjects of that partition held by earlier GPUs. In the split of ten
    // subjects over four GPUs, local 2 on GPU 1 gives 2 - 0 + 0 + 3 = 5.
    return local - row[p] + o.globalPartitionStarts[p] + at(o.gpuStartsInPartition, o, g, p);
}

struct Plans {
    std::vector<DeviceBatchCopyToPinnedPlan> plans;
    std::string out;
};

// The planner reports skipped portions on stdout, so its output is captured along with the plans
// and becomes part of the expected result. GoogleTest allows one stdout capture at a time, so this
// must not run inside another capture.
Plans plan(const std::vector<DBdataView> &parts, const std::vector<int> &ids, size_t maxChars, size_t maxSubjects) {
    testing::internal::CaptureStdout();
    Plans p;
    p.plans = computeDbCopyPlan(parts, ids, maxChars, maxSubjects);
    p.out = testing::internal::GetCapturedStdout();
    return p;
}

// Flattens each range to {length partition id, DB partition index, first subject, subject count}.
// The expected values in the tests below are written in this order.
std::vector<std::vector<int>> rangesOf(const DeviceBatchCopyToPinnedPlan &p) {
    std::vector<std::vector<int>> out;
    for (const auto &r : p.ranges) {
        out.push_back({r.lengthPartitionId, r.partitionIndex, r.firstSubject, r.numSubjects});
    }
    return out;
}

// W1 has its newline right after "portion", whereas W2 goes on with ". stop". Searching the output
// for "stop" therefore tells the two apart.
const std::string W1 = "Warning. copy buffer size too small. skipped a db portion\n";
const std::string W2 = "Warning. copy buffer size too small. skipped a db portion. stop\n";

} // namespace

TEST(GpuDbBatching, FourGpusSplitTenSubjectsOfTenResidues) {
    // Lengths 10 take 12-byte slots: 120 residues, share 30; pieces of 3, 3, 3, 1.
    PaddedDb db(std::vector<int>(10, 10));
    // A piece closes with the subject that takes it above the share: 12 and 24 stay within 30, 36
    // exceeds it, hence three subjects. The last GPU gets the remaining one.
    GpuDbPartitioning part = partitionDbAmongGpus(db.view(), countsOf(db), 4);
    EXPECT_EQ((std::vector<size_t>{3, 3, 3, 1}), part.gpuSubjectCounts);
    const HostGpuPartitionOffsets &o = part.hostPartitionOffsets;
    EXPECT_EQ(4, o.numGpus);
    EXPECT_EQ(36, o.numPartitions);
    for (int g = 0; g < 4; g++) {
        // Each earlier GPU holds three subjects of partition 0, so GPU g starts at 3 * g, up to 9
        // for the last one.
        EXPECT_EQ(at(o.gpuStartsInPartition, o, g, 0), static_cast<size_t>(3 * g));
        EXPECT_EQ(0, part.gpuLengthPartitionIds[g][0]);
        EXPECT_EQ(36u, part.gpuDbPartitions[g].size());
        EXPECT_EQ(static_cast<size_t>(3 * g), part.gpuDbPartitions[g][0].globalSequenceOffset);
        for (int p = 1; p < 36; p++) {
            EXPECT_EQ(0u, part.gpuDbPartitions[g][p].numSequences());
            // All ten subjects lie in partition 0, so every later partition starts at the end of
            // the database and is empty.
            EXPECT_EQ(10u, o.globalPartitionStarts[p]);
        }
    }
}

TEST(GpuDbBatching, ShareIsIntegerDivisionOfResidues) {
    // One length partition of 10 residues (one byte slots are impossible with
    // padding, so use an unpadded database): share 10 / 4 = 2.
    std::vector<char> chars(10, 1);
    // Eleven offsets for ten sequences: the extra last entry closes the final sequence. The views
    // point into these vectors, so they have to outlive the database built on them.
    std::vector<size_t> offsets(11);
    std::iota(offsets.begin(), offsets.end(), 0);
    std::vector<int> lengths(10, 1);
    QuelmoDB qdb = loadQuelmoDB(10, chars.data(), offsets.data(), lengths.data(), 10);
    GpuDbPartitioning part = partitionDbAmongGpus(DBdataView(qdb), qdb.metaData.numSequencesPerLengthPartition, 4);
    // Every piece but the last takes more than 2 residues: 3, 3, 3, 1.
    EXPECT_EQ((std::vector<size_t>{3, 3, 3, 1}), part.gpuSubjectCounts);

    // Fewer residues than GPUs: share 0, one subject per piece, the last GPU empty.
    std::vector<int> three(3, 1);
    // Reuses the first three residues and the first four offsets. The share is 3 / 4 = 0, which a
    // single residue already exceeds.
    QuelmoDB small = loadQuelmoDB(3, chars.data(), offsets.data(), three.data(), 3);
    GpuDbPartitioning sp = partitionDbAmongGpus(DBdataView(small), small.metaData.numSequencesPerLengthPartition, 4);
    EXPECT_EQ((std::vector<size_t>{1, 1, 1, 0}), sp.gpuSubjectCounts);
    // A GPU without subjects still has a full row of entries, with id 0 and the view 0 to 0, so
    // code that walks the partitions needs no special case for it.
    EXPECT_EQ(0, sp.gpuLengthPartitionIds[3][0]);
    EXPECT_EQ(0u, sp.gpuDbPartitions[3][0].firstSequence);
    EXPECT_EQ(0u, sp.gpuDbPartitions[3][0].lastSequence);
}

TEST(GpuDbBatching, OneGpuHoldsEverything) {
    PaddedDb db(pendratest::randomLengths(200, 3));
    GpuDbPartitioning part = partitionDbAmongGpus(db.view(), countsOf(db), 1);
    const HostGpuPartitionOffsets &o = part.hostPartitionOffsets;
    EXPECT_EQ(200u, part.gpuSubjectCounts[0]);
    EXPECT_EQ(o.localPartitionStarts, o.globalPartitionStarts);
    // No GPU comes before the only one, so nothing shifts its subjects within a partition and its
    // local indices equal the database indices.
    EXPECT_EQ(std::vector<size_t>(36, 0), o.gpuStartsInPartition);
    EXPECT_EQ(part.lengthPartitionBegins, o.globalPartitionStarts);
}

TEST(GpuDbBatching, LocalIndicesMapToDatabaseIndicesOnOneTwoAndFourGpus) {
    // Lengths 0 form a partition without residues: it goes whole to GPU 0.
    std::vector<int> lens = pendratest::randomLengths(300, 11);
    lens.insert(lens.end(), {0, 0, 0});
    PaddedDb db(lens);
    for (int n : {1, 2, 4}) {
        GpuDbPartitioning part = partitionDbAmongGpus(db.view(), countsOf(db), n);
        const HostGpuPartitionOffsets &o = part.hostPartitionOffsets;
        EXPECT_EQ(part.lengthPartitionBegins, o.globalPartitionStarts) << n;
        size_t total = 0;
        // Counts how often each database subject is reached. Ending at exactly 1 everywhere shows
        // that the GPU shares neither overlap nor leave gaps.
        std::vector<int> seen(db.lengths.size(), 0);
        for (int g = 0; g < n; g++) {
            total += part.gpuSubjectCounts[g];
            // Runs on across all partitions of the GPU without a reset, because local indices
            // number the whole share. At the start of partition p it must equal that partition's
            // local start.
            size_t local = 0;
            for (size_t p = 0; p < 36; p++) {
                const DBdataView &v = part.gpuDbPartitions[g][p];
                EXPECT_EQ(at(o.subjectCounts, o, g, p), v.numSequences());
                EXPECT_EQ(at(o.localPartitionStarts, o, g, p), local);
                if (v.numSequences() > 0) {
                    EXPECT_EQ(static_cast<int>(p), part.gpuLengthPartitionIds[g][p]);
                } else {
                    // An empty partition carries id 0 rather than its own number, so its id must
                    // not be used to identify it.
                    EXPECT_EQ(0, part.gpuLengthPartitionIds[g][p]);
                }
                for (size_t k = 0; k < v.numSequences(); k++, local++) {
                    size_t global = localToGlobal(o, g, local);
                    // Stops the test on a bad index, since the value subscripts the offsets and
                    // the counters just below.
                    ASSERT_LT(global, db.lengths.size());
                    EXPECT_EQ(v.globalSequenceOffset + k, global);
                    // Compares addresses, not residues: the views must refer to the database's own
                    // bytes instead of a copy.
                    EXPECT_EQ(v.chars + v.offsets[v.firstSequence + k], db.chars.data() + db.offsets[global]);
                    seen[global]++;
                }
            }
        }
        EXPECT_EQ(db.lengths.size(), total) << n;
        EXPECT_EQ(std::vector<int>(db.lengths.size(), 1), seen) << n;
    }
}

TEST(GpuDbBatching, PlanCases) {
    // DB partitions (of one GPU) over a database of four length partitions:
    // 0: 3 subjects of 4 residues, 1: empty, 2: 2 subjects of 8 residues, 3: 1 of 12.
    PaddedDb db({4, 4, 4, 52, 52, 68});
    std::vector<int> lens(db.lengths);
    DBdataView whole = db.view();
    // Slots: 4, 4, 4, 52, 52, 68 bytes.
    std::vector<DBdataView> parts{DBdataView(whole, 0, 3), DBdataView(whole, 0, 0), DBdataView(whole, 3, 5),
                                  DBdataView(whole, 5, 6)};
    // The empty view at index 1 shifts the two numberings apart: DB partition 2 has length
    // partition id 1, and DB partition 3 has id 2. Expected ranges therefore start with pairs such
    // as {1, 2, ...}, and a mix-up of the two fields shows.
    std::vector<int> ids{0, 0, 1, 2};
    using R = std::vector<std::vector<int>>;
    struct Case {
        const char *name;
        size_t maxChars, maxSubjects;
        // One entry per expected plan, each a list of ranges in the field order of rangesOf.
        std::vector<R> ranges;
        std::string out;
    };
    // With 68 bytes the first plan takes 12 + 52 = 64 and the next 52 misses inside its partition,
    // which prints nothing. The second plan holds 52, and the following 68 misses at a partition
    // boundary, which prints W1; it then fills a plan of its own. With 67 bytes that subject does
    // not fit an empty plan either, so a second W1 and W2 follow and planning ends. The W1 appears
    // even when a subject limit of 1 would have closed the plan anyway.
    const std::vector<Case> cases = {
        {"everything_fits", 1000, 100, {{{0, 0, 0, 3}, {1, 2, 0, 2}, {2, 3, 0, 1}}}, ""},
        {"subject_limit_cuts_inside_partition",
         1000,
         2,
         {{{0, 0, 0, 2}}, {{0, 0, 2, 1}, {1, 2, 0, 1}}, {{1, 2, 1, 1}, {2, 3, 0, 1}}},
         ""},
        {"largest_char_limit_only_subjects_cut",
         SIZE_MAX,
         4,
         {{{0, 0, 0, 3}, {1, 2, 0, 1}}, {{1, 2, 1, 1}, {2, 3, 0, 1}}},
         ""},
        {"too_big_subject_after_full_boundary", 12, 100, {{{0, 0, 0, 3}}}, W1 + W1 + W2},
        {"room_exhausted_at_boundary_loses_nothing",
         68,
         100,
         {{{0, 0, 0, 3}, {1, 2, 0, 1}}, {{1, 2, 1, 1}}, {{2, 3, 0, 1}}},
         W1},
        {"mid_partition_misfit_then_boundary",
         112,
         100,
         {{{0, 0, 0, 3}, {1, 2, 0, 1}}, {{1, 2, 1, 1}}, {{2, 3, 0, 1}}},
         W1},
        {"subject_of_exactly_max_chars_fits",
         68,
         1,
         {{{0, 0, 0, 1}}, {{0, 0, 1, 1}}, {{0, 0, 2, 1}}, {{1, 2, 0, 1}}, {{1, 2, 1, 1}}, {{2, 3, 0, 1}}},
         W1},
        {"one_byte_short_stops_with_w1_and_w2", 67, 100, {{{0, 0, 0, 3}, {1, 2, 0, 1}}, {{1, 2, 1, 1}}}, W1 + W1 + W2},
        {"zero_subjects", 1000, 0, {}, W2},
    };
    for (const Case &c : cases) {
        Plans p = plan(parts, ids, c.maxChars, c.maxSubjects);
        std::vector<R> got;
        for (const auto &pl : p.plans) {
            got.push_back(rangesOf(pl));
            size_t chars = 0, subjects = 0;
            for (const auto &r : pl.ranges) {
                // Recomputes the byte count from the views, so the plan's own totals are checked
                // against its ranges and not merely against the limits.
                RangeBounds rb = rangeBounds(r, parts);
                chars += rb.numChars();
                subjects += r.numSubjects;
                EXPECT_FALSE(parts[r.partitionIndex].numSequences() == 0) << c.name;
            }
            EXPECT_EQ(chars, pl.batchChars) << c.name;
            EXPECT_EQ(subjects, pl.batchSubjects) << c.name;
            EXPECT_LE(pl.batchChars, c.maxChars) << c.name;
            EXPECT_LE(pl.batchSubjects, c.maxSubjects) << c.name;
        }
        EXPECT_EQ(c.ranges, got) << c.name;
        EXPECT_EQ(c.out, p.out) << c.name;
    }

    // A subject that misses the room in the middle of a DB partition closes the plan silently.
    PaddedDb three({52, 52, 52});
    std::vector<DBdataView> one{three.view()};
    // 52 + 52 fills the 104 bytes exactly and is accepted; the third subject would make 156 and
    // opens the second plan.
    Plans p = plan(one, {1}, 104, 100);
    ASSERT_EQ(2u, p.plans.size());
    EXPECT_EQ((R{{1, 0, 0, 2}}), rangesOf(p.plans[0]));
    EXPECT_EQ((R{{1, 0, 2, 1}}), rangesOf(p.plans[1]));
    EXPECT_EQ("", p.out);
}

TEST(GpuDbBatching, PlanBookkeepingOfLengthPartitions) {
    PaddedDb db({4, 4, 52, 52});
    DBdataView whole = db.view();
    std::vector<DBdataView> parts{DBdataView(whole, 0, 2), DBdataView(whole, 2, 4)};
    // The ids are labels given by the caller and need not match the subjects' lengths. The planner
    // has to pass 3 and 5 through as they are.
    Plans p = plan(parts, {3, 5}, 1000, 100);
    ASSERT_EQ(1u, p.plans.size());
    EXPECT_EQ((std::vector<int>{3, 5}), p.plans[0].lengthPartitionIds);
    EXPECT_EQ((std::vector<size_t>{2, 2}), p.plans[0].subjectsPerLengthPartition);
    // Consecutive ranges of one length partition share an entry.
    Plans same = plan(parts, {3, 3}, 1000, 100);
    EXPECT_EQ((std::vector<int>{3}), same.plans[0].lengthPartitionIds);
    EXPECT_EQ((std::vector<size_t>{4}), same.plans[0].subjectsPerLengthPartition);

    std::vector<DBdataView> empty{DBdataView(whole, 0, 0), DBdataView(whole, 0, 0)};
    // Nothing to copy is not an error: there is no plan and no message, unlike the zero subject
    // limit above, which prints W2.
    Plans none = plan(empty, {0, 0}, 1000, 100);
    EXPECT_TRUE(none.plans.empty());
    EXPECT_EQ("", none.out);
}

TEST(GpuDbBatching, GatherLaysOutABatch) {
    PaddedDb db({3, 5, 9, 60});
    DBdataView whole = db.view();
    std::vector<DBdataView> parts{DBdataView(whole, 0, 3), DBdataView(whole, 3, 4)};
    DeviceBatchCopyToPinnedPlan p;
    // The first range starts at subject 1 of its partition, so the gather must honour a start
    // inside a partition and then continue with the next one.
    p.ranges = {{0, 0, 1, 2}, {1, 1, 0, 1}}; // subjects 1, 2, then 3
    p.batchSubjects = 3;
    // Sum of the padded slots for lengths 5, 9 and 60. The gather fills buffers the caller has
    // sized, and the -1 and 99 fills below make an entry it leaves out visible.
    p.batchChars = 8 + 12 + 60;
    std::vector<char> chars(p.batchChars, -1);
    std::vector<int> lengths(3, -1);
    std::vector<size_t> offsets(4, 99);
    executePinnedCopyPlanSerial(p, chars.data(), lengths.data(), offsets.data(), parts);
    EXPECT_EQ((std::vector<int>{5, 9, 60}), lengths);
    // Offsets are counted from the start of the batch, not of the database, and follow the slots:
    // 0 + 8, + 12, + 60. The lengths keep the unpadded 5, 9 and 60.
    EXPECT_EQ((std::vector<size_t>{0, 8, 20, 80}), offsets);
    // Subject 0 takes 4 bytes, so the batch equals everything behind them, padding included.
    EXPECT_EQ(std::vector<char>(db.chars.begin() + 4, db.chars.end()), chars);
}

TEST(GpuDbBatching, PlannedBatchesGatherEveryShareExactlyOnce) {
    PaddedDb db(pendratest::randomLengths(500, 5));
    for (int n : {1, 2, 4}) {
        GpuDbPartitioning part = partitionDbAmongGpus(db.view(), countsOf(db), n);
        for (int g = 0; g < n; g++) {
            Plans p = plan(part.gpuDbPartitions[g], part.gpuLengthPartitionIds[g], 4000, 17);
            // W1 at a full boundary is fine, a stop is not.
            EXPECT_EQ(std::string::npos, p.out.find("stop"));
            // Continues over all batches of the GPU: plans come in local order, so the running
            // position in the batches is the local index that localToGlobal expects.
            size_t local = 0;
            for (const auto &pl : p.plans) {
                std::vector<char> chars(pl.batchChars);
                std::vector<int> lengths(pl.batchSubjects);
                std::vector<size_t> offsets(pl.batchSubjects + 1);
                executePinnedCopyPlanSerial(pl, chars.data(), lengths.data(), offsets.data(), part.gpuDbPartitions[g]);
                ASSERT_EQ(0u, offsets.front());
                ASSERT_EQ(pl.batchChars, offsets.back());
                for (size_t i = 0; i < pl.batchSubjects; i++, local++) {
                    size_t global = localToGlobal(part.hostPartitionOffsets, g, local);
                    ASSERT_EQ(db.lengths[global], lengths[i]);
                    size_t len = db.offsets[global + 1] - db.offsets[global];
                    // Compares slot sizes, padding included, while the check above compares
                    // residue counts.
                    ASSERT_EQ(len, offsets[i + 1] - offsets[i]);
                    ASSERT_TRUE(std::equal(chars.begin() + offsets[i], chars.begin() + offsets[i + 1],
                                           db.chars.begin() + db.offsets[global]));
                }
            }
            // Catches subjects missing at the end of a share, which the loops above would simply
            // not visit.
            EXPECT_EQ(part.gpuSubjectCounts[g], local) << n << " " << g;
        }
    }
}
