#include "GpuServerHost.h"

#include "Debug.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

namespace GpuServer {

namespace {

constexpr mode_t OwnerOnly = S_IRUSR | S_IWUSR;

// Tries to take the lock of an existing segment for about a second: clients
// hold it shared only for an instant while they look for a live server.
bool lockWithin(int fd) {
    for (int tries = 0; tries < 100; ++tries) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

Host::Host(const std::string &name, uint32_t maxSeqLen, uint32_t maxResults)
    : name(name), shape(Layout::of(maxSeqLen, maxResults)), results(maxResults) {
    createExclusive(name);
    if (ftruncate(fd, static_cast<off_t>(shape.totalBytes)) != 0) {
        close(fd);
        fd = -1;
        shm_unlink(name.c_str());
        throw Error("Failed to size shared memory\n");
    }
    void *mapped = mmap(nullptr, shape.totalBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        fd = -1;
        shm_unlink(name.c_str());
        throw Error("Failed to map shared memory\n");
    }
    base = static_cast<char *>(mapped);
    writeHeader();
}

Host::~Host() {
    remove();
}

void Host::createExclusive(const std::string &name) {
    const std::string file = segmentFile(name);
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, OwnerOnly);
        if (fd >= 0) {
            // A umask could have taken the owner's own bits.
            if (fchmod(fd, OwnerOnly) != 0 || flock(fd, LOCK_EX) != 0) {
                close(fd);
                fd = -1;
                shm_unlink(name.c_str());
                throw Error("Failed to open shared memory\n");
            }
            return;
        }
        if (errno != EEXIST) {
            throw Error("Failed to open shared memory\n");
        }
        struct stat found;
        const int old = openOwnSegment(name, found);
        if (old < 0) {
            continue;
        }
        if (!lockWithin(old)) {
            close(old);
            throw Error("A gpuserver already serves this database on these GPUs (shared memory " + file +
                        "): stop it first, or start this one with another CUDA_VISIBLE_DEVICES\n");
        }
        // Nobody holds it: its server is gone. Removed unless the name already
        // belongs to a newer segment.
        struct stat now;
        if (stat(file.c_str(), &now) == 0 && sameFile(now, found)) {
            shm_unlink(name.c_str());
            Debug(Debug::WARNING) << "Removed the stale shared memory " << file << " of a gpuserver that is gone\n";
        }
        close(old);
    }
    throw Error("Failed to open shared memory\n");
}

void Host::writeHeader() {
    *word(MaxResults) = static_cast<int32_t>(shape.maxResults);
    *word(ResultOffset) = static_cast<int32_t>(shape.resultOffset);
    *word(MaxSeqLen) = static_cast<int32_t>(shape.maxSeqLen);
    *word(Claim) = ClaimFree;
    *word(Posted) = 0;
    *word(ProfileOffset) = static_cast<int32_t>(shape.profileOffset);
    // Last: a client takes the segment only once every offset is in place.
    storeRelease(word(QueryOffset), static_cast<int32_t>(shape.queryOffset));
}

void Host::serve(const ScanFunction &scan, const std::atomic<int> &keepRunning) {
    Backoff backoff;
    while (keepRunning.load()) {
        const int32_t claim = loadAcquire(word(Claim));
        const int32_t posted = loadAcquire(word(Posted));
        if (posted == 1 && claim > 0) {
            answer(scan, claim);
            backoff.reset();
            continue;
        }
        if (backoff.checkDue()) {
            reapDeadHolder(claim, posted);
        }
        backoff.pause(word(Posted), posted);
    }
}

void Host::answer(const ScanFunction &scan, int32_t holder) {
    // The posted flag was read with acquire ordering: the query is complete.
    const int32_t length = *word(QueryLength);
    int32_t count = 0;
    std::string refusal;
    if (length < 0 || static_cast<uint32_t>(length) > shape.maxSeqLen) {
        refusal = "query of length " + std::to_string(length) + " does not fit the capacity of " +
                  std::to_string(shape.maxSeqLen) + " residues";
    } else {
        // A query the library cannot scan fails that client alone: the server
        // goes on with the next one.
        try {
            const size_t found = std::min<size_t>(scan(base + shape.queryOffset, static_cast<size_t>(length),
                                                       reinterpret_cast<int8_t *>(base + shape.profileOffset),
                                                       results.data()),
                                                  shape.maxResults);
            memcpy(base + shape.resultOffset, results.data(), found * ResultBytes);
            count = static_cast<int32_t>(found);
        } catch (const std::exception &e) {
            refusal = e.what();
        }
    }
    if (!refusal.empty()) {
        Debug(Debug::WARNING) << "Refused the query of process " << holder << ": " << refusal << "\n";
        const size_t room = std::min(refusal.size(), shape.maxResults * ResultBytes - 1);
        memcpy(base + shape.resultOffset, refusal.data(), room);
        base[shape.resultOffset + room] = '\0';
        count = ResultRefused;
    }
    *word(ResultCount) = count;
    lastHolder = holder;
    // Released after the results and the count.
    compareExchange(word(Claim), holder, ClaimReady);
    wake(word(Claim));
}

// A client that died holding the claim (while filling its query, or before it
// released the results of its last one) would block every other client: the
// claim is taken back. Only the server does this, so it never races a scan.
void Host::reapDeadHolder(int32_t claim, int32_t posted) {
    const pid_t holder = claim > 0 ? claim : (claim == ClaimReady ? lastHolder : 0);
    if (holder <= 0 || (claim > 0 && posted == 1) || processAlive(holder)) {
        return;
    }
    if (!compareExchange(word(Claim), claim, ClaimReaping)) {
        return;
    }
    storeRelease(word(Posted), 0);
    storeRelease(word(Claim), ClaimFree);
    wake(word(Claim));
    Debug(Debug::WARNING) << "Freed the claim of process " << holder << ", which ended without releasing it\n";
}

bool Host::remove() {
    if (fd < 0) {
        return true;
    }
    bool ok = true;
    if (base != nullptr && munmap(base, shape.totalBytes) != 0) {
        Debug(Debug::ERROR) << "Error unmapping shared memory\n";
        ok = false;
    }
    base = nullptr;
    // Still holding the lock, so the name is ours.
    if (shm_unlink(name.c_str()) != 0) {
        Debug(Debug::ERROR) << "Error unlinking shared memory\n";
        ok = false;
    }
    close(fd);
    fd = -1;
    return ok;
}

} // namespace GpuServer
