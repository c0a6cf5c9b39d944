// Storage of the process-wide reader/writer byte counter.
#include "MemoryTracker.h"

std::atomic<uint64_t> MemoryTracker::totalMemorySizeInst{0};
