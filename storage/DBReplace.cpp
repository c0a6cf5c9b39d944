// Replacing a finished output by a staged one: the replacement mark goes
// up, the old type files go, the new data, index and companion files are
// renamed over the old ones, the new type files come (the database's own
// after its header's) and the mark goes last.
#include "DBReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Debug.h"
#include "ReplaceMarker.h"

namespace {

// lstat: a link (link mode data, companion links) counts as itself.
bool present(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void removeIfPresent(const std::string &path) {
    if (present(path) && unlink(path.c_str()) != 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not remove " << path << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

void renameOrDie(const std::string &from, const std::string &to) {
    if (rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not move " << from << " to " << to << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

bool endsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isTypeSuffix(const std::string &suffix) {
    return endsWith(suffix, ".dbtype");
}

size_t splitCount(const std::string &name, size_t first = 0) {
    size_t count = first;
    while (present(name + "." + std::to_string(count))) {
        ++count;
    }
    return count;
}

// Split files name.first, name.first+1, ... up to the first gap, the last
// first: a replacement stopped on the way leaves no gap, so that its rerun
// finds (and removes) the rest.
void removeSplitFiles(const std::string &name, size_t first) {
    for (size_t k = splitCount(name, first); k-- > first;) {
        removeIfPresent(name + "." + std::to_string(k));
    }
}

// The data of final becomes that of staged, whether either is one file or
// split files; the other layout's files of final go.
void replaceData(const std::string &staged, const std::string &final, bool clear) {
    const size_t splits = splitCount(staged);
    if (splits > 0) {
        for (size_t k = 0; k < splits; ++k) {
            renameOrDie(staged + "." + std::to_string(k), final + "." + std::to_string(k));
        }
        removeSplitFiles(final, splits);
        removeIfPresent(final);
        // A plain file left by an earlier, killed build under the staged name.
        removeIfPresent(staged);
    } else if (present(staged)) {
        renameOrDie(staged, final);
        removeSplitFiles(final, 0);
    } else if (clear) {
        removeIfPresent(final);
        removeSplitFiles(final, 0);
    }
}

void replaceFile(const std::string &staged, const std::string &final, bool clear) {
    if (present(staged)) {
        renameOrDie(staged, final);
    } else if (clear) {
        removeIfPresent(final);
    }
}

// The mark of name, holding text (empty, or the name of a database moved in).
void createMark(const std::string &name, const std::string &text = std::string()) {
    const std::string mark = ReplaceMarker::markName(name);
    const int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd != -1 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd != -1 && close(fd) != 0) {
        written = false;
    }
    if (!written) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not create " << mark << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

} // namespace

std::string DBReplace::stagedName(const std::string &name) {
    return ReplaceMarker::stagedName(name);
}

std::string DBReplace::stagedIndexName(const std::string &data, const std::string &index) {
    return index == data + ".index" ? stagedName(data) + ".index" : stagedName(index);
}

namespace {
bool isDirectory(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory at a name of the final output would stop the replacement half
// way, the older output already partly replaced: refused before anything
// changes.
void refuseDirectories(const std::string &staged, const std::string &final, const std::vector<std::string> &names,
                       const std::function<bool(const std::string &)> &isData,
                       const std::vector<std::pair<std::string, std::string>> &extra) {
    std::vector<std::string> paths;
    for (const std::string &suffix : names) {
        paths.push_back(final + suffix);
        if (isData(suffix)) {
            const size_t splits = std::max(splitCount(staged + suffix), splitCount(final + suffix));
            for (size_t k = 0; k < splits; ++k) {
                paths.push_back(final + suffix + "." + std::to_string(k));
            }
        }
    }
    for (const std::pair<std::string, std::string> &file : extra) {
        paths.push_back(file.second);
    }
    for (const std::string &path : paths) {
        if (isDirectory(path)) {
            Debug(Debug::ERROR) << "Output " << path << " is a directory; choose another output name\n";
            EXIT(EXIT_FAILURE);
        }
    }
}

// replace() and replaceSet(): the data suffixes name the databases of the
// output, each marked for the whole step.
void replaceMarked(const std::string &staged, const std::string &final, const std::vector<std::string> &suffixes,
                   const std::vector<std::string> &databases, bool clear,
                   const std::vector<std::pair<std::string, std::string>> &extra) {
    const auto isData = [&databases](const std::string &suffix) {
        return std::find(databases.begin(), databases.end(), suffix) != databases.end();
    };
    refuseDirectories(staged, final, suffixes, isData, extra);
    // Every database of the output (its own and its header's) is marked
    // before anything of it changes: no reader takes the mix of old and new
    // files on the way, or what a killed run leaves.
    const bool wasMarked = ReplaceMarker::marked(final);
    bool header = false;
    std::vector<std::string> marks;
    for (const std::string &suffix : suffixes) {
        header = header || suffix == "_h";
        if (isData(suffix)) {
            marks.push_back(final + suffix);
            createMark(final + suffix);
        }
    }
    // The database's own type file goes first and comes back last.
    std::vector<std::string> types;
    for (const std::string &suffix : suffixes) {
        if (suffix == ".dbtype") {
            types.insert(types.begin(), suffix);
        } else if (isTypeSuffix(suffix)) {
            types.push_back(suffix);
        }
    }
    for (const std::string &suffix : types) {
        removeIfPresent(final + suffix);
    }
    for (const std::string &suffix : suffixes) {
        if (isData(suffix)) {
            replaceData(staged + suffix, final + suffix, clear);
        } else if (!isTypeSuffix(suffix)) {
            replaceFile(staged + suffix, final + suffix, clear);
        }
    }
    for (const std::pair<std::string, std::string> &file : extra) {
        replaceFile(file.first, file.second, clear);
    }
    for (size_t i = types.size(); i-- > 0;) {
        replaceFile(staged + types[i], final + types[i], false);
    }
    if (wasMarked && !header) {
        DBReplace::dropHeaderRemnant(final);
    }
    for (size_t i = marks.size(); i-- > 0;) {
        removeIfPresent(ReplaceMarker::markName(marks[i]));
    }
}
} // namespace

void DBReplace::replace(const std::string &staged, const std::string &final, const std::vector<std::string> &suffixes,
                        bool clear, const std::vector<std::pair<std::string, std::string>> &extra) {
    replaceMarked(staged, final, suffixes, {"", "_h"}, clear, extra);
}

void DBReplace::replaceSet(const std::string &staged, const std::string &final,
                           const std::vector<std::string> &databases, const std::vector<std::string> &files) {
    std::vector<std::string> suffixes = databases;
    suffixes.insert(suffixes.end(), files.begin(), files.end());
    replaceMarked(staged, final, suffixes, databases, true, {});
}

void DBReplace::mark(const std::string &name) {
    createMark(name);
}

void DBReplace::markMove(const std::string &source, const std::string &name, size_t splits) {
    createMark(name, source + "\n" + std::to_string(splits) + "\n");
}

namespace {
// The text of the mark of name; false when there is none.
bool markText(const std::string &name, std::string &text) {
    std::ifstream mark(ReplaceMarker::markName(name), std::ios::binary);
    if (!mark) {
        return false;
    }
    std::stringstream content;
    content << mark.rdbuf();
    text = content.str();
    return true;
}

const char movedOutHead[] = "moved to\n";
} // namespace

void DBReplace::dropHeaderRemnant(const std::string &name) {
    const std::string header = name + "_h";
    std::string text;
    if (!markText(header, text) || !text.empty()) {
        return;
    }
    removeIfPresent(header + ".dbtype");
    removeSplitFiles(header, 0);
    removeIfPresent(header);
    removeIfPresent(header + ".index");
    unmark(header);
}

void DBReplace::markMovedOut(const std::string &source, const std::string &dst) {
    createMark(source, movedOutHead + dst + "\n");
}

bool DBReplace::markedAsMovedOut(const std::string &source, std::string &dst) {
    std::string text;
    const size_t head = sizeof(movedOutHead) - 1;
    if (!markText(source, text) || text.compare(0, head, movedOutHead) != 0 || text.size() < head + 2 ||
        text.back() != '\n') {
        return false;
    }
    dst = text.substr(head, text.size() - head - 1);
    return true;
}

bool DBReplace::markedByMove(const std::string &source, const std::string &name, size_t &splits) {
    std::string text;
    if (!markText(name, text)) {
        return false;
    }
    const std::string head = source + "\n";
    if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + 2 || text.back() != '\n') {
        return false;
    }
    const std::string count = text.substr(head.size(), text.size() - head.size() - 1);
    if (count.find_first_not_of("0123456789") != std::string::npos || count.size() > 9) {
        return false;
    }
    splits = static_cast<size_t>(std::stoul(count));
    return true;
}

void DBReplace::unmark(const std::string &name) {
    removeIfPresent(ReplaceMarker::markName(name));
}
