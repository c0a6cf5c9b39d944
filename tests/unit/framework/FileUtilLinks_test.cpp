// Run directories with their `latest` link, relative and absolute links,
// link resolution, temporary file deletion, per-split names, database type
// files and data file discovery. Linking a file onto itself must be refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "CoreScratchDir.h"
#include "FileUtil.h"
#include "Util.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Runs link, run-directory and database-file helpers against real files in a scratch directory and
// checks what is left on disk. A test prepares files with writeText, mkdir or symlink, calls the
// helper, then compares the text stored in a link separately from the content read through it,
// since a link can hold the wrong path and still lead to the right file. Calls expected to end the
// process run inside EXPECT_EXIT, in a child. The child works on the same directory, so checks
// made afterwards in the parent see whatever it changed before exiting.
class FileUtilLinksTest : public CoreScratchDir {};

TEST_F(FileUtilLinksTest, runDirectoryAndLatestLink) {
    const std::string tmp = path("tmp");
    CaptureStdout();
    const std::string run1 = FileUtil::createTemporaryDirectory(tmp, "1234");
    const std::string messages = GetCapturedStdout();
    EXPECT_EQ(messages, "Path " + tmp + " does not exist or is not a directory.\nCreated directory " + tmp + "\n");
    EXPECT_EQ(run1, tmp + "/1234");
    EXPECT_TRUE(FileUtil::directoryExists(run1.c_str()));
    struct stat runStat;
    ASSERT_EQ(stat(run1.c_str(), &runStat), 0);
    EXPECT_EQ(runStat.st_mode & 0777, 0700u) << "a run directory is private to its owner";
    // The link holds the bare directory name, not a full path, so it is resolved relative to tmp
    // itself.
    EXPECT_EQ(linkContent(tmp + "/latest"), "1234");
    EXPECT_EQ(FileUtil::getHashFromSymLink(tmp + "/latest"), "1234");

    CaptureStdout();
    FileUtil::createTemporaryDirectory(tmp, "99");
    // The two messages belong to the creation of tmp. It exists by now, so adding a second run
    // directory prints nothing.
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_TRUE(FileUtil::directoryExists(run1.c_str()));
    EXPECT_EQ(linkContent(tmp + "/latest"), "99");

    // Reusing an existing run directory rewrites the link.
    FileUtil::createTemporaryDirectory(tmp, "1234");
    EXPECT_EQ(linkContent(tmp + "/latest"), "1234");
}

TEST_F(FileUtilLinksTest, runDirectoryFailures) {
    // One missing level is created, as in the test above, but here the parent "a" is missing too,
    // so creation stops with ENOENT.
    EXPECT_EXIT(FileUtil::createTemporaryDirectory(path("a/b"), "1"), testing::ExitedWithCode(1),
                "Cannot create temporary folder .*a/b: No such file or directory");
    writeText(path("file"), "x");
    EXPECT_EXIT(FileUtil::createTemporaryDirectory(path("file"), "1"), testing::ExitedWithCode(1),
                "Cannot create temporary folder");
    ASSERT_EQ(mkdir(path("t").c_str(), 0777), 0);
    // The name of the run directory is taken by a regular file. This must end in an error rather
    // than count as a directory that can be reused.
    writeText(path("t/7"), "not a directory");
    EXPECT_EXIT(FileUtil::createTemporaryDirectory(path("t"), "7"), testing::ExitedWithCode(1),
                "Cannot create temporary subfolder .*t/7: Not a directory");
}

