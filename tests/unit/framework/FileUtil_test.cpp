// File and directory operations: queries, path splitting, opening with an
// existence expectation, whole-file writes, copies and moves (also across
// file systems), mapping, the open-file limit and name cleaning. Copying or
// moving a file onto itself must be refused without touching the data.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CoreScratchDir.h"
#include "FileUtil.h"

// Runs FileUtil against real files in the scratch directory that the base fixture provides through
// dir, path(), writeText(), readText() and modeOf(). Functions that end the process on failure are
// called inside EXPECT_EXIT, which runs them in a child process and matches the message on stderr
// as a regular expression. The child shares the file system with the test, so a file read
// afterwards in the parent shows any damage done by a refused call. The path, name and limit tests
// need no files and use plain TEST. Tests that depend on the umask set it to 022 around the call
// and put the old one back.
class FileUtilTest : public CoreScratchDir {};

TEST(FileUtilPaths, dirNameAndBaseName) {
    struct Row {
        const char *path;
        const char *dir;
        const char *base;
    };
    // The split is at the last separator of either kind, so "x/y\\z", which holds a single
    // backslash, gives "x/y" and "z". A trailing slash leaves an empty base name, a path without a
    // separator has the directory ".", and "/file" yields an empty directory rather than "/".
    const Row rows[] = {
        {"file", ".", "file"}, {"/file", "", "file"},  {"a/b/c", "a/b", "c"}, {"a/b/", "a/b", ""},
        {"a\\b", "a", "b"},    {"x/y\\z", "x/y", "z"}, {"", ".", ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(FileUtil::dirName(row.path), row.dir) << row.path;
        EXPECT_EQ(FileUtil::baseName(row.path), row.base) << row.path;
    }
}

TEST(FileUtilPaths, sanitizeFilename) {
    // The replacement differs by character: '|' becomes '!', while '/', ':', '*' and '?' become
    // '@'.
    EXPECT_EQ(FileUtil::sanitizeFilename("a/b:c|d*e?f"), "a@b@c!d@e@f");
    EXPECT_EQ(FileUtil::sanitizeFilename("x\\y<z>"), "x@y@z@");
    // Blanks and dots pass through unchanged.
    EXPECT_EQ(FileUtil::sanitizeFilename("plain name.txt"), "plain name.txt");
}

TEST(FileUtilLimits, raisedSoftLimit) {
    struct Row {
        uint64_t soft, hard, expected;
    };
    // The target is 8192, capped by the hard limit but never below the present soft limit: 1024
    // with a hard limit of 4096 stops at 4096, and 100000 stays 100000 although it is above the
    // target.
    const Row rows[] = {
        {1024, 4096, 4096},           {1024, 1048576, 8192},
        {65536, 65536, 65536},        {1024, UINT64_MAX, 8192}, // an unlimited hard limit never caps
        {100000, UINT64_MAX, 100000},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(FileUtil::raisedSoftLimit(row.soft, row.hard), row.expected) << row.soft << "/" << row.hard;
    }
}

TEST(FileUtilLimits, fixRlimitRaisesOnceAndNeverLowers) {
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    FileUtil::fixRlimitNoFile();
    struct rlimit after;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    // This also holds if an earlier call in the same process has already raised the limit, because
    // a raised value maps to itself: 8192 under a hard limit of 1048576 stays 8192.
    EXPECT_EQ(after.rlim_cur, FileUtil::raisedSoftLimit(before.rlim_cur, before.rlim_max));
    EXPECT_EQ(after.rlim_max, before.rlim_max);
    // A second call changes nothing, even when the limit was lowered meanwhile.
    struct rlimit lowered = after;
    // The smaller of the two values is taken so that the step can only lower the limit. The hard
    // limit is left alone, because an unprivileged process could not raise it again and the
    // restore at the end relies on it.
    lowered.rlim_cur = 512 < after.rlim_cur ? 512 : after.rlim_cur;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    FileUtil::fixRlimitNoFile();
    struct rlimit again;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &again), 0);
    EXPECT_EQ(again.rlim_cur, lowered.rlim_cur);
    // The limit belongs to the whole process, so the raised value is put back for the tests that
    // run after this one.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &after), 0);
}

