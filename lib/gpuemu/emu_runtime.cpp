// The emulated CUDA runtime: devices, memory with guard zones and per-device
// budgets, streams as queues of operations with their dependencies, events,
// host functions, peer access, IPC handles, symbols and fault injection.
//
// Every queued operation records the operations it must follow: the previous
// one on its stream, the last one of the legacy default stream (or of every
// blocking stream, for work on the default stream) and the record operations
// of the events its stream waits for. The immediate schedule runs each
// operation as soon as it is queued; the deferred one runs them late, at
// synchronisations, in a seeded random order among those whose dependencies
// have run.
#include "cudaemu_control.h"
#include "emu_api.h"
#include "emu_internal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// With AddressSanitizer the guard zones are poisoned, so an instrumented access that strays into
// one is reported where it happens. Without it, damage shows up only when guardsIntact compares
// the guard bytes.
#define QUELMO_EMU_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QUELMO_EMU_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// The casts to void still use both arguments, so callers get no unused-variable warnings in a
// build without the sanitizer.
#define QUELMO_EMU_POISON(p, n) ((void)(p), (void)(n))
#define QUELMO_EMU_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// lastOp is the id of the newest operation queued here, 0 if there has been none. It is not
// cleared when that operation finishes: an id that is no longer in Runtime::pending counts as
// done.
struct CUstream_st {
    int device = 0;
    unsigned int flags = 0;
    bool legacy = false;
    uint64_t lastOp = 0;
};

// recordOp names the newest record operation and is set when the record is queued; recorded and
// when are set later, when that operation runs. Between the two, recordOp is nonzero while
// recorded is false, which cudaEventElapsedTime reports as not ready.
struct CUevent_st {
    int device = 0;
    unsigned int flags = 0;
    uint64_t recordOp = 0;
    bool recorded = false;
    std::chrono::steady_clock::time_point when;
};

// Holds no memory and no settings. One exists per device, so that cudaDeviceGetDefaultMemPool has
// a stable, non-null pointer to hand out.
struct CUmemPoolHandle_st {
    int device = 0;
};

