// Replacing an older database by a staged one: one row per layout of the
// older and the new data (one file, split files, none), with what must be on
// disk afterwards. No file of the older layout may be left beside the new one,
// and nothing of the staging name may remain.
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "DBReplace.h"
#include "StorageTestUtil.h"

class DBReplaceTest : public StorageTest {
  protected:
    // Creates each name (relative to the scratch directory) with its own
    // name as content.
    void make(const std::vector<std::string> &names) {
        for (const std::string &name : names) {
            writeFile(path(name), name);
        }
    }
    // Every file of the scratch directory with its content, "name=content".
    std::vector<std::string> listing() const {
        std::vector<std::string> files;
        DIR *d = opendir(dir.c_str());
        while (const struct dirent *entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                files.push_back(name + "=" + readFile(path(name)));
            }
        }
        closedir(d);
        std::sort(files.begin(), files.end());
        return files;
    }
};

struct ReplaceCase {
    const char *name;
    std::vector<std::string> older;
    std::vector<std::string> staged;
    bool clear;
    std::vector<std::string> after;
};

TEST_F(DBReplaceTest, layouts) {
    const std::vector<ReplaceCase> cases = {
        {"one_file_over_split_files",
         {"d.0", "d.1", "d.index", "d.dbtype"},
         {"s", "s.index", "s.dbtype"},
         true,
         {"d.dbtype=s.dbtype", "d.index=s.index", "d=s"}},
        {"split_files_over_one_file_and_more_splits",
         {"d", "d.0", "d.1", "d.2", "d.index", "d.dbtype"},
         {"s.0", "s.1", "s.index", "s.dbtype"},
         true,
         {"d.0=s.0", "d.1=s.1", "d.dbtype=s.dbtype", "d.index=s.index"}},
        {"no_type_file_staged_removes_the_old_one",
         {"d", "d.index", "d.dbtype"},
         {"s", "s.index"},
         false,
         {"d.index=s.index", "d=s"}},
        {"companion_missing_from_the_staged_output_goes_with_clear",
         {"d", "d.index", "d.lookup", "d_h", "d_h.0", "d_h.dbtype"},
         {"s", "s.index", "s_h", "s_h.dbtype"},
         true,
         {"d.index=s.index", "d=s", "d_h.dbtype=s_h.dbtype", "d_h=s_h"}},
        {"companion_missing_from_the_staged_output_stays_without_clear",
         {"d", "d.index", "d.lookup"},
         {"s", "s.index"},
         false,
         {"d.index=s.index", "d.lookup=d.lookup", "d=s"}},
        {"marks_of_a_stopped_replacement_go",
         {"d", "d.index", "d_h", "d.unfinished.replacing", "d_h.unfinished.replacing"},
         {"s", "s.index", "s.dbtype", "s_h", "s_h.dbtype"},
         true,
         {"d.dbtype=s.dbtype", "d.index=s.index", "d=s", "d_h.dbtype=s_h.dbtype", "d_h=s_h"}},
        {"nothing_older",
         {},
         {"s", "s.index", "s.dbtype"},
         true,
         {"d.dbtype=s.dbtype", "d.index=s.index", "d=s"}},
    };
    for (const ReplaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &file : listing()) {
            unlink(path(file.substr(0, file.find('='))).c_str());
        }
        make(c.older);
        make(c.staged);
        DBReplace::replace(path("s"), path("d"), {"", ".index", ".lookup", "_h", "_h.dbtype", ".dbtype"}, c.clear);
        std::vector<std::string> want = c.after;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(listing(), want);
    }
}

// A directory at a name of the final output (one a file is renamed onto, a
// companion the staged output lacks, a split file) is refused before
// anything changes: the older files keep their contents and no mark is left.
TEST_F(DBReplaceTest, directoryInTheWayChangesNothing) {
    const std::vector<std::string> older = {"d", "d.index", "d.dbtype", "d.lookup"};
    for (const char *directory : {"d.index", "d.dbtype", "d.lookup", "d.1", "d_h.index"}) {
        SCOPED_TRACE(directory);
        for (const std::string &file : listing()) {
            unlink(path(file.substr(0, file.find('='))).c_str());
        }
        make(older);
        make({"s.0", "s.1", "s.index", "s.dbtype", "s_h", "s_h.index"});
        unlink(path(directory).c_str());
        ASSERT_EQ(mkdir(path(directory).c_str(), 0755), 0);
        EXPECT_EXIT(
            DBReplace::replace(path("s"), path("d"), {"", ".index", ".lookup", "_h", "_h.index", ".dbtype"}, true),
            ::testing::ExitedWithCode(1), std::string("Output .*/") + directory + " is a directory");
        rmdir(path(directory).c_str());
        for (const std::string &name : older) {
            if (name != directory) {
                EXPECT_EQ(readFile(path(name)), name);
            }
        }
        EXPECT_FALSE(exists(path("d.unfinished.replacing")));
        EXPECT_FALSE(exists(path("d.0")));
    }
}

