// Output locks: flock(2) on NAME.lock with a per-process hold count.
#include "OutputLock.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Debug.h"
#include "ReplaceMarker.h"
#include "Parameters.h"

namespace {
struct Hold {
    int fd;
    size_t count;
};

std::mutex holdsMutex;
std::map<std::string, Hold> holds;

struct Unfinished {
    std::string path;
    bool directory;
};
// In the order noted; guarded by holdsMutex.
std::vector<Unfinished> unfinished;

void removeDirectoryTree(const std::string &path) {
    DIR *dir = opendir(path.c_str());
    if (dir != nullptr) {
        while (const struct dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                ::unlink((path + "/" + name).c_str());
            }
        }
        closedir(dir);
    }
    ::rmdir(path.c_str());
}

// The lock file of an output stays while files of a killed run are left
// under the output's staging name: it tells the next run of the output that
// they are that run's, not the user's.
void removeLockFile(const std::string &dataFile) {
    struct stat st;
    for (const std::string &file : Parameters::stagingFiles(dataFile)) {
        if (::lstat(file.c_str(), &st) == 0) {
            return;
        }
    }
    ::unlink((dataFile + ".lock").c_str());
}

// Removes the unfinished files (when the run failed), then the lock files
// this process holds, then the scratch directories (a lock of an output
// collected there lives inside). The caller holds holdsMutex or the process
// is ending.
void removeHeldLockFiles(bool failed) {
    if (!failed) {
        unfinished.clear();
    }
    for (size_t i = unfinished.size(); i-- > 0;) {
        if (!unfinished[i].directory) {
            ::unlink(unfinished[i].path.c_str());
        }
    }
    for (const auto &hold : holds) {
        if (hold.second.fd != -1) {
            removeLockFile(hold.first);
        }
    }
    for (size_t i = unfinished.size(); i-- > 0;) {
        if (unfinished[i].directory) {
            removeDirectoryTree(unfinished[i].path);
        }
    }
    unfinished.clear();
}

// A run that ends through exit() or quick_exit() (a fatal error inside a
// parallel loop) leaves no lock file; one that fails also none of the files
// it noted as unfinished (the thread files of open writers, say).
void removeHeldLockFilesAtExit() {
    std::lock_guard<std::mutex> guard(holdsMutex);
    removeHeldLockFiles(processExitStatus() != 0);
}

void registerExitHandler() {
    static bool exitHandlerRegistered = false;
    if (!exitHandlerRegistered) {
        atProcessExit(removeHeldLockFilesAtExit);
        exitHandlerRegistered = true;
    }
}

void note(const std::string &path, bool directory) {
    std::lock_guard<std::mutex> guard(holdsMutex);
    registerExitHandler();
    for (const Unfinished &entry : unfinished) {
        if (entry.path == path) {
            return;
        }
    }
    unfinished.push_back(Unfinished{path, directory});
}

// role: "Output" for what this run writes, "Input" for a database it only
// reads (the source of a copy, link or move).
[[noreturn]] void failBusy(const std::string &dataFile, const std::string &lockName, const char *role = "Output",
                           const char *advice = "wait for it to finish or choose another output name") {
    removeHeldLockFiles(true);
    Debug(Debug::ERROR) << role << " " << dataFile << " is being written by another process (lock file " << lockName
                        << " is held); " << advice << "\n";
    std::cerr.flush();
    fflush(stderr);
    _exit(EXIT_FAILURE);
}

// The lock descriptor, -1 when the lock file cannot be created.
int lockFile(const std::string &dataFile, const std::string &lockName) {
    for (;;) {
        const int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd == -1) {
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EINTR) {
                continue;
            }
            failBusy(dataFile, lockName);
        }
        // The previous holder may have removed the name between our open and
        // our lock: the lock is then on a file nobody else opens; retry.
        struct stat held;
        struct stat named;
        if (fstat(fd, &held) == 0 && ::stat(lockName.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            return fd;
        }
        ::close(fd);
    }
}
} // namespace

namespace {
bool heldHere(const std::string &dataFile) {
    std::lock_guard<std::mutex> guard(holdsMutex);
    return holds.count(dataFile) > 0;
}
} // namespace

void OutputLock::acquire(const std::string &dataFile) {
    ReplaceMarker::setHeldHere(heldHere);
    std::lock_guard<std::mutex> guard(holdsMutex);
    auto it = holds.find(dataFile);
    if (it != holds.end()) {
        ++it->second.count;
        return;
    }
    registerExitHandler();
    const int fd = lockFile(dataFile, dataFile + ".lock");
    holds.emplace(dataFile, Hold{fd, 1});
}

void OutputLock::acquireForScript(const std::string &dataFile) {
    acquire(dataFile);
    int fd;
    {
        std::lock_guard<std::mutex> guard(holdsMutex);
        fd = holds[dataFile].fd;
    }
    if (fd != -1 && fcntl(fd, F_SETFD, 0) != 0) {
        Debug(Debug::ERROR) << "Could not keep the lock file " << dataFile << ".lock open for the workflow\n";
        EXIT(EXIT_FAILURE);
    }
}

void OutputLock::release(const std::string &dataFile) {
    std::lock_guard<std::mutex> guard(holdsMutex);
    auto it = holds.find(dataFile);
    if (it == holds.end() || --it->second.count > 0) {
        return;
    }
    if (it->second.fd != -1) {
        // Unlink while still holding the lock, so that a writer that opened
        // the old file sees the name change and retries on a fresh one.
        removeLockFile(dataFile);
        ::close(it->second.fd);
    }
    holds.erase(it);
}

void OutputLock::refuseIfBeingWritten(const std::string &dataFile) {
    std::lock_guard<std::mutex> guard(holdsMutex);
    if (holds.count(dataFile) > 0) {
        return;
    }
    const std::string lockName = dataFile + ".lock";
    const int fd = ::open(lockName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) {
        return;
    }
    // A shared lock is refused only while a writer holds the exclusive one.
    int result;
    do {
        result = flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    if (result != 0 && error == EWOULDBLOCK) {
        failBusy(dataFile, lockName, "Input", "wait for it to finish");
    }
}

void OutputLock::noteUnfinished(const std::string &path) {
    note(path, false);
}

void OutputLock::noteUnfinishedDirectory(const std::string &path) {
    note(path, true);
}

void OutputLock::forgetUnfinished(const std::string &path) {
    std::lock_guard<std::mutex> guard(holdsMutex);
    for (size_t i = unfinished.size(); i-- > 0;) {
        if (unfinished[i].path == path) {
            unfinished.erase(unfinished.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}