// A run directory prepared by someone else, or a foreign `latest`, is never
// used: each case leaves what it found as it was.
TEST_F(FileUtilLinksTest, untrustedRunDirectoriesAreRefused) {
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing. They return
        // void, which the ASSERT macros need; a failed ASSERT leaves just the lambda, not the loop
        // that called it.
        void (*prepare)(const std::string &tmp);
        const char *message;
    };
    const Case cases[] = {
        {"linked run directory",
         [](const std::string &tmp) {
             ASSERT_EQ(mkdir((tmp + "/elsewhere").c_str(), 0700), 0);
             ASSERT_EQ(symlink("elsewhere", (tmp + "/7").c_str()), 0);
         },
         "Run directory .*/7 is a symbolic link"},
        {"world-writable run directory",
         [](const std::string &tmp) {
             ASSERT_EQ(mkdir((tmp + "/7").c_str(), 0700), 0);
             // The mode is set by chmod because mkdir applies the umask: with a umask of 022,
             // mkdir with 0777 would give 0755, and the directory would not be writable by others.
             ASSERT_EQ(chmod((tmp + "/7").c_str(), 0777), 0);
         },
         "Run directory .*/7 is writable by other users"},
        {"group-writable run directory",
         [](const std::string &tmp) {
             ASSERT_EQ(mkdir((tmp + "/7").c_str(), 0700), 0);
             ASSERT_EQ(chmod((tmp + "/7").c_str(), 0770), 0);
         },
         "Run directory .*/7 is writable by other users"},
        {"regular file as latest",
         [](const std::string &tmp) {
             FILE *file = fopen((tmp + "/latest").c_str(), "w");
             ASSERT_NE(file, nullptr);
             fclose(file);
         },
         "latest is not a link of this user to a run directory"},
        {"directory as latest", [](const std::string &tmp) { ASSERT_EQ(mkdir((tmp + "/latest").c_str(), 0700), 0); },
         "latest is not a link of this user to a run directory"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A numbered directory per case (tmp0, tmp1, ...) keeps what one case prepared from
        // influencing the next.
        const std::string tmp = path("tmp" + std::to_string(n++));
        ASSERT_EQ(mkdir(tmp.c_str(), 0777), 0);
        c.prepare(tmp);
        EXPECT_EXIT(FileUtil::createTemporaryDirectory(tmp, "7"), testing::ExitedWithCode(1), c.message) << c.name;
        struct stat st;
        // Holds both when latest is absent and when it is still the file or directory the case put
        // there. A link here would mean that the refusal came after latest had been written. lstat
        // is needed because stat would follow the link and hide it.
        EXPECT_FALSE(lstat((tmp + "/latest").c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << c.name;
    }
}

TEST_F(FileUtilLinksTest, writeNewFileReplacesALinkInsteadOfFollowingIt) {
    writeText(path("victim"), "keep");
    ASSERT_EQ(symlink("victim", path("script.sh").c_str()), 0);
    FileUtil::writeNewFile(path("script.sh"), "new", 3);
    struct stat st;
    // lstat examines the name itself. With stat, a link left in place would also look like a
    // regular file, that of its target.
    ASSERT_EQ(lstat(path("script.sh").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readText(path("script.sh")), "new");
    EXPECT_EQ(readText(path("victim")), "keep");
}

TEST_F(FileUtilLinksTest, hashFromDeletedRunDirectory) {
    const std::string tmp = path("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0777), 0);
    FileUtil::createTemporaryDirectory(tmp, "5");
    // The text of latest is still "5", but its target is gone. The lookup resolves the link
    // instead of just reading its text, so it fails here.
    ASSERT_EQ(rmdir((tmp + "/5").c_str()), 0);
    EXPECT_EXIT(FileUtil::getHashFromSymLink(tmp + "/latest"), testing::ExitedWithCode(1),
                "Could not get path of .*tmp/latest!");
}

TEST_F(FileUtilLinksTest, symlinkAliasReplacesWhatIsThere) {
    writeText(path("db"), "data");
    // Three states of the alias name: a link that already points to db, a regular file, and a link
    // without a target. The last is missed by an existence test that follows links.
    const char *existing[] = {"link", "file", "dangling"};
    ASSERT_EQ(symlink("db", path("link").c_str()), 0);
    writeText(path("file"), "old");
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    for (const char *alias : existing) {
        // The alias is a bare name; the link is made in the directory of the first argument and
        // stores the relative name "db".
        FileUtil::symlinkAlias(path("db"), alias);
        EXPECT_EQ(linkContent(path(alias)), "db") << alias;
        EXPECT_EQ(readText(path(alias)), "data") << alias;
    }
    // Through a link the alias lands next to the final target.
    ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    // This link is absolute and sits in sub, while its target is one level higher, so the two
    // possible places for the alias differ.
    ASSERT_EQ(symlink(path("db").c_str(), path("sub/via").c_str()), 0);
    FileUtil::symlinkAlias(path("sub/via"), "alias2");
    EXPECT_EQ(linkContent(path("alias2")), "db");
    EXPECT_FALSE(FileUtil::symlinkExists(path("sub/alias2")));

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(FileUtil::getCurrentWorkingDirectory(), cwd);
}

TEST_F(FileUtilLinksTest, symlinkAliasFailures) {
    writeText(path("db"), "data");
    ASSERT_EQ(mkdir(path("full").c_str(), 0777), 0);
    // The file inside makes the directory impossible to remove with a plain delete, so the alias
    // cannot take its name.
    writeText(path("full/x"), "x");
    EXPECT_EXIT(FileUtil::symlinkAlias(path("db"), "full"), testing::ExitedWithCode(1),
                "Could not delete .*/full: Directory not empty");
    EXPECT_EXIT(FileUtil::symlinkAlias(path("missing"), "a"), testing::ExitedWithCode(1),
                "Could not get path of .*missing!");
}

TEST_F(FileUtilLinksTest, symlinkAliasOntoTheFileItselfIsRefused) {
    writeText(path("db"), "precious");
    // Replacing an alias means deleting what has its name. Here that would be the database,
    // leaving a link that points to itself.
    EXPECT_EXIT(FileUtil::symlinkAlias(path("db"), "db"), testing::ExitedWithCode(1), "is the file itself");
    EXPECT_FALSE(isLink(path("db")));
    EXPECT_EQ(readText(path("db")), "precious");
}

TEST_F(FileUtilLinksTest, symlinkAbs) {
    writeText(path("target"), "t");
    writeText(path("occupied"), "old");
    ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    // The scratch path may itself contain links, for example in a temporary directory. symlinkAbs
    // stores the resolved path, so the expected text is built from the resolved directory.
    char resolvedDir[4096];
    ASSERT_NE(realpath(dir.c_str(), resolvedDir), nullptr);

    FileUtil::symlinkAbs(path("target"), path("occupied"));
    EXPECT_TRUE(isLink(path("occupied")));
    EXPECT_EQ(linkContent(path("occupied")), std::string(resolvedDir) + "/target");
    // Re-linking over a link to the same target is fine.
    FileUtil::symlinkAbs(path("target"), path("occupied"));
    // By now occupied resolves to target, just as target itself does. The check for linking a file
    // onto itself therefore has to tell a link to the file from the file, or this repeated call
    // would be refused.
    EXPECT_EQ(readText(path("occupied")), "t");
    // A relative link name gets an absolute directory part.
    FileUtil::symlinkAbs(path("target"), path("sub/../sub/l"));
    EXPECT_EQ(linkContent(path("sub/l")), std::string(resolvedDir) + "/target");

    // Unlike symlinkAlias, which replaces a dangling link, symlinkAbs stops at one with "File
    // exists".
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    EXPECT_EXIT(FileUtil::symlinkAbs(path("target"), path("dangling")), testing::ExitedWithCode(1),
                "Could not create symlink of .*target: File exists");
    EXPECT_EXIT(FileUtil::symlinkAbs(path("none"), path("l2")), testing::ExitedWithCode(1),
                "Could not get realpath of .*none!");
    // The link need not exist, but its directory must, because the directory part is resolved
    // first.
    EXPECT_EXIT(FileUtil::symlinkAbs(path("target"), path("nodir/l")), testing::ExitedWithCode(1),
                "Could not get realpath of .*nodir/l!");
}

TEST_F(FileUtilLinksTest, symlinkAbsOntoTheFileItselfIsRefused) {
    writeText(path("db"), "precious");
    // A hard link is a second name for the same file. Its resolved path differs from that of db,
    // so comparing paths alone would not recognise it.
    ASSERT_EQ(link(path("db").c_str(), path("hard").c_str()), 0);
    // The same file by its own name, by a different spelling of the path, and by the hard link.
    const std::string links[] = {path("db"), dir + "/./db", path("hard")};
    for (const std::string &l : links) {
        EXPECT_EXIT(FileUtil::symlinkAbs(path("db"), l), testing::ExitedWithCode(1), "is the file itself") << l;
        EXPECT_EQ(readText(path("db")), "precious") << l;
        EXPECT_FALSE(isLink(path("db")));
    }
}

TEST_F(FileUtilLinksTest, realPath) {
    writeText(path("f"), "x");
    ASSERT_EQ(symlink("f", path("l").c_str()), 0);
    char resolved[4096];
    ASSERT_NE(realpath(path("f").c_str(), resolved), nullptr);
    EXPECT_EQ(FileUtil::getRealPathFromSymLink(path("l")), resolved);
    EXPECT_EXIT(FileUtil::getRealPathFromSymLink(path("none")), testing::ExitedWithCode(1),
                "Could not get path of .*none!");
}

TEST_F(FileUtilLinksTest, deleteTempFilesInOrder) {
    writeText(path("a"), "1");
    writeText(path("b"), "2");
    ASSERT_EQ(mkdir(path("d").c_str(), 0777), 0);
    CaptureStdout();
    // The last entry is an empty directory, so deletion has to cope with more than regular files.
    FileUtil::deleteTempFiles({path("a"), path("b"), path("d")});
    EXPECT_EQ(GetCapturedStdout(),
              "Deleting " + path("a") + "\nDeleting " + path("b") + "\nDeleting " + path("d") + "\n");
    EXPECT_FALSE(FileUtil::fileExists(path("a").c_str()));
    EXPECT_FALSE(FileUtil::fileExists(path("d").c_str()));
    // An empty list is accepted and does nothing.
    FileUtil::deleteTempFiles({});
    writeText(path("c"), "3");
    EXPECT_EXIT(FileUtil::deleteTempFiles({path("c"), path("missing")}), testing::ExitedWithCode(1),
                "Could not delete .*missing: No such file or directory");
}

TEST(TmpFileNames, indexNamedAfterTheDatabaseOrNot) {
    struct Row {
        const char *db, *index;
        int n;
        const char *data, *expectedIndex;
    };
    // If the index name is exactly the database name plus ".index", the suffix moves to the end:
    // "out.index" with 3 gives "out_tmp_3.index". Otherwise the number is appended to the whole
    // name, so "out.idx" gives "out.idx_tmp_3". "out.indexx" shows that a matching beginning is
    // not enough.
    const Row rows[] = {
        {"out", "out.index", 3, "out_tmp_3", "out_tmp_3.index"},
        {"out", "out.idx", 3, "out_tmp_3", "out.idx_tmp_3"},
        {"out", "out.index", -2, "out_tmp_-2", "out_tmp_-2.index"},
        {"out", "out.indexx", 0, "out_tmp_0", "out.indexx_tmp_0"},
    };
    for (const Row &row : rows) {
        const std::pair<std::string, std::string> names = Util::createTmpFileNames(row.db, row.index, row.n);
        EXPECT_EQ(names.first, row.data);
        EXPECT_EQ(names.second, row.expectedIndex);
    }
}

TEST_F(FileUtilLinksTest, parseDbType) {
    const std::string db = path("db");
    // No type file exists yet; that is not an error but yields 12.
    EXPECT_EQ(FileUtil::parseDbType(db.c_str()), 12);
    // The length is given because the bytes include zeros: built from the literal alone, the
    // string would end after \x05 and the file would have one byte instead of four.
    writeText(db + ".dbtype", std::string("\x05\x00\x00\x00", 4));
    EXPECT_EQ(FileUtil::parseDbType(db.c_str()), 5);
    // The lowest byte comes first, so these bytes form 0x80000000, which is the smallest value of
    // a signed 32-bit int.
    writeText(db + ".dbtype", std::string("\x00\x00\x00\x80", 4));
    EXPECT_EQ(FileUtil::parseDbType(db.c_str()), -2147483648);
    // Bytes 01 00 02 00 read as 1 + 2 * 65536 = 0x20001; the upper half is returned too, not
    // masked off.
    writeText(db + ".dbtype", std::string("\x01\x00\x02\x00", 4));
    EXPECT_EQ(FileUtil::parseDbType(db.c_str()), 0x20001);
}

TEST_F(FileUtilLinksTest, parseDbTypeWrongSizes) {
    const std::string db = path("db");
    // An existing but empty type file is an error, unlike a missing one.
    writeText(db + ".dbtype", "");
    EXPECT_EXIT(FileUtil::parseDbType(db.c_str()), testing::ExitedWithCode(1),
                "File size of .*db.dbtype seems to be wrong!\nIt should have 4 bytes but it has 0 bytes.$");
    writeText(db + ".dbtype", "12345");
    EXPECT_EXIT(FileUtil::parseDbType(db.c_str()), testing::ExitedWithCode(1), "but it has 5 bytes.");
    const std::string dirDb = path("dirdb");
    // A directory can be opened for reading and has a size of its own. That size depends on the
    // file system, so the expected message leaves out the byte count.
    ASSERT_EQ(mkdir((dirDb + ".dbtype").c_str(), 0777), 0);
    EXPECT_EXIT(FileUtil::parseDbType(dirDb.c_str()), testing::ExitedWithCode(1), "seems to be wrong");
}

TEST_F(FileUtilLinksTest, findDatafiles) {
    struct Row {
        std::vector<std::string> present;
        std::vector<std::string> expected;
    };
    // Numbered files take precedence over the plain name and are counted from .0 up to the first
    // gap: .0 and .2 give just .0. Without .0 the numbering does not start, so "" with .1 gives
    // the plain file, and .1 alone gives nothing.
    const Row rows[] = {
        {{"", ".0", ".1"}, {".0", ".1"}}, {{""}, {""}}, {{"", ".1"}, {""}},
        {{".0", ".2"}, {".0"}},           {{".1"}, {}}, {{}, {}},
    };
    int caseNo = 0;
    for (const Row &row : rows) {
        // A new base name per row, so that files of earlier rows are not found again.
        const std::string db = path("db" + std::to_string(caseNo++));
        for (const std::string &suffix : row.present) {
            writeText(db + suffix, "x");
        }
        std::vector<std::string> expected;
        for (const std::string &suffix : row.expected) {
            expected.push_back(db + suffix);
        }
        EXPECT_EQ(FileUtil::findDatafiles(db.c_str()), expected) << db;
    }
    const std::string db = path("dl");
    // The name .0 exists as a directory entry but leads nowhere, and there is no plain file to
    // fall back on, so the result is empty.
    ASSERT_EQ(symlink("nowhere", (db + ".0").c_str()), 0);
    EXPECT_TRUE(FileUtil::findDatafiles(db.c_str()).empty());
}
