// Machine queries, line counting in memory (serial and on four threads), work
// decomposition, the memory budget after tracked reader and writer memory,
// allocation checks, preloading, the default thread count and mem_align.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <omp.h>

#include "MemoryTracker.h"
#include "Util.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Checks Util's line counters, machine queries, work splitting, memory budget, preloading and
// default thread count, and then mem_align. Expected values that depend on the machine are taken
// from sysconf, OpenMP or Util's own queries; the others are literals or counts made by
// std::count. Calls that end the process run as death tests, so the test process itself goes on.
// The tracked memory total and QUELMO_NUM_THREADS are shared by the whole process, and the tests
// that change them put the old value back.
TEST(CountLines, lineFeedsOnly) {
    EXPECT_EQ(Util::countLines("a\nb\n", 4), 2u);
    EXPECT_EQ(Util::countLines(std::string(100, '\n').c_str(), 100), 100u);
    std::string s(33, 'x');
    s[0] = '\n';
    s[32] = '\n';
    EXPECT_EQ(Util::countLines(s.c_str(), 33), 2u);
    EXPECT_EQ(Util::countLines("\r\n\r", 3), 1u);
    EXPECT_EQ(Util::countLines("", 0), 0u);
    EXPECT_EQ(Util::countLines("\n\n\n", 2), 2u); // only the first length bytes
}

TEST(CountLines, blockAndLaneBoundaries) {
    // Lengths around the 64-byte lanes and the 255 x 64-byte blocks, with a
    // line feed at every position class (also runs of 255+ line feeds).
    std::mt19937 rng(9);
    // A block is 255 * 64 = 16320 bytes. The length 3 * 16320 + 100 gives three full blocks, one
    // more lane and 36 single bytes, so each stage of a blockwise count has work to do.
    const size_t lengths[] = {63, 64, 65, 127, 255 * 64 - 1, 255 * 64, 255 * 64 + 1, 3 * 255 * 64 + 100, 100000};
    for (size_t length : lengths) {
        for (int density = 0; density < 3; density++) {
            std::string data(length, 'x');
            for (size_t i = 0; i < length; i++) {
                // Density 0 has no line feed, 1 has one at about every fifth byte, and 2 has
                // nothing else. With density 2, a count kept in a single byte would wrap if it ran
                // over more than 255 lanes.
                if (density == 2 || (density == 1 && rng() % 5 == 0)) {
                    data[i] = '\n';
                }
            }
            const size_t expected = static_cast<size_t>(std::count(data.begin(), data.end(), '\n'));
            EXPECT_EQ(Util::countLines(data.data(), length), expected) << length << " density " << density;
            // Unaligned starts.
            EXPECT_EQ(Util::countLines(data.data() + 1, length - 1),
                      static_cast<size_t>(std::count(data.begin() + 1, data.end(), '\n')));
        }
    }
}

TEST(CountLines, parallelEqualsSerialAtPageBoundaries) {
    const size_t page = Util::getPageSize();
    const size_t lengths[] = {0, 1, page - 1, page, page + 1, 5 * page + 17, 64 * page};
    // With 64 threads, every length but the last spans fewer pages than there are threads, and
    // length 0 spans none.
    const unsigned int threads[] = {1, 3, 4, 64};
    for (size_t length : lengths) {
        // The extra byte gives length 0 a real address to pass.
        std::vector<char> data(length + 1, 'x');
        for (size_t i = 0; i < length; i += 3) {
            // A page size is a power of two and so no multiple of 3; the line feeds therefore fall
            // at different offsets in neighbouring pages.
            data[i] = '\n';
        }
        const size_t expected = Util::countLines(data.data(), length);
        for (unsigned int t : threads) {
            EXPECT_EQ(Util::ompCountLines(data.data(), length, t), expected) << length << " bytes, " << t;
        }
    }
}

