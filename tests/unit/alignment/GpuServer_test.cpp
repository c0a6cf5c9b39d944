// The gpuserver segment and its hand-over, with a fake scan in place of the
// GPU library: servers and clients run as forked processes, are killed at the
// awkward moments, and every wait is bounded. Each test uses segment names of
// its own, and removes what it made.
#include "GpuServerClient.h"
#include "GpuServerHost.h"
#include "GpuServerSegment.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace GpuServer;

namespace {

// A query of 65 residues is already too long, and one of 8 residues or more fills the answer, so
// both limits are within easy reach of a test.
constexpr uint32_t TestL = 64;
constexpr uint32_t TestR = 8;

// The pid keeps two runs of the test binary apart, and the counter keeps calls within one run
// apart. Take the name before forking: a child has its own copy of the counter, so parent and
// child would not agree on a name drawn separately.
std::string uniqueName(const std::string &tag) {
    static int serial = 0;
    return "quelmo-gpuserver-test-" + std::to_string(getpid()) + "-" + tag + "-" + std::to_string(serial++);
}

// Tells only that the name exists, not that a server is alive: a segment left by a killed server
// counts too.
bool segmentExists(const std::string &name) {
    return access(segmentFile(name).c_str(), F_OK) == 0;
}

// Removes a segment a test left behind when it failed half-way.
struct SegmentGuard {
    std::string name;
    // After a server has removed its own segment this unlink fails, and the ignored result makes
    // that harmless.
    ~SegmentGuard() { shm_unlink(name.c_str()); }
};

// The condition is tested before the clock, so one that already holds succeeds at once. The steady
// clock keeps the bound right when the wall clock is changed.
bool waitUntil(const std::function<bool()> &done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Exit status of the child, or -1 (child killed) when it did not end in time.
int waitExit(pid_t pid, int seconds) {
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended. That call
    // also reaps the child, so a pid can be waited for successfully only once.
    const bool ended = waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended) {
        // SIGKILL cannot be caught, so the blocking wait that follows ends and leaves no zombie
        // behind.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // Death by a signal is told apart from an ordinary exit: SIGKILL is 9, so a killed child gives
    // 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The body runs on the child's copy of memory. Captures by reference therefore work, but nothing
// written there reaches the parent, and neither would a failed gtest expectation. The exit code is
// the only answer, which is why the bodies return a different number for each way to fail; 3 means
// an Error that the body did not catch.
pid_t runChild(const std::function<int()> &body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (const Error &e) {
            fprintf(stderr, "%s", e.what());
            code = 3;
        }
        // _exit does not flush stdio buffers, so without these calls a message could be lost.
        fflush(stdout);
        fflush(stderr);
        // Leaves without unwinding the copied frames of the test. Otherwise the child would go on
        // running the test, and its copy of SegmentGuard would unlink the segment that the others
        // still use.
        _exit(code);
    }
    return pid;
}

// The fake scan: min(length, R) records derived from the query and its profile.
std::vector<Pendra::Result> fakeResults(const char *query, size_t length, const int8_t *profile) {
    // Only the first length values of the profile enter the sum. For two residues of value 1 with
    // profile values 1 the sum is 4, which gives the records {0, 4, 2, 7} and {1, 3, 2, 7}. Server
    // and client side both compute this, so equal answers mean that the query and those profile
    // values crossed the segment unchanged.
    int sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum += static_cast<unsigned char>(query[i]) + profile[i];
    }
    std::vector<Pendra::Result> out;
    for (size_t i = 0; i < std::min<size_t>(length, TestR); ++i) {
        out.push_back({static_cast<int32_t>(i), sum - static_cast<int32_t>(i), static_cast<int32_t>(length), 7});
    }
    return out;
}

// Each forked server clears its own copy. The parent's stays 1, so stopping one server does not
// keep the next from starting. The handler does nothing but this atomic store, because little else
// is allowed inside a signal handler.
std::atomic<int> serverRunning(1);
void stopServer(int) {
    serverRunning.store(0);
}

// A server child with the fake scan; each scan first touches marker (when
// given) and then takes delayMs. A query of failLength residues (when not 0)
// makes the scan throw, as the library does for a query it cannot take.
pid_t startServer(const std::string &name, int delayMs = 0, const std::string &marker = "", size_t failLength = 0) {
    const pid_t pid = runChild([&] {
        // The handlers are in place before Host makes the segment. A test that sees the segment
        // can thus send a signal at once without hitting the default action, which would end the
        // process before remove() runs.
        struct sigaction action = {};
        action.sa_handler = stopServer;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        Host host(name, TestL, TestR);
        host.serve(
            [&](const char *query, size_t length, int8_t *profile, Pendra::Result *out) {
                // Written before the delay, so a test that sees the file knows that the scan has
                // begun and has about delayMs left to act in the middle of it.
                if (!marker.empty()) {
                    std::ofstream(marker.c_str()) << "scanning\n";
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                if (failLength != 0 && length == failLength) {
                    throw std::runtime_error("kernel config does not exist");
                }
                const std::vector<Pendra::Result> results = fakeResults(query, length, profile);
                std::copy(results.begin(), results.end(), out);
                return results.size();
            },
            serverRunning);
        // Exit code 0 stands for a clean stop and a removed segment together, so a test that
        // expects 0 checks both.
        return host.remove() ? 0 : 4;
    });
    // Ready once a client could connect.
    waitUntil(
        [&] {
            try {
                // Constructing a client is enough to run the connection checks; no query is
                // posted, so the probe leaves no marker file and costs no delay.
                Client probe(name, "test", 0);
                return true;
            } catch (const Error &) {
                return false;
            }
        },
        20);
    return pid;
}

// One query through the client, checked against the fake scan's answer.
bool exchangeMatches(Client &client, unsigned int seed, size_t length) {
    std::vector<char> query(length);
    std::vector<int8_t> profile(ProfileRows * length);
    for (size_t i = 0; i < length; ++i) {
        // Residue values stay within 0 to 20: seed 1 at position 5 gives (7 + 15) % 21 = 1.
        query[i] = static_cast<char>((seed * 7 + i * 3) % 21);
    }
    for (size_t i = 0; i < profile.size(); ++i) {
        // Values run from -8 to 8. The subtraction is done in size_t and wraps for remainders
        // below 8; the narrowing cast keeps the low byte, so a remainder of 0 still becomes -8.
        profile[i] = static_cast<int8_t>((seed + i) % 17 - 8);
    }
    std::vector<Pendra::Result> got(TestR);
    const size_t n = client.scan(query.data(), length, profile.data(), profile.size(), got.data(), got.size());
    const std::vector<Pendra::Result> want = fakeResults(query.data(), length, profile.data());
    if (n != want.size()) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (memcmp(&got[i], &want[i], sizeof(Pendra::Result)) != 0) {
            return false;
        }
    }
    return true;
}

// Owns the descriptor and the mapping. Closing the descriptor matters beyond the leak: a flock
// taken through it lasts until every copy of it is closed, copies inherited by forked children
// included.
struct RawSegment {
    int fd = -1;
    int32_t *words = nullptr;
    size_t size = 0;
    ~RawSegment() {
        // Each part is released on its own, because a helper that fails half-way leaves a
        // descriptor without a mapping.
        if (words != nullptr) {
            munmap(words, size);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Maps an existing segment without any check, as a test's own observer.
bool mapRaw(const std::string &name, RawSegment &raw) {
    // Without O_CREAT a missing segment is a failure and not a new one. No lock is taken, so this
    // observer is not mistaken for a server.
    raw.fd = shm_open(name.c_str(), O_RDWR, 0);
    struct stat st;
    if (raw.fd < 0 || fstat(raw.fd, &st) != 0 || st.st_size < static_cast<off_t>(HeaderBytes)) {
        return false;
    }
    raw.size = static_cast<size_t>(st.st_size);
    void *p = mmap(nullptr, raw.size, PROT_READ | PROT_WRITE, MAP_SHARED, raw.fd, 0);
    // MAP_FAILED is not a null pointer. Turning it into one keeps the destructor from unmapping an
    // address that was never mapped.
    raw.words = p == MAP_FAILED ? nullptr : static_cast<int32_t *>(p);
    return raw.words != nullptr;
}

// A segment made by the test itself, with the given header words.
bool makeSegment(const std::string &name, size_t size, const std::vector<int32_t> &header, RawSegment &raw) {
    // O_EXCL makes a name already in use fail, so the test never writes into someone else's
    // segment. The bytes added by ftruncate read as zero, and only the header words are filled in
    // afterwards.
    raw.fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (raw.fd < 0 || ftruncate(raw.fd, static_cast<off_t>(size)) != 0) {
        return false;
    }
    raw.size = size;
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, raw.fd, 0);
    if (p == MAP_FAILED) {
        return false;
    }
    raw.words = static_cast<int32_t *>(p);
    std::copy(header.begin(), header.end(), raw.words);
    return true;
}

std::vector<int32_t> validHeader(uint32_t L, uint32_t R) {
    // The words are copied as they stand to the start of the segment, so their order has to match
    // indexes such as QueryOffset and ProfileOffset. For 64 residues and 8 results the offsets are
    // 36, 100 and 228.
    const Layout layout = Layout::of(L, R);
    return {static_cast<int32_t>(L),
            static_cast<int32_t>(R),
            0,
            0,
            static_cast<int32_t>(layout.queryOffset),
            0,
            static_cast<int32_t>(layout.resultOffset),
            0,
            static_cast<int32_t>(layout.profileOffset)};
}

// Connects without posting a query. An empty string means that the connection was accepted.
std::string errorOfClient(const std::string &name) {
    try {
        Client client(name, "DB", 0);
    } catch (const Error &e) {
        return e.what();
    }
    return "";
}

double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold blanks or a closing parenthesis,
    // so the split starts after the last one.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 0; i < 13 && fields >> field; ++i) {
        // Counting from the state field as 0, entries 11 and 12 are the user and system time in
        // clock ticks. With 100 ticks per second, 25 and 5 ticks make 0.3 seconds.
        if (i == 11 || i == 12) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

TEST(GpuServerName, HashOfBytesAsSignedValues) {
    EXPECT_EQ(nameHash(""), 0u);
    // Each step is h * 31 + c: 97, then 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354.
    EXPECT_EQ(nameHash("abc"), 96354u);
    // Byte 0xC3 is 195 unsigned but -61 as a signed char. Hashing it unsigned would give other
    // names for paths with non-ASCII bytes.
    EXPECT_EQ(nameHash("\xC3"), static_cast<uint64_t>(-61));
    // Wraps modulo 2^64.
    uint64_t h = 0;
    const std::string longName(40, 'z');
    for (char c : longName) {
        h = h * 31 + static_cast<uint64_t>(c);
    }
    EXPECT_EQ(nameHash(longName), h);
}

TEST(GpuServerName, CanonicalPathAndVisibleDevices) {
    testscratch::ScratchDir dir;
    const std::string db = dir.file("targetDB");
    std::ofstream(db.c_str()) << "x";
    ASSERT_EQ(symlink(db.c_str(), dir.file("link").c_str()), 0);
    const char *saved = getenv("CUDA_VISIBLE_DEVICES");
    // The text is copied because the pointer from getenv may not survive the setenv and unsetenv
    // calls below; afterwards saved only tells whether the variable was set at all.
    const std::string keep = saved != nullptr ? saved : "";
    unsetenv("CUDA_VISIBLE_DEVICES");
    const std::string plain = segmentName(db);
    EXPECT_EQ(segmentName(dir.file("link")), plain);
    EXPECT_EQ(segmentName(db + ".idx"), plain);
    EXPECT_EQ(plain, std::to_string(nameHash(db)));
    setenv("CUDA_VISIBLE_DEVICES", "0,1", 1);
    // The variable's text is appended to the path with nothing between them, so another choice of
    // devices leads to another segment for the same database.
    EXPECT_EQ(segmentName(db), std::to_string(nameHash(db + "0,1")));
    setenv("CUDA_VISIBLE_DEVICES", "1", 1);
    EXPECT_NE(segmentName(db), std::to_string(nameHash(db + "0,1")));
    if (saved != nullptr) {
        setenv("CUDA_VISIBLE_DEVICES", keep.c_str(), 1);
    } else {
        unsetenv("CUDA_VISIBLE_DEVICES");
    }
}

TEST(GpuServerSegment, DefaultLayoutSize) {
    const Layout layout = Layout::of(65535, 300);
    // A header of 36 bytes, 65535 for the query, 300 records of 16 bytes, and 21 * 65535 = 1376235
    // for the profile add up to 1446606.
    EXPECT_EQ(layout.totalBytes, 1446606u);
    EXPECT_EQ(layout.resultOffset, 36u + 65535u);
    EXPECT_EQ(layout.profileOffset, 36u + 65535u + 16u * 300u);
}

TEST(GpuServerSegment, HeaderChecksAgainstRealSize) {
    const size_t size = Layout::of(TestL, TestR).totalBytes;
    struct Case {
        const char *name;
        size_t word;
        int32_t value;
        size_t realSize;
        bool valid;
    };
    // Rows that name word 0 with the value TestL leave the header valid and vary only the real
    // size. In the last row, 0x7fffffff records of 16 bytes need more than 32 bits to count, so a
    // size computed in 32 bits would wrap.
    const Case cases[] = {
        {"valid", 0, static_cast<int32_t>(TestL), size, true},
        {"zero_capacity", MaxSeqLen, 0, size, false},
        {"negative_results", MaxResults, -8, size, false},
        {"query_offset_moved", QueryOffset, 40, size, false},
        {"result_offset_past_end", ResultOffset, static_cast<int32_t>(size), size, false},
        {"negative_profile_offset", ProfileOffset, -1, size, false},
        {"larger_capacity_than_segment", MaxSeqLen, static_cast<int32_t>(TestL) * 2, size, false},
        {"segment_shorter", 0, static_cast<int32_t>(TestL), size - 1, false},
        {"segment_longer", 0, static_cast<int32_t>(TestL), size + 16, false},
        {"huge_capacity", MaxResults, 0x7fffffff, size, false},
    };
    for (const Case &c : cases) {
        std::vector<int32_t> words = validHeader(TestL, TestR);
        words[c.word] = c.value;
        Layout layout;
        // checkHeader returns the reason for refusal, so an empty string means accepted; the
        // layout is looked at only in that case.
        EXPECT_EQ(checkHeader(words.data(), c.realSize, layout).empty(), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(layout.totalBytes, size);
        }
    }
}

TEST(GpuServerExchange, TwoClientsAtOnceGetTheirOwnResults) {
    const std::string name = uniqueName("two");
    SegmentGuard guard{name};
    const pid_t server = startServer(name);
    std::vector<pid_t> clients;
    for (unsigned int c = 0; c < 2; ++c) {
        clients.push_back(runChild([&, c] {
            Client client(name, "DB", 5);
            for (unsigned int q = 0; q < 300; ++q) {
                // As 13 is odd, the lengths pass through all of 1 to 64, the full capacity
                // included. For the same q the two clients differ in length, for example 1 against
                // 2 at q = 0, and every record carries the length, so a swapped answer is noticed.
                if (!exchangeMatches(client, c * 1000 + q, 1 + (q * 13 + c) % TestL)) {
                    return 1;
                }
            }
            return 0;
        }));
    }
    for (pid_t client : clients) {
        EXPECT_EQ(waitExit(client, 120), 0);
    }
    kill(server, SIGTERM);
    EXPECT_EQ(waitExit(server, 20), 0);
    EXPECT_FALSE(segmentExists(name));
}

TEST(GpuServerExchange, QueryLongerThanCapacityAndSmallBuffer) {
    const std::string name = uniqueName("bounds");
    SegmentGuard guard{name};
    const pid_t server = startServer(name);
    const pid_t client = runChild([&] {
        Client client(name, "DB", 5);
        std::vector<char> query(TestL + 1, 1);
        std::vector<int8_t> profile(ProfileRows * (TestL + 1), 1);
        Pendra::Result out[TestR + 1];
        try {
            client.scan(query.data(), TestL + 1, profile.data(), profile.size(), out, TestR);
            return 1;
        } catch (const Error &e) {
            // The refusal has to name the limit. Code 2 marks a wrong message, code 1 a query that
            // was accepted.
            if (std::string(e.what()).find("longer than the 64 residues") == std::string::npos) {
                return 2;
            }
        }
        // Full answer is TestR records; a buffer of three gets three, the rest untouched.
        memset(out, 0x5a, sizeof(out));
        if (client.scan(query.data(), TestL, profile.data(), ProfileRows * TestL, out, 3) != 3) {
            return 4;
        }
        // All 64 residues and profile values are 1, so the sum is 128 and the three copied scores
        // are 128, 127 and 126. The fill pattern in the fourth id shows that nothing was written
        // past the third record.
        const std::vector<Pendra::Result> want = fakeResults(query.data(), TestL, profile.data());
        if (memcmp(out, want.data(), 3 * sizeof(Pendra::Result)) != 0 || out[3].id != 0x5a5a5a5a) {
            return 5;
        }
        // The refused query took no claim: the next one goes through.
        return exchangeMatches(client, 5, 10) ? 0 : 6;
    });
    EXPECT_EQ(waitExit(client, 60), 0);
    kill(server, SIGTERM);
    EXPECT_EQ(waitExit(server, 20), 0);
}

// A query the server cannot scan fails its own client with the reason, and
// the server serves the next one: a scan that throws, and lengths only a
// client that writes the segment itself could post (beyond L, negative).
TEST(GpuServerExchange, RefusedQueryFailsItsClientOnly) {
    const std::string name = uniqueName("refused");
    SegmentGuard guard{name};
    const pid_t server = startServer(name, 0, "", 13);
    const pid_t client = runChild([&] {
        Client client(name, "DB", 5);
        std::vector<char> query(13, 2);
        std::vector<int8_t> profile(ProfileRows * 13, 1);
        Pendra::Result out[TestR];
        try {
            client.scan(query.data(), 13, profile.data(), profile.size(), out, TestR);
            return 1;
        } catch (const Error &e) {
            if (std::string(e.what()) != "gpuserver for database DB could not scan the query: kernel config does not exist\n") {
                fprintf(stderr, "%s", e.what());
                return 2;
            }
        }
        // Lengths 12 and 14 lie on either side of the refused 13, so these scans run normally on
        // the same connection.
        return exchangeMatches(client, 3, 12) && exchangeMatches(client, 4, 14) ? 0 : 3;
    });
    EXPECT_EQ(waitExit(client, 60), 0);

    RawSegment raw;
    ASSERT_TRUE(mapRaw(name, raw));
    const Layout layout = Layout::of(TestL, TestR);
    // For a refused query the result region holds the reason as zero-terminated text in place of
    // records.
    const char *reason = reinterpret_cast<const char *>(raw.words) + layout.resultOffset;
    for (const int32_t length : {static_cast<int32_t>(TestL) + 1, -3}) {
        // From here the test plays the client by hand. The claim holds the pid of a living
        // process, so the server has no cause to reap it.
        ASSERT_TRUE(compareExchange(raw.words + Claim, ClaimFree, getpid()));
        raw.words[QueryLength] = length;
        // The length is written first: the release store publishes it together with the posted
        // flag, and a server that sees the flag also sees the length. The wake comes last, for a
        // server asleep on that word.
        storeRelease(raw.words + Posted, 1);
        wake(raw.words + Posted);
        // The acquire load that sees ClaimReady makes the result count and the reason written
        // before it visible to the reads below.
        ASSERT_TRUE(waitUntil([&] { return loadAcquire(raw.words + Claim) == ClaimReady; }, 30)) << length;
        EXPECT_EQ(ResultRefused, raw.words[ResultCount]) << length;
        EXPECT_EQ("query of length " + std::to_string(length) + " does not fit the capacity of 64 residues",
                  std::string(reason));
        // Posted is cleared before the claim is given up. In the other order a new client could
        // take the claim while the old query still looked posted.
        storeRelease(raw.words + Posted, 0);
        storeRelease(raw.words + Claim, ClaimFree);
        wake(raw.words + Claim);
    }
    const pid_t after = runChild([&] {
        Client client(name, "DB", 5);
        return exchangeMatches(client, 9, TestL) ? 0 : 1;
    });
    EXPECT_EQ(waitExit(after, 60), 0);
    kill(server, SIGTERM);
    EXPECT_EQ(waitExit(server, 20), 0);
    EXPECT_FALSE(segmentExists(name));
}

TEST(GpuServerExchange, ClientsThatDieHoldingTheClaimAreReaped) {
    testscratch::ScratchDir dir;
    const std::string name = uniqueName("reap");
    SegmentGuard guard{name};
    const std::string marker = dir.file("scanning");
    const pid_t server = startServer(name, 300, marker);
    // Dies while filling its query: claim holds its pid, posted 0.
    const pid_t filler = runChild([&] {
        Client client(name, "DB", 5);
        RawSegment raw;
        // The claim is taken through the raw mapping and never given back, and since nothing is
        // posted, no scan starts and no marker appears.
        if (!mapRaw(name, raw) || !compareExchange(raw.words + Claim, ClaimFree, getpid())) {
            return 1;
        }
        return 0;
    });
    // This wait also reaps the child. Until then its pid would still name a zombie process.
    EXPECT_EQ(waitExit(filler, 30), 0);
    // Killed while the server scans its query: the answer is never released.
    const pid_t waiter = runChild([&] {
        Client client(name, "DB", 5);
        exchangeMatches(client, 1, 20);
        return 0;
    });
    // Only a scan writes the marker, so its presence also shows that the dead filler's claim has
    // been cleared and the waiter's query was taken.
    ASSERT_TRUE(waitUntil([&] { return access(marker.c_str(), F_OK) == 0; }, 30));
    kill(waiter, SIGKILL);
    EXPECT_EQ(waitExit(waiter, 10), 128 + SIGKILL);
    const pid_t next = runChild([&] {
        Client client(name, "DB", 5);
        // The first exchange can go through only once the killed waiter's claim has been released.
        return exchangeMatches(client, 2, 30) && exchangeMatches(client, 3, 31) ? 0 : 1;
    });
    EXPECT_EQ(waitExit(next, 60), 0);
    kill(server, SIGTERM);
    EXPECT_EQ(waitExit(server, 20), 0);
    EXPECT_FALSE(segmentExists(name));
}

TEST(GpuServerExchange, StopSignalFinishesTheQueryInHand) {
    for (const int signal : {SIGTERM, SIGINT}) {
        testscratch::ScratchDir dir;
        const std::string name = uniqueName("stop");
        SegmentGuard guard{name};
        const std::string marker = dir.file("scanning");
        const pid_t server = startServer(name, 400, marker);
        const pid_t client = runChild([&] {
            Client client(name, "DB", 5);
            return exchangeMatches(client, 9, 40) ? 0 : 1;
        });
        ASSERT_TRUE(waitUntil([&] { return access(marker.c_str(), F_OK) == 0; }, 30));
        // The signal arrives during the 400 ms scan. The client must still get its full answer,
        // and the server must leave only after that, with its segment removed.
        kill(server, signal);
        EXPECT_EQ(waitExit(client, 30), 0) << signal;
        EXPECT_EQ(waitExit(server, 30), 0) << signal;
        EXPECT_FALSE(segmentExists(name));
        // A client that comes later is told that no server is there.
        EXPECT_NE(errorOfClient(name).find("gpuserver for database DB not found.\n"), std::string::npos);
    }
}

TEST(GpuServerExchange, ServerKilledMidQueryThenReplaced) {
    testscratch::ScratchDir dir;
    const std::string name = uniqueName("kill9");
    SegmentGuard guard{name};
    const std::string marker = dir.file("scanning");
    const pid_t server = startServer(name, 2000, marker);
    const pid_t client = runChild([&] {
        Client client(name, "DB", 5);
        try {
            exchangeMatches(client, 4, 12);
        } catch (const Error &e) {
            // Code 10 is the expected message, 11 another Error, and 12 an exchange that ended
            // without one.
            return std::string(e.what()).find("stopped before it answered") != std::string::npos ? 10 : 11;
        }
        return 12;
    });
    ASSERT_TRUE(waitUntil([&] { return access(marker.c_str(), F_OK) == 0; }, 30));
    kill(server, SIGKILL);
    EXPECT_EQ(waitExit(server, 10), 128 + SIGKILL);
    EXPECT_EQ(waitExit(client, 30), 10);
    // The segment stays behind, held by nobody: clients see no server, a new one replaces it.
    EXPECT_TRUE(segmentExists(name));
    // The kernel drops a process's file lock when it dies, so the leftover segment no longer looks
    // served even though its header is intact.
    EXPECT_NE(errorOfClient(name).find("not found"), std::string::npos);
    const pid_t second = startServer(name);
    const pid_t works = runChild([&] {
        Client client(name, "DB", 5);
        return exchangeMatches(client, 6, 50) ? 0 : 1;
    });
    EXPECT_EQ(waitExit(works, 60), 0);
    kill(second, SIGTERM);
    EXPECT_EQ(waitExit(second, 20), 0);
    EXPECT_FALSE(segmentExists(name));
}

TEST(GpuServerExchange, WaitingClientOfAServerThatStopsEnds) {
    const std::string name = uniqueName("queue");
    SegmentGuard guard{name};
    const pid_t server = startServer(name);
    // The test holds the claim, so the client waits for its turn.
    RawSegment raw;
    ASSERT_TRUE(mapRaw(name, raw));
    // The claim carries the pid of this running test, so it stays taken and the client cannot get
    // past the wait for its turn.
    ASSERT_TRUE(compareExchange(raw.words + Claim, ClaimFree, getpid()));
    const pid_t client = runChild([&] {
        Client client(name, "DB", 5);
        try {
            exchangeMatches(client, 1, 5);
        } catch (const Error &e) {
            return std::string(e.what()).find("stopped while this process waited for its turn") != std::string::npos
                       ? 10
                       : 11;
        }
        return 12;
    });
    // Gives the client time to connect and start waiting; the error looked for arises only in that
    // wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(server, SIGKILL);
    EXPECT_EQ(waitExit(server, 10), 128 + SIGKILL);
    EXPECT_EQ(waitExit(client, 30), 10);
}

TEST(GpuServerSegment, SecondServerOfTheSameSegmentIsRefused) {
    const std::string name = uniqueName("twice");
    SegmentGuard guard{name};
    const pid_t server = startServer(name);
    try {
        Host second(name, TestL, TestR);
        // ADD_FAILURE records the failure and goes on, so the first server is still stopped below.
        ADD_FAILURE() << "a second server took the segment";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("already serves"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(segmentExists(name));
    kill(server, SIGTERM);
    EXPECT_EQ(waitExit(server, 20), 0);
    EXPECT_FALSE(segmentExists(name));
}

TEST(GpuServerSegment, StaleSegmentIsReplacedWithAPrivateOne) {
    const std::string name = uniqueName("stale");
    SegmentGuard guard{name};
    {
        RawSegment raw;
        // The leftover differs from a new segment in size, capacities and mode, and nobody holds a
        // lock on it. The checks after the Host is made can therefore tell a replacement from a
        // reuse.
        ASSERT_TRUE(makeSegment(name, 4096, validHeader(3, 3), raw));
        fchmod(raw.fd, 0666);
    }
    EXPECT_NE(errorOfClient(name).find("not found"), std::string::npos);
    {
        Host host(name, TestL, TestR);
        struct stat st;
        ASSERT_EQ(stat(segmentFile(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(static_cast<size_t>(st.st_size), Layout::of(TestL, TestR).totalBytes);
        EXPECT_TRUE(host.remove());
    }
    EXPECT_FALSE(segmentExists(name));
}

TEST(GpuServerSegment, SegmentNotReadyOrCorrupt) {
    const std::string name = uniqueName("header");
    SegmentGuard guard{name};
    const size_t size = Layout::of(TestL, TestR).totalBytes;
    RawSegment raw;
    ASSERT_TRUE(makeSegment(name, size, std::vector<int32_t>(HeaderWords, 0), raw));
    // Held like a live server that has not written its header yet.
    ASSERT_EQ(flock(raw.fd, LOCK_EX), 0);
    // The client opens the segment by itself, and flock belongs to the open file, so the lock on
    // raw.fd counts as another holder even within one process. The zeroed header then reads as a
    // server still starting up, not as a corrupt segment.
    EXPECT_NE(errorOfClient(name).find("not found"), std::string::npos);
    std::vector<int32_t> header = validHeader(TestL, TestR);
    header[ResultOffset] += 4;
    std::copy(header.begin(), header.end(), raw.words);
    EXPECT_NE(errorOfClient(name).find("is not a gpuserver segment: region offsets"), std::string::npos);
    // This header agrees with itself but describes 2980 bytes where the segment has 1572, so the
    // offset check passes and the size check has to refuse it.
    header = validHeader(TestL * 2, TestR);
    std::copy(header.begin(), header.end(), raw.words);
    EXPECT_NE(errorOfClient(name).find("is not a gpuserver segment: size"), std::string::npos);
    header = validHeader(TestL, TestR);
    std::copy(header.begin(), header.end(), raw.words);
    EXPECT_EQ(errorOfClient(name), "");
}

TEST(GpuServerSegment, ResultCountBeyondCapacityIsRefused) {
    const std::string name = uniqueName("count");
    SegmentGuard guard{name};
    const size_t size = Layout::of(TestL, TestR).totalBytes;
    RawSegment raw;
    ASSERT_TRUE(makeSegment(name, size, validHeader(TestL, TestR), raw));
    ASSERT_EQ(flock(raw.fd, LOCK_EX), 0);
    const pid_t client = runChild([&] {
        Client client(name, "DB", 5);
        try {
            exchangeMatches(client, 1, 5);
        } catch (const Error &e) {
            return std::string(e.what()).find("answered with 9 results, outside its capacity of 8") != std::string::npos
                       ? 10
                       : 11;
        }
        return 12;
    });
    // The test answers as a broken server would.
    ASSERT_TRUE(waitUntil([&] { return loadAcquire(raw.words + Posted) == 1; }, 30));
    // A count of 9 is stored before ClaimReady is published, so the client is sure to read it. No
    // records are written: the client has to refuse the count before it copies any.
    raw.words[ResultCount] = static_cast<int32_t>(TestR) + 1;
    storeRelease(raw.words + Claim, ClaimReady);
    wake(raw.words + Claim);
    EXPECT_EQ(waitExit(client, 30), 10);
}

TEST(GpuServerSegment, SegmentOfAnotherUserIsRefused) {
    const long other = 65534;
    EXPECT_NE(otherUserMessage("123", other).find("belongs to another user (uid 65534"), std::string::npos);
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a segment of another user needs root";
    }
    const std::string name = uniqueName("owner");
    SegmentGuard guard{name};
    RawSegment raw;
    ASSERT_TRUE(makeSegment(name, Layout::of(TestL, TestR).totalBytes, validHeader(TestL, TestR), raw));
    // The mapping and the descriptor were opened before the owner changes and stay usable
    // afterwards.
    ASSERT_EQ(fchown(raw.fd, static_cast<uid_t>(other), static_cast<gid_t>(other)), 0);
    // Held, as if its owner's server ran.
    ASSERT_EQ(flock(raw.fd, LOCK_EX), 0);
    EXPECT_NE(errorOfClient(name).find("belongs to another user (uid 65534"), std::string::npos);
    try {
        Host host(name, TestL, TestR);
        ADD_FAILURE() << "the server took another user's segment";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("belongs to another user (uid 65534"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(segmentExists(name));
}

TEST(GpuServerSegment, IdleServerSleeps) {
    const std::string name = uniqueName("idle");
    SegmentGuard guard{name};
    const pid_t server = startServer(name);
    // Start-up has already cost processor time, so only the difference over the interval is
    // judged.
    const double before = cpuSeconds(server);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // A server spinning on the processor would use about the whole interval.
    EXPECT_LT(cpuSeconds(server) - before, 0.5);
    kill(server, SIGTERM);
    EXPECT_EQ(waitExit(server, 20), 0);
}
