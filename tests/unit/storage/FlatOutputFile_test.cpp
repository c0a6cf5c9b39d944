// Flat outputs that modules write themselves: a regular file is staged beside
// its name and renamed over the older one only when placed; a link is written
// through; a writer that gives up, or whose staged file was moved away, leaves
// the older file as it was and nothing beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FlatOutputFile.h"
#include "StorageTestUtil.h"

class FlatOutputFileTest : public StorageTest {
  public:
    void SetUp() override {
        StorageTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "fast");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static bool present(const std::string &file) {
        struct stat st;
        return lstat(file.c_str(), &st) == 0;
    }
};

TEST_F(FlatOutputFileTest, olderFileStaysUntilPlaced) {
    const std::string out = path("out.fa");
    writeFile(out, "older\n");
    FlatOutputFile output(out);
    EXPECT_EQ(output.writtenName(), out + ".unfinished");
    FILE *stream = output.open();
    fputs("newer\n", stream);
    fflush(stream);
    EXPECT_EQ(readFile(out), "older\n");
    EXPECT_TRUE(present(out + ".lock"));
    output.close(stream);
    EXPECT_EQ(readFile(out), "newer\n");
    EXPECT_FALSE(present(out + ".unfinished"));
    EXPECT_FALSE(present(out + ".lock"));
}

TEST_F(FlatOutputFileTest, linkIsWrittenThrough) {
    const std::string target = path("target.fa");
    const std::string out = path("link.fa");
    writeFile(target, "older\n");
    ASSERT_EQ(symlink(target.c_str(), out.c_str()), 0);
    FlatOutputFile output(out);
    EXPECT_EQ(output.writtenName(), out);
    FILE *stream = output.open();
    fputs("newer\n", stream);
    output.close(stream);
    EXPECT_EQ(readFile(target), "newer\n");
    struct stat st;
    ASSERT_EQ(lstat(out.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(present(out + ".lock"));
}

TEST_F(FlatOutputFileTest, givingUpLeavesTheOlderFileAlone) {
    const std::string out = path("out.fa");
    writeFile(out, "older\n");
    {
        FlatOutputFile output(out);
        FILE *stream = output.open();
        fputs("cut", stream);
        fclose(stream);
    }
    EXPECT_EQ(readFile(out), "older\n");
    EXPECT_FALSE(present(out + ".unfinished"));
    EXPECT_FALSE(present(out + ".lock"));
}

TEST_F(FlatOutputFileTest, stagedFileMovedAwayIsNotPlaced) {
    const std::string out = path("out.fa");
    writeFile(out, "older\n");
    EXPECT_EXIT(
        {
            FlatOutputFile output(out);
            FILE *stream = output.open();
            fputs("newer\n", stream);
            fclose(stream);
            rename(output.writtenName().c_str(), path("elsewhere").c_str());
            writeFile(output.writtenName(), "someone else's\n");
            output.place();
        },
        testing::ExitedWithCode(1), "out.fa.unfinished of output .*out.fa was moved or removed by another process");
    EXPECT_EQ(readFile(out), "older\n");
    EXPECT_EQ(readFile(out + ".unfinished"), "someone else's\n");
}

TEST_F(FlatOutputFileTest, directoryIsRefused) {
    ASSERT_EQ(mkdir(path("d").c_str(), 0755), 0);
    EXPECT_EXIT(FlatOutputFile output(path("d")), testing::ExitedWithCode(1),
                "Output .*/d is a directory; choose another output name");
}

// Outputs placed together: a placement of the same set that was stopped half
// way (its marks still there, one file already newer) is finished, and no
// mark, lock or staged file stays.
TEST_F(FlatOutputFileTest, setPlacedTogetherTakesTheMarksAway) {
    const std::string first = path("rm");
    const std::string second = path("kept");
    writeFile(first, "newer\n");
    writeFile(second, "older\n");
    writeFile(first + ".unfinished.replacing", "");
    writeFile(second + ".unfinished.replacing", "");
    FlatOutputFile a(first);
    FlatOutputFile b(second);
    FILE *streamA = a.open();
    FILE *streamB = b.open();
    fputs("newer 1\n", streamA);
    fputs("newer 2\n", streamB);
    ASSERT_EQ(fclose(streamA), 0);
    ASSERT_EQ(fclose(streamB), 0);
    FlatOutputFile::placeTogether({&a, &b});
    EXPECT_EQ(readFile(first), "newer 1\n");
    EXPECT_EQ(readFile(second), "newer 2\n");
    for (const std::string &out : {first, second}) {
        for (const char *suffix : {".unfinished.replacing", ".unfinished", ".lock"}) {
            EXPECT_FALSE(present(out + suffix)) << out << suffix;
        }
    }
}
