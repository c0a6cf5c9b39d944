/*
 * Gives both sides of the exchange one way to find, check and wait on the same segment. A database
 * path and the visible devices are hashed into a name, openOwnSegment turns the name into a
 * descriptor, and checkHeader compares the header words with the layout computed from the two
 * capacities. Backoff yields and then sleeps on a word, which wake ends early once a peer has
 * changed that word. Liveness is asked separately: processAlive for a process, serverHolds for the
 * lock on the segment.
 */
#include "GpuServerSegment.h"

#include "FileUtil.h"
#include "PrefilteringIndexReader.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace GpuServer {

uint64_t nameHash(const std::string &s) {
    uint64_t h = 0;
    for (const char c : s) {
        // Going through signed char gives bytes above 127 the same value where plain char is
        // unsigned. For the text ab: 97, then 97 * 31 + 98 = 3105.
        h = h * 31 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
    }
    return h;
}

std::string segmentName(const std::string &dbPath) {
    std::string key = FileUtil::getRealPathFromSymLink(PrefilteringIndexReader::dbPathWithoutIndex(dbPath));
    const char *devices = getenv("CUDA_VISIBLE_DEVICES");
    if (devices != nullptr) {
        key += devices;
    }
    return std::to_string(nameHash(key));
}

std::string segmentFile(const std::string &name) {
    return "/dev/shm/" + name;
}

Layout Layout::of(uint32_t maxSeqLen, uint32_t maxResults) {
    Layout layout;
    layout.maxSeqLen = maxSeqLen;
    layout.maxResults = maxResults;
    layout.queryOffset = HeaderBytes;
    layout.resultOffset = HeaderBytes + maxSeqLen;
    // With L = 10 and R = 2: query at 36, results at 46, profile at 46 + 32 = 78, total 78 + 210 =
    // 288 bytes.
    layout.profileOffset = layout.resultOffset + ResultBytes * maxResults;
    layout.totalBytes = layout.profileOffset + ProfileRows * maxSeqLen;
    return layout;
}

std::string checkHeader(const int32_t *words, size_t realSize, Layout &layout) {
    if (words[MaxSeqLen] <= 0 || words[MaxResults] <= 0) {
        return "query capacity " + std::to_string(words[MaxSeqLen]) + " or result capacity " +
               std::to_string(words[MaxResults]) + " is not positive";
    }
    // All in 64 bits: L and R below 2^31 cannot overflow the sizes.
    const Layout expected =
        Layout::of(static_cast<uint32_t>(words[MaxSeqLen]), static_cast<uint32_t>(words[MaxResults]));
    // A negative offset word turns into a huge size_t here and so matches no expected offset.
    if (static_cast<size_t>(words[QueryOffset]) != expected.queryOffset ||
        static_cast<size_t>(words[ResultOffset]) != expected.resultOffset ||
        static_cast<size_t>(words[ProfileOffset]) != expected.profileOffset) {
        return "region offsets " + std::to_string(words[QueryOffset]) + ", " + std::to_string(words[ResultOffset]) +
               ", " + std::to_string(words[ProfileOffset]) + " do not match the capacities";
    }
    if (expected.totalBytes != realSize) {
        return "size " + std::to_string(realSize) + " bytes, expected " + std::to_string(expected.totalBytes);
    }
    layout = expected;
    return "";
}

void wake(int32_t *w) {
    // No FUTEX_PRIVATE_FLAG here or in pause: the sleepers are in other processes that map the
    // same segment.
    syscall(SYS_futex, w, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

Backoff::Backoff(int napMillis, int checkMillis) : napMillis(napMillis), checkMillis(checkMillis) {
    reset();
}

void Backoff::reset() {
    start = Clock::now();
    lastCheck = start;
}

void Backoff::pause(int32_t *w, int32_t seen) {
    // Measured from the last reset, so a caller that made progress must reset to get the yielding
    // phase back.
    if (Clock::now() - start < std::chrono::milliseconds(1)) {
        sched_yield();
        return;
    }
    // Returns at once when *w no longer holds seen, when woken, on a signal
    // or after the nap.
    const struct timespec nap = {napMillis / 1000, static_cast<long>(napMillis % 1000) * 1000000L};
    syscall(SYS_futex, w, FUTEX_WAIT, seen, &nap, nullptr, 0);
}

bool Backoff::checkDue() {
    const Clock::time_point now = Clock::now();
    if (now - lastCheck < std::chrono::milliseconds(checkMillis)) {
        return false;
    }
    lastCheck = now;
    return true;
}

bool processAlive(pid_t pid) {
    if (pid <= 0) {
        // kill with pid 0 or a negative pid would address process groups, not one process.
        return false;
    }
    if (kill(pid, 0) != 0 && errno != EPERM) {
        return false;
    }
    // A zombie keeps its pid until its parent reaps it, but holds nothing.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        // In doubt the process counts as alive, so its claim is not taken back.
        return true;
    }
    // The command name stands in parentheses and may itself hold some, so the last one ends it: in
    // "42 (a) b) Z 1" the state is Z.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) {
        return true;
    }
    const char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

bool serverHolds(int fd) {
    // A shared lock fails only against an exclusive one, so clients probing together do not
    // mistake each other for a server. It is dropped at once because a starting host needs the
    // exclusive lock.
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

std::string otherUserMessage(const std::string &name, long owner) {
    return "Shared memory " + segmentFile(name) + " belongs to another user (uid " + std::to_string(owner) +
           ", this process runs as uid " + std::to_string(static_cast<long>(geteuid())) +
           "): not using it. Run gpuserver and its clients as the same user, or with another CUDA_VISIBLE_DEVICES";
}

int openOwnSegment(const std::string &name, struct stat &st) {
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0) {
        if (errno == ENOENT) {
            return -1;
        }
        // Not ours to open: say whose it is.
        if (stat(segmentFile(name).c_str(), &st) == 0 && st.st_uid != geteuid()) {
            throw Error(otherUserMessage(name, static_cast<long>(st.st_uid)) + "\n");
        }
        throw Error("Failed to open shared memory\n");
    }
    // Asked of the descriptor, not the path, so st describes the opened segment even if the name
    // has moved on. The caller owns the returned descriptor.
    if (fstat(fd, &st) != 0) {
        close(fd);
        throw Error("Failed to open shared memory\n");
    }
    // The superuser opens any segment: it must still be this user's.
    if (st.st_uid != geteuid()) {
        close(fd);
        throw Error(otherUserMessage(name, static_cast<long>(st.st_uid)) + "\n");
    }
    return fd;
}

} // namespace GpuServer
