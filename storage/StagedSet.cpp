// Outputs of several files put in place as one.
#include "StagedSet.h"

#include <sys/stat.h>

#include "DBReader.h"
#include "DBReplace.h"
#include "DBWriter.h"
#include "FileUtil.h"
#include "OutputLock.h"
#include "ReplaceMarker.h"
#include "RunOwnership.h"

namespace {
void removeLeftover(const std::string &path) {
    if (FileUtil::symlinkExists(path)) {
        FileUtil::remove(path.c_str());
    }
}

// The link an index-mode output left at its data name (beside its index, or
// under the mark of a stopped replacement) is replaced like a file; any other
// link is the user's, and refused as by the database writer.
void refuseForeignOutput(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        (FileUtil::symlinkExists(path + ".index") || ReplaceMarker::marked(path))) {
        return;
    }
    DBWriter::refuseIrregularOutput(path.c_str());
}
} // namespace

StagedSet::StagedSet(const std::string &name, const std::vector<std::string> &databases,
                     const std::vector<std::string> &files)
    : name(name), base(DBReplace::stagedName(name)), databases(databases), files(files) {
    for (const std::string &suffix : databases) {
        refuseForeignOutput(name + suffix);
    }
    // Found before anything is written, not when the set is put in place.
    for (const std::string &suffix : files) {
        DBWriter::refuseDirectoryOutput((name + suffix).c_str());
    }
    // The lock of the name itself also stands for the set when no database
    // has that name (convertkb's columns): what a killed run leaves under
    // the staging name is known for its own by that lock file.
    locks.emplace_back(new OutputLockGuard(name));
    for (const std::string &suffix : databases) {
        if (!suffix.empty()) {
            locks.emplace_back(new OutputLockGuard(name + suffix));
        }
    }
    // What a killed run left there (a lookup, say) must not pass for this
    // run's; what this run builds there goes if it fails.
    for (const std::string &suffix : databases) {
        removeStaleSplitFiles(staged(suffix), 0);
        removeLeftover(staged(suffix));
        OutputLock::noteUnfinished(staged(suffix));
    }
    for (const std::string &suffix : files) {
        removeLeftover(staged(suffix));
        OutputLock::noteUnfinished(staged(suffix));
    }
}

StagedSet::~StagedSet() = default;

std::vector<std::string> StagedSet::databaseFiles() {
    return {".index",      ".lookup",   "_mapping", ".source",   "_names.dmp", "_nodes.dmp",
            "_merged.dmp", "_taxonomy", "_h.index", "_h.dbtype", ".dbtype"};
}

void StagedSet::place() {
    // A step of a workflow run that was given up and made anew leaves the
    // name to the rerun.
    RunOwnership::checkStillCurrent();
    DBReplace::replaceSet(base, name, databases, files);
    for (const std::string &suffix : databases) {
        OutputLock::forgetUnfinished(staged(suffix));
    }
    for (const std::string &suffix : files) {
        OutputLock::forgetUnfinished(staged(suffix));
    }
}