TEST(Machine, queries) {
    EXPECT_EQ(Util::getPageSize(), static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(Util::getTotalMemoryPages(), static_cast<size_t>(sysconf(_SC_PHYS_PAGES)));
    EXPECT_EQ(Util::getTotalSystemMemory(), Util::getTotalMemoryPages() * Util::getPageSize());
    EXPECT_GT(Util::getL2CacheSize(), 0u);
    // The fallback rule takes the queried size as an argument, so it can be tested on any machine:
    // 0 and -1 give 262144 bytes, a usable size is returned unchanged.
    EXPECT_EQ(Util::l2CacheSizeFrom(0), 262144u);
    EXPECT_EQ(Util::l2CacheSizeFrom(-1), 262144u);
    EXPECT_EQ(Util::l2CacheSizeFrom(1048576), 1048576u);
    EXPECT_EQ(Util::omp_thread_count(), omp_get_max_threads());
}

TEST(DecomposeDomain, contiguousShares) {
    struct Row {
        size_t domain, world;
        std::vector<size_t> starts, sizes;
    };
    // In the first row each rank gets 10 / 3 = 3 items and the one left over goes to the last
    // rank. Every start is the sum of the sizes before it.
    const Row rows[] = {
        {10, 3, {0, 3, 6}, {3, 3, 4}},
        {3, 3, {0, 1, 2}, {1, 1, 1}},
        {7, 1, {0}, {7}},
    };
    for (const Row &row : rows) {
        for (size_t rank = 0; rank < row.world; rank++) {
            // No row expects 99, so an output that was never written fails the comparison.
            size_t start = 99, size = 99;
            Util::decomposeDomain(row.domain, rank, row.world, &start, &size);
            EXPECT_EQ(start, row.starts[rank]);
            EXPECT_EQ(size, row.sizes[rank]);
        }
    }
}

TEST(DecomposeDomain, moreWorkersThanItemsOrNoneAtAll) {
    size_t start, size;
    EXPECT_EXIT(Util::decomposeDomain(2, 0, 3, &start, &size), testing::ExitedWithCode(1), "World Size: 3 aaSize: 2\n");
    EXPECT_EXIT(Util::decomposeDomain(5, 0, 0, &start, &size), testing::ExitedWithCode(1), "World Size: 0 aaSize: 5\n");
}

// Keeps the tracked total across a test that overwrites it directly. Without the restore in
// TearDown, later budgets in this process would be worked out from the made-up total.
class ComputeMemory : public testing::Test {
  protected:
    void SetUp() override { saved = MemoryTracker::getSize(); }
    void TearDown() override { MemoryTracker::totalMemorySizeInst = saved; }
    uint64_t saved = 0;
};

TEST_F(ComputeMemory, budgetAfterTrackedMemory) {
    MemoryTracker::totalMemorySizeInst = 1ull << 20;
    // A limit of 0 stands for 90 % of physical memory. The product is cut to an integer before the
    // tracked 1 MiB is taken off, and the exact comparison depends on that order.
    const size_t expected = static_cast<size_t>(0.9 * static_cast<double>(Util::getTotalSystemMemory())) - (1u << 20);
    EXPECT_EQ(Util::computeMemory(0), expected);
    MemoryTracker::totalMemorySizeInst = 2000;
    // A limit equal to the tracked amount is allowed and leaves 0. Only a smaller one, 1000
    // against 2000, ends the process; an unsigned subtraction would wrap to a huge budget there.
    EXPECT_EQ(Util::computeMemory(2000), 0u);
    EXPECT_EQ(Util::computeMemory(5000), 3000u);
    EXPECT_EXIT(Util::computeMemory(1000), testing::ExitedWithCode(1),
                "Not enough memory to keep dbreader/write in memory!\nMemory limit: 1000 dbreader/writer need: 2000\n");
}

TEST(CheckAllocation, nullEndsTheProcess) {
    int x = 0;
    CaptureStdout();
    Util::checkAllocation(&x, "never shown");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EXIT(Util::checkAllocation(nullptr, "Could not allocate the k-mer table"), testing::ExitedWithCode(1),
                "Could not allocate the k-mer table\n");
}

TEST(TouchMemory, readsOneBytePerPage) {
    EXPECT_EQ(Util::touchMemory(nullptr, 0), 0);
    const size_t page = Util::getPageSize();
    void *block = mmap(nullptr, 10 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    char *data = static_cast<char *>(block);
    for (size_t i = 0; i < 10 * page; i++) {
        // touchMemory returns the sum of the bytes it read, which makes its reads visible: ten
        // page starts of 3 give 30, and a read at another offset would add 1 instead.
        data[i] = (i % page == 0) ? 3 : 1; // only the first byte of each page counts
    }
    EXPECT_EQ(Util::touchMemory(data, 10 * page), 30);
    // A page that is only partly in the range is read too: one byte less than ten pages still has
    // ten page starts, and nine pages plus one byte just reaches the tenth.
    EXPECT_EQ(Util::touchMemory(data, 10 * page - 1), 30);
    EXPECT_EQ(Util::touchMemory(data, 9 * page + 1), 30);
    // From an unaligned start the offsets count from that start: 1 + 1.
    EXPECT_EQ(Util::touchMemory(data + 1, page + 1), 2);
    munmap(block, 10 * page);
}

TEST(TouchMemory, rangeBeyondPhysicalMemoryIsOnlyWarned) {
    CaptureStdout();
    const size_t huge = Util::getTotalSystemMemory() + 1;
    // Never read: the advice on an unmapped range fails and the size check
    // stops before any byte is touched.
    const char *fake = reinterpret_cast<const char *>(static_cast<uintptr_t>(Util::getPageSize()));
    EXPECT_EQ(Util::touchMemory(fake, huge), 0);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out, "Can not touch " + std::to_string(huge) + " into main memory\n");
}

TEST(DefaultThreadCount, environmentOrProcessors) {
    const char *old = getenv("QUELMO_NUM_THREADS");
    // The text is copied because setenv and unsetenv may invalidate the pointer from getenv.
    // Afterwards old is only tested for null.
    const std::string saved = old ? old : "";
    const int processors = Util::onlineProcessorCount();
    EXPECT_GE(processors, 1);

    unsetenv("QUELMO_NUM_THREADS");
    EXPECT_EQ(Util::defaultThreadCount(), processors);
    struct Row {
        const char *value;
        int expected;
        bool warns;
    };
    // A value with no leading digit, a zero, a negative number or one too large for an int gives
    // the processor count and a warning that names the variable.
    const Row rows[] = {
        {"12", 12, false},
        {"12abc", 12, false},
        {"x12", processors, true},
        {"", processors, true},
        {"0", processors, true},
        {"-4", processors, true},
        {"99999999999999", processors, true},
    };
    for (const Row &row : rows) {
        setenv("QUELMO_NUM_THREADS", row.value, 1);
        CaptureStdout();
        EXPECT_EQ(Util::defaultThreadCount(), row.expected) << row.value;
        const std::string out = GetCapturedStdout();
        EXPECT_EQ(out.find("QUELMO_NUM_THREADS") != std::string::npos, row.warns) << row.value << ": " << out;
    }
    // The rows above use EXPECT, not ASSERT, so a failed row still gets here. A variable that was
    // unset before is removed again, since saved alone cannot tell unset from empty.
    if (old) {
        setenv("QUELMO_NUM_THREADS", saved.c_str(), 1);
    } else {
        unsetenv("QUELMO_NUM_THREADS");
    }
}

TEST(MemAlign, alignedOrExitThree) {
    // The block is released with plain free. A failed request ends the process with status 3,
    // where the other checks here use 1.
    void *p = mem_align(64, 1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    free(p);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator reports an impossible size itself.
    EXPECT_EXIT(mem_align(64, SIZE_MAX / 2), testing::ExitedWithCode(3), "mem_align could not allocate memory.\n");
#endif
}
