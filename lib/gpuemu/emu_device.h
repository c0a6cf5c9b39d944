// Device-side names of the emulation: thread and block indices of the running
// lane, barriers, warp shuffles and votes, atomics and a few intrinsics.
// Threads of a block run as cooperatively scheduled lanes on one OS thread;
// every collective is a barrier of the lanes that take part (see emu_device.cpp).
#pragma once

#include "emu_types.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace cudaemu {
namespace detail {

// runGrid fills these fields before a block starts, and they stay fixed while its lanes run. rank
// counts x fastest, then y, then z: in a block of 4 x 2 x 1, rank 5 is thread (1,1,0).
struct LaneInfo {
    uint3 thread;
    uint3 block;
    dim3 blockSizes;
    dim3 gridSizes;
    unsigned int rank;      // linear thread index in the block
    unsigned int blockSize; // threads in the block
};

// The lanes of a block share this one variable of their OS thread, so the scheduler points it at a
// lane before switching to it and sets it to null when the lane gives control back. lane() and the
// index macros therefore work only in code that runs on a lane.
extern thread_local LaneInfo *tLane;
inline const LaneInfo &lane() {
    return *tLane;
}

// Size of one lane's slot in a barrier's exchange buffers. gatherWarp copies the given number of
// bytes without comparing it with this limit, so a caller has to bound its value type itself, as
// shuffleFrom does at compile time.
constexpr size_t kMaxExchangeBytes = 32;

// Opens only when as many lanes have arrived as the block has threads. A lane that returns from
// the kernel without arriving leaves the others waiting, which ends in the deadlock abort.
void syncBlock();
// Counts the lanes whose predicate is not zero: 0, 5 and -1 give 2. The last lane to arrive stores
// the total and clears the accumulator before the barrier opens, so each lane returns the same
// number. It arrives at the same barrier as syncBlock.
int syncBlockCount(int predicate);
// Barrier of the lanes of the running lane's warp in mask; lanes that wrote
// dynamic shared memory make it visible to each other.
void syncWarp(unsigned int mask);
// Barrier of the warp lanes in mask that also collects every participant's
// value: all receives 32 slots of `bytes` bytes, indexed by lane in the warp.
void gatherWarp(unsigned int mask, const void *mine, size_t bytes, void *all);
// Returns the arena of the OS thread, the same address for each lane. It is allocated on first use
// and kept between blocks and launches, so a kernel must write a byte before it reads it.
void *dynamicShared();

// A warp is a run of 32 consecutive ranks: rank 37 is lane 5 of warp 1.
inline unsigned int laneInWarp() {
    return tLane->rank % 32;
}

// The lanes in mask must all call this with the same mask and value size, and the caller's own bit
// must be set, or gatherWarp aborts.
template <class T> T shuffleFrom(unsigned int mask, const T &value, int srcLane) {
    static_assert(std::is_trivially_copyable<T>::value && sizeof(T) <= kMaxExchangeBytes, "shuffle of this type");
    unsigned char all[32 * kMaxExchangeBytes];
    // Comes before the test of srcLane because it is also the barrier: a lane with no usable
    // source must still arrive, or the other lanes would wait for it.
    gatherWarp(mask, &value, sizeof(T), all);
    // A source outside the warp or the mask supplied no value to this collective. The range tests
    // come first because shifting by a negative count or by 32 is undefined.
    if (srcLane < 0 || srcLane >= 32 || ((mask >> srcLane) & 1u) == 0) {
        return value;
    }
    T out;
    // Slots are packed at sizeof(T), not at kMaxExchangeBytes: for a double, lane 3 starts at byte
    // 24. The byte array need not be aligned for T, hence the copy.
    memcpy(&out, all + srcLane * sizeof(T), sizeof(T));
    return out;
}

} // namespace detail
} // namespace cudaemu

// These macros look up the running lane at each use, so they stay right after a lane switch.
#define threadIdx (::cudaemu::detail::lane().thread)
#define blockIdx (::cudaemu::detail::lane().block)
#define blockDim (::cudaemu::detail::lane().blockSizes)
#define gridDim (::cudaemu::detail::lane().gridSizes)
// Only a name for kernel code: the scheduler and the helpers here use the literal 32, so changing
// this value alone does not change the warp width.
constexpr int warpSize = 32;

// Dynamic shared memory: under nvcc `extern __shared__ type name[]`.
#define QUELMO_EXTERN_SHARED(type, name)                                                                               \
    static thread_local type *const name = reinterpret_cast<type *>(::cudaemu::detail::dynamicShared())