namespace cudaemu {
namespace {

// Size in bytes of the zone on each side of an allocation. It equals the alignment allocate asks
// for, so base, which lies kGuard bytes after raw, is aligned to 256 as well.
constexpr size_t kGuard = 256;

// Atomic because runOne adds to it while the runtime's mutex is released, possibly on several
// threads at once.
std::atomic<uint64_t> gStreamWorkNanoseconds{0};
constexpr unsigned char kGuardByte = 0xFD;
// New memory is filled with this nonzero byte, so code that wrongly counts on zeroed memory reads
// a recognisable pattern instead of zeros.
constexpr unsigned char kFreshByte = 0xCD;

// size is the size the caller asked for, not the rounded one, so the rear guard starts at the very
// next byte. For 100 bytes, base is raw + 256 and the rear guard begins at base + 100.
struct Allocation {
    char *base = nullptr;
    size_t size = 0;
    int device = -1; // -1: pinned host memory
    uint64_t id = 0;
    char *raw = nullptr;
};

// deps holds operation ids, and one that is missing from Runtime::pending is satisfied. A running
// operation stays in pending, so its dependents remain blocked until it has finished.
struct Operation {
    int device = 0;
    std::vector<uint64_t> deps;
    std::function<void()> work;
    bool running = false;
};

// initial is the variable's content when a symbol copy first named it. An empty image means that
// the device has not been written and still sees initial; the first write turns it into a full
// copy.
struct Symbol {
    size_t size = 0;
    std::vector<char> initial;
    std::vector<std::vector<char>> images; // per device, empty until written
};

// One armed failure. skip is the number of matching calls that still succeed first: with skip 2
// the first two pass, the third fails and disarms the fault.
struct PendingFault {
    bool armed = false;
    int skip = 0;
    cudaError_t error = cudaSuccess;
};

// The process-wide state. The functions that queue, run or wait for operations change it under
// mutex, but the work itself runs with the mutex released, so anything looked up before a wait may
// have changed after it.
struct Runtime {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DeviceSpec> devices;
    std::vector<size_t> bytesInUse;
    std::vector<std::unique_ptr<CUstream_st>> legacyStreams;
    std::vector<std::unique_ptr<CUmemPoolHandle_st>> pools;
    std::set<CUstream_st *> streams;
    std::set<CUevent_st *> events;
    // Destroyed handles stay allocated until the reset: queued work may still
    // name them, and a use after destruction must not touch freed memory.
    std::vector<std::unique_ptr<CUstream_st>> deadStreams;
    std::vector<std::unique_ptr<CUevent_st>> deadEvents;
    // Indexed [device][peer] and directional: enabling access from 0 to 1 leaves [1][0] false.
    std::vector<std::vector<bool>> peerEnabled;
    // Keyed by base address. The ordering matters, because findAllocation finds the allocation
    // around an interior pointer with upper_bound.
    std::map<uintptr_t, Allocation> allocations;
    // Queued symbol copies hold a reference to their Symbol, so the container must not move its
    // elements when others are inserted; a std::map guarantees that.
    std::map<const void *, Symbol> symbols;
    // A kernel's raised dynamic shared memory limit, per device: the
    // attribute belongs to the kernel on the device that was current.
    std::map<std::pair<const void *, int>, int> maxDynamicShared;
    uint64_t funcAttributeCalls = 0;
    // Queued and running operations by id. Ids grow, so iteration goes from the oldest to the
    // newest, and the immediate schedule relies on that to take the oldest.
    std::map<uint64_t, Operation> pending;
    // Starts at 1 because 0 means "no operation" in lastOp, recordOp and extraDep.
    uint64_t nextOp = 1;
    // Allocation ids are not reused, even when the allocator returns the same address again, so an
    // IPC handle to freed memory cannot match a newer allocation.
    uint64_t nextAllocation = 1;
    uint64_t launches = 0;
    Schedule schedule = Schedule::Immediate;
    std::mt19937_64 rng{1};
    uint64_t seed = 1;
    Schedule defaultSchedule = Schedule::Immediate;
    uint64_t defaultSeed = 1;
    PendingFault faults[3];
    bool strictDevice = true;
    bool raceCheck = true;
    bool virtualClock = false;
    std::chrono::steady_clock::time_point virtualNow;
    // Belongs to the caller and is only appended to here; null turns logging off.
    std::vector<const void *> *releaseLog = nullptr;
};

// The lambda runs once, on first use, and reads the environment. The object is never deleted, so
// code that runs in static destructors at exit can still use it. Only the device list is filled
// here; streams, pools and the rest come from resetLocked, through initialized().
Runtime &rt() {
    static Runtime *runtime = [] {
        Runtime *r = new Runtime();
        int count = 1;
        size_t memory = size_t(1) << 30;
        if (const char *v = getenv("QUELMO_GPUEMU_DEVICES")) {
            count = std::max(0, atoi(v));
        }
        if (const char *v = getenv("QUELMO_GPUEMU_DEVICE_MEMORY")) {
            memory = strtoull(v, nullptr, 10);
        }
        if (const char *v = getenv("QUELMO_GPUEMU_SCHEDULE")) {
            if (strncmp(v, "deferred", 8) == 0) {
                r->schedule = Schedule::Deferred;
                // "deferred:7" gives seed 7 and plain "deferred" gives seed 1. The character at
                // index 8 is the one right after the word.
                r->seed = v[8] == ':' ? strtoull(v + 9, nullptr, 10) : 1;
                r->rng.seed(r->seed);
            }
        }
        // Kept so that useDefaultSchedule can return to what the environment chose after
        // setSchedule has changed it.
        r->defaultSchedule = r->schedule;
        r->defaultSeed = r->seed;
        r->devices.resize(count);
        for (DeviceSpec &d : r->devices) {
            d.memoryBytes = memory;
        }
        return r;
    }();
    return *runtime;
}

// Each thread has its own current device and its own last error, and a new thread starts on device
// 0. Work that may run on another thread must therefore capture the device when it is queued.
thread_local int tCurrentDevice = 0;
thread_local cudaError_t tLastError = cudaSuccess;

// Records an error for cudaGetLastError and passes it through, so callers can write return
// fail(e). cudaErrorNotReady is a status of a poll, not a failure, and leaves the recorded error
// alone. A later error replaces an earlier one.
cudaError_t fail(cudaError_t error) {
    if (error != cudaSuccess && error != cudaErrorNotReady) {
        tLastError = error;
    }
    return error;
}

// For damage that no error code could report usefully. The abort leaves the process at the point
// of detection, where a debugger or core dump shows the state.
void fatal(const char *what) {
    fprintf(stderr, "cudaemu: %s\n", what);
    fflush(stderr);
    abort();
}

// Returns the error without recording it; the caller passes it to fail. With strictDevice off, a
// resource of another device is accepted silently.
cudaError_t deviceMismatch(Runtime &r, const char *what, int owner) {
    if (!r.strictDevice || owner == tCurrentDevice) {
        return cudaSuccess;
    }
    fprintf(stderr, "cudaemu: %s of device %d used while device %d is current\n", what, owner, tCurrentDevice);
    return cudaErrorInvalidResourceHandle;
}

// --- memory -----------------------------------------------------------------

const Allocation *findAllocation(Runtime &r, const void *p) {
    // upper_bound gives the first allocation that starts after the address, so the one before it
    // is the only one that can contain it. With bases 0x1000 and 0x2000, address 0x1050 finds
    // 0x2000 and steps back to 0x1000. The result points into the map, so it is valid only until
    // that entry is erased.
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    auto it = r.allocations.upper_bound(a);
    if (it == r.allocations.begin()) {
        return nullptr;
    }
    --it;
    const Allocation &al = it->second;
    if (a >= it->first && a < it->first + std::max<size_t>(al.size, 1)) {
        return &al;
    }
    return nullptr;
}

// Reading the guards would itself trip the sanitizer, so both zones are unpoisoned for the
// comparison and poisoned again afterwards. The caller has to undo that poisoning before it frees
// the block.
bool guardsIntact(const Allocation &a) {
    QUELMO_EMU_UNPOISON(a.raw, kGuard);
    QUELMO_EMU_UNPOISON(a.base + a.size, kGuard);
    bool ok = true;
    for (size_t i = 0; i < kGuard; ++i) {
        ok = ok && a.raw[i] == static_cast<char>(kGuardByte) && a.base[a.size + i] == static_cast<char>(kGuardByte);
    }
    QUELMO_EMU_POISON(a.raw, kGuard);
    QUELMO_EMU_POISON(a.base + a.size, kGuard);
    return ok;
}

// Decides whether this call is the one that should fail. Calls that are let through count skip
// down; the failing call disarms the fault, so one injection causes one failure. Called with the
// lock held.
bool takeFault(Runtime &r, Fault kind, cudaError_t *error) {
    PendingFault &f = r.faults[static_cast<int>(kind)];
    if (!f.armed) {
        return false;
    }
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    f.armed = false;
    *error = f.error;
    return true;
}

// Gives out device memory for device >= 0 and pinned host memory for -1. It takes the mutex
// itself, so the caller must not hold it. After the null check *ptr is cleared, so each later
// failure leaves a null pointer behind.
cudaError_t allocate(void **ptr, size_t size, int device) {
    Runtime &r = rt();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (ptr == nullptr) {
        return fail(cudaErrorInvalidValue);
    }
    *ptr = nullptr;
    // Taken before the size is looked at, so a request for zero bytes also uses up a skip or
    // triggers the fault.
    cudaError_t injected = cudaSuccess;
    if (takeFault(r, device < 0 ? Fault::PinnedAllocation : Fault::DeviceAllocation, &injected)) {
        return fail(injected);
    }
    // Success with a null pointer; nothing is stored, and cudaFree and cudaFreeHost accept that
    // null.
    if (size == 0) {
        return cudaSuccess;
    }
    // Subtracting on the right avoids the overflow that bytesInUse + size could have. It cannot go
    // below zero, since this check keeps bytesInUse within memoryBytes. With 1000 bytes of memory
    // and 900 in use, a request for 200 fails against the 100 left. Pinned memory has no budget.
    if (device >= 0 && size > r.devices[device].memoryBytes - r.bytesInUse[device]) {
        return fail(cudaErrorMemoryAllocation);
    }
    // aligned_alloc wants a size that is a multiple of the alignment. A request for 300 bytes is
    // rounded to 512 and takes 1024 with both guards.
    const size_t rounded = (size + 255) / 256 * 256;
    char *raw = static_cast<char *>(aligned_alloc(256, kGuard + rounded + kGuard));
    if (raw == nullptr) {
        return fail(cudaErrorMemoryAllocation);
    }
    Allocation a;
    a.raw = raw;
    a.base = raw + kGuard;
    a.size = size;
    a.device = device;
    a.id = r.nextAllocation++;
    memset(raw, kGuardByte, kGuard);
    memset(a.base, kFreshByte, size);
    // Starts at the first byte after the requested size, so the slack from rounding is guard as
    // well: for 300 bytes the fill is 256 + 512 - 300 = 468 bytes long. An overrun by a single
    // byte is thus seen.
    memset(a.base + size, kGuardByte, kGuard + rounded - size);
    QUELMO_EMU_POISON(a.raw, kGuard);
    QUELMO_EMU_POISON(a.base + a.size, kGuard);
    r.allocations[reinterpret_cast<uintptr_t>(a.base)] = a;
    if (device >= 0) {
        // Charges the requested size, without rounding and guards; release takes off the same
        // amount.
        r.bytesInUse[device] += size;
    }
    *ptr = a.base;
    return cudaSuccess;
}

// Frees an allocation; the caller holds the lock. pinned selects the kind the
// pointer must be of.
cudaError_t release(Runtime &r, void *ptr, bool pinned) {
    // An exact lookup: a pointer into the middle of an allocation is refused, as is one of the
    // other kind (pinned memory given to cudaFree, device memory given to cudaFreeHost).
    auto it = r.allocations.find(reinterpret_cast<uintptr_t>(ptr));
    if (it == r.allocations.end() || (it->second.device < 0) != pinned) {
        return fail(pinned ? cudaErrorInvalidValue : cudaErrorInvalidDevicePointer);
    }
    // A copy, because erase destroys the map's entry while the size, device and raw pointer are
    // still needed below.
    Allocation a = it->second;
    // Checked before the block goes away, since this is the last moment an overrun can be tied to
    // its allocation.
    if (!guardsIntact(a)) {
        fatal("memory written outside an allocation (guard zone damaged)");
    }
    r.allocations.erase(it);
    if (r.releaseLog != nullptr) {
        r.releaseLog->push_back(ptr);
    }
    if (a.device >= 0) {
        r.bytesInUse[a.device] -= a.size;
    }
    // guardsIntact left the zones poisoned; that marking is removed before the block goes back to
    // the allocator.
    QUELMO_EMU_UNPOISON(a.raw, kGuard);
    QUELMO_EMU_UNPOISON(a.base + a.size, kGuard);
    free(a.raw);
    return cudaSuccess;
}

// A range that starts in a known allocation must end in it; device says whether
// it must be device memory (1), host memory (0), device or pinned memory (2) or
// any memory (-1).
cudaError_t checkRange(Runtime &r, const void *p, size_t n, int device) {
    // An empty range passes whatever the pointer is, null included.
    if (n == 0) {
        return cudaSuccess;
    }
    if (p == nullptr) {
        return cudaErrorInvalidValue;
    }
    // Memory the runtime does not know is pageable host memory. It passes for kinds 0 and -1, with
    // no bounds to check it against, and fails for kinds 1 and 2.
    const Allocation *a = findAllocation(r, p);
    if (device == 1 && (a == nullptr || a->device < 0)) {
        return cudaErrorInvalidValue;
    }
    if (device == 2 && a == nullptr) {
        return cudaErrorInvalidValue;
    }
    if (device == 0 && a != nullptr && a->device >= 0) {
        return cudaErrorInvalidValue;
    }
    // The range may begin inside the allocation. With 100 bytes, a range of 40 from base + 60 ends
    // exactly at the limit and passes; 50 from there would end at 110 and fails.
    if (a != nullptr && static_cast<const char *>(p) + n > a->base + a->size) {
        return cudaErrorInvalidValue;
    }
    return cudaSuccess;
}

// Translates the copy direction into what checkRange demands of each side. cudaMemcpyDefault
// leaves both at -1, so any memory is accepted and just the bounds of known allocations count. The
// error is returned unrecorded.
cudaError_t checkCopy(Runtime &r, void *dst, const void *src, size_t count, cudaMemcpyKind kind) {
    int dstKind = -1;
    int srcKind = -1;
    switch (kind) {
    case cudaMemcpyHostToHost:
        dstKind = 0;
        srcKind = 0;
        break;
    case cudaMemcpyHostToDevice:
        dstKind = 1;
        srcKind = 0;
        break;
    case cudaMemcpyDeviceToHost:
        dstKind = 0;
        srcKind = 1;
        break;
    case cudaMemcpyDeviceToDevice:
        dstKind = 1;
        srcKind = 1;
        break;
    case cudaMemcpyDefault:
        break;
    default:
        return cudaErrorInvalidMemcpyDirection;
    }
    cudaError_t e = checkRange(r, dst, count, dstKind);
    return e != cudaSuccess ? e : checkRange(r, src, count, srcKind);
}

// --- operations ----------------------------------------------------------------

CUstream_st *resolveStream(Runtime &r, cudaStream_t s) {
    // Does not validate: the handle must have passed knownStream, and for a null one there must be
    // at least one device, or the index has nothing to refer to.
    return s != nullptr ? s : r.legacyStreams[tCurrentDevice].get();
}

// Compares the pointer value and does not dereference it, so a destroyed or invented handle can be
// tested. Null stands for the legacy default stream and is always known.
bool knownStream(Runtime &r, cudaStream_t s) {
    return s == nullptr || r.streams.count(s) != 0;
}

// The stream a call queues on: a live stream (0: the legacy default stream)
// of the current device. Records the error otherwise.
cudaError_t callStream(Runtime &r, cudaStream_t stream, CUstream_st **out) {
    // The order matters. Without devices there is no legacy stream to resolve, and the handle must
    // be known before its device field is read.
    if (r.devices.empty()) {
        return fail(cudaErrorNoDevice);
    }
    if (!knownStream(r, stream)) {
        return fail(cudaErrorInvalidResourceHandle);
    }
    CUstream_st *s = resolveStream(r, stream);
    if (cudaError_t e = deviceMismatch(r, "stream", s->device)) {
        return fail(e);
    }
    *out = s;
    return cudaSuccess;
}

// A dependency blocks for as long as it is in pending, whether it waits or runs. The running test
// keeps a second thread from starting the same operation.
bool runnable(Runtime &r, const Operation &op) {
    if (op.running) {
        return false;
    }
    for (uint64_t d : op.deps) {
        if (r.pending.count(d) != 0) {
            return false;
        }
    }
    return true;
}

// Runs one runnable operation (the oldest, or a random one when deferred);
// false when none can run now. Called and returns with the lock held.
bool runOne(Runtime &r, std::unique_lock<std::mutex> &lock) {
    std::vector<uint64_t> ready;
    for (auto &entry : r.pending) {
        if (runnable(r, entry.second)) {
            ready.push_back(entry.first);
            // The map is ordered by id, so the first ready entry is the oldest and the search can
            // stop. The deferred schedule needs the full list to draw from.
            if (r.schedule == Schedule::Immediate) {
                break;
            }
        }
    }
    if (ready.empty()) {
        return false;
    }
    const uint64_t id = ready[r.schedule == Schedule::Immediate ? 0 : r.rng() % ready.size()];
    Operation &op = r.pending[id];
    // Set before the lock is released. The entry stays in pending during the run, so waiters and
    // dependents see it as unfinished and other threads pass it over.
    op.running = true;
    std::function<void()> work = std::move(op.work);
    // The work runs unlocked because it may call back into the runtime: the operation of
    // cudaFreeAsync takes this same mutex, and a host function may queue more work.
    lock.unlock();
    const auto begin = std::chrono::steady_clock::now();
    work();
    gStreamWorkNanoseconds += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count());
    lock.lock();
    // Erased by id after the work is done, which is what releases the dependents. The notification
    // wakes threads in runUntil that had nothing to run themselves.
    r.pending.erase(id);
    r.changed.notify_all();
    return true;
}

// Drives the queue from the waiting thread, as there is no worker thread. done is evaluated with
// the lock held, but the lock is dropped while an operation runs or the thread sleeps, so callers
// must look up again whatever they need afterwards.
template <class Done> void runUntil(Runtime &r, std::unique_lock<std::mutex> &lock, Done done) {
    while (!done()) {
        // If nothing can be started, either another thread is running an operation, whose end will
        // be signalled, or no progress is possible at all. In the second case sleeping would hang
        // forever, so the process is aborted with a message.
        if (!runOne(r, lock)) {
            bool anyRunning = false;
            for (auto &entry : r.pending) {
                anyRunning = anyRunning || entry.second.running;
            }
            if (!anyRunning) {
                fatal("queued work waits for itself");
            }
            r.changed.wait(lock);
        }
    }
}

// Adds an operation with its dependencies and returns its id. Example: the legacy stream's last
// operation is 3, blocking streams A and B have 4 and 5. New work on the legacy stream gets id 6
// and follows 3, 4 and 5; the next work on A follows 4 and 6. Dependencies have lower ids than the
// operation itself, so no cycle can form.
uint64_t enqueueLocked(Runtime &r, std::unique_lock<std::mutex> &lock, CUstream_st *s, std::function<void()> work,
                       uint64_t extraDep = 0) {
    Operation op;
    op.device = s->device;
    op.work = std::move(work);
    // An event whose record has already run adds nothing, and neither does 0, an event that was
    // never recorded.
    if (extraDep != 0 && r.pending.count(extraDep) != 0) {
        op.deps.push_back(extraDep);
    }
    if (s->lastOp != 0) {
        op.deps.push_back(s->lastOp);
    }
    const bool blocking = (s->flags & cudaStreamNonBlocking) == 0;
    // The legacy default stream waits for the blocking streams of its own device. Streams created
    // with cudaStreamNonBlocking stay out of this in both directions.
    if (s->legacy) {
        for (CUstream_st *other : r.streams) {
            if (other->device == s->device && (other->flags & cudaStreamNonBlocking) == 0 && other->lastOp != 0) {
                op.deps.push_back(other->lastOp);
            }
        }
    } else if (blocking) {
        const uint64_t legacyLast = r.legacyStreams[s->device]->lastOp;
        if (legacyLast != 0) {
            op.deps.push_back(legacyLast);
        }
    }
    const uint64_t id = r.nextOp++;
    // Updated after the dependencies were collected; done earlier, the operation would depend on
    // itself.
    s->lastOp = id;
    r.pending.emplace(id, std::move(op));
    if (r.schedule == Schedule::Immediate) {
        // The lock is dropped while the operation runs, so by the time this returns other threads
        // may have changed the runtime.
        runUntil(r, lock, [&] { return r.pending.count(id) == 0; });
    } else if (r.rng() % 4 == 0) {
        // About one call in four lets some ready operation run, not necessarily the new one. That
        // way queued work also overlaps with the caller's later calls and does not run only at
        // synchronisations.
        runOne(r, lock);
    }
    return id;
}

// Runs queued work until the given operation has left pending. Id 0, a stream or event without
// operations, returns at once.
void waitFor(Runtime &r, std::unique_lock<std::mutex> &lock, uint64_t id) {
    runUntil(r, lock, [&] { return id == 0 || r.pending.count(id) == 0; });
}

// A negative device waits for the work of all devices, as the freeing functions need; otherwise
// operations of other devices may remain queued, though some may be run along the way.
void waitDevice(Runtime &r, std::unique_lock<std::mutex> &lock, int device) {
    runUntil(r, lock, [&] {
        for (auto &entry : r.pending) {
            if (device < 0 || entry.second.device == device) {
                return false;
            }
        }
        return true;
    });
}

// Returns the error without recording it, so that callers can decide what to report. Having no
// devices takes precedence over a bad ordinal.
cudaError_t checkDevice(int device) {
    Runtime &r = rt();
    if (r.devices.empty()) {
        return cudaErrorNoDevice;
    }
    return device >= 0 && device < static_cast<int>(r.devices.size()) ? cudaSuccess : cudaErrorInvalidDevice;
}

// Rebuilds the state for a new set of devices; the caller holds the lock. Nothing may be queued,
// because operations hold raw pointers to the memory, events and symbols that are freed or changed
// here.
void resetLocked(Runtime &r, std::vector<DeviceSpec> devices) {
    if (!r.pending.empty()) {
        fatal("devices reconfigured while work is queued");
    }
    // Allocations a test left behind go with the old devices.
    for (auto &entry : r.allocations) {
        QUELMO_EMU_UNPOISON(entry.second.raw, kGuard);
        QUELMO_EMU_UNPOISON(entry.second.base + entry.second.size, kGuard);
        free(entry.second.raw);
    }
    r.allocations.clear();
    r.devices = std::move(devices);
    const size_t n = r.devices.size();
    r.bytesInUse.assign(n, 0);
    r.legacyStreams.clear();
    r.pools.clear();
    for (size_t d = 0; d < n; ++d) {
        // One legacy stream and one pool per device, at the device's index. initialized() compares
        // the number of legacy streams with the number of devices to see whether this has been
        // done.
        r.legacyStreams.emplace_back(new CUstream_st());
        r.legacyStreams.back()->device = static_cast<int>(d);
        r.legacyStreams.back()->legacy = true;
        r.pools.emplace_back(new CUmemPoolHandle_st());
        r.pools.back()->device = static_cast<int>(d);
    }
    // The sets hold plain pointers, so live handles are deleted by hand; the destroyed ones go
    // with their unique_ptrs below.
    for (CUstream_st *s : r.streams) {
        delete s;
    }
    for (CUevent_st *e : r.events) {
        delete e;
    }
    r.streams.clear();
    r.events.clear();
    r.deadStreams.clear();
    r.deadEvents.clear();
    r.peerEnabled.assign(n, std::vector<bool>(n, false));
    // The written images are dropped but initial is kept, so on the new devices each known symbol
    // starts from its first content again.
    for (auto &entry : r.symbols) {
        entry.second.images.assign(n, {});
    }
    // Raised kernel limits stay: launchers remember in statics, for the life
    // of the process, on which devices they raised them.
    for (PendingFault &f : r.faults) {
        f = PendingFault();
    }
    // Reseeding makes the random order the same after each reconfiguration with the same seed, so
    // a failing order can be repeated.
    r.rng.seed(r.seed);
    tCurrentDevice = 0;
    tLastError = cudaSuccess;
}

// Entry point for the public calls: completes the setup that rt() leaves open. The test is
// repeated under the lock so that of two threads arriving together just one resets. With zero
// devices both sizes are 0 and nothing is to be done. Call it before taking the mutex, which it
// may lock itself.
Runtime &initialized() {
    Runtime &r = rt();
    if (r.legacyStreams.size() != r.devices.size()) {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.legacyStreams.size() != r.devices.size()) {
            // The device list is passed by value, so resetLocked works from its own copy while it
            // replaces r.devices.
            resetLocked(r, r.devices);
        }
    }
    return r;
}

} // namespace

