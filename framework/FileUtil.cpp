// Ordinary file and directory operations: queries, opening, deletion,
// copying, moving, whole-file writing and mapping, the working directory, the
// open-file limit and file name cleaning. Failures end the process with an
// error line and status 1.
#include "FileUtil.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Debug.h"
#include "Util.h"

namespace {
// An inode number is unique only within one file system, so the device has to match as well.
bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `path` exists (following links) and is the file `st` describes.
bool namesFile(const char *path, const struct stat &st) {
    struct stat other;
    // A path that cannot be examined counts as a different file, so a destination that does not
    // exist yet passes the checks in copyFile and move.
    return stat(path, &other) == 0 && sameFile(st, other);
}
} // namespace

// stat follows links: a dangling link counts as missing, while a directory counts as existing.
bool FileUtil::fileExists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
}

bool FileUtil::directoryExists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the entry itself, so a dangling link is found here although fileExists denies it.
// A regular file or a directory gives true as well.
bool FileUtil::symlinkExists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// SIZE_MAX marks a failed stat, because 0 is the valid size of an empty file. Test for it before
// doing arithmetic with the result.
size_t FileUtil::getFileSize(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return SIZE_MAX;
    }
    return static_cast<size_t>(st.st_size);
}

// A failed query returns SIZE_MAX, which reads as unlimited room in a comparison such as free <
// needed.
size_t FileUtil::getFreeSpace(const char *path) {
    struct statvfs st;
    if (statvfs(path, &st) != 0) {
        return SIZE_MAX;
    }
    // Blocks an ordinary user may still write, not the superuser's reserve.
    return static_cast<size_t>(st.f_bavail) * static_cast<size_t>(st.f_frsize);
}

// "a/b/c" gives "a/b". A bare name gives ".", so that move can open the result as a directory.
std::string FileUtil::dirName(const std::string &path) {
    const size_t pos = path.find_last_of("/\\");
    if (pos == std::string::npos) {
        return ".";
    }
    return path.substr(0, pos);
}

// A path that ends in a separator gives an empty name: "a/b/" yields "".
std::string FileUtil::baseName(const std::string &path) {
    const size_t pos = path.find_last_of("/\\");
    if (pos == std::string::npos) {
        return path;
    }
    return path.substr(pos + 1);
}

// Doubles the buffer from 4096 bytes for as long as getcwd reports ERANGE. Any other error, or a
// failed malloc, leaves the loop and ends the process.
std::string FileUtil::getCurrentWorkingDirectory() {
    size_t size = 4096;
    while (true) {
        char *buffer = static_cast<char *>(malloc(size));
        if (buffer == nullptr) {
            break;
        }
        if (getcwd(buffer, size) != nullptr) {
            std::string cwd(buffer);
            free(buffer);
            return cwd;
        }
        const bool tooSmall = (errno == ERANGE);
        free(buffer);
        if (!tooSmall) {
            break;
        }
        size *= 2;
    }
    Debug(Debug::ERROR) << "Could not get current working directory\n";
    EXIT(EXIT_FAILURE);
}

// Adds up Util::countLines over pieces of at most 65536 bytes, so memory use does not grow with
// the file.
size_t FileUtil::countLines(const char *path) {
    FILE *file = openFileOrDie(path, "r", true);
    char buffer[65536];
    size_t lines = 0;
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        lines += Util::countLines(buffer, got);
    }
    if (fclose(file) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << path << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    return lines;
}

// Leaves failure to the caller instead of ending the process. An existing directory also gives
// false, with EEXIST in errno, and the umask can clear bits of mode.
bool FileUtil::makeDir(const char *path, const int mode) {
    return mkdir(path, static_cast<mode_t>(mode)) == 0;
}

void FileUtil::remove(const char *path) {
    // The :: selects the C library function, which the member of the same name hides. It deletes
    // empty directories too.
    if (::remove(path) != 0) {
        // Saved first, because building and writing the message can change errno.
        const int err = errno;
        Debug(Debug::ERROR) << "Could not delete " << path << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

// shouldExist is a strict demand: true refuses a missing path, and false refuses one that is
// already there before fopen could truncate it.
FILE *FileUtil::openFileOrDie(const char *path, const char *mode, bool shouldExist) {
    const bool exists = fileExists(path);
    if (shouldExist != exists) {
        // When an unwanted file exists, stat succeeded and left no error, so errno is set by hand
        // for perror to print a fitting reason.
        errno = shouldExist ? ENOENT : EEXIST;
        perror(path);
        EXIT(EXIT_FAILURE);
    }
    FILE *file = fopen(path, mode);
    if (file == nullptr) {
        perror(path);
        EXIT(EXIT_FAILURE);
    }
    return file;
}

FILE *FileUtil::openAndDelete(const char *path, const char *mode) {
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            Debug(Debug::ERROR) << "Can not open " << path << " for writing. It is a directory.\n";
            EXIT(EXIT_FAILURE);
        }
        // Deleting first gives the new file an inode of its own, so a process that still has the
        // old file open or mapped keeps its data. If path is a link, the link goes and its target
        // stays.
        remove(path);
    }
    FILE *file = fopen(path, mode);
    if (file == nullptr) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not open " << path << " for writing: " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
    return file;
}