TEST_F(FileUtilTest, existenceAndSizeQueries) {
    writeText(path("ten"), "0123456789");
    ASSERT_EQ(symlink(path("ten").c_str(), path("link").c_str()), 0);
    // symlink() does not look at its target, so this succeeds although "gone" is never created.
    ASSERT_EQ(symlink(path("gone").c_str(), path("dangling").c_str()), 0);

    EXPECT_TRUE(FileUtil::fileExists(path("ten").c_str()));
    EXPECT_TRUE(FileUtil::fileExists(dir.c_str()));
    // fileExists follows links and judges the target, so a dangling link counts as absent, while
    // symlinkExists finds the link itself.
    EXPECT_FALSE(FileUtil::fileExists(path("dangling").c_str()));
    EXPECT_TRUE(FileUtil::symlinkExists(path("dangling")));
    EXPECT_FALSE(FileUtil::symlinkExists(path("gone")));
    EXPECT_TRUE(FileUtil::directoryExists(dir.c_str()));
    EXPECT_FALSE(FileUtil::directoryExists(path("ten").c_str()));
    // The size is that of the target, ten digits, and not the length of the path stored in the
    // link.
    EXPECT_EQ(FileUtil::getFileSize(path("link")), 10u);
    // SIZE_MAX is the failure value, which keeps 0 free for a file that exists but is empty.
    EXPECT_EQ(FileUtil::getFileSize(path("gone")), SIZE_MAX);
    EXPECT_NE(FileUtil::getFreeSpace(dir.c_str()), SIZE_MAX);
    EXPECT_EQ(FileUtil::getFreeSpace(path("gone").c_str()), SIZE_MAX);
}

TEST_F(FileUtilTest, makeDirAndRemove) {
    EXPECT_TRUE(FileUtil::makeDir(path("d").c_str(), 0777));
    // makeDir reports failure through its result instead of ending the process. It fails for a
    // directory that is already there and does not create missing parents.
    EXPECT_FALSE(FileUtil::makeDir(path("d").c_str(), 0777));
    EXPECT_FALSE(FileUtil::makeDir(path("missing/d").c_str(), 0777));
    FileUtil::remove(path("d").c_str());
    EXPECT_FALSE(FileUtil::fileExists(path("d").c_str()));
    // Unlike makeDir, remove ends the process when it fails, here because the directory went away
    // two steps earlier.
    EXPECT_EXIT(FileUtil::remove(path("d").c_str()), testing::ExitedWithCode(1),
                "Could not delete .*/d: No such file or directory");
}

TEST_F(FileUtilTest, countLines) {
    writeText(path("two"), "first\nsecond");
    writeText(path("empty"), "");
    std::string big(200000, 'x');
    // Newlines stand at 0, 7, 14 and so on up to 199997, which makes (200000 + 6) / 7 = 28572 of
    // them. The long, regular text reveals newlines lost or counted twice where one read ends and
    // the next begins.
    for (size_t i = 0; i < big.size(); i += 7) {
        big[i] = '\n';
    }
    writeText(path("big"), big);
    // Newline characters are counted, not lines of text, so the unterminated "second" adds
    // nothing.
    EXPECT_EQ(FileUtil::countLines(path("two").c_str()), 1u);
    EXPECT_EQ(FileUtil::countLines(path("empty").c_str()), 0u);
    EXPECT_EQ(FileUtil::countLines(path("big").c_str()), (big.size() + 6) / 7);
    EXPECT_EXIT(FileUtil::countLines(path("none").c_str()), testing::ExitedWithCode(1), "none: No such file");
}

TEST_F(FileUtilTest, openFileOrDieChecksExistenceFirst) {
    writeText(path("there"), "keep");
    // The last argument states whether the file is expected to exist; a mismatch in either
    // direction ends the process.
    FILE *f = FileUtil::openFileOrDie(path("there").c_str(), "r", true);
    ASSERT_NE(f, nullptr);
    fclose(f);
    // Mode "w" truncates a file as soon as it is opened, so the existence check has to come before
    // the open. Reading "keep" back afterwards proves that order.
    EXPECT_EXIT(FileUtil::openFileOrDie(path("there").c_str(), "w", false), testing::ExitedWithCode(1),
                "there: File exists");
    EXPECT_EQ(readText(path("there")), "keep");
    EXPECT_EXIT(FileUtil::openFileOrDie(path("absent").c_str(), "w", true), testing::ExitedWithCode(1),
                "absent: No such file or directory");
    // Mode "w" would also have created the file, so its absence shows that the refusal came before
    // any open.
    EXPECT_FALSE(FileUtil::fileExists(path("absent").c_str()));
}

TEST_F(FileUtilTest, openAndDelete) {
    writeText(path("old"), "old content");
    // An existing file is no error here, in contrast to openFileOrDie with false; the old content
    // is gone once the new text is written.
    FILE *f = FileUtil::openAndDelete(path("old").c_str(), "w");
    fputs("new", f);
    fclose(f);
    EXPECT_EQ(readText(path("old")), "new");

    ASSERT_EQ(mkdir(path("adir").c_str(), 0777), 0);
    EXPECT_EXIT(FileUtil::openAndDelete(path("adir").c_str(), "w"), testing::ExitedWithCode(1),
                "Can not open .*adir for writing. It is a directory.");
    // The refused directory must survive, so the check for a directory has to precede the
    // deletion.
    EXPECT_TRUE(FileUtil::directoryExists(path("adir").c_str()));
    // The refusal says why.
    EXPECT_EXIT(FileUtil::openAndDelete(path("no/x").c_str(), "w"), testing::ExitedWithCode(1),
                "Could not open .*no/x for writing: No such file or directory");
}

