// Read-only file mapping: empty and missing files, refused reopen, remaps at
// bad offsets and the bound-checked byte access.
#include <string>

#include "MemoryMapped.h"
#include "StorageTestUtil.h"

// Maps scratch files read-only and checks what the map reports after opening, closing and
// remapping. Each test writes its file first, then compares validity, size and bytes, so a refused
// call is judged by the state it leaves behind.
class MemoryMappedTest : public StorageTest {};

TEST_F(MemoryMappedTest, whole_file_with_sequential_hint) {
    std::string file = path("f");
    writeFile(file, "hello\n");
    MemoryMapped map(file, 0, MemoryMapped::HintSequential);
    ASSERT_TRUE(map.isValid());
    EXPECT_EQ(map.size(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(map.getData()), 6), "hello\n");
    EXPECT_EQ(map.at(4), 'o');
    // Offset 6 is the first one past the six bytes, so the checked access must end the process.
    EXPECT_EXIT(map.at(6), testing::ExitedWithCode(1), "offset \\(6\\) >= _filesize \\(6\\)");
    // An open map refuses a second open and keeps its mapping, which the next read shows.
    EXPECT_FALSE(map.open(file, 0, MemoryMapped::HintRandom));
    EXPECT_EQ(map[0], 'h');
    map.close();
    EXPECT_FALSE(map.isValid());
    EXPECT_EQ(map.size(), 0u);
}

TEST_F(MemoryMappedTest, empty_and_missing_files) {
    std::string empty = path("empty");
    writeFile(empty, "");
    MemoryMapped map(empty, 0, MemoryMapped::HintSequential);
    EXPECT_TRUE(map.isValid());
    EXPECT_EQ(map.size(), 0u);
    // An empty file still counts as mapped, unlike a missing one.
    EXPECT_NE(map.getData(), nullptr);
    map.close();

    MemoryMapped missing(path("missing"), 0, MemoryMapped::HintSequential);
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.size(), 0u);
}

TEST_F(MemoryMappedTest, remap_offsets) {
    std::string file = path("big");
    std::string content(3 * MemoryMapped::getpagesize(), 'x');
    content[MemoryMapped::getpagesize()] = 'y';
    writeFile(file, content);
    MemoryMapped map(file, 0, MemoryMapped::HintNormal);
    ASSERT_TRUE(map.remap(static_cast<uint64_t>(MemoryMapped::getpagesize()), 0));
    EXPECT_EQ(map[0], 'y');
    // Size 0 maps to the end of the file: three pages less the one skipped leaves two.
    EXPECT_EQ(map.mappedSize(), 2u * static_cast<size_t>(MemoryMapped::getpagesize()));
    // Offset 1 is not page-aligned; the failed remap also drops the earlier mapping.
    EXPECT_FALSE(map.remap(1, 10));
    EXPECT_EQ(map.mappedSize(), 0u);
    EXPECT_FALSE(map.isValid());
    EXPECT_FALSE(map.remap(content.size() + 1, 0));
    EXPECT_FALSE(map.isValid());
    MemoryMapped closed;
    EXPECT_FALSE(closed.remap(0, 0));
}