// --- control ------------------------------------------------------------------

void configureDevices(const std::vector<DeviceSpec> &devices) {
    // The calling thread ends up on device 0 with its last error cleared. Streams, events and
    // allocations made earlier are gone afterwards, so callers must not keep using them.
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    // Work still queued on the old devices runs first.
    runUntil(r, lock, [&] { return r.pending.empty(); });
    resetLocked(r, devices);
}

void configureDevices(int count, size_t memoryBytes) {
    // A negative count is treated as no devices, which lets callers exercise the cudaErrorNoDevice
    // paths.
    std::vector<DeviceSpec> devices(std::max(0, count));
    for (DeviceSpec &d : devices) {
        d.memoryBytes = memoryBytes;
    }
    configureDevices(devices);
}

int deviceCount() {
    return static_cast<int>(initialized().devices.size());
}

// Work that is already queued is finished under the old schedule first, so one run of operations
// is not split between two orders. The seed also reaches randomLaneOrder.
void setSchedule(Schedule schedule, uint64_t seed) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    runUntil(r, lock, [&] { return r.pending.empty(); });
    r.schedule = schedule;
    r.seed = seed;
    r.rng.seed(seed);
}

Schedule schedule() {
    return initialized().schedule;
}

void useDefaultSchedule() {
    Runtime &r = initialized();
    setSchedule(r.defaultSchedule, r.defaultSeed);
}

