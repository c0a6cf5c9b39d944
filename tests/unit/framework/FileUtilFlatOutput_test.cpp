// Flat outputs named after one of the process's own descriptors: which names
// count (only whole descriptor numbers of descriptors open for writing), and
// that the output lands at the descriptor's offset, after what was written
// before, without truncating a regular file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "CoreScratchDir.h"
#include "FileUtil.h"

namespace {
// Descriptor numbers far above what the test runner opens itself.
const int writable = 57;
const int readOnly = 58;
const int closedFd = 59;
} // namespace

class FileUtilFlatOutputTest : public CoreScratchDir {
  protected:
    void SetUp() override {
        CoreScratchDir::SetUp();
        writeText(path("log"), "");
        writeText(path("input"), "in");
        const int w = open(path("log").c_str(), O_WRONLY);
        const int r = open(path("input").c_str(), O_RDONLY);
        ASSERT_GE(w, 0);
        ASSERT_GE(r, 0);
        ASSERT_EQ(dup2(w, writable), writable);
        ASSERT_EQ(dup2(r, readOnly), readOnly);
        close(w);
        close(r);
        close(closedFd);
    }
    void TearDown() override {
        close(writable);
        close(readOnly);
        CoreScratchDir::TearDown();
    }
    // Points `writable` at a fresh descriptor of file, opened with flags.
    void reopenWritable(const std::string &file, int flags) {
        const int fd = open(file.c_str(), flags);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(dup2(fd, writable), writable);
        close(fd);
    }
};

TEST_F(FileUtilFlatOutputTest, ownDescriptorNames) {
    struct Row {
        const char *name;
        int fd;
    };
    const Row rows[] = {
        {"/dev/fd/57", writable},   {"/proc/self/fd/57", writable},
        {"/dev/fd/58", -1},         // open for reading only
        {"/dev/fd/59", -1},         // not open
        {"/dev/fd/", -1},           // no number
        {"/dev/fd/57x", -1},        // not a whole number
        {"/dev/fd/+57", -1},        // a sign
        {"/dev/fd/0000000057", -1}, // wider than any descriptor number
        {"/proc/1/fd/57", -1},      // another process's descriptor
        {"dev/fd/57", -1},          // relative: a file of that name
        {"/dev/stdoutx", -1},       {"/dev/stdin", -1},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(FileUtil::ownDescriptor(row.name), row.fd) << row.name;
    }
}

TEST_F(FileUtilFlatOutputTest, copyLandsAtTheOffsetWithoutTruncating) {
    const struct {
        const char *name;
        int flags;
    } modes[] = {{"plain", O_WRONLY}, {"append", O_WRONLY | O_APPEND}};
    for (const auto &mode : modes) {
        writeText(path("log"), "old\n");
        reopenWritable(path("log"), mode.flags);
        if ((mode.flags & O_APPEND) == 0) {
            ASSERT_EQ(lseek(writable, 0, SEEK_END), 4);
        }
        ASSERT_EQ(write(writable, "before\n", 7), 7);
        writeText(path("table"), "row 1\nrow 2\n");
        FileUtil::copyToFlatOutput(path("table").c_str(), "/dev/fd/57");
        ASSERT_EQ(write(writable, "after\n", 6), 6);
        EXPECT_EQ(readText(path("log")), "old\nbefore\nrow 1\nrow 2\nafter\n") << mode.name;
    }
}

TEST_F(FileUtilFlatOutputTest, streamWritesThroughACopyOfTheDescriptor) {
    writeText(path("log"), "old\n");
    reopenWritable(path("log"), O_WRONLY | O_APPEND);
    FILE *out = FileUtil::openFlatOutput("/proc/self/fd/57");
    ASSERT_NE(out, nullptr);
    fputs("table\n", out);
    ASSERT_EQ(fclose(out), 0);
    // Closing the stream leaves the process's own descriptor open.
    ASSERT_EQ(write(writable, "after\n", 6), 6);
    EXPECT_EQ(readText(path("log")), "old\ntable\nafter\n");
}

TEST_F(FileUtilFlatOutputTest, otherNamesAreOpenedAndReplaced) {
    writeText(path("out"), "a much longer old content\n");
    FILE *out = FileUtil::openFlatOutput(path("out").c_str());
    ASSERT_NE(out, nullptr);
    fputs("new\n", out);
    ASSERT_EQ(fclose(out), 0);
    EXPECT_EQ(readText(path("out")), "new\n");
    writeText(path("table"), "row\n");
    FileUtil::copyToFlatOutput(path("table").c_str(), path("out").c_str());
    EXPECT_EQ(readText(path("out")), "row\n");
}

TEST_F(FileUtilFlatOutputTest, aDescriptorNotOpenForWritingIsRefusedNotReopened) {
    // Reopening /dev/fd/58 by name would truncate the file it reads.
    for (const char *name : {"/dev/fd/58", "/proc/self/fd/58", "/dev/fd/59"}) {
        errno = 0;
        EXPECT_EQ(FileUtil::openFlatOutput(name), nullptr) << name;
        EXPECT_EQ(errno, EBADF) << name;
        EXPECT_EXIT(FileUtil::copyToFlatOutput(path("input").c_str(), name), testing::ExitedWithCode(1),
                    "Error writing file .*: Bad file descriptor");
    }
    EXPECT_EQ(readText(path("input")), "in");
}

TEST_F(FileUtilFlatOutputTest, closedStandardDescriptorsKeepTheirNumberAndFail) {
    // In a child: the descriptors are the process's own.
    EXPECT_EXIT(
        {
            close(STDIN_FILENO);
            close(STDOUT_FILENO);
            FileUtil::guardStandardDescriptors();
            const int next = open(path("input").c_str(), O_RDONLY);
            char byte;
            const bool kept = next > STDERR_FILENO && write(STDOUT_FILENO, "x", 1) == -1 && errno == EBADF &&
                              read(STDIN_FILENO, &byte, 1) == -1 && errno == EBADF &&
                              FileUtil::openFlatOutput("/dev/stdout") == nullptr && errno == EBADF;
            _exit(kept ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
}
