// Kernel execution of the emulation. A grid runs on the thread that runs its
// stream's work, one block after the other; the threads of a block are lanes
// (fibers with their own stacks, switched by a few instructions) that a
// scheduler runs in rounds, in rank order or, in the deferred schedule, in a
// seeded random order per round. A lane runs until it reaches a collective
// (block barrier, warp barrier, shuffle, vote) and waits there until every
// lane that takes part has arrived; a round in which no lane can run while
// some have not finished is a deadlock (a barrier that not every thread of
// its group reaches).
//
// Dynamic shared memory race check, on the first and the last block of a
// grid: between two block barriers every lane sees the shared memory of the
// last barrier plus its own writes, as if the other lanes had not run yet, and
// two lanes writing the same byte is reported. A missing __syncthreads then
// gives a wrong result in every run instead of one that depends on timing.
// It costs a pass over the block's shared memory per lane switch.
#include "emu_device.h"
#include "emu_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sys/mman.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define QUELMO_EMU_ASAN 1
#endif

// Switches stacks: saves the callee-saved registers, the SSE and x87 control
// words and the stack pointer of the running context at *save, and resumes
// the context whose stack pointer is next. A plain call, so unlike
// swapcontext it costs no signal-mask system call.
extern "C" void quelmo_emu_switch(void **save, void *next);
asm(R"(
    .text
    .globl quelmo_emu_switch
    .type quelmo_emu_switch, @function
quelmo_emu_switch:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size quelmo_emu_switch, .-quelmo_emu_switch
    .section .note.GNU-stack, "", @progbits
    .text
)");

