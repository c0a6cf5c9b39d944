// The shared-memory segment between a running gpuserver and the exhaustive
// prefilter processes that hand it their queries: its name, its layout, the
// header check, and the waiting and liveness primitives both sides use.
//
// Layout (32-bit words in host byte order, then three regions):
//   word 0 L, 1 R, 2 claim, 3 posted, 4 query offset (36), 5 query length,
//   6 result offset (36 + L), 7 result count, 8 profile offset (36 + L + 16 R);
//   query codes (L bytes), results (R records of 16 bytes), profile (21 L bytes).
// One request: claim 0 -> client pid (CAS), query written, posted 1; the server
// scans, writes the count and sets claim -1; the client reads, then posted 0
// and claim 0. Claim -2 marks a claim the server takes back from a client that
// died holding it. A query the server cannot scan is answered with the result
// count -1 and the reason as a NUL-terminated text in the result region.
//
// The segment is private to its user (mode 0600, created with O_EXCL). The
// server holds an exclusive flock on its descriptor for as long as it serves,
// so a segment nobody holds is stale, and a client tells a live server from a
// dead one without a word of the segment.
#ifndef QUELMO_GPUSERVERSEGMENT_H
#define QUELMO_GPUSERVERSEGMENT_H

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace GpuServer {

enum Word : size_t {
    MaxSeqLen = 0,
    MaxResults = 1,
    Claim = 2,
    Posted = 3,
    QueryOffset = 4,
    QueryLength = 5,
    ResultOffset = 6,
    ResultCount = 7,
    ProfileOffset = 8,
    HeaderWords = 9
};

constexpr size_t HeaderBytes = HeaderWords * sizeof(int32_t);
constexpr size_t ResultBytes = 16;
// The engine reads this many profile rows for every query.
constexpr size_t ProfileRows = 21;
constexpr int32_t ClaimFree = 0;
constexpr int32_t ClaimReady = -1;
constexpr int32_t ClaimReaping = -2;
constexpr int32_t ResultRefused = -1;

// A failure of the exchange, with the text to print.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// h = h * 31 + c over the bytes of s (c read as signed), modulo 2^64.
uint64_t nameHash(const std::string &s);
// Segment name of a database: the hash, in decimal, of its canonical path
// (without a trailing .idx or .linidx) followed by CUDA_VISIBLE_DEVICES when set.
std::string segmentName(const std::string &dbPath);
std::string segmentFile(const std::string &name);

struct Layout {
    uint32_t maxSeqLen = 0;
    uint32_t maxResults = 0;
    size_t queryOffset = 0;
    size_t resultOffset = 0;
    size_t profileOffset = 0;
    size_t totalBytes = 0;

    static Layout of(uint32_t maxSeqLen, uint32_t maxResults);
};

// Checks the header words against the segment's real size: L and R positive,
// every offset where the layout puts it, the total size the real size. Returns
// an empty text when they hold, else what is wrong.
std::string checkHeader(const int32_t *words, size_t realSize, Layout &layout);

// Word access with the orderings of the hand-over.
inline int32_t loadAcquire(const int32_t *w) {
    return __atomic_load_n(w, __ATOMIC_ACQUIRE);
}
inline void storeRelease(int32_t *w, int32_t v) {
    __atomic_store_n(w, v, __ATOMIC_RELEASE);
}
inline bool compareExchange(int32_t *w, int32_t expected, int32_t desired) {
    return __atomic_compare_exchange_n(w, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}
// Wakes every process sleeping on the word.
void wake(int32_t *w);

// Waiting for a peer: yields the processor for about a millisecond, then
// sleeps on the word (a futex: the peer that changes it wakes the sleeper) at
// most napMillis at a time, so neither an idle server nor a waiting client holds
// a core. checkDue() turns true about every checkMillis of waiting, for the
// caller's liveness checks.
class Backoff {
  public:
    explicit Backoff(int napMillis = 50, int checkMillis = 100);
    // One step while *w still holds seen.
    void pause(int32_t *w, int32_t seen);
    bool checkDue();
    void reset();

  private:
    using Clock = std::chrono::steady_clock;
    int napMillis;
    int checkMillis;
    Clock::time_point start;
    Clock::time_point lastCheck;
};

// True while the process exists and is not a zombie.
bool processAlive(pid_t pid);
// True while some process holds the server's lock on the segment behind fd.
bool serverHolds(int fd);

std::string otherUserMessage(const std::string &name, long owner);
// Opens the existing segment of name read/write and fills st; -1 when there is
// none. Throws Error for a segment of another user or one that cannot be opened.
int openOwnSegment(const std::string &name, struct stat &st);

} // namespace GpuServer

#endif
