// Whole-database file operations: copy, link, alias, move and remove a
// database with the companions chosen by a DBFiles mask, and the renaming of
// data files that the writer uses to hand over its output.
#include "DBReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DBReplace.h"
#include "Debug.h"
#include "FileUtil.h"
#include "OutputLock.h"
#include "Parameters.h"
#include "ReplaceMarker.h"

namespace {

struct CompanionRow {
    DBFiles::Files bit;
    const char *suffix;
};

// Table order is processing order; bit 0x800 selects two files.
const CompanionRow companionRows[] = {
    {DBFiles::IndexFile, ".index"},
    {DBFiles::DbtypeFile, ".dbtype"},
    {DBFiles::HeaderData, "_h"},
    {DBFiles::HeaderIndex, "_h.index"},
    {DBFiles::HeaderDbtype, "_h.dbtype"},
    {DBFiles::LookupFile, ".lookup"},
    {DBFiles::SourceFile, ".source"},
    {DBFiles::TaxonomyMapping, "_mapping"},
    {DBFiles::TaxonomyNames, "_names.dmp"},
    {DBFiles::TaxonomyNodes, "_nodes.dmp"},
    {DBFiles::TaxonomyMerged, "_merged.dmp"},
    {DBFiles::TaxonomyMerged, "_taxonomy"},
    {DBFiles::Ca3mData, "_ca3m.ffdata"},
    {DBFiles::Ca3mIndex, "_ca3m.ffindex"},
    {DBFiles::Ca3mSequenceData, "_sequence.ffdata"},
    {DBFiles::Ca3mSequenceIndex, "_sequence.ffindex"},
    {DBFiles::Ca3mHeaderData, "_header.ffdata"},
    {DBFiles::Ca3mHeaderIndex, "_header.ffindex"},
};

// The taxonomy companions hold keys of their database, and the compressed-A3M
// triple is stored entirely under suffixes of its name: they go wherever the
// database goes, so that a later database of the same name never picks up
// the mapping (or the MSAs) of an earlier one.
const char *const unitSuffixes[] = {"_mapping",          "_names.dmp",     "_nodes.dmp",     "_merged.dmp",
                                    "_taxonomy",         "_ca3m.ffdata",   "_ca3m.ffindex",  "_sequence.ffdata",
                                    "_sequence.ffindex", "_header.ffdata", "_header.ffindex"};

void moveFile(const std::string &from, const std::string &to) {
    FileUtil::move(from.c_str(), to.c_str());
}

void removeIfPresent(const std::string &path) {
    if (FileUtil::symlinkExists(path)) {
        FileUtil::remove(path.c_str());
    }
}

// The data files of db as its removal sees them: a link counts whether or
// not it still reaches a file (split pieces link to their source's data,
// which may be removed first), so that none is left behind to make the name
// look like someone else's link.
std::vector<std::string> dataFileEntries(const std::string &db) {
    std::vector<std::string> files;
    for (size_t k = 0; FileUtil::symlinkExists(db + "." + std::to_string(k)); ++k) {
        files.push_back(db + "." + std::to_string(k));
    }
    if (files.empty() && FileUtil::symlinkExists(db)) {
        files.push_back(db);
    }
    return files;
}

// Moves a companion, or (with clear) deletes the destination's own copy of it
// when the source has none: the destination then describes the moved
// database only.
void moveOrClear(const std::string &from, const std::string &to, bool clear) {
    if (FileUtil::fileExists(from.c_str())) {
        moveFile(from, to);
    } else if (clear) {
        removeIfPresent(to);
    }
}

bool allDigits(const std::string &text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

namespace {
// realpath of the folder plus the last component as written: two names that
// reach the same directory entry, without following a link at the end.
std::string entryPath(const std::string &path) {
    char *folder = realpath(FileUtil::dirName(path).c_str(), nullptr);
    if (folder == nullptr) {
        return std::string();
    }
    std::string result = std::string(folder) + "/" + FileUtil::baseName(path);
    free(folder);
    return result;
}

bool sameInode(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void refuseSelf(const std::string &from, const std::string &to) {
    Debug(Debug::ERROR) << "Could not copy, link or alias " << from << " to " << to
                        << ": both name the same file, the database would be lost!\n";
    EXIT(EXIT_FAILURE);
}

// Checks run over every file before the first one is touched, so that a
// database given as its own destination is refused whole instead of being
// half replaced: a copy onto a file that is (or links to) the source, a link
// over the source itself or over the very entry the source name reaches.
void checkCopyOp(const std::string &from, const std::string &to) {
    struct stat a, b;
    if (stat(from.c_str(), &a) == 0 && stat(to.c_str(), &b) == 0 && sameInode(a, b)) {
        refuseSelf(from, to);
    }
}
void checkLinkOp(const std::string &from, const std::string &to) {
    struct stat a, b;
    if (stat(from.c_str(), &a) == 0 && lstat(to.c_str(), &b) == 0 && !S_ISLNK(b.st_mode) && sameInode(a, b)) {
        refuseSelf(from, to);
    }
    const std::string entry = entryPath(to);
    if (!entry.empty() && entry == entryPath(from)) {
        refuseSelf(from, to);
    }
}
void checkAliasOp(const std::string &from, const std::string &to) {
    char *real = realpath(from.c_str(), nullptr);
    if (real == nullptr) {
        return;
    }
    const std::string resolved(real);
    free(real);
    checkLinkOp(resolved, FileUtil::dirName(resolved) + "/" + to);
}

} // namespace

std::vector<std::string> dbFileSuffixes(DBFiles::Files files) {
    std::vector<std::string> suffixes;
    if (files & DBFiles::DataFiles) {
        suffixes.emplace_back("");
    }
    for (const CompanionRow &row : companionRows) {
        if (files & row.bit) {
            suffixes.emplace_back(row.suffix);
        }
    }
    return suffixes;
}

void removeStaleSplitFiles(const std::string &name, size_t firstNumber) {
    size_t end = firstNumber;
    while (FileUtil::fileExists((name + "." + std::to_string(end)).c_str())) {
        ++end;
    }
    // The last first: a run stopped on the way leaves no gap, so that the
    // rest is found (and removed) again.
    for (size_t k = end; k-- > firstNumber;) {
        FileUtil::remove((name + "." + std::to_string(k)).c_str());
    }
}

namespace {

typedef std::vector<std::pair<std::string, std::string>> FilePairs;

// The data of db: one file (as outDb) or split files db.0, db.1, ... (as
// outDb.0, ...), each with its name under outDb. Returns the number of split
// files (0 for one data file or none); data: whether db has data.
size_t addDataFiles(const std::string &db, const std::string &outDb, FilePairs &pairs, bool &data) {
    std::vector<std::string> names = FileUtil::findDatafiles(db.c_str());
    data = !names.empty();
    if (names.size() == 1 && names[0] == db) {
        pairs.emplace_back(names[0], outDb);
        return 0;
    }
    for (const std::string &name : names) {
        size_t dot = name.find_last_of('.');
        if (dot == std::string::npos) {
            Debug(Debug::ERROR) << "File extension was not found but it is expected to be there!\n"
                                << "Filename: " << name << ".\n";
            EXIT(EXIT_FAILURE);
        }
        pairs.emplace_back(name, outDb + name.substr(dot));
    }
    return names.size();
}

// The files of db that the mask selects, each with its name under outDb.
// splits, data: those of addDataFiles for the data (0 and false when the mask
// leaves the data out); headerSplits likewise for the header data, which is
// split as well in a database that links one file per input.
FilePairs filesOf(const std::string &db, const std::string &outDb, DBFiles::Files files, size_t &splits, bool &data,
                  size_t &headerSplits, bool &headerData) {
    FilePairs pairs;
    splits = 0;
    data = false;
    headerSplits = 0;
    headerData = false;
    // A half-replaced source holds no whole version to pass on.
    if (files & DBFiles::DataFiles) {
        ReplaceMarker::refuseMarked(db);
    }
    if (files & DBFiles::HeaderData) {
        ReplaceMarker::refuseMarked(db + "_h");
    }
    // Nor one whose taxonomy files are half replaced: passed on without
    // their marks they would be an unmarked mix.
    if (files &
        (DBFiles::TaxonomyMapping | DBFiles::TaxonomyNames | DBFiles::TaxonomyNodes | DBFiles::TaxonomyMerged)) {
        Parameters::refuseMarkedTaxDb(db);
    }
    if (files & DBFiles::DataFiles) {
        splits = addDataFiles(db, outDb, pairs, data);
    }
    for (const CompanionRow &row : companionRows) {
        if (!(files & row.bit)) {
            continue;
        }
        if (row.bit == DBFiles::HeaderData) {
            headerSplits = addDataFiles(db + row.suffix, outDb + row.suffix, pairs, headerData);
            continue;
        }
        std::string from = db + row.suffix;
        if (FileUtil::fileExists(from.c_str())) {
            pairs.emplace_back(from, outDb + row.suffix);
        }
    }
    return pairs;
}

// Every pair passes its check before the first file is made, so that a
// refusal changes nothing.
void checkAll(const FilePairs &pairs, void (*check)(const std::string &, const std::string &)) {
    for (const std::pair<std::string, std::string> &file : pairs) {
        check(file.first, file.second);
    }
}

// What a file operation does at its destination, for its messages.
struct Action {
    const char *verb;
    const char *done;
};
const Action moveAction = {"move", "moved"};
const Action copyAction = {"copy", "copied"};
const Action linkAction = {"link", "linked"};
const Action aliasAction = {"alias", "aliased"};

// A directory where a file of the destination goes stops a rename, link or
// removal half way, after older files were already replaced or removed:
// every name the operation may touch (the files of pairs, the destination
// under each of suffixes, the split files of its data suffixes) is checked
// before the first file changes.
void refuseDirectoryDestinations(const FilePairs &pairs, const std::string &dst,
                                 const std::vector<std::string> &suffixes, const std::string &src,
                                 const Action &action) {
    std::vector<std::string> names;
    for (const std::pair<std::string, std::string> &file : pairs) {
        names.push_back(file.second);
    }
    for (const std::string &suffix : suffixes) {
        names.push_back(dst + suffix);
        if (suffix.empty() || suffix == "_h") {
            struct stat st;
            for (size_t k = 0; lstat((dst + suffix + "." + std::to_string(k)).c_str(), &st) == 0; ++k) {
                names.push_back(dst + suffix + "." + std::to_string(k));
            }
        }
    }
    for (const std::string &name : names) {
        struct stat st;
        if (lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            Debug(Debug::ERROR) << "Cannot " << action.verb << " " << src << " to " << dst << ": " << name
                                << " is a directory. Nothing was " << action.done << " and " << dst
                                << " stays as it is\n";
            EXIT(EXIT_FAILURE);
        }
    }
}

bool sourceExists(const std::string &db) {
    return !FileUtil::findDatafiles(db.c_str()).empty() || FileUtil::fileExists((db + ".index").c_str());
}

} // namespace

namespace {

// A database made anew by links (lndb, aliasdb) over one that a stopped
// replacement left marked is whole now: its marks go, and a marked header
// database the links did not replace goes with them. A header database
// linked beside an output (the companions of its input) is whole as well.
void clearLinkedMarks(const std::string &name, bool data, bool headerData) {
    if (headerData) {
        DBReplace::unmark(name + "_h");
    }
    if (!data) {
        return;
    }
    if (!headerData && ReplaceMarker::marked(name)) {
        DBReplace::dropHeaderRemnant(name);
    }
    DBReplace::unmark(name);
}

// The files of a source that is a link (lndb) lie in another folder, and
// so does the alias: a database of the alias's name beside the source's
// link is not replaced. When a stopped run left that one half replaced, its
// readers refuse it still: say so.
void warnAliasElsewhere(const std::string &db, const std::string &alias, const std::string &folder) {
    char *real = realpath(FileUtil::dirName(db).c_str(), nullptr);
    if (real == nullptr) {
        return;
    }
    const std::string sourceFolder(real);
    free(real);
    const std::string beside = FileUtil::dirName(db) + "/" + alias;
    if (sourceFolder != folder && ReplaceMarker::marked(beside)) {
        Debug(Debug::WARNING) << "The alias " << alias << " of " << db << " is made in " << folder
                              << ", the folder that holds its files; " << beside
                              << " is not replaced and stays only partly replaced. Run the step that writes it "
                              << "again, or rmdb " << beside << "\n";
    }
}

// Copies the files of db (pairs, as filesOf gives them) under the staging
// name of outDb and then puts them in place together: an older database of
// that name stays whole until the copy is complete (a full disk fails it half
// way). Returns the names of outDb the copy added.
std::vector<std::string> copyStaged(const FilePairs &pairs, const std::string &db, const std::string &outDb,
                                    DBFiles::Files files) {
    const std::string staged = DBReplace::stagedName(outDb);
    std::vector<std::string> created;
    for (const std::pair<std::string, std::string> &file : pairs) {
        const std::string to = staged + file.second.substr(outDb.size());
        // A link a stopped run left there is replaced, not written through.
        if (FileUtil::symlinkExists(to)) {
            FileUtil::remove(to.c_str());
        }
        OutputLock::noteUnfinished(to);
        FileUtil::copyFile(file.first, to);
        if (!FileUtil::symlinkExists(file.second)) {
            created.push_back(file.second);
        }
    }
    // Copied by name after a run of this process read db: the copy holds the
    // version read, or nothing replaces the destination.
    if (!DBReaderVersions::stillAsRead(db)) {
        DBReaderVersions::failReplaced(db);
    }
    // A copy is the whole database: companions the source lacks do not
    // survive from whatever was stored under the destination name before.
    DBReplace::replace(staged, outDb, dbFileSuffixes(files), sourceExists(db));
    for (const std::pair<std::string, std::string> &file : pairs) {
        OutputLock::forgetUnfinished(staged + file.second.substr(outDb.size()));
    }
    return created;
}

// Whether FileUtil::move would rename every file (rather than copy it).
bool renamesAll(const FilePairs &pairs, const std::string &outDb) {
    struct stat folder;
    if (stat(FileUtil::dirName(outDb).c_str(), &folder) != 0) {
        return true;
    }
    for (const std::pair<std::string, std::string> &file : pairs) {
        struct stat source;
        if (stat(file.first.c_str(), &source) == 0 && source.st_dev != folder.st_dev) {
            return false;
        }
    }
    return true;
}

} // namespace

template <typename T> void DBReader<T>::copyDb(const std::string &db, const std::string &outDb, DBFiles::Files files) {
    OutputLockGuard lock(outDb);
    OutputLock::refuseIfBeingWritten(db);
    size_t splits, headerSplits;
    bool data, headerData;
    const FilePairs pairs = filesOf(db, outDb, files, splits, data, headerSplits, headerData);
    checkAll(pairs, checkCopyOp);
    refuseDirectoryDestinations(pairs, outDb, dbFileSuffixes(files), db, copyAction);
    const std::vector<std::string> created = copyStaged(pairs, db, outDb, files);
    // What the copy added belongs to the run's output: a run that fails
    // afterwards removes it.
    for (const std::string &name : created) {
        OutputLock::noteUnfinished(name);
    }
}

template <typename T>
void DBReader<T>::softlinkDb(const std::string &db, const std::string &outDb, DBFiles::Files files) {
    OutputLockGuard lock(outDb);
    OutputLock::refuseIfBeingWritten(db);
    size_t splits, headerSplits;
    bool data, headerData;
    FilePairs pairs = filesOf(db, outDb, files, splits, data, headerSplits, headerData);
    checkAll(pairs, checkLinkOp);
    std::vector<std::string> splitSuffixes;
    if (data) {
        splitSuffixes.emplace_back("");
    }
    if (headerData) {
        splitSuffixes.emplace_back("_h");
    }
    refuseDirectoryDestinations(pairs, outDb, splitSuffixes, db, linkAction);
    // The type files last, the database's own at the very end: a run stopped
    // on the way leaves a link that no step takes for a whole database.
    const auto rank = [&outDb](const std::pair<std::string, std::string> &file) {
        const std::string &name = file.second;
        const bool type = name.size() >= 7 && name.compare(name.size() - 7, 7, ".dbtype") == 0;
        return name == outDb + ".dbtype" ? 2 : type ? 1 : 0;
    };
    std::stable_sort(pairs.begin(), pairs.end(),
                     [&rank](const std::pair<std::string, std::string> &a,
                             const std::pair<std::string, std::string> &b) { return rank(a) < rank(b); });
    for (const std::pair<std::string, std::string> &file : pairs) {
        FileUtil::symlinkAbs(file.first, file.second);
        // A link made here belongs to the run's output: a run that fails
        // afterwards removes it.
        OutputLock::noteUnfinished(file.second);
    }
    if (data) {
        removeStaleSplitFiles(outDb, splits);
    }
    if (headerData) {
        removeStaleSplitFiles(outDb + "_h", headerSplits);
    }
    // Linked by name after a run of this process read db (its header
    // database beside the output made from its entries): the links are of
    // the version read, or the run stops, the links go and so does the
    // output's type file, so that nothing takes the output for finished.
    if (!DBReaderVersions::stillAsRead(db)) {
        if (!(files & DBFiles::DbtypeFile)) {
            removeIfPresent(outDb + ".dbtype");
        }
        DBReaderVersions::failReplaced(db);
    }
    clearLinkedMarks(outDb, data, headerData);
}

template <typename T> void DBReader<T>::aliasDb(const std::string &db, const std::string &alias, DBFiles::Files files) {
    size_t splits, headerSplits;
    bool data, headerData;
    const FilePairs pairs = filesOf(db, alias, files, splits, data, headerSplits, headerData);
    checkAll(pairs, checkAliasOp);
    // Each alias is made in the folder that really holds its file.
    FilePairs aliases;
    for (const std::pair<std::string, std::string> &file : pairs) {
        char *real = realpath(file.first.c_str(), nullptr);
        if (real != nullptr) {
            aliases.emplace_back(file.first, FileUtil::dirName(real) + "/" + file.second);
            free(real);
        }
    }
    refuseDirectoryDestinations(aliases, alias, {}, db, aliasAction);
    for (const std::pair<std::string, std::string> &file : pairs) {
        FileUtil::symlinkAlias(file.first, file.second);
    }
    // The alias lies in the folder that really holds the source's data.
    if (data) {
        char *real = realpath(pairs.front().first.c_str(), nullptr);
        if (real != nullptr) {
            const std::string folder = FileUtil::dirName(real);
            free(real);
            clearLinkedMarks(folder + "/" + alias, data, headerData);
            warnAliasElsewhere(db, alias, folder);
        }
    }
}

template <typename T> void DBReader<T>::moveDatafiles(const std::vector<std::string> &files, const std::string &dst) {
    size_t nextNumber = 0;
    bool movedSplit = false;
    for (const std::string &name : files) {
        size_t dot = name.find_last_of('.');
        std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
        if (allDigits(ext)) {
            moveFile(name, dst + "." + ext);
            nextNumber = std::max<size_t>(nextNumber, std::stoull(ext) + 1);
            movedSplit = true;
        } else if (files.size() > 1) {
            Debug(Debug::ERROR) << "Both merged and unmerged database exist at the same path\n";
            EXIT(EXIT_FAILURE);
        } else {
            moveFile(name, dst);
            removeStaleSplitFiles(dst, 0);
        }
    }
    if (movedSplit) {
        removeStaleSplitFiles(dst, nextNumber);
    }
}

namespace {

// The companions a move takes along with the data and type file.
std::vector<std::string> movedCompanions() {
    std::vector<std::string> companions = {".index", ".lookup"};
    companions.insert(companions.end(), std::begin(unitSuffixes), std::end(unitSuffixes));
    return companions;
}

// Deletes what a move across file systems leaves of its source, the type
// file first and split data files from the last, so that what a kill leaves
// is no database and its rerun finds the rest; the source's mark goes last.
void removeMovedSource(const std::string &src) {
    removeIfPresent(src + ".dbtype");
    if (FileUtil::symlinkExists(src + ".0")) {
        removeStaleSplitFiles(src, 0);
    } else {
        removeIfPresent(src);
    }
    for (const std::string &suffix : movedCompanions()) {
        removeIfPresent(src + suffix);
    }
    DBReplace::unmark(src);
}

// A source with its index, type or lookup file but without data is what a
// stopped removal left, not a database: moving it would clear the
// destination.
void refuseRemnant(const std::string &src, const std::string &dst) {
    if (!FileUtil::findDatafiles(src.c_str()).empty()) {
        return;
    }
    for (const char *suffix : {".index", ".dbtype", ".lookup"}) {
        if (FileUtil::fileExists((src + suffix).c_str())) {
            Debug(Debug::ERROR) << "Database " << src
                                << " is not whole (its data file is missing): it is not moved and " << dst
                                << " stays as it is. rmdb " << src << " removes what is left of it\n";
            EXIT(EXIT_FAILURE);
        }
    }
}

// A move opens every file it moves (and the destination's folder) even
// where it renames them: one that cannot be opened would stop it after the
// destination was marked and its type file removed. All are opened first,
// so that such a refusal changes nothing.
void refuseUnreadable(const FilePairs &pairs, const std::string &src, const std::string &dst) {
    std::vector<std::string> names;
    for (const std::pair<std::string, std::string> &file : pairs) {
        names.push_back(file.first);
    }
    if (!pairs.empty()) {
        const std::string folder = FileUtil::dirName(dst);
        names.push_back(folder.empty() ? "/" : folder);
    }
    for (const std::string &name : names) {
        const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            Debug(Debug::ERROR) << "Cannot move " << src << " to " << dst << ": " << name << " cannot be read ("
                                << strerror(err) << "). Nothing was moved and " << dst << " stays as it is\n";
            EXIT(EXIT_FAILURE);
        }
        close(fd);
    }
}

} // namespace

template <typename T> void DBReader<T>::moveDb(const std::string &src, const std::string &dst) {
    OutputLockGuard lock(dst);
    // Never from under a run that is writing it; held, so that no run
    // starts writing it while it moves.
    OutputLock::refuseIfBeingWritten(src);
    OutputLockGuard sourceLock(src);
    // A move across file systems stopped while it removed the source: the
    // copy at its destination is whole, what is left here is removed.
    std::string movedTo;
    if (DBReplace::markedAsMovedOut(src, movedTo)) {
        if (movedTo != dst) {
            Debug(Debug::ERROR) << "Database " << src << " was moved to " << movedTo
                                << " already and only part of it is left here: it is not moved to " << dst << ". mvdb "
                                << src << " " << movedTo << " or rmdb " << src << " removes what is left of it\n";
            EXIT(EXIT_FAILURE);
        }
        removeMovedSource(src);
        return;
    }
    // A move of src into dst that was stopped half way (its mark names src
    // and the split count filesOf gave then): what is left of src goes
    // over, nothing of dst is cleared any more.
    size_t resumeSplits = 0;
    const bool resume = DBReplace::markedByMove(src, dst, resumeSplits);
    if (!resume) {
        refuseRemnant(src, dst);
    }
    // Across file systems a move is a copy: it is made under the staging
    // name and put in place whole, as cpdb does; then the source goes, its
    // type file first, under a mark of its own.
    const DBFiles::Files moved = DBFiles::DataFiles | DBFiles::IndexFile | DBFiles::DbtypeFile | DBFiles::LookupFile |
                                 DBFiles::TaxonomyMapping | DBFiles::TaxonomyNames | DBFiles::TaxonomyNodes |
                                 DBFiles::TaxonomyMerged | DBFiles::Ca3mData | DBFiles::Ca3mIndex |
                                 DBFiles::Ca3mSequenceData | DBFiles::Ca3mSequenceIndex | DBFiles::Ca3mHeaderData |
                                 DBFiles::Ca3mHeaderIndex;
    size_t splits, headerSplits;
    bool data, headerData;
    FilePairs pairs = filesOf(src, dst, moved, splits, data, headerSplits, headerData);
    refuseUnreadable(pairs, src, dst);
    // A source that is not there moves nothing: the destination is not looked at.
    if (!pairs.empty() || resume) {
        refuseDirectoryDestinations(pairs, dst, dbFileSuffixes(moved), src, moveAction);
    }
    if (!renamesAll(pairs, dst)) {
        copyStaged(pairs, src, dst, moved);
        DBReplace::markMovedOut(src, dst);
        removeMovedSource(src);
        return;
    }
    if (resume) {
        splits = resumeSplits;
    }
    std::vector<std::string> names = FileUtil::findDatafiles(src.c_str());
    // Moving a database that is not there changes nothing at the destination.
    const bool sourceExists = !names.empty() || FileUtil::fileExists((src + ".index").c_str());
    const bool moving = sourceExists || resume;
    const std::vector<std::string> companions = movedCompanions();
    if (moving) {
        // A destination left marked by a stopped replacement: its header
        // database's remnant goes before the mark changes hands.
        if (ReplaceMarker::marked(dst)) {
            DBReplace::dropHeaderRemnant(dst);
        }
        // The destination is marked over the whole move; its type file goes
        // first and the source's comes last, and what the source lacks is
        // cleared before the first rename.
        DBReplace::markMove(src, dst, splits);
        if (!resume || FileUtil::fileExists((src + ".dbtype").c_str())) {
            removeIfPresent(dst + ".dbtype");
        }
        if (!resume) {
            for (const std::string &suffix : companions) {
                if (!FileUtil::fileExists((src + suffix).c_str())) {
                    removeIfPresent(dst + suffix);
                }
            }
        }
    }
    if (resume) {
        names.clear();
        if (splits == 0 && FileUtil::symlinkExists(src)) {
            names.push_back(src);
        }
        for (size_t k = 0; k < splits; ++k) {
            if (FileUtil::symlinkExists(src + "." + std::to_string(k))) {
                names.push_back(src + "." + std::to_string(k));
            }
        }
    }
    if (splits == 0) {
        if (!names.empty()) {
            moveFile(src, dst);
        }
        if (!names.empty() || resume) {
            removeStaleSplitFiles(dst, 0);
        }
    } else {
        moveDatafiles(names, dst);
        removeStaleSplitFiles(dst, splits);
    }
    for (const std::string &suffix : companions) {
        moveOrClear(src + suffix, dst + suffix, false);
    }
    moveOrClear(src + ".dbtype", dst + ".dbtype", false);
    if (moving) {
        DBReplace::unmark(dst);
    }
}

template <typename T> void DBReader<T>::removeDb(const std::string &db) {
    // Never under a run that is writing it.
    OutputLockGuard lock(db);
    // The type file first: a removal stopped on the way leaves no database
    // that a workflow could take for a finished step.
    removeIfPresent(db + ".dbtype");
    // Split files from the last: a rerun finds the rest.
    const std::vector<std::string> names = dataFileEntries(db);
    for (size_t i = names.size(); i-- > 0;) {
        FileUtil::remove(names[i].c_str());
    }
    static const char *const suffixes[] = {".index", ".dbtype", ".source", ".lookup"};
    for (const char *suffix : suffixes) {
        removeIfPresent(db + suffix);
    }
    for (const char *suffix : unitSuffixes) {
        removeIfPresent(db + suffix);
    }
    // What runs that were stopped left under its staging name (a database
    // and its header database, thread files), and its replacement mark last.
    const std::string staged = DBReplace::stagedName(db);
    for (const std::string &base : {staged, staged + "_h"}) {
        for (const std::string &name : dataFileEntries(base)) {
            FileUtil::remove(name.c_str());
        }
        removeIfPresent(base);
        for (const char *suffix : suffixes) {
            removeIfPresent(base + suffix);
        }
        for (const char *suffix : unitSuffixes) {
            removeIfPresent(base + suffix);
        }
        for (size_t k = 0; FileUtil::symlinkExists(base + ".index." + std::to_string(k)); ++k) {
            FileUtil::remove((base + ".index." + std::to_string(k)).c_str());
        }
    }
    if (ReplaceMarker::marked(db)) {
        DBReplace::dropHeaderRemnant(db);
    }
    removeIfPresent(ReplaceMarker::markName(db));
}

template class DBReader<unsigned int>;
template class DBReader<std::string>;