namespace cudaemu {
namespace detail {

thread_local LaneInfo *tLane = nullptr;

namespace {

#if defined(QUELMO_EMU_ASAN)
constexpr size_t kStackBytes = 1 << 20;
#else
constexpr size_t kStackBytes = 256 << 10;
#endif

struct Barrier {
    int expected = 0;
    int arrived = 0;
    uint64_t generation = 0;
    // Two exchange buffers: lanes of collective k read buffer k % 2 while the
    // first lanes through may already write collective k + 1's values.
    unsigned char slots[2][32][kMaxExchangeBytes];
};

struct Lane {
    LaneInfo info;
    void *sp = nullptr; // saved stack pointer while the lane is switched out
    void *stack = nullptr;
    bool started = false;
    bool finished = false;
    Barrier *waiting = nullptr;
    uint64_t waitGeneration = 0;
    std::vector<uint32_t> ownBytes; // race check: shared bytes this lane wrote in this epoch
};

struct Block {
    std::vector<Lane> lanes;
    Barrier blockBarrier;
    std::vector<std::map<unsigned int, Barrier>> warpBarriers;
    const std::function<void()> *body = nullptr;
    void *schedulerSp = nullptr;
    Lane *running = nullptr;
    int blockCount = 0; // __syncthreads_count accumulator
    int blockCountResult = 0;
    // race check state
    size_t sharedBytes = 0;
    bool raceCheck = false;
    std::vector<unsigned char> epochStart; // shared memory at the last barrier
    std::vector<unsigned char> merged;     // epochStart plus every lane's writes
    std::vector<int32_t> owner;            // lane that wrote a byte in this epoch, or -1
    bool arenaIsEpochStart = false;        // the arena holds exactly epochStart
#if defined(QUELMO_EMU_ASAN)
    const void *schedulerStack = nullptr;
    size_t schedulerStackSize = 0;
#endif
};

thread_local Block *tBlock = nullptr;

// Per OS thread: shared memory arena and lane stacks, kept between launches.
struct ThreadResources {
    unsigned char *arena = nullptr;
    size_t arenaBytes = 0;
    std::vector<void *> stacks;
    ~ThreadResources() {
        for (void *s : stacks) {
            munmap(s, kStackBytes);
        }
        free(arena);
    }
};
thread_local ThreadResources tResources;

void fatal(const char *what) {
    fprintf(stderr, "cudaemu: %s\n", what);
    fflush(stderr);
    abort();
}

unsigned char *arena() {
    if (tResources.arena == nullptr) {
        tResources.arenaBytes = sharedLimit();
        tResources.arena = static_cast<unsigned char *>(aligned_alloc(256, (tResources.arenaBytes + 255) / 256 * 256));
    }
    return tResources.arena;
}

void *stackFor(size_t i) {
    while (tResources.stacks.size() <= i) {
        void *s =
            mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (s == MAP_FAILED) {
            fatal("no memory for lane stacks");
        }
        mprotect(s, 4096, PROT_NONE); // overflow guard
        tResources.stacks.push_back(s);
    }
    return tResources.stacks[i];
}

// --- race check ---------------------------------------------------------------

void viewFor(Block &b, Lane &l) {
    if (!b.raceCheck || (b.arenaIsEpochStart && l.ownBytes.empty())) {
        return;
    }
    unsigned char *a = arena();
    memcpy(a, b.epochStart.data(), b.sharedBytes);
    for (uint32_t i : l.ownBytes) {
        a[i] = b.merged[i];
    }
    b.arenaIsEpochStart = l.ownBytes.empty();
}

void collectWrites(Block &b, Lane &l) {
    if (!b.raceCheck) {
        return;
    }
    const int me = static_cast<int>(&l - b.lanes.data());
    const unsigned char *a = arena();
    for (uint32_t i : l.ownBytes) {
        b.merged[i] = a[i];
    }
    if (memcmp(a, b.epochStart.data(), b.sharedBytes) == 0) {
        b.arenaIsEpochStart = true;
        return;
    }
    b.arenaIsEpochStart = false;
    for (size_t i = 0; i < b.sharedBytes; ++i) {
        if (a[i] == b.epochStart[i] || b.owner[i] == me) {
            continue;
        }
        if (b.owner[i] >= 0) {
            fprintf(stderr,
                    "cudaemu: shared memory byte %zu written by threads %d and %d of block (%u,%u,%u) "
                    "without a barrier between\n",
                    i, b.owner[i], me, l.info.block.x, l.info.block.y, l.info.block.z);
            fatal("shared memory race");
        }
        b.owner[i] = me;
        b.merged[i] = a[i];
        l.ownBytes.push_back(static_cast<uint32_t>(i));
    }
}

// Makes the writes of the given lanes visible to every lane.
void publish(Block &b, const std::vector<Lane *> &lanes) {
    if (!b.raceCheck) {
        return;
    }
    b.arenaIsEpochStart = false;
    for (Lane *l : lanes) {
        for (uint32_t i : l->ownBytes) {
            b.epochStart[i] = b.merged[i];
            b.owner[i] = -1;
        }
        l->ownBytes.clear();
    }
}

// --- lanes ------------------------------------------------------------------------

[[noreturn]] void laneEntry() {
    Block &b = *tBlock;
#if defined(QUELMO_EMU_ASAN)
    __sanitizer_finish_switch_fiber(nullptr, &b.schedulerStack, &b.schedulerStackSize);
#endif
    (*b.body)();
    Lane &l = *b.running;
    l.finished = true;
#if defined(QUELMO_EMU_ASAN)
    __sanitizer_start_switch_fiber(nullptr, b.schedulerStack, b.schedulerStackSize);
#endif
    void *abandoned = nullptr;
    quelmo_emu_switch(&abandoned, b.schedulerSp);
    __builtin_unreachable();
}

// A fresh lane stack: the frame quelmo_emu_switch pops (control words, six
// registers) and laneEntry as its return address, with the alignment of a
// function entry.
void *initialStack(void *stack) {
#if defined(QUELMO_EMU_ASAN)
    // A lane that finished never unwound its frames: their poison is stale.
    ASAN_UNPOISON_MEMORY_REGION(static_cast<char *>(stack) + 4096, kStackBytes - 4096);
#endif
    uintptr_t top = (reinterpret_cast<uintptr_t>(stack) + kStackBytes) & ~uintptr_t(15);
    void **slots = reinterpret_cast<void **>(top);
    slots[-1] = nullptr;                              // return address slot of laneEntry's frame
    slots[-2] = reinterpret_cast<void *>(&laneEntry); // popped by ret
    for (int i = 3; i <= 8; ++i) {
        slots[-i] = nullptr; // rbp, rbx, r12-r15
    }
    uint32_t controls[2] = {0x1f80, 0x037f}; // default MXCSR and x87 control word
    __asm__ volatile("stmxcsr %0" : "=m"(controls[0]));
    __asm__ volatile("fnstcw %0" : "=m"(controls[1]));
    memcpy(&slots[-9], controls, sizeof(void *));
    return &slots[-9];
}

void switchToLane(Block &b, Lane &l) {
    b.running = &l;
    tLane = &l.info;
    viewFor(b, l);
    if (!l.started) {
        l.started = true;
        l.sp = initialStack(l.stack);
    }
#if defined(QUELMO_EMU_ASAN)
    void *fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, l.stack, kStackBytes);
#endif
    quelmo_emu_switch(&b.schedulerSp, l.sp);
#if defined(QUELMO_EMU_ASAN)
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
    collectWrites(b, l);
    b.running = nullptr;
    tLane = nullptr;
}

// Called on a lane: back to the scheduler until the lane's barrier opens.
void yieldLane() {
    Block &b = *tBlock;
    Lane &l = *b.running;
#if defined(QUELMO_EMU_ASAN)
    void *fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, b.schedulerStack, b.schedulerStackSize);
#endif
    quelmo_emu_switch(&l.sp, b.schedulerSp);
#if defined(QUELMO_EMU_ASAN)
    __sanitizer_finish_switch_fiber(fake, &b.schedulerStack, &b.schedulerStackSize);
#endif
    tLane = &l.info;
}

// Arrives at a barrier and waits until it opens; returns the generation of the
// collective this lane took part in.
uint64_t arriveAndWait(Barrier &bar) {
    Block &b = *tBlock;
    Lane &l = *b.running;
    const uint64_t generation = bar.generation;
    l.waiting = &bar;
    l.waitGeneration = generation;
    if (++bar.arrived == bar.expected) {
        bar.arrived = 0;
        ++bar.generation;
    }
    yieldLane();
    return generation;
}

bool runnable(const Lane &l) {
    return !l.finished && (l.waiting == nullptr || l.waiting->generation > l.waitGeneration);
}

void runBlock(Block &b, bool randomOrder, std::mt19937_64 &rng) {
    std::vector<size_t> order(b.lanes.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    size_t unfinished = b.lanes.size();
    uint64_t epoch = b.blockBarrier.generation;
    while (unfinished > 0) {
        if (randomOrder) {
            std::shuffle(order.begin(), order.end(), rng);
        }
        bool progressed = false;
        for (size_t i : order) {
            Lane &l = b.lanes[i];
            if (!runnable(l)) {
                continue;
            }
            l.waiting = nullptr;
            switchToLane(b, l);
            progressed = true;
            if (l.finished) {
                --unfinished;
            }
            if (b.raceCheck && b.blockBarrier.generation != epoch) {
                // Every lane has arrived and its writes are collected: the
                // barrier makes them visible to all.
                epoch = b.blockBarrier.generation;
                b.epochStart = b.merged;
                b.arenaIsEpochStart = false;
                std::fill(b.owner.begin(), b.owner.end(), -1);
                for (Lane &other : b.lanes) {
                    other.ownBytes.clear();
                }
            }
        }
        if (!progressed) {
            const LaneInfo &any = b.lanes[0].info;
            fprintf(stderr,
                    "cudaemu: block (%u,%u,%u): %zu of %zu threads wait at a barrier that the others never reach\n",
                    any.block.x, any.block.y, any.block.z, unfinished, b.lanes.size());
            fatal("barrier deadlock");
        }
    }
}

std::mutex gKernelMutex;

} // namespace

void *dynamicShared() {
    return arena();
}

void syncBlock() {
    arriveAndWait(tBlock->blockBarrier);
}

int syncBlockCount(int predicate) {
    Block &b = *tBlock;
    b.blockCount += predicate != 0;
    // The last lane to arrive fixes the total; no lane can change it again
    // before every lane has passed the barrier and read it.
    if (b.blockBarrier.arrived + 1 == b.blockBarrier.expected) {
        b.blockCountResult = b.blockCount;
        b.blockCount = 0;
    }
    arriveAndWait(b.blockBarrier);
    return b.blockCountResult;
}

Barrier &warpBarrier(Block &b, unsigned int mask) {
    const Lane &l = *b.running;
    const unsigned int warp = l.info.rank / 32;
    const unsigned int laneBit = 1u << (l.info.rank % 32);
    const unsigned int warpLanes = std::min(32u, l.info.blockSize - warp * 32);
    const unsigned int existing = warpLanes == 32 ? 0xffffffffu : (1u << warpLanes) - 1u;
    mask &= existing;
    if ((mask & laneBit) == 0) {
        fatal("a lane takes part in a warp collective whose mask does not hold it");
    }
    auto it = b.warpBarriers[warp].find(mask);
    if (it == b.warpBarriers[warp].end()) {
        it = b.warpBarriers[warp].emplace(mask, Barrier()).first;
        it->second.expected = __builtin_popcount(mask);
    }
    return it->second;
}

void syncWarp(unsigned int mask) {
    Block &b = *tBlock;
    Barrier &bar = warpBarrier(b, mask);
    arriveAndWait(bar);
    if (b.raceCheck) {
        std::vector<Lane *> members;
        const unsigned int warp = b.running->info.rank / 32;
        for (unsigned int i = 0; i < 32; ++i) {
            if ((mask >> i) & 1u && warp * 32 + i < b.lanes.size()) {
                members.push_back(&b.lanes[warp * 32 + i]);
            }
        }
        collectWrites(b, *b.running);
        publish(b, members);
        viewFor(b, *b.running);
    }
}

void gatherWarp(unsigned int mask, const void *mine, size_t bytes, void *all) {
    Block &b = *tBlock;
    Barrier &bar = warpBarrier(b, mask);
    const unsigned int lane = b.running->info.rank % 32;
    memcpy(bar.slots[bar.generation % 2][lane], mine, bytes);
    const uint64_t generation = arriveAndWait(bar);
    unsigned char *out = static_cast<unsigned char *>(all);
    for (unsigned int i = 0; i < 32; ++i) {
        memcpy(out + i * bytes, bar.slots[generation % 2][i], bytes);
    }
}

void runGrid(int device, dim3 grid, dim3 block, size_t sharedBytes, const std::function<void()> &body) {
    std::lock_guard<std::mutex> lock(gKernelMutex);
    installSymbols(device);
    uint64_t seed = 0;
    const bool randomOrder = randomLaneOrder(&seed);
    std::mt19937_64 rng(seed);
    const unsigned int threads = block.x * block.y * block.z;
    Block *previous = tBlock;
    std::unique_ptr<Block> b(new Block());
    b->body = &body;
    b->lanes.resize(threads);
    b->warpBarriers.resize((threads + 31) / 32);
    b->sharedBytes = sharedBytes;
    const bool raceCheck = raceCheckEnabled() && sharedBytes > 0;
    unsigned char *shared = arena();
    for (unsigned int i = 0; i < threads; ++i) {
        b->lanes[i].stack = stackFor(i);
    }
    tBlock = b.get();
    for (unsigned int bz = 0; bz < grid.z; ++bz) {
        for (unsigned int by = 0; by < grid.y; ++by) {
            for (unsigned int bx = 0; bx < grid.x; ++bx) {
                for (unsigned int i = 0; i < threads; ++i) {
                    Lane &l = b->lanes[i];
                    l.info.thread = uint3{i % block.x, i / block.x % block.y, i / (block.x * block.y)};
                    l.info.block = uint3{bx, by, bz};
                    l.info.blockSizes = block;
                    l.info.gridSizes = grid;
                    l.info.rank = i;
                    l.info.blockSize = threads;
                    l.started = false;
                    l.finished = false;
                    l.waiting = nullptr;
                    l.ownBytes.clear();
                }
                b->blockBarrier = Barrier();
                b->blockBarrier.expected = static_cast<int>(threads);
                for (auto &w : b->warpBarriers) {
                    w.clear();
                }
                // The check costs a pass over the shared memory per lane
                // switch: it runs on the first and the last block, where the
                // edge cases of a grid are.
                const bool first = bx == 0 && by == 0 && bz == 0;
                const bool last = bx + 1 == grid.x && by + 1 == grid.y && bz + 1 == grid.z;
                b->raceCheck = raceCheck && (first || last);
                b->arenaIsEpochStart = false;
                if (b->raceCheck) {
                    // Fresh shared memory holds garbage, as on the device.
                    memset(shared, 0xA5, sharedBytes);
                    b->epochStart.assign(shared, shared + sharedBytes);
                    b->merged = b->epochStart;
                    b->owner.assign(sharedBytes, -1);
                }
                runBlock(*b, randomOrder, rng);
            }
        }
    }
    tBlock = previous;
    checkAllGuards();
}

} // namespace detail
} // namespace cudaemu
