/*
 * Connects to a running gpuserver through a shared memory segment and sends it one query at a
 * time. The constructor polls until the segment is complete and its server alive, then keeps it
 * mapped for the life of the object. A scan goes through fixed steps: take the claim word, copy
 * the query in, set the posted word, wait until the claim word says ready, copy the results out,
 * release. The claim word serializes all client processes, since they share the same query and
 * result areas.
 */
#include "GpuServerClient.h"

#include "Debug.h"
#include "FileUtil.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace GpuServer {

namespace {

void sleepHalfSecond() {
    struct timespec left = {0, 500000000L};
    // A signal can cut the sleep short; nanosleep then stores the remaining time in left, and the
    // loop sleeps just that remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::string notFound(const std::string &displayName, const std::string &after) {
    return "gpuserver for database " + displayName + " not found" + after + ".\n" +
           "Please start gpuserver with the same CUDA_VISIBLE_DEVICES\n";
}

} // namespace

Client::Client(const std::string &segment, const std::string &displayName, int timeoutSeconds)
    : name(segment), displayName(displayName) {
    const auto start = std::chrono::steady_clock::now();
    bool waited = false;
    // tryOpen returns false for states that may still change, such as a server that is starting,
    // and throws for those that waiting will not cure.
    while (!tryOpen()) {
        if (timeoutSeconds == 0) {
            throw Error(notFound(displayName, ""));
        }
        // A timeout of 0 has failed above after a single try. A negative one skips this block and
        // keeps polling without limit or progress output.
        if (timeoutSeconds > 0) {
            Debug(Debug::INFO) << (waited ? "." : "Waiting for `gpuserver`");
            waited = true;
            const long elapsed = static_cast<long>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
            // Elapsed time is counted in whole seconds and checked after a failed try, so a
            // timeout of 1 allows tries at about 0, 0.5 and 1 second.
            if (elapsed >= timeoutSeconds) {
                Debug(Debug::INFO) << "\n";
                throw Error(notFound(displayName, " after " + std::to_string(elapsed) + "seconds"));
            }
        }
        sleepHalfSecond();
    }
    if (waited) {
        Debug(Debug::INFO) << "\n";
    }
}

Client::~Client() {
    if (base != nullptr && munmap(base, shape.totalBytes) != 0) {
        Debug(Debug::ERROR) << "Error unmapping shared memory\n";
    }
    if (fd >= 0) {
        close(fd);
    }
}

bool Client::tryOpen() {
    const size_t size = FileUtil::getFileSize(segmentFile(name));
    if (size == 0 || size == SIZE_MAX) {
        return false;
    }
    struct stat st;
    const int opened = openOwnSegment(name, st);
    if (opened < 0) {
        return false;
    }
    // Left behind by a server that is gone: wait for a new one to replace it.
    if (!serverHolds(opened) || static_cast<size_t>(st.st_size) < HeaderBytes) {
        close(opened);
        return false;
    }
    // Maps the header alone at first, because the full size is known only after its words have
    // been read. The size test above matters here: touching a page past the end of the file would
    // kill the process.
    void *head = mmap(nullptr, HeaderBytes, PROT_READ, MAP_SHARED, opened, 0);
    if (head == MAP_FAILED) {
        close(opened);
        throw Error("Failed to map shared memory\n");
    }
    int32_t words[HeaderWords];
    // The server writes the query offset last.
    words[QueryOffset] = loadAcquire(static_cast<int32_t *>(head) + QueryOffset);
    // The acquire load above makes the other words visible once the offset is set. The offset is
    // not read again, so the copy keeps the value that was tested.
    for (size_t w = 0; w < HeaderWords; ++w) {
        if (w != QueryOffset) {
            words[w] = static_cast<int32_t *>(head)[w];
        }
    }
    munmap(head, HeaderBytes);
    // Zero means the server has not finished its header yet, so the caller tries again later.
    if (words[QueryOffset] == 0) {
        close(opened);
        return false;
    }
    // Fills in shape, whose offsets and limits the other methods rely on, and compares the header
    // with the real file size.
    const std::string wrong = checkHeader(words, static_cast<size_t>(st.st_size), shape);
    if (!wrong.empty()) {
        close(opened);
        throw Error("Shared memory " + segmentFile(name) + " is not a gpuserver segment: " + wrong + "\n");
    }
    void *mapped = mmap(nullptr, shape.totalBytes, PROT_READ | PROT_WRITE, MAP_SHARED, opened, 0);
    if (mapped == MAP_FAILED) {
        close(opened);
        throw Error("Failed to remap shared memory\n");
    }
    base = static_cast<char *>(mapped);
    // Kept open: its lock probe tells whether the server still runs.
    fd = opened;
    // The process id is the value that marks the claim word as taken by this client.
    self = getpid();
    return true;
}

