// Flat outputs (tables, FASTA, reports) given as a name of the process's own
// standard output or error: `quelmo easy-search q db /dev/stdout tmp > out.txt`
// must append the table after the log in out.txt, not reopen and truncate it.
#include "FileUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "Debug.h"

namespace {
// The decimal descriptor after prefix, or -1 when path is not prefix + digits.
int descriptorAfter(const char *path, const char *prefix) {
    const size_t length = strlen(prefix);
    if (strncmp(path, prefix, length) != 0) {
        return -1;
    }
    const char *digits = path + length;
    if (*digits == '\0' || strlen(digits) > 9) {
        return -1;
    }
    for (const char *p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return -1;
        }
    }
    return atoi(digits);
}

void flushLogStreams() {
    std::cout.flush();
    fflush(stdout);
    std::cerr.flush();
    fflush(stderr);
}

} // namespace

bool FileUtil::writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, std::min<size_t>(size, size_t(1) << 30));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void FileUtil::guardStandardDescriptors() {
    // A descriptor closed by the caller would be reused by the next file we
    // open: "/dev/stdout" would then name one of our own files and the log
    // would land in it (and in every step a workflow starts). /dev/null is
    // put in its place, opened the other way round, so that a read of a
    // closed standard input or a write to a closed standard output fails as
    // it would on the closed descriptor, here and in every child.
    const int accessOf[3] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int placeholder = open("/dev/null", accessOf[fd]);
        if (placeholder != -1 && placeholder != fd) {
            dup2(placeholder, fd);
            close(placeholder);
        }
    }
}

int FileUtil::descriptorNamed(const char *path) {
    if (strcmp(path, "/dev/stdout") == 0) {
        return STDOUT_FILENO;
    }
    if (strcmp(path, "/dev/stderr") == 0) {
        return STDERR_FILENO;
    }
    const int fd = descriptorAfter(path, "/dev/fd/");
    return fd != -1 ? fd : descriptorAfter(path, "/proc/self/fd/");
}

bool FileUtil::writtenThrough(const char *path, bool linksReplaced) {
    if (descriptorNamed(path) != -1) {
        return true;
    }
    struct stat st;
    return lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) &&
           !(linksReplaced && S_ISLNK(st.st_mode));
}

int FileUtil::ownDescriptor(const char *path) {
    const int fd = descriptorNamed(path);
    if (fd < 0) {
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
        return -1;
    }
    return fd;
}

int FileUtil::openFlatOutputDescriptor(const char *path) {
    if (descriptorNamed(path) == -1) {
        return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    // Never opened anew by name: the name of a closed descriptor leads to
    // whatever file the number was given to since, or nowhere.
    const int fd = ownDescriptor(path);
    if (fd == -1) {
        errno = EBADF;
        return -1;
    }
    flushLogStreams();
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

FILE *FileUtil::openFlatOutput(const char *path) {
    const int fd = openFlatOutputDescriptor(path);
    if (fd == -1) {
        return nullptr;
    }
    FILE *stream = fdopen(fd, "w");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

FILE *FileUtil::openFlatOutputOrDie(const char *path) {
    FILE *stream = openFlatOutput(path);
    if (stream == nullptr) {
        Debug(Debug::ERROR) << "Could not open " << path << " for writing: " << strerror(errno) << "\n";
        EXIT(EXIT_FAILURE);
    }
    return stream;
}

void FileUtil::closeFlatOutputOrDie(FILE *stream, const char *path) {
    // A write error of the buffered stream shows at the latest here.
    const bool flushed = fflush(stream) == 0 && ferror(stream) == 0;
    const int error = errno;
    const bool closed = fclose(stream) == 0;
    if (!flushed || !closed) {
        Debug(Debug::ERROR) << "Error writing file " << path << ": " << strerror(flushed ? errno : error) << "\n";
        EXIT(EXIT_FAILURE);
    }
}

void FileUtil::copyToFlatOutput(const char *from, const char *to) {
    if (descriptorNamed(to) == -1) {
        copyFile(from, to);
        return;
    }
    const int out = ownDescriptor(to);
    if (out == -1) {
        Debug(Debug::ERROR) << "Error writing file " << to << ": " << strerror(EBADF) << "\n";
        EXIT(EXIT_FAILURE);
    }
    const int in = open(from, O_RDONLY);
    if (in < 0) {
        Debug(Debug::ERROR) << "Could not open file " << from << "!\n";
        EXIT(EXIT_FAILURE);
    }
    flushLogStreams();
    copyDescriptor(in, from, out, to);
    close(in);
}

void FileUtil::copyDescriptor(int in, const char *from, int out, const char *to) {
    char buffer[65536];
    while (true) {
        const ssize_t got = read(in, buffer, sizeof(buffer));
        if (got == 0) {
            return;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Debug(Debug::ERROR) << "Error reading file " << from << "!\n";
            EXIT(EXIT_FAILURE);
        }
        if (!FileUtil::writeAll(out, buffer, static_cast<size_t>(got))) {
            Debug(Debug::ERROR) << "Error writing file " << to << ": " << strerror(errno) << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
}