// Arms one failure of the given kind and replaces a fault of that kind still waiting. cudaSuccess
// as the error selects the usual one: a launch failure for launches, out of memory for
// allocations.
void injectFault(Fault kind, int skip, cudaError_t error) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (error == cudaSuccess) {
        error = kind == Fault::Launch ? cudaErrorLaunchFailure : cudaErrorMemoryAllocation;
    }
    r.faults[static_cast<int>(kind)] = PendingFault{true, skip, error};
}

void clearFaults() {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (PendingFault &f : r.faults) {
        f = PendingFault();
    }
}

// While on, record operations stamp events with virtualNow in place of the real clock, so elapsed
// times are exact. Switching does not change events already stamped.
void useVirtualClock(bool on) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.virtualClock = on;
}

// Only differences between stamps matter. Advancing by 2.5 between the runs of two record
// operations makes cudaEventElapsedTime return 2.5. Under the deferred schedule the stamp is taken
// when the record runs, not when it is queued.
void advanceVirtualClock(double milliseconds) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.virtualNow += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(milliseconds));
}

void setStrictDevice(bool strict) {
    initialized().strictDevice = strict;
}
void setSharedRaceCheck(bool on) {
    initialized().raceCheck = on;
}

// Requested bytes, without guards or rounding. Memory given to cudaFreeAsync counts until its
// operation has run. An unknown device yields 0.
size_t deviceBytesInUse(int device) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    return device >= 0 && device < static_cast<int>(r.bytesInUse.size()) ? r.bytesInUse[device] : 0;
}

size_t liveAllocationCount() {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.allocations.size();
}

uint64_t launchCount() {
    return initialized().launches;
}

// Sum of the running times of the operations since the process began. Reconfiguring the devices
// does not reset it, so measure by the difference of two calls.
double streamWorkSeconds() {
    return static_cast<double>(gStreamWorkNanoseconds.load()) / 1e9;
}

uint64_t funcAttributeCallCount() {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.funcAttributeCalls;
}

// From here on freed pointers and destroyed handles are appended in the order of their release.
// The vector must outlive its use here; pass null before it goes away.
void setReleaseLog(std::vector<const void *> *log) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.releaseLog = log;
}

void drainAll() {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    runUntil(r, lock, [&] { return r.pending.empty(); });
}

// --- internal interface -----------------------------------------------------------

namespace detail {

int currentDevice() {
    return tCurrentDevice;
}
cudaError_t recordError(cudaError_t error) {
    return fail(error);
}
bool raceCheckEnabled() {
    return initialized().raceCheck;
}
// The seed is written in both cases; the result says whether the lanes should be shuffled, which
// is so under the deferred schedule.
bool randomLaneOrder(uint64_t *seed) {
    Runtime &r = initialized();
    *seed = r.seed;
    return r.schedule == Schedule::Deferred;
}

// Checks the stream again even after beginLaunch, since the lock was free in between. Under the
// immediate schedule the work has already run when this returns.
cudaError_t enqueue(cudaStream_t stream, std::function<void()> work) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    CUstream_st *s = nullptr;
    if (cudaError_t e = callStream(r, stream, &s)) {
        return e;
    }
    enqueueLocked(r, lock, s, std::move(work));
    return cudaSuccess;
}

// Runs before a launch copies its arguments or queues anything; on an error the launcher returns
// and the error stays for cudaGetLastError. Refused launches neither use up an injected fault nor
// count in launches.
cudaError_t beginLaunch(const void *func, dim3 grid, dim3 block, size_t sharedBytes, cudaStream_t stream) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    CUstream_st *s = nullptr;
    if (cudaError_t e = callStream(r, stream, &s)) {
        return e;
    }
    // Widened to 64 bits first, so huge dimensions cannot wrap to a small product. A block of 32 x
    // 32 x 1 has 1024 threads and passes; 33 x 32 x 1 has 1056 and fails.
    const uint64_t threads = uint64_t(block.x) * block.y * block.z;
    if (threads == 0 || threads > 1024 || block.z > 64 || grid.x == 0 || grid.y == 0 || grid.z == 0 ||
        grid.x > 0x7fffffffu || grid.y > 65535 || grid.z > 65535) {
        return fail(cudaErrorInvalidConfiguration);
    }
    size_t limit = 48 * 1024;
    // A kernel gets more than 48 KiB only after funcSetAttribute raised it for this kernel on this
    // device. Because of the max below, setting a smaller value does not lower the limit.
    auto it = r.maxDynamicShared.find({func, tCurrentDevice});
    if (it != r.maxDynamicShared.end()) {
        limit = std::max<size_t>(limit, it->second);
    }
    if (sharedBytes > limit) {
        return fail(cudaErrorInvalidValue);
    }
    cudaError_t injected = cudaSuccess;
    if (takeFault(r, Fault::Launch, &injected)) {
        return fail(injected);
    }
    ++r.launches;
    return cudaSuccess;
}

// The largest opt-in limit among the devices, at least 48 KiB: an upper bound for the shared
// memory a block can ask for on any of them.
size_t sharedLimit() {
    Runtime &r = initialized();
    size_t limit = 48 * 1024;
    for (const DeviceSpec &d : r.devices) {
        limit = std::max(limit, d.sharedMemPerBlockOptin);
    }
    return limit;
}

// Copies the device's version of each known symbol into the host variable itself, so that code
// naming the variable reads that device's values. Variables that no symbol copy has named are not
// in the map and keep their content.
void installSymbols(int device) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto &entry : r.symbols) {
        const Symbol &s = entry.second;
        const std::vector<char> &image = s.images[device].empty() ? s.initial : s.images[device];
        memcpy(const_cast<void *>(entry.first), image.data(), s.size);
    }
}

