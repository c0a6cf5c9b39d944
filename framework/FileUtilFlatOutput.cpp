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
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int FileUtil::ownDescriptor(const char *path) {
    int fd = -1;
    if (strcmp(path, "/dev/stdout") == 0) {
        fd = STDOUT_FILENO;
    } else if (strcmp(path, "/dev/stderr") == 0) {
        fd = STDERR_FILENO;
    } else {
        fd = descriptorAfter(path, "/dev/fd/");
        if (fd == -1) {
            fd = descriptorAfter(path, "/proc/self/fd/");
        }
    }
    if (fd < 0) {
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
        return -1;
    }
    return fd;
}

FILE *FileUtil::openFlatOutput(const char *path) {
    const int fd = ownDescriptor(path);
    if (fd == -1) {
        return fopen(path, "w");
    }
    flushLogStreams();
    const int copy = dup(fd);
    if (copy == -1) {
        return nullptr;
    }
    FILE *stream = fdopen(copy, "w");
    if (stream == nullptr) {
        const int error = errno;
        close(copy);
        errno = error;
    }
    return stream;
}

void FileUtil::copyToFlatOutput(const char *from, const char *to) {
    const int out = ownDescriptor(to);
    if (out == -1) {
        copyFile(from, to);
        return;
    }
    const int in = open(from, O_RDONLY);
    if (in < 0) {
        Debug(Debug::ERROR) << "Could not open file " << from << "!\n";
        EXIT(EXIT_FAILURE);
    }
    flushLogStreams();
    char buffer[65536];
    while (true) {
        const ssize_t got = read(in, buffer, sizeof(buffer));
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Debug(Debug::ERROR) << "Error reading file " << from << "!\n";
            EXIT(EXIT_FAILURE);
        }
        if (!FileUtil::writeAll(out, buffer, static_cast<size_t>(got))) {
            Debug(Debug::ERROR) << "Error writing file " << to << "!\n";
            EXIT(EXIT_FAILURE);
        }
    }
    close(in);
}
