/*
 * Builds the mark's path from a database name, looks for it on disk and, when it is there, ends
 * the process. A probe of the output lock only picks which of two messages is printed.
 */
#include "ReplaceMarker.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Debug.h"

std::string ReplaceMarker::stagedName(const std::string &name) {
    return name + ".unfinished";
}

std::string ReplaceMarker::markName(const std::string &name) {
    return stagedName(name) + ".replacing";
}

bool ReplaceMarker::marked(const std::string &name) {
    struct stat st;
    // lstat does not follow links, so even a dangling symlink under this name counts as a mark.
    return lstat(markName(name).c_str(), &st) == 0;
}

void ReplaceMarker::refuseMarked(const std::string &name) {
    if (marked(name)) {
        failMarked(name);
    }
}

namespace {
bool (*heldHereCheck)(const std::string &) = nullptr;

// Whether another process holds the output lock of name: a writer holds it
// over the whole replacement, and the lock dies with its process.
bool lockedElsewhere(const std::string &name) {
    // flock ties a lock to one open of the file, so the probe below would clash even with this
    // process's own exclusive hold.
    if (heldHereCheck != nullptr && heldHereCheck(name)) {
        return false;
    }
    // Without O_CREAT, a probe leaves no new lock file behind.
    const int fd = open((name + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) {
        return false;
    }
    int result;
    do {
        // Shared, so that readers probing together do not take each other for a writer.
        result = flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // Taken before close, which may change errno.
    const bool busy = result != 0 && errno == EWOULDBLOCK;
    close(fd);
    return busy;
}
} // namespace

void ReplaceMarker::setHeldHere(bool (*heldHere)(const std::string &name)) {
    heldHereCheck = heldHere;
}

void ReplaceMarker::failMarked(const std::string &name) {
    if (lockedElsewhere(name)) {
        Debug(Debug::ERROR) << "Database " << name << " is only partly replaced (" << markName(name)
                            << " exists): another process is replacing it now (it holds " << name
                            << ".lock). Wait until that run has finished, then run this step again\n";
    } else {
        Debug(Debug::ERROR) << "Database " << name << " is only partly replaced (" << markName(name)
                            << " exists): the run that replaced it stopped before all its files were in place. "
                               "Run the step that writes "
                            << name << " again to finish it\n";
    }
    EXIT(EXIT_FAILURE);
}