// Finds damage soon after it was done instead of at the release. It goes through all live
// allocations, pinned ones included.
void checkAllGuards() {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto &entry : r.allocations) {
        if (!guardsIntact(entry.second)) {
            fatal("a kernel wrote outside an allocation (guard zone damaged)");
        }
    }
}

} // namespace detail

// --- symbols and function attributes ------------------------------------------------

namespace {
// Finds or registers a symbol; the caller holds the lock. initial is captured at the first call,
// before installSymbols can overwrite the variable, since that only touches registered symbols.
// The returned reference stays valid as more symbols are added.
Symbol &symbolLocked(Runtime &r, const void *symbol, size_t size) {
    auto it = r.symbols.find(symbol);
    if (it == r.symbols.end()) {
        Symbol s;
        s.size = size;
        s.initial.assign(static_cast<const char *>(symbol), static_cast<const char *>(symbol) + size);
        s.images.assign(r.devices.size(), {});
        it = r.symbols.emplace(symbol, std::move(s)).first;
    }
    return it->second;
}
} // namespace

// The checks both symbol copies make before queueing: range, direction (the
// host side of the copy is `hostKind`) and a stream of the current device.
static cudaError_t checkSymbolCopy(Runtime &r, size_t symbolSize, size_t count, size_t offset, cudaMemcpyKind kind,
                                   cudaMemcpyKind hostKind, cudaStream_t stream, CUstream_st *&s) {
    if (r.devices.empty()) {
        return cudaErrorNoDevice;
    }
    // Written with a subtraction so that offset + count cannot wrap. For a symbol of 16 bytes,
    // offset 12 with count 4 passes and with count 8 fails.
    if (offset > symbolSize || count > symbolSize - offset) {
        return cudaErrorInvalidValue;
    }
    if (kind != hostKind && kind != cudaMemcpyDeviceToDevice && kind != cudaMemcpyDefault) {
        return cudaErrorInvalidMemcpyDirection;
    }
    if (!knownStream(r, stream)) {
        return cudaErrorInvalidResourceHandle;
    }
    s = resolveStream(r, stream);
    return deviceMismatch(r, "stream", s->device);
}

// Writes to the current device's image of the symbol, not to the variable; installSymbols brings
// it there later. src is read when the operation runs, so for an async call it must stay valid and
// unchanged until then.
cudaError_t memcpyToSymbol(const void *symbol, size_t symbolSize, const void *src, size_t count, size_t offset,
                           cudaMemcpyKind kind, cudaStream_t stream, bool async) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    CUstream_st *s = nullptr;
    if (cudaError_t e = checkSymbolCopy(r, symbolSize, count, offset, kind, cudaMemcpyHostToDevice, stream, s)) {
        return fail(e);
    }
    Symbol &sym = symbolLocked(r, symbol, symbolSize);
    // Captured now, because the operation may run on a thread whose current device is another one.
    const int device = tCurrentDevice;
    const char *from = static_cast<const char *>(src);
    auto work = [&sym, device, from, count, offset] {
        std::vector<char> &image = sym.images[device];
        // The first write on a device starts from a full copy of initial, so the bytes outside the
        // copied range keep their original values.
        if (image.empty()) {
            image = sym.initial;
        }
        memcpy(image.data() + offset, from, count);
    };
    const uint64_t id = enqueueLocked(r, lock, s, work);
    if (!async) {
        waitFor(r, lock, id);
    }
    return cudaSuccess;
}

// Counterpart of memcpyToSymbol. dst is written when the operation runs, so after an async call
// its content counts only once the stream has been synchronised.
cudaError_t memcpyFromSymbol(void *dst, const void *symbol, size_t symbolSize, size_t count, size_t offset,
                             cudaMemcpyKind kind, cudaStream_t stream, bool async) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    CUstream_st *s = nullptr;
    if (cudaError_t e = checkSymbolCopy(r, symbolSize, count, offset, kind, cudaMemcpyDeviceToHost, stream, s)) {
        return fail(e);
    }
    Symbol &sym = symbolLocked(r, symbol, symbolSize);
    const int device = tCurrentDevice;
    char *to = static_cast<char *>(dst);
    auto work = [&sym, device, to, count, offset] {
        // Reading does not create an image: a device that was never written is served from
        // initial.
        const std::vector<char> &image = sym.images[device].empty() ? sym.initial : sym.images[device];
        memcpy(to, image.data() + offset, count);
    };
    const uint64_t id = enqueueLocked(r, lock, s, work);
    if (!async) {
        waitFor(r, lock, id);
    }
    return cudaSuccess;
}

// Calls are counted before the value is checked, so rejected ones count too. The shared memory
// limit is stored per kernel and current device, up to that device's opt-in size; beginLaunch
// reads it.
cudaError_t funcSetAttribute(const void *func, cudaFuncAttribute attr, int value) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.devices.empty()) {
        return fail(cudaErrorNoDevice);
    }
    ++r.funcAttributeCalls;
    if (attr == cudaFuncAttributeMaxDynamicSharedMemorySize) {
        if (value < 0 || static_cast<size_t>(value) > r.devices[tCurrentDevice].sharedMemPerBlockOptin) {
            return fail(cudaErrorInvalidValue);
        }
        r.maxDynamicShared[{func, tCurrentDevice}] = value;
        return cudaSuccess;
    }
    // The carveout is a performance hint: its range is checked, from -1 to 100, and the value is
    // not kept.
    if (attr == cudaFuncAttributePreferredSharedMemoryCarveout) {
        return value >= -1 && value <= 100 ? cudaSuccess : fail(cudaErrorInvalidValue);
    }
    return fail(cudaErrorInvalidValue);
}

} // namespace cudaemu

using namespace cudaemu;

// --- errors -------------------------------------------------------------------------

const char *cudaGetErrorString(cudaError_t error) {
    switch (error) {
    case cudaSuccess:
        return "no error";
    case cudaErrorInvalidValue:
        return "invalid argument";
    case cudaErrorMemoryAllocation:
        return "out of memory";
    case cudaErrorInitializationError:
        return "initialization error";
    case cudaErrorInvalidConfiguration:
        return "invalid configuration argument";
    case cudaErrorInvalidSymbol:
        return "invalid device symbol";
    case cudaErrorInvalidDevicePointer:
        return "invalid device pointer";
    case cudaErrorInvalidMemcpyDirection:
        return "invalid copy direction for memcpy";
    case cudaErrorInsufficientDriver:
        return "CUDA driver version is insufficient for CUDA runtime version";
    case cudaErrorInvalidDeviceFunction:
        return "invalid device function";
    case cudaErrorNoDevice:
        return "no CUDA-capable device is detected";
    case cudaErrorInvalidDevice:
        return "invalid device ordinal";
    case cudaErrorInvalidResourceHandle:
        return "invalid resource handle";
    case cudaErrorNotReady:
        return "device not ready";
    case cudaErrorIllegalAddress:
        return "an illegal memory access was encountered";
    case cudaErrorLaunchOutOfResources:
        return "too many resources requested for launch";
    case cudaErrorPeerAccessAlreadyEnabled:
        return "peer access is already enabled";
    case cudaErrorPeerAccessNotEnabled:
        return "peer access has not been enabled";
    case cudaErrorLaunchFailure:
        return "unspecified launch failure";
    case cudaErrorNotSupported:
        return "operation not supported";
    case cudaErrorUnknown:
        return "unknown error";
    }
    return "unrecognized error code";
}

const char *cudaGetErrorName(cudaError_t error) {
    switch (error) {
    case cudaSuccess:
        return "cudaSuccess";
    case cudaErrorInvalidValue:
        return "cudaErrorInvalidValue";
    case cudaErrorMemoryAllocation:
        return "cudaErrorMemoryAllocation";
    case cudaErrorNoDevice:
        return "cudaErrorNoDevice";
    case cudaErrorInvalidDevice:
        return "cudaErrorInvalidDevice";
    case cudaErrorInvalidResourceHandle:
        return "cudaErrorInvalidResourceHandle";
    case cudaErrorNotReady:
        return "cudaErrorNotReady";
    case cudaErrorLaunchFailure:
        return "cudaErrorLaunchFailure";
    // Codes without a case of their own share this generic name, so compare the codes, not the
    // names.
    default:
        return "cudaError";
    }
}

// Reading clears the calling thread's error, so a second call returns cudaSuccess;
// cudaPeekAtLastError leaves it in place.
cudaError_t cudaGetLastError() {
    const cudaError_t e = tLastError;
    tLastError = cudaSuccess;
    return e;
}

cudaError_t cudaPeekAtLastError() {
    return tLastError;
}

// --- devices -------------------------------------------------------------------------

