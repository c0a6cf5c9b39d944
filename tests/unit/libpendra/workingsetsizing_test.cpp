// Memory arithmetic of a GPU working set: allowance, resident prefix, batch destinations.
#include "workingsetsizing.h"

#include "PendraTestUtil.h"

#include <gtest/gtest.h>

using namespace trelvik;

namespace {
constexpr size_t MiB = 1048576;

} // namespace

// The allowance is the smaller of free memory and limit, less a reserve of 256 MiB if it is larger
// than that reserve. A value of exactly 256 MiB is kept whole, while one byte more leaves a single
// byte.
TEST(GpuWorkingSetSizing, Allowance) {
    struct Case {
        size_t freeBytes, maxGpuMem, expected;
    };
    // SIZE_MAX stands for no limit. The 8000/1000 row fixes the order of the steps: 1000 - 256 =
    // 744, whereas taking the reserve off first would give 1000.
    const Case cases[] = {
        {300 * MiB, SIZE_MAX, 44 * MiB},    {256 * MiB, SIZE_MAX, 256 * MiB},    {256 * MiB + 1, SIZE_MAX, 1},
        {200 * MiB, SIZE_MAX, 200 * MiB},   {8000 * MiB, 1000 * MiB, 744 * MiB}, // the minimum first, then the reserve
        {8000 * MiB, 100 * MiB, 100 * MiB},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, gpuMemoryAllowance(c.freeBytes, c.maxGpuMem)) << c.freeBytes << " " << c.maxGpuMem;
    }
}

TEST(GpuWorkingSetSizing, ByteCounts) {
    // One byte per residue, 4 per length and 8 per offset, with one offset more than there are
    // subjects.
    EXPECT_EQ(100u + 4 * 10 + 8 * 11, wholeShareBytes(100, 10));
    EXPECT_EQ(8u, wholeShareBytes(0, 0)); // one offset even for an empty share
    // Two copy buffers of 1000 + 200 + 408 bytes, the temp storage, and 16 bytes for each reduce
    // entry: 3216 + 777 + 48 = 4041.
    EXPECT_EQ(2 * (1000u + 4 * 50 + 8 * 51) + 777 + 16 * 3, streamingFixedBytes(2, 1000, 50, 777, 3));
}

TEST(GpuWorkingSetSizing, CachedPrefixStopsAtFirstMisfit) {
    // Each plan costs chars + 12 x subjects: 112, 1012, 12.
    auto plans = pendratest::plansOf({{100, 1}, {1000, 1}, {0, 1}});
    struct Case {
        size_t limit;
        size_t batches, chars, subjects;
    };
    const size_t fixed = 50;
    // The limits lie on both sides of each step. The extra 8 bytes are the one offset beyond the
    // subject count, needed before any batch can be resident.
    const Case cases[] = {
        {fixed + 8 + 111, 0, 0, 0},
        {fixed + 8 + 112, 1, 100, 1},
        {fixed + 8 + 112 + 1011, 1, 100, 1}, // the small third plan is not tried
        {fixed + 8 + 112 + 1012, 2, 1100, 2},
        {fixed + 8 + 112 + 1012 + 12, 3, 1100, 3},
        {SIZE_MAX, 3, 1100, 3},
    };
    for (const Case &c : cases) {
        CachedPrefix p = chooseCachedPrefix(c.limit, fixed, plans);
        EXPECT_EQ(c.batches, p.numBatches) << c.limit;
        EXPECT_EQ(c.chars, p.numChars) << c.limit;
        EXPECT_EQ(c.subjects, p.numSubjects) << c.limit;
    }
    EXPECT_EQ(0u, chooseCachedPrefix(SIZE_MAX, 0, {}).numBatches);
    // A sum that would wrap around is no fit.
    EXPECT_EQ(0u, chooseCachedPrefix(SIZE_MAX, SIZE_MAX - 4, plans).numBatches);
}

TEST(GpuWorkingSetSizing, ExistingDatabasePrefix) {
    auto plans = pendratest::plansOf({{100, 10}, {100, 10}, {100, 10}});
    EXPECT_EQ(3u, existingDbPrefix(300, 30, plans).numBatches);
    EXPECT_EQ(2u, existingDbPrefix(300, 29, plans).numBatches); // all residues, not all subjects
    EXPECT_EQ(1u, existingDbPrefix(199, 30, plans).numBatches);
    // The third batch would need 300 residues and 30 subjects. The counts returned are those of
    // the two whole batches, not the 250 and 25 that the database holds.
    CachedPrefix p = existingDbPrefix(250, 25, plans);
    EXPECT_EQ(2u, p.numBatches);
    EXPECT_EQ(200u, p.numChars);
    EXPECT_EQ(20u, p.numSubjects);
}

TEST(GpuWorkingSetSizing, BatchDestinations) {
    auto plans = pendratest::plansOf({{100, 10}, {200, 20}, {300, 30}, {5, 1}, {5, 1}, {5, 1}});
    static char chars[1000];
    static int lengths[100];
    static size_t offsets[100];
    static char c0[10], c1[10];
    static int l0[10], l1[10];
    static size_t o0[10], o1[10];
    // The base is marked as uploaded on purpose: the destinations made from it must still start
    // out as not uploaded.
    BatchDstInfo base{true, chars, lengths, offsets};
    std::vector<BatchDstInfo> buffers{{false, c0, l0, o0}, {false, c1, l1, o1}};

    auto dst = assignBatchDestinations(plans, 3, base, buffers);
    ASSERT_EQ(6u, dst.size());
    EXPECT_EQ(chars + 0, dst[0].charsPtr);
    EXPECT_EQ(chars + 100, dst[1].charsPtr);
    EXPECT_EQ(chars + 300, dst[2].charsPtr);
    EXPECT_EQ(offsets + 0, dst[0].offsetsPtr);
    // Offsets advance by the subject count, not by count + 1, so the end offset of one resident
    // batch and the start offset of the next share an entry.
    EXPECT_EQ(offsets + 10, dst[1].offsetsPtr);
    EXPECT_EQ(offsets + 30, dst[2].offsetsPtr);
    EXPECT_EQ(lengths + 30, dst[2].lengthsPtr);
    // Batches 3, 4 and 5 are streamed and take buffers 0, 1 and 0.
    EXPECT_EQ(c0, dst[3].charsPtr);
    EXPECT_EQ(l1, dst[4].lengthsPtr);
    EXPECT_EQ(o0, dst[5].offsetsPtr);
    for (const auto &d : dst) {
        EXPECT_FALSE(d.isUploaded);
    }

    // With no resident batch the alternation starts at batch 0, and the base is not used.
    auto streamed = assignBatchDestinations(plans, 0, base, buffers);
    for (size_t l = 0; l < streamed.size(); l++) {
        EXPECT_EQ(l % 2 == 0 ? c0 : c1, streamed[l].charsPtr) << l;
    }
}