inline void __syncthreads() {
    cudaemu::detail::syncBlock();
}
inline int __syncthreads_count(int p) {
    return cudaemu::detail::syncBlockCount(p);
}
// True only if the count reaches the number of threads in the block: 63 nonzero predicates out of
// 64 give 0.
inline int __syncthreads_and(int p) {
    return cudaemu::detail::syncBlockCount(p) == static_cast<int>(cudaemu::detail::lane().blockSize);
}
inline int __syncthreads_or(int p) {
    return cudaemu::detail::syncBlockCount(p) != 0;
}
// Mask bits of lanes past the end of the block are dropped, so with 40 threads the default mask
// makes warp 1 wait for its 8 lanes.
inline void __syncwarp(unsigned int mask = 0xffffffffu) {
    cudaemu::detail::syncWarp(mask);
}
// Orders memory between OS threads but does not yield to the scheduler. Lanes switch only in
// collectives, so a loop that waits with fences alone for another lane's write never ends.
inline void __threadfence() {
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
inline void __threadfence_block() {
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

// Shuffles with the CUDA guide's rules: the warp splits into segments of
// `width` lanes; a source before the segment start (up) or at or past its end
// (down, xor) leaves the lane its own value.
template <class T> T __shfl_sync(unsigned int mask, T var, int srcLane, int width = 32) {
    const int lane = cudaemu::detail::laneInWarp();
    const int segment = lane / width * width;
    // The bit mask wraps srcLane into the segment, which needs a width that is a power of two.
    // With width 8, lane 13 and srcLane 10 give segment 8 plus 2, so lane 10 is read.
    return cudaemu::detail::shuffleFrom(mask, var, segment + (srcLane & (width - 1)));
}
template <class T> T __shfl_up_sync(unsigned int mask, T var, unsigned int delta, int width = 32) {
    const int lane = cudaemu::detail::laneInWarp();
    const int segment = lane / width * width;
    // With width 8, lane 13 is at position 5 of segment 8: delta 3 reads lane 10, while delta 6
    // gives -1 and the lane names itself as source, still taking part in the barrier.
    const int src = lane - segment - static_cast<int>(delta);
    return cudaemu::detail::shuffleFrom(mask, var, src < 0 ? lane : segment + src);
}
template <class T> T __shfl_down_sync(unsigned int mask, T var, unsigned int delta, int width = 32) {
    const int lane = cudaemu::detail::laneInWarp();
    const int segment = lane / width * width;
    // With width 8, lane 13 and delta 2 give position 7, so lane 15 is read; delta 3 gives 8,
    // which is past the segment, and the lane keeps its value.
    const int src = lane - segment + static_cast<int>(delta);
    return cudaemu::detail::shuffleFrom(mask, var, src >= width ? lane : segment + src);
}
template <class T> T __shfl_xor_sync(unsigned int mask, T var, int laneMask, int width = 32) {
    const int lane = cudaemu::detail::laneInWarp();
    const int segment = lane / width * width;
    // Works on the index in the warp, and only the upper end is tested, so an earlier segment can
    // be read. With width 8 and laneMask 8, lane 13 reads lane 5, but lane 5 would need lane 13
    // and keeps its own value.
    const int src = lane ^ laneMask;
    return cudaemu::detail::shuffleFrom(mask, var, src >= segment + width ? lane : src);
}

inline unsigned int __ballot_sync(unsigned int mask, int predicate) {
    int all[32] = {};
    const int mine = predicate != 0;
    cudaemu::detail::gatherWarp(mask, &mine, sizeof(int), all);
    unsigned int bits = 0;
    for (int i = 0; i < 32; ++i) {
        // gatherWarp returns 32 slots whatever the mask is, so the mask test keeps lanes that take
        // no part out of the result. Mask 1011 in binary with nonzero votes from lanes 0 and 3
        // gives 1001.
        bits |= ((mask >> i) & 1u) != 0 && all[i] != 0 ? 1u << i : 0u;
    }
    return bits;
}
inline int __any_sync(unsigned int mask, int predicate) {
    return __ballot_sync(mask, predicate) != 0;
}
// Compares with the mask, not with a full warp: mask 0111 in binary with votes 0101 gives 0.
inline int __all_sync(unsigned int mask, int predicate) {
    return __ballot_sync(mask, predicate) == mask;
}
// A constant that does not depend on which lanes reach the call, so a collective given this mask
// waits for each lane the warp has.
inline unsigned int __activemask() {
    return 0xffffffffu;
}

// Atomics: blocks run one at a time, but host threads may run kernels and
// host code side by side, so these are real atomic operations.
#define QUELMO_EMU_ATOMIC_INT(T)                                                                                       \
    inline T atomicAdd(T *p, T v) {                                                                                    \
        return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);                                                             \
    }                                                                                                                  \
    inline T atomicSub(T *p, T v) {                                                                                    \
        return __atomic_fetch_sub(p, v, __ATOMIC_SEQ_CST);                                                             \
    }                                                                                                                  \
    inline T atomicAnd(T *p, T v) {                                                                                    \
        return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST);                                                             \
    }                                                                                                                  \
    inline T atomicOr(T *p, T v) {                                                                                     \
        return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST);                                                              \
    }                                                                                                                  \
    inline T atomicXor(T *p, T v) {                                                                                    \
        return __atomic_fetch_xor(p, v, __ATOMIC_SEQ_CST);                                                             \
    }                                                                                                                  \
    inline T atomicExch(T *p, T v) {                                                                                   \
        return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);                                                            \
    }                                                                                                                  \
    inline T atomicCAS(T *p, T compare, T v) {                                                                         \
        __atomic_compare_exchange_n(p, &compare, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);                        \
        return compare;                                                                                                \
    }                                                                                                                  \
    inline T atomicMax(T *p, T v) {                                                                                    \
        T old = __atomic_load_n(p, __ATOMIC_SEQ_CST);                                                                  \
        while (old < v && !__atomic_compare_exchange_n(p, &old, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {       \
        }                                                                                                              \
        return old;                                                                                                    \
    }                                                                                                                  \
    inline T atomicMin(T *p, T v) {                                                                                    \
        T old = __atomic_load_n(p, __ATOMIC_SEQ_CST);                                                                  \
        while (old > v && !__atomic_compare_exchange_n(p, &old, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {       \
        }                                                                                                              \
        return old;                                                                                                    \
    }
// Each function returns the value from before the operation. In atomicCAS a failed exchange writes
// the value found into compare, and after a success compare already equals the old value.
// atomicMax and atomicMin retry only while v would still change the target: with 5 stored,
// atomicMax of 3 returns 5 without a write.
QUELMO_EMU_ATOMIC_INT(int)
QUELMO_EMU_ATOMIC_INT(unsigned int)
QUELMO_EMU_ATOMIC_INT(unsigned long long)
QUELMO_EMU_ATOMIC_INT(long long)
#undef QUELMO_EMU_ATOMIC_INT

template <class F> F emuAtomicAddFloating(F *p, F v) {
    F old;
    __atomic_load(p, &old, __ATOMIC_SEQ_CST);
    F next = old + v;
    // A failed exchange reloads old with the current value, so the sum must be formed again. The
    // comparison is on bits, so a stored NaN does not keep the loop going.
    while (!__atomic_compare_exchange(p, &old, &next, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        next = old + v;
    }
    return old;
}
inline float atomicAdd(float *p, float v) {
    return emuAtomicAddFloating(p, v);
}
inline double atomicAdd(double *p, double v) {
    return emuAtomicAddFloating(p, v);
}
inline float atomicExch(float *p, float v) {
    float old;
    __atomic_exchange(p, &v, &old, __ATOMIC_SEQ_CST);
    return old;
}

template <class T> T __ldg(const T *p) {
    return *p;
}
inline int __popc(unsigned int x) {
    return __builtin_popcount(x);
}
inline int __popcll(unsigned long long x) {
    return __builtin_popcountll(x);
}
inline int __clz(int x) {
    // The builtin is undefined for zero, hence the separate case. 1 gives 31, and a negative
    // number gives 0 because its top bit is set.
    return x == 0 ? 32 : __builtin_clz(static_cast<unsigned int>(x));
}
inline int __clzll(long long x) {
    return x == 0 ? 64 : __builtin_clzll(static_cast<unsigned long long>(x));
}
inline int __ffs(int x) {
    // Positions count from 1, and 0 means that no bit is set: 8 gives 4.
    return __builtin_ffs(x);
}
inline int __ffsll(long long x) {
    return __builtin_ffsll(x);
}
inline int __float_as_int(float f) {
    int i;
    // Copies the bits without converting the number, so 1.0f gives 0x3f800000. Reading through a
    // cast pointer would break the aliasing rules.
    memcpy(&i, &f, sizeof(i));
    return i;
}
inline float __int_as_float(int i) {
    float f;
    memcpy(&f, &i, sizeof(f));
    return f;
}
inline unsigned int __float_as_uint(float f) {
    return static_cast<unsigned int>(__float_as_int(f));
}
inline float __uint_as_float(unsigned int i) {
    return __int_as_float(static_cast<int>(i));
}

// The device library's same-type min and max.
inline int min(int a, int b) {
    return a < b ? a : b;
}
inline int max(int a, int b) {
    return a > b ? a : b;
}
// These are plain overloads, so a call that mixes int and unsigned int is ambiguous and does not
// compile.
inline unsigned int min(unsigned int a, unsigned int b) {
    return a < b ? a : b;
}
inline unsigned int max(unsigned int a, unsigned int b) {
    return a > b ? a : b;
}
inline long long min(long long a, long long b) {
    return a < b ? a : b;
}
inline long long max(long long a, long long b) {
    return a > b ? a : b;
}
inline unsigned long long min(unsigned long long a, unsigned long long b) {
    return a < b ? a : b;
}
inline unsigned long long max(unsigned long long a, unsigned long long b) {
    return a > b ? a : b;
}
// long is a type of its own even where it is as wide as long long; without this overload two long
// arguments would match several others equally well.
inline long min(long a, long b) {
    return a < b ? a : b;
}
inline long max(long a, long b) {
    return a > b ? a : b;
}
inline unsigned long min(unsigned long a, unsigned long b) {
    return a < b ? a : b;
}
inline unsigned long max(unsigned long a, unsigned long b) {
    return a > b ? a : b;
}
inline float min(float a, float b) {
    // If one argument is NaN the builtin returns the other, whereas a comparison with ?: would
    // make the result depend on the argument order.
    return __builtin_fminf(a, b);
}
inline float max(float a, float b) {
    return __builtin_fmaxf(a, b);
}
