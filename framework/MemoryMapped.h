// Read-only memory mapping of one file. Database readers map their .index and
// .lookup files through it, and text readers of companion files scan whole
// files without copying them. Open and map failures are silent: the caller
// tests isValid() and reports the problem in its own words.
#ifndef QUELMO_MEMORYMAPPED_H
#define QUELMO_MEMORYMAPPED_H

#include <cstddef>
#include <cstdint>
#include <string>

class MemoryMapped {
  public:
    enum CacheHint : int32_t { HintNormal = 0, HintSequential = 1, HintRandom = 2 };

    MemoryMapped();
    // mappedBytes 0 maps the whole file.
    MemoryMapped(const std::string &filename, size_t mappedBytes = 0, CacheHint hint = HintNormal);
    ~MemoryMapped();

    MemoryMapped(const MemoryMapped &) = delete;
    MemoryMapped &operator=(const MemoryMapped &) = delete;

    bool open(const std::string &filename, size_t mappedBytes = 0, CacheHint hint = HintNormal);
    // Replaces the view by a mapping from offset (a multiple of the page size).
    bool remap(uint64_t offset, size_t mappedBytes);
    void close();

    bool isValid() const { return _view != nullptr; }
    const unsigned char *getData() const { return _view; }
    uint64_t size() const { return _filesize; }
    size_t mappedSize() const { return _mappedSize; }

    unsigned char operator[](size_t offset) const { return _view[offset]; }
    // Bound-checked access; reading past the end ends the process.
    unsigned char at(size_t offset) const;

    static long getpagesize();

  private:
    bool openAndMap(const std::string &filename, size_t mappedBytes);

    std::string _filename;
    uint64_t _filesize;
    CacheHint _hint;
    size_t _mappedSize;
    int _fd;
    unsigned char *_view;
    static unsigned char *const _emptyView;
};

#endif
