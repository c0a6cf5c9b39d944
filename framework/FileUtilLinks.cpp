// Workflow run directories with their `latest` link, the relative and
// absolute symbolic links of database files, link resolution, deletion of
// temporary files, and the database questions answered from the file system:
// the type word in <db>.dbtype and the list of data files.
#include "FileUtil.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "Debug.h"
#include "Util.h"

namespace {
// Canonical absolute path, or an empty string when it cannot be resolved.
std::string resolve(const std::string &path) {
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::string();
    }
    std::string result(resolved);
    free(resolved);
    return result;
}

// True when `path` itself (not a link) is the same file as `fileStat`:
// replacing it by a link would delete the data the link is meant to reach.
bool isTheFileItself(const std::string &path, const struct stat &fileStat) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
        return false;
    }
    return st.st_dev == fileStat.st_dev && st.st_ino == fileStat.st_ino;
}
} // namespace

void FileUtil::checkPrivateDirectory(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        Debug(Debug::ERROR) << "Could not get path of " << path << "!\n";
        EXIT(EXIT_FAILURE);
    }
    // A run directory gets scripts that are executed and files that are
    // deleted: anyone else who can place entries in it (or a link in its
    // place) could have them overwrite or run what they choose.
    const char *problem = nullptr;
    if (S_ISLNK(st.st_mode)) {
        problem = "is a symbolic link";
    } else if (!S_ISDIR(st.st_mode)) {
        problem = "is not a directory";
    } else if (st.st_uid != geteuid()) {
        problem = "is owned by another user";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem = "is writable by other users";
    }
    if (problem != nullptr) {
        Debug(Debug::ERROR) << "Run directory " << path << " " << problem
                            << ". Remove it or choose another temporary directory.\n";
        EXIT(EXIT_FAILURE);
    }
}