// A set of databases under one name (one per column) with a plain file
// beside them: every database takes its staged files, a file the staged set
// lacks goes, and the marks a stopped replacement of the set left go with
// the rest of it.
TEST_F(DBReplaceTest, setOfDatabases) {
    make({"d_A", "d_A.index", "d_A.dbtype", "d_B", "d_B.index", "d_B.dbtype", "d.lookup", "d_A.unfinished.replacing",
          "d_B.unfinished.replacing", "s_A", "s_A.index", "s_A.dbtype", "s_B.0", "s_B.1", "s_B.index", "s_B.dbtype"});
    DBReplace::replaceSet(path("s"), path("d"), {"_A", "_B"},
                          {"_A.index", "_A.dbtype", "_B.index", "_B.dbtype", ".lookup"});
    const std::vector<std::string> want = {"d_A.dbtype=s_A.dbtype", "d_A.index=s_A.index", "d_A=s_A",
                                           "d_B.0=s_B.0",           "d_B.1=s_B.1",         "d_B.dbtype=s_B.dbtype",
                                           "d_B.index=s_B.index"};
    EXPECT_EQ(listing(), want);
}

// The mark of a move names its source and split count; only a rerun of that
// move takes it for its own.
TEST_F(DBReplaceTest, moveMarks) {
    struct MarkCase {
        const char *name;
        bool byMove;      // made by markMove("dir/src", d, 3), else text is the mark
        std::string text;
        const char *source;
        bool own;
        size_t splits;
    };
    const std::vector<MarkCase> cases = {
        {"the_same_move", true, "", "dir/src", true, 3},
        {"another_source", true, "", "dir/other", false, 0},
        {"a_writer_s_mark", false, "", "dir/src", false, 0},
        {"no_count", false, "dir/src\n\n", "dir/src", false, 0},
        {"a_bad_count", false, "dir/src\n3x\n", "dir/src", false, 0},
        {"cut", false, "dir/src\n3", "dir/src", false, 0},
    };
    const std::string d = path("d");
    for (const MarkCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.byMove) {
            DBReplace::markMove("dir/src", d, 3);
        } else {
            writeFile(d + ".unfinished.replacing", c.text);
        }
        size_t splits = 0;
        EXPECT_EQ(DBReplace::markedByMove(c.source, d, splits), c.own);
        EXPECT_EQ(splits, c.splits);
        DBReplace::unmark(d);
        EXPECT_FALSE(exists(d + ".unfinished.replacing"));
    }
}

// A replacement that leaves the header database alone, over a database whose
// own replacement stopped half way: the header database that the stopped
// replacement marked goes; one marked by a move of its own, or one beside an
// unmarked database, stays as it is.
TEST_F(DBReplaceTest, headerRemnant) {
    struct RemnantCase {
        const char *name;
        const char *ownMark;    // text of d's mark, or none
        const char *headerMark; // text of d_h's mark, or none
        bool headerStays;
    };
    const std::vector<RemnantCase> cases = {
        {"both_marked_by_a_replacement", "", "", false},
        {"header_marked_by_its_own_move", "", "dir/src_h\n0\n", true},
        {"database_unmarked", nullptr, "", true},
        {"header_unmarked", "", nullptr, true},
    };
    const std::vector<std::string> header = {"d_h", "d_h.0", "d_h.index", "d_h.dbtype"};
    for (const RemnantCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &file : listing()) {
            unlink(path(file.substr(0, file.find('='))).c_str());
        }
        make({"d", "d.index", "s", "s.index", "s.dbtype"});
        make(header);
        if (c.ownMark != nullptr) {
            writeFile(path("d.unfinished.replacing"), c.ownMark);
        }
        if (c.headerMark != nullptr) {
            writeFile(path("d_h.unfinished.replacing"), c.headerMark);
        }
        DBReplace::replace(path("s"), path("d"), {"", ".index", ".dbtype"}, true);
        std::vector<std::string> want = {"d.dbtype=s.dbtype", "d.index=s.index", "d=s"};
        if (c.headerStays) {
            for (const std::string &file : header) {
                want.push_back(file + "=" + file);
            }
            if (c.headerMark != nullptr) {
                want.push_back(std::string("d_h.unfinished.replacing=") + c.headerMark);
            }
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(listing(), want);
    }
}

// The mark of a source moved away across file systems names the destination;
// no other mark reads as one.
TEST_F(DBReplaceTest, movedOutMarks) {
    const std::string s = path("s");
    DBReplace::markMovedOut(s, "far/O");
    std::string dst;
    EXPECT_TRUE(DBReplace::markedAsMovedOut(s, dst));
    EXPECT_EQ(dst, "far/O");
    for (const char *text : {"", "moved to\n", "moved to\nfar/O", "far/O\n0\n"}) {
        SCOPED_TRACE(text);
        writeFile(s + ".unfinished.replacing", text);
        EXPECT_FALSE(DBReplace::markedAsMovedOut(s, dst));
    }
    DBReplace::unmark(s);
    EXPECT_FALSE(DBReplace::markedAsMovedOut(s, dst));
}
