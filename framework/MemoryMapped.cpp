// Read-only shared mapping of a file with an access-pattern hint. A zero-length
// mapping points at a static one-byte block so that an empty file is still a
// valid (and never unmapped) view.
#include "MemoryMapped.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Debug.h"

namespace {
// Maps a file read-only and hands out a pointer to its bytes. The constructor and open() both go
// through openAndMap(), which records descriptor and size and lets remap() build the view; close()
// undoes this, and the destructor calls it. _view tells the state: null means not mapped,
// _emptyView means mapped with no bytes, and anything else is an mmap block that has to be
// unmapped.
const unsigned char emptyBlock[1] = {0};
}

unsigned char *const MemoryMapped::_emptyView = const_cast<unsigned char *>(emptyBlock);

MemoryMapped::MemoryMapped() : _filesize(0), _hint(HintNormal), _mappedSize(0), _fd(0), _view(nullptr) {}

MemoryMapped::MemoryMapped(const std::string &filename, size_t mappedBytes, CacheHint hint)
    : _filename(filename), _filesize(0), _hint(hint), _mappedSize(mappedBytes), _fd(0), _view(nullptr) {
    openAndMap(filename, mappedBytes);
}

MemoryMapped::~MemoryMapped() {
    close();
}

bool MemoryMapped::open(const std::string &filename, size_t mappedBytes, CacheHint hint) {
    if (_view != nullptr) {
        return false;
    }
    // Stored before mapping, because remap() reads it to choose the madvise advice.
    _hint = hint;
    return openAndMap(filename, mappedBytes);
}

bool MemoryMapped::openAndMap(const std::string &filename, size_t mappedBytes) {
    _fd = 0;
    _filesize = 0;
    int fd = ::open(filename.c_str(), O_RDONLY);
    if (fd == -1) {
        return false;
    }
    // Kept even if a later step fails, so that close() can still release the descriptor.
    _fd = fd;
    struct stat st;
    if (fstat(_fd, &st) < 0) {
        return false;
    }
    _filesize = static_cast<uint64_t>(st.st_size);
    return remap(0, mappedBytes) && _view != nullptr;
}

bool MemoryMapped::remap(uint64_t offset, size_t mappedBytes) {
    // 0 stands for "no open file" in this class.
    if (_fd == 0) {
        return false;
    }
    if (mappedBytes == 0) {
        mappedBytes = _filesize;
    }
    if (_view != nullptr && _view != _emptyView) {
        ::munmap(_view, _mappedSize);
    }
    // Cleared before the checks below, so a failed remap leaves isValid() false instead of a
    // pointer to unmapped pages.
    _view = nullptr;
    if (offset > _filesize) {
        return false;
    }
    size_t length = mappedBytes;
    if (offset + mappedBytes > _filesize) {
        // Cuts the request at the end of the file: 10000 bytes mapped from offset 4096 with
        // mappedBytes 0 give a length of 5904.
        length = static_cast<size_t>(_filesize - offset);
    }
    if (length == 0) {
        _view = _emptyView;
        return true;
    }
    void *block = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, _fd, static_cast<off_t>(offset));
    if (block == MAP_FAILED) {
        _mappedSize = 0;
        _view = nullptr;
        return false;
    }
    _view = static_cast<unsigned char *>(block);
    _mappedSize = length;
    int advice = MADV_NORMAL;
    if (_hint == HintSequential) {
        advice = MADV_SEQUENTIAL;
    } else if (_hint == HintRandom) {
        advice = MADV_RANDOM;
    }
    ::madvise(_view, _mappedSize, advice);
    return true;
}

void MemoryMapped::close() {
    if (_view != nullptr && _view != _emptyView) {
        ::munmap(_view, _mappedSize);
    }
    _view = nullptr;
    if (_fd != 0) {
        ::close(_fd);
        _fd = 0;
    }
    _filesize = 0;
}

unsigned char MemoryMapped::at(size_t offset) const {
    // Bound is the readable part of the view: the whole file for every caller
    // in the suite, the mapped length for a partial mapping.
    uint64_t bound = _filesize;
    // A partial view of 4096 bytes in a 10000-byte file is readable only below 4096.
    if (_view != nullptr && _view != _emptyView && _mappedSize < bound) {
        bound = _mappedSize;
    }
    if (offset >= bound) {
        Debug(Debug::ERROR) << "offset (" << offset << ") >= _filesize (" << static_cast<size_t>(_filesize) << ")\n";
        EXIT(EXIT_FAILURE);
    }
    return _view[offset];
}

long MemoryMapped::getpagesize() {
    return sysconf(_SC_PAGESIZE);
}
