// A pool of NUL-terminated strings addressed by index. Strings are appended
// without looking for equal ones; compact() merges duplicates once before the
// pool is written to disk. A pool may also borrow its two areas from a mapped
// file, whose offset array need not be 4-byte aligned.
#ifndef QUELMO_STRINGBLOCK_H
#define QUELMO_STRINGBLOCK_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

template <typename T> class StringBlock {
  public:
    StringBlock() : bytesReserved(32768), slotsReserved(1024), stringCount(0), borrowed(false) {
        bytes = static_cast<char *>(malloc(bytesReserved));
        starts = static_cast<T *>(malloc(slotsReserved * sizeof(T)));
        starts[0] = 0;
    }

    // A pool over areas that stay owned by someone else (a mapped file).
    StringBlock(size_t byteCount, T slots, T count, char *byteArea, T *startArea)
        : bytesReserved(byteCount), slotsReserved(slots), stringCount(count), bytes(byteArea), starts(startArea),
          borrowed(true) {}

    ~StringBlock() {
        if (!borrowed) {
            free(bytes);
            free(starts);
        }
    }
    StringBlock(const StringBlock &) = delete;
    StringBlock &operator=(const StringBlock &) = delete;

    size_t append(const char *text, size_t length) {
        const size_t start = startAt(stringCount);
        const size_t end = start + length;
        if (end >= bytesReserved) {
            bytesReserved = static_cast<size_t>((end + 1) * 1.5);
            bytes = static_cast<char *>(realloc(bytes, bytesReserved));
        }
        memcpy(bytes + start, text, length);
        bytes[end] = '\0';
        stringCount++;
        if (stringCount >= slotsReserved) {
            slotsReserved = static_cast<T>((stringCount - 1 + 2) * 1.5);
            starts = static_cast<T *>(realloc(starts, slotsReserved * sizeof(T)));
        }
        starts[stringCount] = static_cast<T>(end + 1);
        return stringCount - 1;
    }
    size_t append(const char *text) { return append(text, strlen(text)); }

    // The string of an index, or null when there is no such string; a start
    // offset outside the byte area (a damaged file) also gives null.
    const char *getString(size_t index) const {
        const T i = static_cast<T>(index);
        if (i >= stringCount) return nullptr;
        const size_t start = startAt(i);
        if (start >= bytesReserved) return nullptr;
        return bytes + start;
    }

    // Equal strings share one copy afterwards; every index keeps its string.
    void compact() {
        std::vector<T> order(stringCount);
        std::iota(order.begin(), order.end(), T(0));
        std::sort(order.begin(), order.end(),
                  [this](T a, T b) { return strcmp(bytes + startAt(a), bytes + startAt(b)) < 0; });
        size_t distinct = 0, totalLength = 0;
        const char *previous = nullptr;
        for (T idx : order) {
            const char *s = bytes + startAt(idx);
            if (previous == nullptr || strcmp(previous, s) != 0) {
                distinct++;
                totalLength += strlen(s);
            }
            previous = s;
        }
        const size_t newSize = distinct + totalLength;
        char *newBytes = static_cast<char *>(malloc(std::max<size_t>(newSize, 1)));
        T *newStarts = static_cast<T *>(malloc(std::max<size_t>(stringCount, 1) * sizeof(T)));
        size_t offset = 0;
        previous = nullptr;
        T previousOffset = 0;
        for (T idx : order) {
            const char *s = bytes + startAt(idx);
            if (previous != nullptr && strcmp(previous, s) == 0) {
                newStarts[idx] = previousOffset;
            } else {
                const size_t len = strlen(s);
                memcpy(newBytes + offset, s, len + 1);
                newStarts[idx] = static_cast<T>(offset);
                previousOffset = static_cast<T>(offset);
                offset += len + 1;
            }
            previous = s;
        }
        if (!borrowed) {
            free(bytes);
            free(starts);
        }
        borrowed = false;
        bytes = newBytes;
        starts = newStarts;
        slotsReserved = stringCount;
        bytesReserved = newSize;
    }

    size_t startAt(size_t i) const {
        T value;
        memcpy(&value, reinterpret_cast<const char *>(starts) + i * sizeof(T), sizeof(T));
        return value;
    }

    size_t bytesReserved;
    T slotsReserved;
    T stringCount;
    char *bytes;
    T *starts;
    bool borrowed;
};

#endif