cudaError_t cudaGetDeviceCount(int *count) {
    Runtime &r = initialized();
    if (count == nullptr) {
        return fail(cudaErrorInvalidValue);
    }
    *count = static_cast<int>(r.devices.size());
    // *count is already written here: without devices the caller gets both 0 and
    // cudaErrorNoDevice.
    return r.devices.empty() ? fail(cudaErrorNoDevice) : cudaSuccess;
}

cudaError_t cudaGetDevice(int *device) {
    initialized();
    if (device == nullptr) {
        return fail(cudaErrorInvalidValue);
    }
    *device = tCurrentDevice;
    return cudaSuccess;
}

cudaError_t cudaSetDevice(int device) {
    initialized();
    if (cudaError_t e = checkDevice(device)) {
        return fail(e);
    }
    tCurrentDevice = device;
    return cudaSuccess;
}

cudaError_t cudaGetDeviceProperties(cudaDeviceProp *prop, int device) {
    Runtime &r = initialized();
    if (cudaError_t e = checkDevice(device)) {
        return fail(e);
    }
    if (prop == nullptr) {
        return fail(cudaErrorInvalidValue);
    }
    const DeviceSpec &d = r.devices[device];
    // Fields not set below read as zero, not as leftovers of the caller's memory.
    memset(prop, 0, sizeof(*prop));
    snprintf(prop->name, sizeof(prop->name), "%s", d.name.c_str());
    prop->totalGlobalMem = d.memoryBytes;
    prop->sharedMemPerBlock = 48 * 1024;
    prop->sharedMemPerBlockOptin = d.sharedMemPerBlockOptin;
    prop->warpSize = 32;
    prop->maxThreadsPerBlock = 1024;
    prop->major = d.major;
    prop->minor = d.minor;
    prop->multiProcessorCount = d.multiProcessorCount;
    // Gives each emulated device a different, nonzero bus number.
    prop->pciBusID = device + 1;
    return cudaSuccess;
}

cudaError_t cudaDeviceGetAttribute(int *value, cudaDeviceAttr attr, int device) {
    cudaDeviceProp p;
    // Taken from the property structure so that both queries agree. The error was recorded there
    // already and is just passed on.
    if (cudaError_t e = cudaGetDeviceProperties(&p, device)) {
        return e;
    }
    if (value == nullptr) {
        return fail(cudaErrorInvalidValue);
    }
    switch (attr) {
    case cudaDevAttrMaxThreadsPerBlock:
        *value = p.maxThreadsPerBlock;
        break;
    case cudaDevAttrMaxSharedMemoryPerBlock:
        *value = static_cast<int>(p.sharedMemPerBlock);
        break;
    case cudaDevAttrWarpSize:
        *value = p.warpSize;
        break;
    case cudaDevAttrMultiProcessorCount:
        *value = p.multiProcessorCount;
        break;
    case cudaDevAttrComputeCapabilityMajor:
        *value = p.major;
        break;
    case cudaDevAttrComputeCapabilityMinor:
        *value = p.minor;
        break;
    case cudaDevAttrMaxSharedMemoryPerBlockOptin:
        *value = static_cast<int>(p.sharedMemPerBlockOptin);
        break;
    case cudaDevAttrMemoryPoolsSupported:
        *value = 1;
        break;
    default:
        return fail(cudaErrorInvalidValue);
    }
    return cudaSuccess;
}

// Waits for the work of all streams on the current device, non-blocking ones included; other
// devices are not waited for.
cudaError_t cudaDeviceSynchronize() {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (r.devices.empty()) {
        return fail(cudaErrorNoDevice);
    }
    waitDevice(r, lock, tCurrentDevice);
    return cudaSuccess;
}

// Memory, streams and events survive: this only waits. resetLocked is what actually discards them.
cudaError_t cudaDeviceReset() {
    return cudaDeviceSynchronize();
}

cudaError_t cudaSetDeviceFlags(unsigned int flags) {
    initialized();
    return flags > 0xff ? fail(cudaErrorInvalidValue) : cudaSuccess;
}

cudaError_t cudaDeviceSetCacheConfig(cudaFuncCache) {
    return checkDevice(tCurrentDevice) ? fail(cudaErrorNoDevice) : cudaSuccess;
}

cudaError_t cudaMemGetInfo(size_t *freeBytes, size_t *totalBytes) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.devices.empty()) {
        return fail(cudaErrorNoDevice);
    }
    if (freeBytes == nullptr || totalBytes == nullptr) {
        return fail(cudaErrorInvalidValue);
    }
    *totalBytes = r.devices[tCurrentDevice].memoryBytes;
    *freeBytes = *totalBytes - r.bytesInUse[tCurrentDevice];
    return cudaSuccess;
}

// --- peer access ----------------------------------------------------------------------

cudaError_t cudaDeviceCanAccessPeer(int *canAccess, int device, int peerDevice) {
    Runtime &r = initialized();
    if (cudaError_t e = checkDevice(device)) {
        return fail(e);
    }
    if (cudaError_t e = checkDevice(peerDevice)) {
        return fail(e);
    }
    if (canAccess == nullptr) {
        return fail(cudaErrorInvalidValue);
    }
    *canAccess = device != peerDevice && r.devices[device].peerAccess && r.devices[peerDevice].peerAccess;
    return cudaSuccess;
}

// Access is enabled one way, from the current device to the peer. A second call fails with
// cudaErrorPeerAccessAlreadyEnabled, so callers should be ready for that code. cudaMemcpyPeerAsync
// does not consult this flag.
cudaError_t cudaDeviceEnablePeerAccess(int peerDevice, unsigned int flags) {
    Runtime &r = initialized();
    int can = 0;
    if (cudaError_t e = cudaDeviceCanAccessPeer(&can, tCurrentDevice, peerDevice)) {
        return e;
    }
    if (!can || flags != 0) {
        return fail(cudaErrorInvalidDevice);
    }
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.peerEnabled[tCurrentDevice][peerDevice]) {
        return fail(cudaErrorPeerAccessAlreadyEnabled);
    }
    r.peerEnabled[tCurrentDevice][peerDevice] = true;
    return cudaSuccess;
}

cudaError_t cudaDeviceDisablePeerAccess(int peerDevice) {
    Runtime &r = initialized();
    if (cudaError_t e = checkDevice(peerDevice)) {
        return fail(e);
    }
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.peerEnabled[tCurrentDevice][peerDevice]) {
        return fail(cudaErrorPeerAccessNotEnabled);
    }
    r.peerEnabled[tCurrentDevice][peerDevice] = false;
    return cudaSuccess;
}

// --- memory ------------------------------------------------------------------------------

cudaError_t cudaMalloc(void **ptr, size_t size) {
    initialized();
    if (cudaError_t e = checkDevice(tCurrentDevice)) {
        return fail(e);
    }
    return allocate(ptr, size, tCurrentDevice);
}

cudaError_t cudaFree(void *ptr) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (r.devices.empty()) {
        return fail(cudaErrorNoDevice);
    }
    if (ptr == nullptr) {
        return cudaSuccess;
    }
    // Used only for the device check. It must not be used after the wait, which drops the lock and
    // may run a queued cudaFreeAsync that erases the entry.
    const Allocation *a = findAllocation(r, ptr);
    if (a != nullptr && a->device >= 0) {
        if (cudaError_t e = deviceMismatch(r, "device memory", a->device)) {
            return fail(e);
        }
    }
    // cudaFree synchronises: queued work may still use the memory.
    waitDevice(r, lock, -1);
    // Looks the pointer up again after the wait. If a queued operation has freed it meanwhile,
    // this returns cudaErrorInvalidDevicePointer.
    return release(r, ptr, false);
}

cudaError_t cudaHostAlloc(void **ptr, size_t size, unsigned int flags) {
    initialized();
    if (flags > 0xf) {
        return fail(cudaErrorInvalidValue);
    }
    return allocate(ptr, size, -1);
}

cudaError_t cudaMallocHost(void **ptr, size_t size) {
    return cudaHostAlloc(ptr, size, cudaHostAllocDefault);
}

// Works without devices, as cudaHostAlloc does. It waits for the queued work of all devices, since
// a copy on any of them may still read or write the pinned memory.
cudaError_t cudaFreeHost(void *ptr) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (ptr == nullptr) {
        return cudaSuccess;
    }
    waitDevice(r, lock, -1);
    return release(r, ptr, true);
}

cudaError_t cudaMallocAsync(void **ptr, size_t size, cudaStream_t stream) {
    Runtime &r = initialized();
    {
        // The lock is held only for the stream check, because allocate takes the same mutex
        // itself. The memory is usable at once; the stream is validated but orders nothing here.
        std::lock_guard<std::mutex> lock(r.mutex);
        CUstream_st *s = nullptr;
        if (cudaError_t e = callStream(r, stream, &s)) {
            return e;
        }
    }
    return allocate(ptr, size, tCurrentDevice);
}

