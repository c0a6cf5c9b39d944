// What the machine offers (pages, physical memory, level-2 cache, processors
// and the default thread count), line counting in memory, cutting work into
// per-worker shares, the memory budget left after the database readers and
// writers, allocation checks and preloading of mapped ranges.
#include "Util.h"

#include <climits>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include <omp.h>

#include "Debug.h"
#include "MemoryTracker.h"

size_t Util::countLines(const char *data, size_t length) {
    // Blocks of up to 255 steps of 64 bytes are counted into 64 byte-wide
    // lane counters that cannot overflow; the compiler turns the lane loop
    // into vector compares and adds (a plain "if == '\n'" loop, or one
    // counter of 64 bits, runs at a third of the speed).
    const size_t laneCount = 64;
    const size_t blockBytes = 255 * laneCount;
    size_t lines = 0;
    size_t i = 0;
    while (length - i >= laneCount) {
        const size_t blockEnd = (length - i < blockBytes) ? i + ((length - i) / laneCount) * laneCount : i + blockBytes;
        uint8_t lanes[laneCount] = {0};
        for (; i < blockEnd; i += laneCount) {
            for (size_t k = 0; k < laneCount; k++) {
                lanes[k] += static_cast<uint8_t>(data[i + k] == '\n');
            }
        }
        for (size_t k = 0; k < laneCount; k++) {
            lines += lanes[k];
        }
    }
    for (; i < length; i++) {
        lines += (data[i] == '\n');
    }
    return lines;
}

size_t Util::ompCountLines(const char *data, size_t length, unsigned int threads) {
    const size_t pageSize = getPageSize();
    const size_t blocks = (length + pageSize - 1) / pageSize;
    const int workers = (static_cast<int>(threads) >= 4) ? 4 : 1;
    size_t total = 0;
#pragma omp parallel num_threads(workers)
    {
        size_t local = 0;
#pragma omp for schedule(static)
        for (size_t block = 0; block < blocks; block++) {
            const size_t start = block * pageSize;
            const size_t size = (length - start) < pageSize ? (length - start) : pageSize;
            local += countLines(data + start, size);
        }
#pragma omp atomic
        total += local;
    }
    return total;
}

int Util::omp_thread_count() {
    int n = 0;
#pragma omp parallel
    {
#pragma omp atomic
        n += 1;
    }
    return n;
}

int Util::onlineProcessorCount() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online <= 1) {
        return omp_thread_count();
    }
    return online > INT_MAX ? INT_MAX : static_cast<int>(online);
}

int Util::defaultThreadCount() {
    const char *env = getenv("QUELMO_NUM_THREADS");
    if (env == nullptr) {
        return onlineProcessorCount();
    }
    // Leading decimal digits only ("12abc" is 12).
    long long value = 0;
    const char *p = env;
    while (*p >= '0' && *p <= '9' && value <= INT_MAX) {
        value = value * 10 + (*p - '0');
        p++;
    }
    if (value < 1 || value > INT_MAX) {
        const int processors = onlineProcessorCount();
        Debug(Debug::WARNING) << "Invalid value " << env << " for environment variable QUELMO_NUM_THREADS"
                              << " (expected a positive number); using " << processors << " threads\n";
        return processors;
    }
    return static_cast<int>(value);
}

size_t Util::getPageSize() {
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t Util::getTotalMemoryPages() {
    static const size_t pages = static_cast<size_t>(sysconf(_SC_PHYS_PAGES));
    return pages;
}

size_t Util::getTotalSystemMemory() {
    return getTotalMemoryPages() * getPageSize();
}

size_t Util::getL2CacheSize() {
    return l2CacheSizeFrom(sysconf(_SC_LEVEL2_CACHE_SIZE));
}

size_t Util::l2CacheSizeFrom(long reported) {
    return reported > 0 ? static_cast<size_t>(reported) : 262144;
}

void Util::decomposeDomain(size_t domainSize, size_t rank, size_t worldSize, size_t *subDomainStart,
                           size_t *subDomainSize) {
    // No workers at all would divide by zero below.
    if (worldSize > domainSize || worldSize == 0) {
        Debug(Debug::ERROR) << "World Size: " << worldSize << " aaSize: " << domainSize << "\n";
        EXIT(EXIT_FAILURE);
    }
    const size_t base = domainSize / worldSize;
    *subDomainStart = rank * base;
    *subDomainSize = base;
    if (rank == worldSize - 1) {
        *subDomainSize += domainSize % worldSize;
    }
}

size_t Util::computeMemory(size_t limit) {
    if (limit == 0) {
        limit = static_cast<size_t>(0.9 * static_cast<double>(getTotalSystemMemory()));
    }
    const size_t tracked = MemoryTracker::getSize();
    if (limit < tracked) {
        Debug(Debug::ERROR) << "Not enough memory to keep dbreader/write in memory!\n";
        Debug(Debug::ERROR) << "Memory limit: " << limit << " dbreader/writer need: " << tracked << "\n";
        EXIT(EXIT_FAILURE);
    }
    return limit - tracked;
}

void Util::checkAllocation(void *pointer, std::string message) {
    if (pointer == nullptr) {
        Debug(Debug::ERROR) << message << "\n";
        EXIT(EXIT_FAILURE);
    }
}

int Util::touchMemory(const char *data, size_t length) {
    if (length == 0) {
        return 0;
    }
    const size_t pageSize = getPageSize();
    // The advice needs a page-aligned start; widen the range down to it.
    const uintptr_t address = reinterpret_cast<uintptr_t>(data);
    const uintptr_t aligned = address & ~(static_cast<uintptr_t>(pageSize) - 1);
    if (posix_madvise(reinterpret_cast<void *>(aligned), length + (address - aligned), POSIX_MADV_WILLNEED) != 0) {
        Debug(Debug::ERROR) << "posix_madvise returned an error (touchMemory)\n";
    }
    if (length > getTotalSystemMemory()) {
        Debug(Debug::WARNING) << "Can not touch " << length << " into main memory\n";
        return 0;
    }
    // Page faults of a large mapping are taken on all threads: one core
    // faulting in gigabytes was a serial step of every module that preloads.
    const size_t pages = (length + pageSize - 1) / pageSize;
    unsigned int sum = 0;
#pragma omp parallel for schedule(static) reduction(+ : sum) if (pages > 16384)
    for (size_t page = 0; page < pages; ++page) {
        sum += static_cast<unsigned int>(static_cast<unsigned char>(data[page * pageSize]));
    }
    return static_cast<int>(sum & INT_MAX);
}