void Client::checkServer(const char *waitingFor) {
    if (!serverHolds(fd)) {
        throw Error("gpuserver for database " + displayName + " stopped while this process waited for " + waitingFor +
                    "\n");
    }
}

// Swaps the free value for our process id in one atomic step, so two clients cannot both win.
// While another client holds the word, the server is probed from time to time to avoid waiting on
// one that has gone.
void Client::claim() {
    Backoff backoff;
    while (!compareExchange(word(Claim), ClaimFree, self)) {
        if (backoff.checkDue()) {
            checkServer("its turn");
        }
        const int32_t seen = loadAcquire(word(Claim));
        // If the word became free after the failed swap, the loop tries again at once instead of
        // pausing.
        if (seen != ClaimFree) {
            backoff.pause(word(Claim), seen);
        }
    }
}

// While the server works, the claim word keeps our process id; it then turns to ready. Any other
// value means the claim is no longer ours, so the exceptions here leave the word untouched.
void Client::awaitResults() {
    Backoff backoff;
    for (;;) {
        const int32_t seen = loadAcquire(word(Claim));
        if (seen == ClaimReady) {
            return;
        }
        if (seen != self) {
            throw Error("gpuserver for database " + displayName + " took back the claim of this process\n");
        }
        if (backoff.checkDue() && !serverHolds(fd)) {
            // The answer may have come just before the server went.
            if (loadAcquire(word(Claim)) == ClaimReady) {
                return;
            }
            throw Error("gpuserver for database " + displayName + " stopped before it answered the query\n");
        }
        backoff.pause(word(Claim), seen);
    }
}

void Client::release() {
    // posted before claim: a new client's claim is never undone by these writes.
    storeRelease(word(Posted), 0);
    wake(word(Posted));
    storeRelease(word(Claim), ClaimFree);
    wake(word(Claim));
}

size_t Client::scan(const char *codes, size_t length, const int8_t *profile, size_t profileBytes, Pendra::Result *out,
                    size_t capacity) {
    // Both size checks come before claim(), so throwing from them leaves nothing to release.
    if (length > shape.maxSeqLen) {
        throw Error("Query of " + std::to_string(length) + " residues is longer than the " +
                    std::to_string(shape.maxSeqLen) + " residues that gpuserver for database " + displayName +
                    " takes\n");
    }
    // A smaller profile is accepted, as a query may have fewer rows than the segment has room for.
    // With 21 rows and 100 positions, up to 2100 bytes pass.
    if (profileBytes > ProfileRows * length) {
        throw Error("Query profile of " + std::to_string(profileBytes) + " bytes does not fit the gpuserver's " +
                    std::to_string(ProfileRows) + " rows of " + std::to_string(length) + " positions\n");
    }
    claim();
    // Only the holder of the claim may write here; without it another client's query could be
    // overwritten.
    memcpy(base + shape.queryOffset, codes, length);
    memcpy(base + shape.profileOffset, profile, profileBytes);
    *word(QueryLength) = static_cast<int32_t>(length);
    // The release store comes after the copies, so a server that sees the posted word set also
    // sees the complete query, profile and length.
    storeRelease(word(Posted), 1);
    wake(word(Posted));
    awaitResults();
    const int32_t count = *word(ResultCount);
    if (count == ResultRefused) {
        const char *reason = base + shape.resultOffset;
        // The reason is bounded by the result area in case it has no terminator, and copied before
        // release(), after which another client's answer may replace it.
        const std::string text(reason, strnlen(reason, static_cast<size_t>(shape.maxResults) * ResultBytes));
        release();
        throw Error("gpuserver for database " + displayName + " could not scan the query: " + text + "\n");
    }
    if (count < 0 || static_cast<uint32_t>(count) > shape.maxResults) {
        // The claim is given back before throwing, so that other clients can go on.
        release();
        throw Error("gpuserver for database " + displayName + " answered with " + std::to_string(count) +
                    " results, outside its capacity of " + std::to_string(shape.maxResults) + "\n");
    }
    // With 300 results and a capacity of 100, the first 100 are copied and 100 is returned. The
    // copy has to finish before release() opens the result area to the next client.
    const size_t copied = std::min(static_cast<size_t>(count), capacity);
    memcpy(out, base + shape.resultOffset, copied * ResultBytes);
    release();
    return copied;
}

} // namespace GpuServer