cudaError_t cudaFreeAsync(void *ptr, cudaStream_t stream) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    CUstream_st *s = nullptr;
    if (cudaError_t e = callStream(r, stream, &s)) {
        return e;
    }
    if (ptr == nullptr) {
        return cudaSuccess;
    }
    // The pointer is checked at the call so that a bad one is reported to the caller; the release
    // itself waits for its turn in the stream.
    auto it = r.allocations.find(reinterpret_cast<uintptr_t>(ptr));
    if (it == r.allocations.end() || it->second.device < 0) {
        return fail(cudaErrorInvalidDevicePointer);
    }
    // Takes the lock itself, since runOne runs work unlocked. Until then the memory stays valid
    // for earlier work on the stream and counts against the budget.
    enqueueLocked(r, lock, s, [&r, ptr] {
        std::lock_guard<std::mutex> inner(r.mutex);
        release(r, ptr, false);
    });
    return cudaSuccess;
}

cudaError_t cudaDeviceGetDefaultMemPool(cudaMemPool_t *pool, int device) {
    Runtime &r = initialized();
    if (cudaError_t e = checkDevice(device)) {
        return fail(e);
    }
    if (pool == nullptr) {
        return fail(cudaErrorInvalidValue);
    }
    *pool = r.pools[device].get();
    return cudaSuccess;
}

// Accepted without effect: the emulated pool caches no memory, so there is nothing to tune or, in
// cudaMemPoolTrimTo, to trim.
cudaError_t cudaMemPoolSetAttribute(cudaMemPool_t pool, cudaMemPoolAttr, void *value) {
    return pool == nullptr || value == nullptr ? fail(cudaErrorInvalidValue) : cudaSuccess;
}

cudaError_t cudaMemPoolTrimTo(cudaMemPool_t pool, size_t) {
    return pool == nullptr ? fail(cudaErrorInvalidValue) : cudaSuccess;
}

namespace {
// Common path of the plain, async, 2D and peer copies: check the stream and both ranges, stage the
// source if needed, queue, then wait if needed. A copy of zero bytes is still queued and keeps its
// place in the stream's order.
cudaError_t copy(void *dst, const void *src, size_t count, cudaMemcpyKind kind, cudaStream_t stream, bool async) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    CUstream_st *s = nullptr;
    if (cudaError_t e = callStream(r, stream, &s)) {
        return e;
    }
    if (cudaError_t e = checkCopy(r, dst, src, count, kind)) {
        return fail(e);
    }
    // Pageable host memory behaves as CUDA stages it: a source is read at the
    // call (the caller may reuse it at once), a destination is written before
    // the call returns. Only pinned and device memory see the copy late.
    const bool pageableSource = count != 0 && findAllocation(r, src) == nullptr;
    const bool pageableDestination = count != 0 && findAllocation(r, dst) == nullptr;
    std::shared_ptr<std::vector<char>> staged;
    // The shared_ptr keeps the buffer alive until the operation is gone, and copies of the
    // std::function share it. With a pinned source staged stays null, and the data is read when
    // the operation runs.
    if (pageableSource) {
        staged =
            std::make_shared<std::vector<char>>(static_cast<const char *>(src), static_cast<const char *>(src) + count);
    }
    const uint64_t id = enqueueLocked(r, lock, s, [dst, src, count, staged] {
        if (count != 0) {
            memmove(dst, staged ? staged->data() : src, count);
        }
    });
    if (!async || pageableDestination) {
        waitFor(r, lock, id);
    }
    return cudaSuccess;
}

// Accepts device and pinned memory, but not pageable memory. memset uses the low byte of value:
// 0x1ff fills with 0xff.
cudaError_t set(void *ptr, int value, size_t count, cudaStream_t stream, bool async) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    CUstream_st *s = nullptr;
    if (cudaError_t e = callStream(r, stream, &s)) {
        return e;
    }
    if (cudaError_t e = checkRange(r, ptr, count, 2)) {
        return fail(e);
    }
    const uint64_t id = enqueueLocked(r, lock, s, [ptr, value, count] {
        if (count != 0) {
            memset(ptr, value, count);
        }
    });
    if (!async) {
        waitFor(r, lock, id);
    }
    return cudaSuccess;
}
} // namespace

cudaError_t cudaMemcpy(void *dst, const void *src, size_t count, cudaMemcpyKind kind) {
    return copy(dst, src, count, kind, nullptr, false);
}

cudaError_t cudaMemcpyAsync(void *dst, const void *src, size_t count, cudaMemcpyKind kind, cudaStream_t stream) {
    return copy(dst, src, count, kind, stream, true);
}

// Queues one copy per row, so the padding between rows is not touched: with dpitch 16 and width
// 12, row 2 goes to offset 32 and bytes 44 to 47 stay as they are. If a row fails its check, the
// rows before it are already queued.
cudaError_t cudaMemcpy2DAsync(void *dst, size_t dpitch, const void *src, size_t spitch, size_t width, size_t height,
                              cudaMemcpyKind kind, cudaStream_t stream) {
    if (width > dpitch || width > spitch) {
        return fail(cudaErrorInvalidValue);
    }
    for (size_t row = 0; row < height; ++row) {
        if (cudaError_t e = copy(static_cast<char *>(dst) + row * dpitch, static_cast<const char *>(src) + row * spitch,
                                 width, kind, stream, true)) {
            return e;
        }
    }
    return cudaSuccess;
}

// Queues on the legacy default stream of the current device and then waits for that stream.
cudaError_t cudaMemcpyPeer(void *dst, int dstDevice, const void *src, int srcDevice, size_t count) {
    if (cudaError_t e = cudaMemcpyPeerAsync(dst, dstDevice, src, srcDevice, count, nullptr)) {
        return e;
    }
    return cudaStreamSynchronize(nullptr);
}

cudaError_t cudaMemcpyPeerAsync(void *dst, int dstDevice, const void *src, int srcDevice, size_t count,
                                cudaStream_t stream) {
    Runtime &r = initialized();
    if (cudaError_t e = checkDevice(dstDevice)) {
        return fail(e);
    }
    if (cudaError_t e = checkDevice(srcDevice)) {
        return fail(e);
    }
    {
        // Verifies that each pointer lies in memory of the device the caller named; copy by itself
        // asks only for device memory. The block ends the lock before copy takes it again.
        std::lock_guard<std::mutex> lock(r.mutex);
        const Allocation *d = findAllocation(r, dst);
        const Allocation *s = findAllocation(r, src);
        if (count != 0 && (d == nullptr || d->device != dstDevice || s == nullptr || s->device != srcDevice)) {
            return fail(cudaErrorInvalidValue);
        }
    }
    return copy(dst, src, count, cudaMemcpyDeviceToDevice, stream, true);
}

cudaError_t cudaMemset(void *ptr, int value, size_t count) {
    return set(ptr, value, count, nullptr, false);
}

cudaError_t cudaMemsetAsync(void *ptr, int value, size_t count, cudaStream_t stream) {
    return set(ptr, value, count, stream, true);
}

// --- streams ----------------------------------------------------------------------------------

cudaError_t cudaStreamCreate(cudaStream_t *stream) {
    return cudaStreamCreateWithFlags(stream, cudaStreamDefault);
}

namespace {
// Streams and events: created on the current device, destroyed with their
// own device current; a destroyed handle stays allocated (see Runtime).
template <class Handle>
cudaError_t createHandle(std::set<Handle *> &live, Handle **out, unsigned int flags, unsigned int maxFlags) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.devices.empty()) {
        return fail(cudaErrorNoDevice);
    }
    if (out == nullptr || flags > maxFlags) {
        return fail(cudaErrorInvalidValue);
    }
    // Owned by the live set from here on, until destroyHandle moves it to the dead list or a reset
    // deletes it.
    Handle *h = new Handle();
    h->device = tCurrentDevice;
    h->flags = flags;
    live.insert(h);
    *out = h;
    return cudaSuccess;
}

// Does not wait: work already queued on the stream, or naming the event, still runs. Taking the
// handle out of the live set makes later calls with it fail their lookup.
template <class Handle>
cudaError_t destroyHandle(std::set<Handle *> &live, std::vector<std::unique_ptr<Handle>> &dead, Handle *h,
                          const char *what) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (h == nullptr || live.count(h) == 0) {
        return fail(cudaErrorInvalidResourceHandle);
    }
    if (cudaError_t e = deviceMismatch(r, what, h->device)) {
        return fail(e);
    }
    live.erase(h);
    if (r.releaseLog != nullptr) {
        r.releaseLog->push_back(h);
    }
    dead.emplace_back(h);
    return cudaSuccess;
}
} // namespace