TEST_F(FileUtilTest, writeFileReplacesContentAndKeepsBits) {
    writeText(path("script"), "long old content");
    // 0640 differs from the 0700 that a newly created file gets below, so the check can tell kept
    // bits from fresh ones.
    ASSERT_EQ(chmod(path("script").c_str(), 0640), 0);
    const char data[] = "#!/bin/sh\n";
    // strlen leaves out the terminating NUL, so the file ends with the newline.
    FileUtil::writeFile(path("script"), data, strlen(data));
    // The old text has 16 bytes and the new one 10, so a file that was not truncated would show
    // six old bytes at the end.
    EXPECT_EQ(readText(path("script")), data);
    EXPECT_EQ(modeOf(path("script")), 0640u);

    // A fixed umask makes the expected mode independent of the environment. With 022, a file
    // requested as 0755 would come out as 0755, so 0700 shows that group and others get nothing
    // from the start.
    const mode_t old = umask(022);
    FileUtil::writeFile(path("fresh"), data, strlen(data));
    umask(old);
    EXPECT_EQ(modeOf(path("fresh")), 0700u);
    EXPECT_EXIT(FileUtil::writeFile(path("no/such"), data, 1), testing::ExitedWithCode(1),
                "Could not write file .*no/such: No such file or directory");
}

TEST_F(FileUtilTest, copyFile) {
    std::string content(20000, 'a'); // more than two 8192-byte chunks
    // Position 12345 lies in the second chunk, at offset 4153, so a chunk that is skipped,
    // repeated or written out of order changes the comparison.
    content[12345] = 'Z';
    writeText(path("src"), content);
    // The target starts out longer than the source, so leftover bytes would show if it were not
    // truncated.
    writeText(path("dst"), std::string(50000, 'o'));
    writeText(path("empty"), "");
    // The restrictive source mode differs from the 0644 expected of the new copy below, which
    // shows that copyFile does not carry the permissions over.
    ASSERT_EQ(chmod(path("src").c_str(), 0600), 0);

    FileUtil::copyFile(path("src"), path("dst"));
    EXPECT_EQ(readText(path("dst")), content); // truncated first
    const mode_t old = umask(022);
    FileUtil::copyFile(path("src"), path("new"));
    umask(old);
    EXPECT_EQ(modeOf(path("new")), 0644u);
    // A source without any data must still create its target.
    FileUtil::copyFile(path("empty"), path("copyOfEmpty"));
    EXPECT_TRUE(FileUtil::fileExists(path("copyOfEmpty").c_str()));
    EXPECT_EQ(FileUtil::getFileSize(path("copyOfEmpty")), 0u);

    EXPECT_EXIT(FileUtil::copyFile(path("none"), path("x")), testing::ExitedWithCode(1),
                "Could not open file .*none: No such file or directory");
    EXPECT_EXIT(FileUtil::copyFile(path("src"), path("no/x")), testing::ExitedWithCode(1),
                "Could not open file .*no/x: No such file or directory");
    // Linux lets a directory be opened for reading but fails the read itself, so this reaches the
    // read error and not the open error.
    EXPECT_EXIT(FileUtil::copyFile(dir, path("x")), testing::ExitedWithCode(1), "Error reading file");
}

TEST_F(FileUtilTest, copyOntoItselfIsRefusedAndKeepsTheData) {
    writeText(path("data"), "precious");
    ASSERT_EQ(symlink(path("data").c_str(), path("alias").c_str()), 0);
    ASSERT_EQ(link(path("data").c_str(), path("hard").c_str()), 0);
    // Four ways to name one file: the same path, a symbolic link, a hard link and another
    // spelling. Comparing the path strings would catch only the first, so the test needs an
    // identity check on the files themselves.
    const std::string targets[] = {path("data"), path("alias"), path("hard"), dir + "/./data"};
    for (const std::string &to : targets) {
        EXPECT_EXIT(FileUtil::copyFile(path("data"), to), testing::ExitedWithCode(1), "both name the same file") << to;
        // Read again after each target, because opening the target for writing would already have
        // emptied the source.
        EXPECT_EQ(readText(path("data")), "precious") << to;
    }
}