namespace {
// A file that could not be written whole is removed: a script cut short (or
// left empty by a full disk) would run as a different one, or as nothing.
[[noreturn]] void failWholeFile(const std::string &path, const char *what, int error) {
    // The error arrives as an argument because this unlink can overwrite errno.
    unlink(path.c_str());
    Debug(Debug::ERROR) << what << path << ": " << strerror(error) << "\n";
    EXIT(EXIT_FAILURE);
}

// Mode 0700 lets the owner run the result as a script. It applies only when open creates the file;
// an existing one keeps its permissions.
void writeWholeFile(const std::string &path, int flags, const void *data, size_t length) {
    const int fd = open(path.c_str(), flags, 0700);
    if (fd == -1) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not write file " << path << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
    const char *bytes = static_cast<const char *>(data);
    size_t done = 0;
    // write may accept less than it was offered: if 6 of 10 bytes are taken, done becomes 6 and
    // the next call offers 4. Length 0 skips the loop and leaves an empty file.
    while (done < length) {
        const ssize_t written = write(fd, bytes + done, length - done);
        // A signal that arrived before any byte was written is no failure, so the same piece is
        // offered again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A return of 0 sets no errno. It is reported as a full disk, which also keeps the
            // loop from spinning without progress.
            const int err = written < 0 ? errno : ENOSPC;
            close(fd);
            failWholeFile(path, "Error writing file ", err);
        }
        done += static_cast<size_t>(written);
    }
    // Some file systems, NFS for one, report a delayed write error only at close.
    if (close(fd) != 0) {
        failWholeFile(path, "Error closing file ", errno);
    }
}
} // namespace

// Writes through an existing path: links are followed, and the inode and permissions stay. The old
// content is gone once the file is open, even if writing then fails.
void FileUtil::writeFile(const std::string &path, const void *data, size_t length) {
    writeWholeFile(path, O_WRONLY | O_CREAT | O_TRUNC, data, length);
}

void FileUtil::writeNewFile(const std::string &path, const void *data, size_t length) {
    // ENOENT is the ordinary case of no earlier file.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not delete " << path << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
    // O_EXCL makes open fail if anything, even a dangling link, has appeared at the path since the
    // unlink, so the data goes only into a file created here.
    writeWholeFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, data, length);
}

// The mapping is private, read-only and independent of the stream, which may be closed afterwards.
// The caller keeps *dataSize, because munmapData needs it.
void *FileUtil::mmapFile(FILE *file, size_t *dataSize) {
    struct stat st;
    const int fd = fileno(file);
    if (fstat(fd, &st) < 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Failed to fstat."
                            << ". Error " << err << ".\n";
        EXIT(EXIT_FAILURE);
    }
    *dataSize = static_cast<size_t>(st.st_size);
    // The file must not be empty: mmap refuses length 0, and the process ends.
    void *data = mmap(nullptr, *dataSize, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        const int err = errno;
        Debug(Debug::ERROR) << "Failed to mmap memory dataSize=" << *dataSize << ". Error " << err << ".\n";
        EXIT(EXIT_FAILURE);
    }
    return data;
}

void FileUtil::munmapData(void *ptr, size_t dataSize) {
    if (munmap(ptr, dataSize) < 0) {
        Debug(Debug::ERROR) << "Failed to munmap memory\n";
        EXIT(EXIT_FAILURE);
    }
}

void FileUtil::copyFile(const std::string &from, const std::string &to) {
    copyFile(from.c_str(), to.c_str());
}