std::string FileUtil::createTemporaryDirectory(const std::string &basePath, const std::string &hash) {
    if (!directoryExists(basePath.c_str())) {
        Debug(Debug::INFO) << "Path " << basePath << " does not exist or is not a directory.\n";
        if (!makeDir(basePath.c_str(), 0777)) {
            const int err = errno;
            Debug(Debug::ERROR) << "Cannot create temporary folder " << basePath << ": " << strerror(err) << "\n";
            EXIT(EXIT_FAILURE);
        }
        Debug(Debug::INFO) << "Created directory " << basePath << "\n";
    }
    const std::string runDir = basePath + "/" + hash;
    // Owner only: scripts and intermediates of a run are private to its user.
    struct stat st;
    const bool present = lstat(runDir.c_str(), &st) == 0;
    if ((present && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) ||
        (!present && !makeDir(runDir.c_str(), 0700) && errno != EEXIST)) {
        const int err = present ? ENOTDIR : errno;
        Debug(Debug::ERROR) << "Cannot create temporary subfolder " << runDir << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
    checkPrivateDirectory(runDir);
    // Only a link of this user is replaced: a file, a directory or another
    // user's entry named `latest` is not ours to delete.
    const std::string latest = basePath + "/latest";
    if (lstat(latest.c_str(), &st) == 0 && (!S_ISLNK(st.st_mode) || st.st_uid != geteuid())) {
        Debug(Debug::ERROR) << latest << " is not a link of this user to a run directory"
                            << ". Remove it or choose another temporary directory.\n";
        EXIT(EXIT_FAILURE);
    }
    symlinkAlias(runDir, "latest");
    return runDir;
}

std::string FileUtil::getHashFromSymLink(const std::string &linkPath) {
    return baseName(getRealPathFromSymLink(linkPath));
}

std::string FileUtil::getRealPathFromSymLink(const std::string &path) {
    const std::string resolved = resolve(path);
    if (resolved.empty()) {
        Debug(Debug::ERROR) << "Could not get path of " << path << "!\n";
        EXIT(EXIT_FAILURE);
    }
    return resolved;
}

void FileUtil::symlinkAlias(const std::string &file, const std::string &alias) {
    const std::string resolved = resolve(file);
    if (resolved.empty()) {
        Debug(Debug::ERROR) << "Could not get path of " << file << "!\n";
        EXIT(EXIT_FAILURE);
    }
    std::string directory = dirName(resolved);
    if (directory.empty()) {
        // A file directly below the root.
        directory = "/";
    }
    const std::string target = baseName(resolved);
    const std::string aliasPath = directory + "/" + alias;

    struct stat fileStat;
    if (stat(resolved.c_str(), &fileStat) == 0 && isTheFileItself(aliasPath, fileStat)) {
        Debug(Debug::ERROR) << "Could not create symlink of " << file << ": " << aliasPath << " is the file itself!\n";
        EXIT(EXIT_FAILURE);
    }
    if (symlinkExists(aliasPath) && ::remove(aliasPath.c_str()) != 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not delete " << aliasPath << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }

    const std::string previous = getCurrentWorkingDirectory();
    if (chdir(directory.c_str()) != 0) {
        Debug(Debug::ERROR) << "Could not change working directory to " << directory << "\n";
        EXIT(EXIT_FAILURE);
    }
    if (symlink(target.c_str(), alias.c_str()) != 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not create symlink of " << file << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
    if (chdir(previous.c_str()) != 0) {
        Debug(Debug::ERROR) << "Could not change working directory to " << previous << "\n";
        EXIT(EXIT_FAILURE);
    }
}

void FileUtil::symlinkAbs(const std::string &target, const std::string &link) {
    // Resolved before the old link goes: the target may be reached through it.
    const std::string resolvedTarget = resolve(target);
    if (resolvedTarget.empty()) {
        Debug(Debug::ERROR) << "Could not get realpath of " << target << "!\n";
        EXIT(EXIT_FAILURE);
    }
    if (fileExists(link.c_str())) {
        struct stat targetStat;
        if (stat(target.c_str(), &targetStat) == 0 && isTheFileItself(link, targetStat)) {
            Debug(Debug::ERROR) << "Could not create symlink of " << target << ": " << link << " is the file itself!\n";
            EXIT(EXIT_FAILURE);
        }
        remove(link.c_str());
    }
    const std::string resolvedDir = resolve(dirName(link));
    if (resolvedDir.empty()) {
        Debug(Debug::ERROR) << "Could not get realpath of " << link << "!\n";
        EXIT(EXIT_FAILURE);
    }
    const std::string linkPath = resolvedDir + "/" + baseName(link);
    if (symlink(resolvedTarget.c_str(), linkPath.c_str()) != 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not create symlink of " << target << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

void FileUtil::deleteTempFiles(const std::vector<std::string> &tmpFiles) {
    for (const std::string &name : tmpFiles) {
        Debug(Debug::INFO) << "Deleting " << name << "\n";
        if (std::remove(name.c_str()) != 0) {
            const int err = errno;
            Debug(Debug::ERROR) << "Could not delete " << name << ": " << strerror(err) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
}

int FileUtil::parseDbType(const char *db) {
    const std::string path = std::string(db) + ".dbtype";
    if (!fileExists(path.c_str())) {
        return 12;
    }
    const size_t size = getFileSize(path);
    if (size != 4) {
        Debug(Debug::ERROR) << "File size of " << path << " seems to be wrong!\n";
        Debug(Debug::ERROR) << "It should have 4 bytes but it has " << size << " bytes.";
        EXIT(EXIT_FAILURE);
    }
    FILE *file = fopen(path.c_str(), "r");
    if (file == nullptr) {
        Debug(Debug::ERROR) << "Could not open data file " << path << "!\n";
        EXIT(EXIT_FAILURE);
    }
    unsigned char bytes[4];
    if (fread(bytes, 1, 4, file) != 4) {
        Debug(Debug::ERROR) << "Could not read " << path << "!\n";
        EXIT(EXIT_FAILURE);
    }
    if (fclose(file) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << path << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    const uint32_t word = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                          (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int>(static_cast<int32_t>(word));
}

std::vector<std::string> FileUtil::findDatafiles(const char *db) {
    std::vector<std::string> files;
    const std::string base(db);
    for (size_t i = 0;; i++) {
        std::string candidate = base + "." + SSTR(i);
        if (!fileExists(candidate.c_str())) {
            break;
        }
        files.push_back(std::move(candidate));
    }
    if (files.empty() && fileExists(db)) {
        files.push_back(base);
    }
    return files;
}