TEST_F(FileUtilTest, moveWithinOneFileSystemIsARename) {
    writeText(path("a"), "content");
    struct stat before;
    // The inode number is noted before the move: a rename keeps it, whereas a copy followed by a
    // delete would give the target a different one.
    ASSERT_EQ(stat(path("a").c_str(), &before), 0);
    // The target exists beforehand, and move replaces it without complaint.
    writeText(path("b"), "replaced");
    FileUtil::move(path("a").c_str(), path("b").c_str());
    struct stat after;
    ASSERT_EQ(stat(path("b").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(FileUtil::fileExists(path("a").c_str()));
    EXPECT_EQ(readText(path("b")), "content");

    ASSERT_EQ(mkdir(path("d1").c_str(), 0777), 0);
    FileUtil::move(path("d1").c_str(), path("d2").c_str());
    EXPECT_TRUE(FileUtil::directoryExists(path("d2").c_str()));

    EXPECT_EXIT(FileUtil::move(path("none").c_str(), path("c").c_str()), testing::ExitedWithCode(1),
                "none: No such file or directory");
    // The message names the missing target directory, not the target file.
    EXPECT_EXIT(FileUtil::move(path("b").c_str(), path("nodir/c").c_str()), testing::ExitedWithCode(1),
                "nodir: No such file or directory");
}

TEST_F(FileUtilTest, moveAcrossFileSystemsCopiesAndDeletes) {
    struct stat a, b;
    // The order of the conditions matters: the device numbers are compared only after both stat
    // calls have filled their structures.
    if (stat("/dev/shm", &b) != 0 || stat(dir.c_str(), &a) != 0 || a.st_dev == b.st_dev) {
        GTEST_SKIP() << "needs /dev/shm on another file system";
    }
    const std::string other = makeScratch("/dev/shm");
    ASSERT_FALSE(other.empty());
    extraDirs.push_back(other);
    writeText(path("src"), "across");
    // As in the copy test, 0600 against the expected 0644 shows that the moved file takes a new
    // mode here, whereas a rename would have kept the old one.
    ASSERT_EQ(chmod(path("src").c_str(), 0600), 0);
    const mode_t old = umask(022);
    FileUtil::move(path("src").c_str(), (other + "/dst").c_str());
    umask(old);
    EXPECT_FALSE(FileUtil::fileExists(path("src").c_str()));
    EXPECT_EQ(readText(other + "/dst"), "across");
    EXPECT_EQ(modeOf(other + "/dst"), 0644u);
}

TEST_F(FileUtilTest, moveOntoItselfIsRefusedAndKeepsTheData) {
    struct stat a, b;
    writeText(path("data"), "precious");
    // rename() on one and the same name succeeds and does nothing, so the refusal has to come from
    // a check made by move.
    EXPECT_EXIT(FileUtil::move(path("data").c_str(), path("data").c_str()), testing::ExitedWithCode(1),
                "both name the same file");
    EXPECT_EQ(readText(path("data")), "precious");
    // Across file systems a link back to the source would be truncated by the
    // copy and then the source deleted.
    if (stat("/dev/shm", &b) != 0 || stat(dir.c_str(), &a) != 0 || a.st_dev == b.st_dev) {
        // A plain return instead of a skip, because the first half of the test has already run and
        // counts.
        return;
    }
    const std::string other = makeScratch("/dev/shm");
    ASSERT_FALSE(other.empty());
    extraDirs.push_back(other);
    // The link lives on the other file system while its target stays in the scratch directory.
    // Comparing the devices of the two directories would suggest two different files; only
    // following the link reveals the source.
    ASSERT_EQ(symlink(path("data").c_str(), (other + "/alias").c_str()), 0);
    EXPECT_EXIT(FileUtil::move(path("data").c_str(), (other + "/alias").c_str()), testing::ExitedWithCode(1),
                "both name the same file");
    EXPECT_EQ(readText(path("data")), "precious");
}

TEST_F(FileUtilTest, mmapFile) {
    writeText(path("mapped"), "mapped bytes");
    FILE *f = fopen(path("mapped").c_str(), "r");
    size_t size = 0;
    void *data = FileUtil::mmapFile(f, &size);
    ASSERT_EQ(size, 12u);
    // A mapping carries no terminating NUL, so the string must be built with the returned size.
    EXPECT_EQ(std::string(static_cast<const char *>(data), size), "mapped bytes");
    FileUtil::munmapData(data, size);
    fclose(f);

    writeText(path("empty"), "");
    FILE *e = fopen(path("empty").c_str(), "r");
    // mmap rejects a length of zero with EINVAL, which is 22 on Linux, so an empty file ends the
    // process instead of yielding an empty mapping.
    EXPECT_EXIT(FileUtil::mmapFile(e, &size), testing::ExitedWithCode(1),
                "Failed to mmap memory dataSize=0. Error 22.");
    fclose(e);
}

TEST_F(FileUtilTest, workingDirectory) {
    char buffer[4096];
    // Stops the test if getcwd fails, since the buffer compared next would then hold no valid
    // path.
    ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
    EXPECT_EQ(FileUtil::getCurrentWorkingDirectory(), buffer);
}
