// Replacing an older database by a staged one: one row per layout of the
// older and the new data (one file, split files, none), with what must be on
// disk afterwards. No file of the older layout may be left beside the new one,
// and nothing of the staging name may remain.
#include <algorithm>
#include <dirent.h>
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