cudaError_t cudaStreamCreateWithFlags(cudaStream_t *stream, unsigned int flags) {
    return createHandle(initialized().streams, stream, flags, cudaStreamNonBlocking);
}

cudaError_t cudaStreamDestroy(cudaStream_t stream) {
    Runtime &r = initialized();
    return destroyHandle(r.streams, r.deadStreams, stream, "stream");
}

cudaError_t cudaStreamSynchronize(cudaStream_t stream) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (r.devices.empty()) {
        return fail(cudaErrorNoDevice);
    }
    if (!knownStream(r, stream)) {
        return fail(cudaErrorInvalidResourceHandle);
    }
    // lastOp is read once, so work that other threads add to the stream during the wait is not
    // waited for. The stream may belong to any device, as there is no mismatch check here.
    waitFor(r, lock, resolveStream(r, stream)->lastOp);
    return cudaSuccess;
}

cudaError_t cudaStreamQuery(cudaStream_t stream) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (r.devices.empty()) {
        return fail(cudaErrorNoDevice);
    }
    if (!knownStream(r, stream)) {
        return fail(cudaErrorInvalidResourceHandle);
    }
    // A polling caller must see progress: each query lets one operation run.
    runOne(r, lock);
    // Not ready is returned without fail, so polling does not disturb the last error. A stream
    // that was never used has lastOp 0, which is never pending, and is complete.
    return r.pending.count(resolveStream(r, stream)->lastOp) != 0 ? cudaErrorNotReady : cudaSuccess;
}

cudaError_t cudaStreamWaitEvent(cudaStream_t stream, cudaEvent_t event, unsigned int flags) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    CUstream_st *s = nullptr;
    if (cudaError_t e = callStream(r, stream, &s)) {
        return e;
    }
    // The event need not belong to the stream's device, so streams of different devices can be
    // ordered. The wait is tied to the record known at this call; recording the event again later
    // does not move it.
    if (event == nullptr || r.events.count(event) == 0) {
        return fail(cudaErrorInvalidResourceHandle);
    }
    if (flags != 0) {
        return fail(cudaErrorInvalidValue);
    }
    // The wait is an empty operation that follows the event's last record.
    enqueueLocked(
        r, lock, s, [] {}, event->recordOp);
    return cudaSuccess;
}

// fn runs as an ordinary operation, on whichever thread happens to drive the queue, and without
// the runtime's lock. userData must stay valid until then.
cudaError_t cudaLaunchHostFunc(cudaStream_t stream, cudaHostFn_t fn, void *userData) {
    if (fn == nullptr) {
        return fail(cudaErrorInvalidValue);
    }
    if (cudaError_t e = detail::enqueue(stream, [fn, userData] { fn(userData); })) {
        return e;
    }
    return cudaSuccess;
}

// --- events ------------------------------------------------------------------------------------

cudaError_t cudaEventCreate(cudaEvent_t *event) {
    return cudaEventCreateWithFlags(event, cudaEventDefault);
}

cudaError_t cudaEventCreateWithFlags(cudaEvent_t *event, unsigned int flags) {
    return createHandle(initialized().events, event, flags, 7u);
}

cudaError_t cudaEventDestroy(cudaEvent_t event) {
    Runtime &r = initialized();
    return destroyHandle(r.events, r.deadEvents, event, "event");
}

cudaError_t cudaEventRecord(cudaEvent_t event, cudaStream_t stream) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    CUstream_st *s = nullptr;
    if (cudaError_t e = callStream(r, stream, &s)) {
        return e;
    }
    if (event == nullptr || r.events.count(event) == 0 || event->device != s->device) {
        return fail(cudaErrorInvalidResourceHandle);
    }
    // Both fields are set before queueing, because the immediate schedule runs the operation
    // inside enqueueLocked; clearing recorded afterwards would undo its result. nextOp is the id
    // the operation will get, as the lock is held until it is assigned.
    event->recorded = false;
    event->recordOp = r.nextOp;
    enqueueLocked(r, lock, s, [&r, event] {
        event->when = r.virtualClock ? r.virtualNow : std::chrono::steady_clock::now();
        event->recorded = true;
    });
    return cudaSuccess;
}

// Waits for the newest record at the time of the call. An event that was never recorded has
// recordOp 0 and returns at once.
cudaError_t cudaEventSynchronize(cudaEvent_t event) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (event == nullptr || r.events.count(event) == 0) {
        return fail(cudaErrorInvalidResourceHandle);
    }
    waitFor(r, lock, event->recordOp);
    return cudaSuccess;
}

cudaError_t cudaEventQuery(cudaEvent_t event) {
    Runtime &r = initialized();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (event == nullptr || r.events.count(event) == 0) {
        return fail(cudaErrorInvalidResourceHandle);
    }
    // Lets one operation run per query, so that a loop polling the event comes to an end under the
    // deferred schedule.
    runOne(r, lock);
    return event->recordOp != 0 && r.pending.count(event->recordOp) != 0 ? cudaErrorNotReady : cudaSuccess;
}

cudaError_t cudaEventElapsedTime(float *ms, cudaEvent_t start, cudaEvent_t end) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (ms == nullptr) {
        return fail(cudaErrorInvalidValue);
    }
    // Both events must have been recorded at least once and allow timing. One created with
    // cudaEventDisableTiming is enough to refuse.
    if (start == nullptr || end == nullptr || r.events.count(start) == 0 || r.events.count(end) == 0 ||
        ((start->flags | end->flags) & cudaEventDisableTiming) != 0 || start->recordOp == 0 || end->recordOp == 0) {
        return fail(cudaErrorInvalidResourceHandle);
    }
    // A record that is still queued has cleared recorded, so the stamp of an earlier record is not
    // returned by mistake.
    if (!start->recorded || !end->recorded) {
        return fail(cudaErrorNotReady);
    }
    *ms = std::chrono::duration<float, std::milli>(end->when - start->when).count();
    return cudaSuccess;
}

// --- inter-process memory handles -------------------------------------------------------------------

namespace {
// Marks handles made by cudaIpcGetMemHandle, so cudaIpcOpenMemHandle can reject other content. The
// closing zero is part of the eight bytes compared.
constexpr char kIpcMagic[8] = {'q', 'e', 'm', 'u', 'i', 'p', 'c', 0};
}

// Layout of reserved: bytes 0 to 7 the mark, 8 to 15 the allocation id, 16 to 19 the process id,
// 20 to 23 the device, the rest zero. ptr may point into the allocation; the handle stands for the
// whole of it.
cudaError_t cudaIpcGetMemHandle(cudaIpcMemHandle_t *handle, void *ptr) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (handle == nullptr) {
        return fail(cudaErrorInvalidValue);
    }
    const Allocation *a = findAllocation(r, ptr);
    if (a == nullptr || a->device < 0) {
        return fail(cudaErrorInvalidValue);
    }
    memset(handle, 0, sizeof(*handle));
    memcpy(handle->reserved, kIpcMagic, sizeof(kIpcMagic));
    memcpy(handle->reserved + 8, &a->id, sizeof(a->id));
    const int32_t pid = getpid();
    memcpy(handle->reserved + 16, &pid, sizeof(pid));
    memcpy(handle->reserved + 20, &a->device, sizeof(a->device));
    return cudaSuccess;
}

cudaError_t cudaIpcOpenMemHandle(void **ptr, cudaIpcMemHandle_t handle, unsigned int flags) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (ptr == nullptr || flags > cudaIpcMemLazyEnablePeerAccess ||
        memcmp(handle.reserved, kIpcMagic, sizeof(kIpcMagic)) != 0) {
        return fail(cudaErrorInvalidValue);
    }
    uint64_t id = 0;
    memcpy(&id, handle.reserved + 8, sizeof(id));
    // Searched by id, since the map is ordered by address. The result is the allocation's base,
    // even if the handle was made from an interior pointer. If the memory has been freed, no id
    // matches and the handle is refused.
    for (auto &entry : r.allocations) {
        if (entry.second.id == id && entry.second.device >= 0) {
            *ptr = entry.second.base;
            return cudaSuccess;
        }
    }
    return fail(cudaErrorInvalidResourceHandle);
}

// Opening keeps no count, so there is nothing to undo: this only checks that the pointer lies in
// device memory, which stays allocated until its owner frees it.
cudaError_t cudaIpcCloseMemHandle(void *ptr) {
    Runtime &r = initialized();
    std::lock_guard<std::mutex> lock(r.mutex);
    const Allocation *a = findAllocation(r, ptr);
    return a == nullptr || a->device < 0 ? fail(cudaErrorInvalidValue) : cudaSuccess;
}
