// Process-wide count of the bytes that open database readers and writers hold
// in memory (index arrays, id maps, read-in data, mapped data, writer buffers).
// Modules subtract it from their memory budget before they size their work.
// Atomic: readers and writers may open and close on several threads at once
// (a database renumbered beside its header database).
#ifndef QUELMO_MEMORYTRACKER_H
#define QUELMO_MEMORYTRACKER_H

#include <atomic>
#include <cstddef>
#include <cstdint>

class MemoryTracker {
  public:
    static std::atomic<uint64_t> totalMemorySizeInst;

    static void incrementMemory(uint64_t bytes) { totalMemorySizeInst += bytes; }
    static void decrementMemory(uint64_t bytes) {
        uint64_t now = totalMemorySizeInst.load();
        while (!totalMemorySizeInst.compare_exchange_weak(now, bytes > now ? 0 : now - bytes)) {
        }
    }
    static uint64_t getSize() { return totalMemorySizeInst.load(); }
};

#endif
