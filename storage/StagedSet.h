// An output of several files under one name: a database with its header
// database and companions, or one database per column beside a lookup. Each
// file is built under the staging name of that name (NAME.unfinished plus
// the file's suffix) and the whole set then replaces the older one at once
// (DBReplace::replaceSet): every database of the set stays marked until all
// of it is in place, so that what a kill or a full disk leaves is the older
// set whole, the newer set whole, or marked and refused by every reader; a
// rerun puts the newer set in place and takes the marks away.
#ifndef QUELMO_STAGEDSET_H
#define QUELMO_STAGEDSET_H

#include <memory>
#include <string>
#include <vector>

class OutputLockGuard;

class StagedSet {
  public:
    // databases: the suffixes of name that are databases ("" for name
    // itself, "_h", "_DE", ...); files: every other file of the set (their
    // .index and .dbtype, a .lookup, ...). Takes the output lock of every
    // database, refuses a directory, device or another's link at their names
    // and removes what a killed run left under the staging names.
    StagedSet(const std::string &name, const std::vector<std::string> &databases,
              const std::vector<std::string> &files);
    ~StagedSet();
    // The files of a database with its header database and companions
    // besides the two data files ("" and "_h"): a companion that a run does
    // not write does not stay from an older output of the name.
    static std::vector<std::string> databaseFiles();
    StagedSet(const StagedSet &) = delete;
    StagedSet &operator=(const StagedSet &) = delete;

    // The name under which the file name + suffix is built.
    std::string staged(const std::string &suffix = "") const { return base + suffix; }
    // Every file is built: the set replaces the older one. A file of the set
    // that this run did not build is removed from the older one.
    void place();

  private:
    std::string name;
    std::string base;
    std::vector<std::string> databases;
    std::vector<std::string> files;
    std::vector<std::unique_ptr<OutputLockGuard>> locks;
};

#endif