// Copies the content but not the permissions: a new destination gets 0644 less the umask.
void FileUtil::copyFile(const char *from, const char *to) {
    const int in = open(from, O_RDONLY);
    if (in < 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not open file " << from << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
    struct stat source;
    // Opening a directory read-only succeeds, so its kind has to be tested here.
    if (fstat(in, &source) != 0 || S_ISDIR(source.st_mode)) {
        Debug(Debug::ERROR) << "Error reading file " << from << "!\n";
        EXIT(EXIT_FAILURE);
    }
    // Opening the destination truncates it: if it is the source itself (the
    // same name, a link to it or a hard link) that would destroy the data.
    if (namesFile(to, source)) {
        Debug(Debug::ERROR) << "Could not copy file " << from << " to " << to << ": both name the same file!\n";
        EXIT(EXIT_FAILURE);
    }
    const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Could not open file " << to << ": " << strerror(err) << "\n";
        EXIT(EXIT_FAILURE);
    }
    copyDescriptor(in, from, out, to);
    close(in);
    // The input was only read, so its close is not checked; closing the output can still reveal a
    // write error.
    if (close(out) != 0) {
        Debug(Debug::ERROR) << "Error writing file " << to << ": " << strerror(errno) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

// Compares the device of the source with that of the destination's directory, since the
// destination itself may not exist yet, and then either renames or copies and deletes.
void FileUtil::move(const char *from, const char *to) {
    FILE *source = openFileOrDie(from, "r", true);
    struct stat sourceStat;
    if (fstat(fileno(source), &sourceStat) < 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Failed to fstat File=" << from << ". Error " << err << ".\n";
        EXIT(EXIT_FAILURE);
    }
    // A destination that already is the source would be copied onto itself
    // across devices, and "moving" it would delete the only copy.
    if (namesFile(to, sourceStat)) {
        Debug(Debug::ERROR) << "Could not move file " << from << " to " << to << ": both name the same file!\n";
        EXIT(EXIT_FAILURE);
    }
    const std::string directory = dirName(to);
    FILE *dir = openFileOrDie(directory.c_str(), "r", true);
    struct stat dirStat;
    if (fstat(fileno(dir), &dirStat) < 0) {
        const int err = errno;
        Debug(Debug::ERROR) << "Failed to fstat File=" << directory << ". Error " << err << ".\n";
        EXIT(EXIT_FAILURE);
    }
    if (fclose(source) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close file " << from << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    if (fclose(dir) != 0) {
        const int error = errno;
        Debug(Debug::ERROR) << "Cannot close directory " << directory << ": " << strerror(error) << "\n";
        EXIT(EXIT_FAILURE);
    }
    // rename works only within one file system. There it replaces an existing destination in one
    // step and copies no data.
    if (sourceStat.st_dev == dirStat.st_dev) {
        if (rename(from, to) != 0) {
            const int err = errno;
            Debug(Debug::ERROR) << "Could not copy file " << from << " to " << to << ": " << strerror(err) << "\n";
            EXIT(EXIT_FAILURE);
        }
    } else {
        copyFile(from, to);
        // Comes last: copyFile returns only after the destination has closed without error.
        remove(from);
    }
}

// Asks for at least 8192 but no more than the hard limit. Soft 1024 becomes 8192 under a hard
// limit of 65536 and 4096 under one of 4096; soft 20000 stays as it is.
uint64_t FileUtil::raisedSoftLimit(uint64_t soft, uint64_t hard) {
    const uint64_t wanted = soft > 8192 ? soft : 8192;
    return wanted < hard ? wanted : hard;
}

// A failure here only warns, and the process goes on with the limit it has.
void FileUtil::fixRlimitNoFile() {
    static bool increasedRlimitNoFile = false;
    if (increasedRlimitNoFile) {
        return;
    }
    // Set before trying, so that a failed attempt is not repeated.
    increasedRlimitNoFile = true;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        const int err = errno;
        Debug(Debug::WARNING) << "Could not increase maximum number of open files (getrlimit " << err
                              << "). Use ulimit manually\n";
        return;
    }
    limit.rlim_cur = static_cast<rlim_t>(raisedSoftLimit(limit.rlim_cur, limit.rlim_max));
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        const int err = errno;
        Debug(Debug::WARNING) << "Could not increase maximum number of open files (setrlimit " << err
                              << "). Use ulimit manually\n";
    }
}

// "a/b:c" becomes "a@b@c" and "x|y" becomes "x!y". Different names can meet: "a/b" and "a:b" both
// give "a@b".
std::string FileUtil::sanitizeFilename(std::string name) {
    static const std::pair<char, char> symbolTable[] = {{'\\', '@'}, {'/', '@'}, {':', '@'}, {'*', '@'},
                                                        {'?', '@'},  {'<', '@'}, {'>', '@'}, {'|', '!'}};
    // The order of the pairs does not matter, because neither replacement, '@' or '!', is itself a
    // character to be replaced.
    for (const std::pair<char, char> &symbol : symbolTable) {
        for (char &c : name) {
            if (c == symbol.first) {
                c = symbol.second;
            }
        }
    }
    return name;
}
