// Process-wide count of the bytes that open database readers and writers hold
// in memory (index arrays, id maps, read-in data, mapped data, writer buffers).
// Modules subtract it from their memory budget before they size their work.
// The updates are plain additions made from single-threaded open/close code.
#ifndef QUELMO_MEMORYTRACKER_H
#define QUELMO_MEMORYTRACKER_H

#include <cstddef>
#include <cstdint>

class MemoryTracker {
  public:
    static uint64_t totalMemorySizeInst;

    static void incrementMemory(uint64_t bytes) { totalMemorySizeInst += bytes; }
    static void decrementMemory(uint64_t bytes) {
        totalMemorySizeInst = bytes > totalMemorySizeInst ? 0 : totalMemorySizeInst - bytes;
    }
    static uint64_t getSize() { return totalMemorySizeInst; }
};

#endif
