// Replacing a finished output by a staged one: the old type files go, the
// new data, index and companion files are renamed over the old ones, and the
// new type files come last (the database's own after its header's).
#include "DBReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "Debug.h"
#include "FileUtil.h"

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

bool isDataSuffix(const std::string &suffix) {
    return suffix.empty() || suffix == "_h";
}

// Split files name.first, name.first+1, ... up to the first gap.
void removeSplitFiles(const std::string &name, size_t first) {
    for (size_t k = first;; ++k) {
        const std::string split = name + "." + std::to_string(k);
        if (!present(split)) {
            return;
        }
        removeIfPresent(split);
    }
}

size_t splitCount(const std::string &name) {
    size_t count = 0;
    while (present(name + "." + std::to_string(count))) {
        ++count;
    }
    return count;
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

} // namespace

std::string DBReplace::stagedName(const std::string &name) {
    return FileUtil::stagingName(name);
}

std::string DBReplace::stagedIndexName(const std::string &data, const std::string &index) {
    return index == data + ".index" ? stagedName(data) + ".index" : stagedName(index);
}

void DBReplace::replace(const std::string &staged, const std::string &final, const std::vector<std::string> &suffixes,
                        bool clear, const std::vector<std::pair<std::string, std::string>> &extra) {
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
        if (isDataSuffix(suffix)) {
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
}
