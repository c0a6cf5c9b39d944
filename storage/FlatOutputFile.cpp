// Staged placement of the flat outputs that modules write themselves.
#include "FlatOutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "DBReplace.h"
#include "DBWriter.h"
#include "Debug.h"
#include "FileUtil.h"
#include "OutputLock.h"
#include "RunOwnership.h"

namespace {
// The outputs this process is writing: one name given for two outputs (the
// key lists of diffseqdbs, say) would stage both in one file.
std::mutex writingMutex;
std::set<std::string> &writing() {
    static std::set<std::string> *names = new std::set<std::string>();
    return *names;
}
} // namespace

FlatOutputFile::FlatOutputFile(const std::string &path)
    : path(path), written(path), staged(false), locked(false), made(false), device(0), inode(0) {
    DBWriter::refuseDirectoryOutput(path.c_str());
    // Renaming a file over a link or a device would replace the entry
    // instead of writing to what it names.
    if (FileUtil::writtenThrough(path.c_str())) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(writingMutex);
        if (!writing().insert(path).second) {
            Debug(Debug::ERROR) << "Output " << path << " is named for two outputs; choose another output name\n";
            EXIT(EXIT_FAILURE);
        }
    }
    OutputLock::acquire(path);
    locked = true;
    staged = true;
    written = DBReplace::stagedName(path);
}

FlatOutputFile::~FlatOutputFile() {
    // Not placed: the module gave up (returned a failure). What it staged
    // goes before the lock, which would otherwise stay for it.
    if (staged && made) {
        unlink(written.c_str());
        OutputLock::forgetUnfinished(written);
    }
    if (locked) {
        OutputLock::release(path);
        std::lock_guard<std::mutex> guard(writingMutex);
        writing().erase(path);
    }
}

void FlatOutputFile::opened(int fd) {
    if (!staged) {
        return;
    }
    OutputLock::noteUnfinished(written);
    made = true;
    struct stat st;
    if (fstat(fd, &st) == 0) {
        device = static_cast<uint64_t>(st.st_dev);
        inode = static_cast<uint64_t>(st.st_ino);
    }
}

int FlatOutputFile::openDescriptor() {
    if (staged) {
        // A file a killed run left under the staging name (its lock file
        // says so; the argument checks refuse any other) is started anew, and
        // a link there is never followed.
        if (unlink(written.c_str()) != 0 && errno != ENOENT) {
            return -1;
        }
    }
    const int fd = FileUtil::openFlatOutputDescriptor(written.c_str());
    if (fd != -1) {
        opened(fd);
    }
    return fd;
}

FILE *FlatOutputFile::open() {
    const int fd = openDescriptor();
    FILE *stream = fd == -1 ? nullptr : fdopen(fd, "w");
    if (stream == nullptr) {
        const int error = errno;
        if (fd != -1) {
            ::close(fd);
        }
        Debug(Debug::ERROR) << "Could not open " << written << " for writing: " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    return stream;
}

void FlatOutputFile::close(FILE *stream) {
    // The message names the output the user gave, not its staging name.
    FileUtil::closeFlatOutputOrDie(stream, path.c_str());
    place();
}

void FlatOutputFile::place() {
    moveIntoPlace();
    unlock();
}

void FlatOutputFile::placeTogether(const std::vector<FlatOutputFile *> &outputs) {
    std::vector<FlatOutputFile *> staged;
    for (FlatOutputFile *output : outputs) {
        if (output->staged) {
            staged.push_back(output);
        }
    }
    // Each one's mark stands from before the first rename to after the last:
    // what a kill leaves in between says that the set is not whole, and a
    // rerun renames the newer set in and takes the marks away.
    if (staged.size() > 1) {
        for (FlatOutputFile *output : staged) {
            DBReplace::mark(output->path);
        }
    }
    for (FlatOutputFile *output : staged) {
        output->moveIntoPlace();
    }
    if (staged.size() > 1) {
        for (size_t i = staged.size(); i-- > 0;) {
            DBReplace::unmark(staged[i]->path);
        }
    }
    for (FlatOutputFile *output : outputs) {
        output->unlock();
    }
}

void FlatOutputFile::moveIntoPlace() {
    if (!staged) {
        return;
    }
    // A step of a workflow run that was given up and made anew leaves the
    // name to the rerun.
    RunOwnership::checkStillCurrent();
    struct stat st;
    if (lstat(written.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_dev) != device ||
        static_cast<uint64_t>(st.st_ino) != inode) {
        // Whatever is at the staging name now is not this run's to remove.
        OutputLock::forgetUnfinished(written);
        Debug(Debug::ERROR) << "Output file " << written << " of output " << path
                            << " was moved or removed by another process while it was written\n";
        EXIT(EXIT_FAILURE);
    }
    if (rename(written.c_str(), path.c_str()) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Could not move " << written << " to " << path << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    OutputLock::forgetUnfinished(written);
    staged = false;
    written = path;
}

void FlatOutputFile::unlock() {
    if (!locked) {
        return;
    }
    OutputLock::release(path);
    locked = false;
    std::lock_guard<std::mutex> guard(writingMutex);
    writing().erase(path);
}
