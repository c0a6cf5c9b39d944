// Gapless PSSM filter kernels and their launchers. For every selected
// subject a group of groupsize threads computes the best ungapped local score
// of the query PSSM against it, the highest-scoring run of consecutive pairs
// on any diagonal:
//   S(i, j) = max(S(i - 1, j - 1) + P(a_j, i), zero),  S(-1, j) = S(i, -1) = 0,
//   score   = max(0, all S(i, j)),
// for query positions i and subject positions j with row a_j = min(code_j, 20),
// in the arithmetic of the score pair T: short2 (16-bit integers whose add
// wraps around) or __half2 (binary16, rounded to nearest even at every step).
//
// Each 32-bit pair holds two query positions of a tile of W = 2 x groupsize x
// numRegs positions: pair j of the tile holds position j (low half) and
// H + j (high half), H = W / 2, and lane t of a group owns pairs t x numRegs
// to t x numRegs + numRegs - 1. One subject position advances every pair by
// one diagonal step; the diagonal enters a lane's first pair from the last
// pair of the lane before it (both halves), and lane 0's from the boundary
// (low half: 0, or in later tiles the previous tile's last column) and from
// the last lane's low half (high half), which joins the two halves of the tile.
//
// The single-tile kernel covers the query with one tile; the multi-tile
// kernel walks the tiles and hands the last column of each tile to the next
// one through a scratch row of its group in global memory.
//
// Only the instantiation units include this header; everything else calls
// the dispatchers (pssmkernels_gapless_dispatch.cuh).
#ifndef PENDRA_PSSMKERNELS_GAPLESS_CUH
#define PENDRA_PSSMKERNELS_GAPLESS_CUH

#include "pssmkernels_gapless_launchers.cuh"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace trelvik {

// A score pair as one 32-bit word, the low half in bits 0 to 15.
template <class T> __host__ __device__ __forceinline__ unsigned int pairBits(T v) {
    unsigned int u;
    memcpy(&u, &v, sizeof(u));
    return u;
}
template <class T> __host__ __device__ __forceinline__ T pairFromBits(unsigned int u) {
    T v;
    memcpy(&v, &u, sizeof(v));
    return v;
}

template <class T> struct MathOps;

template <> struct MathOps<short2> {
    __host__ __device__ static short2 zero_score() { return pairFromBits<short2>(0u); }
    // max(a + b, floor) per half, the add wrapping around: one DPX add-max.
    __device__ static short2 add_max(short2 a, short2 b, short2 floor) {
        return pairFromBits<short2>(__viaddmax_s16x2(pairBits(a), pairBits(b), pairBits(floor)));
    }
    __device__ static short2 max(short2 a, short2 b) {
        return pairFromBits<short2>(__vmaxs2(pairBits(a), pairBits(b)));
    }
    __device__ static short2 max3(short2 a, short2 b, short2 c) {
        return pairFromBits<short2>(__vimax3_s16x2(pairBits(a), pairBits(b), pairBits(c)));
    }
    __device__ static float larger_half_as_float(short2 a) { return static_cast<float>(a.x > a.y ? a.x : a.y); }
};

template <> struct MathOps<__half2> {
    // Both halves +0.0: all 32 bits clear.
    __host__ __device__ static __half2 zero_score() { return __halves2half2(__ushort_as_half(0), __ushort_as_half(0)); }
    __device__ static __half2 add_max(__half2 a, __half2 b, __half2 floor) { return __hmax2(__hadd2(a, b), floor); }
    __device__ static __half2 max(__half2 a, __half2 b) { return __hmax2(a, b); }
    __device__ static __half2 max3(__half2 a, __half2 b, __half2 c) { return __hmax2(__hmax2(a, b), c); }
    __device__ static float larger_half_as_float(__half2 a) {
        return __half2float(__hmax(__low2half(a), __high2half(a)));
    }
};

// One PSSM tile in shared memory: numRows rows of rowPairs score pairs.
template <class T, int numRows, int rowPairs> struct SharedPSSM_singletile { T data[numRows][rowPairs]; };

// Where the chunks of four pairs live in a shared row. Chunk (quad q, lane t)
// of the tile (tile pairs 4 (q x groupsize + t) to + 3) is stored `copies`
// times, at chunk positions q x groupsize x copies + c x groupsize + t; a
// thread reads quad q at q x groupsize x copies + (thread index mod
// groupsize x copies), so with two copies (groupsize 4) the two groups of an
// aligned run of eight threads read different copies.
template <int groupsize, int copies> struct SmemIndexCalculator {
    static constexpr int span = groupsize * copies;

    __device__ static int readChunk(int quad) { return quad * span + static_cast<int>(threadIdx.x % span); }

    template <class T> __device__ static void store(T *row, int tilePair, T value) {
        const int chunk = tilePair / 4;
        const int quad = chunk / groupsize;
        const int lane = chunk % groupsize;
        for (int c = 0; c < copies; ++c) {
            row[4 * (quad * span + c * groupsize + lane) + tilePair % 4] = value;
        }
    }
};

namespace gapless_detail {

template <int groupsize> struct SharedCopies { static constexpr int value = groupsize < 8 ? 2 : 1; };

template <class T, int groupsize, int numRegs>
using SharedTile = SharedPSSM_singletile<T, gaplessPssmRows, gaplessSharedRowPairs(groupsize, numRegs)>;
template <int groupsize> using SmemIndex = SmemIndexCalculator<groupsize, SharedCopies<groupsize>::value>;

// Tile `tile` of the permuted PSSM (pairs tile x H to tile x H + H - 1 of
// every row) into shared memory, by all threads of the block.
template <class T, int blocksize, int groupsize, int numRegs>
__device__ void loadPssmTile(SharedTile<T, groupsize, numRegs> &smem, const PSSM_2D_View<T> &pssm, int tile) {
    constexpr int H = groupsize * numRegs;
    const T *src = pssm.data + static_cast<size_t>(tile) * H;
    for (int i = threadIdx.x; i < gaplessPssmRows * H; i += blocksize) {
        const int row = i / H;
        const int pair = i % H;
        SmemIndex<groupsize>::store(smem.data[row], pair, src[static_cast<size_t>(row) * pssm.stride + pair]);
    }
}

// The per-group state of one subject on one tile: this thread's numRegs
// pairs of the current subject position and its running maximum.
template <class T, int numRegs, class Group, class Tile, class Index> struct GaplessPSSMState {
    static_assert(numRegs % 4 == 0, "pairs are read from shared memory four at a time");
    using Ops = MathOps<T>;

    T scores[numRegs];
    T maximum;
    const Tile &smem;
    const Group &group;

    __device__ GaplessPSSMState(const Tile &smem_, const Group &group_) : smem(smem_), group(group_) {
        resetScores();
        resetMaximum();
    }

    __device__ void resetScores() {
        for (int v = 0; v < numRegs; ++v) {
            scores[v] = Ops::zero_score();
        }
    }
    __device__ void resetMaximum() { maximum = Ops::zero_score(); }

    __device__ unsigned int lastPairBits() const { return pairBits(scores[numRegs - 1]); }

    // One subject position with PSSM row `row`; `left` is the diagonal input
    // of pair 0. Pairs are updated from the last down, each reading its
    // predecessor before that is overwritten, one chunk of four at a time.
    __device__ void step(int row, T left, T floor) {
        const int4 *chunks = reinterpret_cast<const int4 *>(&smem.data[row][0]);
        for (int quad = numRegs / 4 - 1; quad >= 0; --quad) {
            const int4 c = chunks[Index::readChunk(quad)];
            const int v = 4 * quad;
            scores[v + 3] = Ops::add_max(scores[v + 2], pairFromBits<T>(static_cast<unsigned int>(c.w)), floor);
            scores[v + 2] = Ops::add_max(scores[v + 1], pairFromBits<T>(static_cast<unsigned int>(c.z)), floor);
            scores[v + 1] = Ops::add_max(scores[v], pairFromBits<T>(static_cast<unsigned int>(c.y)), floor);
            scores[v] =
                Ops::add_max(quad == 0 ? left : scores[v - 1], pairFromBits<T>(static_cast<unsigned int>(c.x)), floor);
            maximum = Ops::max3(maximum, scores[v + 3], scores[v + 2]);
            maximum = Ops::max3(maximum, scores[v + 1], scores[v]);
        }
    }
};

// Half k (0 to 3) of a scratch slot: the 16-bit value of subject position 4m + k.
__device__ __forceinline__ unsigned int slotHalf(uint2 slot, int k) {
    const unsigned int word = k < 2 ? slot.x : slot.y;
    return (k % 2 == 0 ? word : word >> 16) & 0xffffu;
}
__device__ __forceinline__ void setSlotHalf(uint2 &slot, int k, unsigned int value) {
    unsigned int &word = k < 2 ? slot.x : slot.y;
    word |= (value & 0xffffu) << (k % 2 == 0 ? 0 : 16);
}

// The first `count` positions of subject word m; leftBits is this lane's
// diagonal input, passed on from position to position.
template <bool clampToX, int groupsize, class T, class State, class Group>
__device__ __forceinline__ void scoreWord(State &state, const Group &group, int rank, unsigned int word, int m,
                                          int count, bool readCarries, bool writeCarries, uint2 *carries,
                                          unsigned int &leftBits, T floor) {
    // Codes 20 to 255 (X, masked residues, padding) all use row 20.
    const unsigned int codes = clampToX ? __vminu4(word, 0x14141414u) : word;
    uint2 carryIn = make_uint2(0u, 0u);
    if (readCarries) {
        if (rank == 0) {
            carryIn = carries[m];
        }
        if (writeCarries) {
            // The last lane overwrites the slot after this word: lane 0's read comes first.
            group.sync();
        }
    }
    uint2 carryOut = make_uint2(0u, 0u);
    for (int k = 0; k < 4; ++k) {
        if (k < count) {
            state.step(static_cast<int>((codes >> (8 * k)) & 0xffu), pairFromBits<T>(leftBits), floor);
            const unsigned int last = state.lastPairBits();
            if (writeCarries) {
                setSlotHalf(carryOut, k, last >> 16);
            }
            const unsigned int fromPrevLane = group.shfl_up(last, 1);
            const unsigned int fromLastLane = group.shfl_down(last, groupsize - 1);
            const unsigned int boundary = readCarries ? slotHalf(carryIn, k) : 0u;
            leftBits = rank == 0 ? (fromLastLane << 16) | boundary : fromPrevLane;
        }
    }
    if (writeCarries && rank == groupsize - 1) {
        carries[m] = carryOut;
    }
}

// Scores one subject on the tile in shared memory. readCarries: the low half
// of lane 0's diagonal input at position j is the previous tile's last
// column at position j - 1, read from the group's scratch row; writeCarries:
// this tile's last column (the high half of the last lane's last pair) is
// written there, four positions per 8-byte slot.
template <bool clampToX, int groupsize, class T, class State, class Group>
__device__ void scoreSubjectOnTile(State &state, const Group &group, const unsigned int *words, int length,
                                   bool readCarries, bool writeCarries, uint2 *carries, T floor) {
    const int rank = static_cast<int>(group.thread_rank());
    unsigned int leftBits = 0;
    const int fullWords = length / 4;
    for (int m = 0; m < fullWords; ++m) {
        scoreWord<clampToX, groupsize>(state, group, rank, words[m], m, 4, readCarries, writeCarries, carries, leftBits,
                                       floor);
    }
    if (length % 4 != 0) {
        scoreWord<clampToX, groupsize>(state, group, rank, words[fullWords], fullWords, length % 4, readCarries,
                                       writeCarries, carries, leftBits, floor);
    }
}

// The group's maximum over both halves, stored by lane 0 for position p.
template <int groupsize, class T, class Group, class ScoreOutput>
__device__ void storeResult(const Group &group, T maximum, ScoreOutput &topN, int p) {
    for (int d = groupsize / 2; d >= 1; d /= 2) {
        maximum = MathOps<T>::max(maximum, pairFromBits<T>(group.shfl_xor(pairBits(maximum), d)));
    }
    if (group.thread_rank() == 0) {
        topN.scores[p] = MathOps<T>::larger_half_as_float(maximum);
        // The launch position plus the low 32 bits of the offset, in 32-bit arithmetic.
        topN.indices[p] = static_cast<int>(static_cast<unsigned int>(p) + static_cast<unsigned int>(topN.offset));
    }
}

__device__ __forceinline__ const unsigned int *subjectWords(const char *dbChars, const size_t *offsets, int s) {
    return reinterpret_cast<const unsigned int *>(dbChars + (offsets[s] - offsets[0]));
}

template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>
__device__ __forceinline__ void singleTile(int4 *sharedMemory, const char *dbChars, ScoreOutput topN,
                                           const size_t *offsets, const int *lengths, Iter selected, int numSelected,
                                           const PSSM_2D_View<T> &pssm, T floor) {
    static_assert(clampToX, "only the form that scores codes above 20 as X is built");
    namespace cg = cooperative_groups;
    using Tile = SharedTile<T, groupsize, numRegs>;
    Tile &smem = *reinterpret_cast<Tile *>(sharedMemory);
    const auto group = cg::tiled_partition<groupsize>(cg::this_thread_block());

    loadPssmTile<T, blocksize, groupsize, numRegs>(smem, pssm, 0);
    __syncthreads();

    const int p = static_cast<int>((blockIdx.x * blocksize + threadIdx.x) / groupsize);
    if (p >= numSelected) {
        return;
    }
    const int s = selected[p];
    GaplessPSSMState<T, numRegs, decltype(group), Tile, SmemIndex<groupsize>> state(smem, group);
    scoreSubjectOnTile<clampToX, groupsize>(state, group, subjectWords(dbChars, offsets, s), lengths[s], false, false,
                                            nullptr, floor);
    storeResult<groupsize>(group, state.maximum, topN, p);
}

template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>
__device__ __forceinline__ void multiTile(int4 *sharedMemory, const char *dbChars, ScoreOutput topN,
                                          const size_t *offsets, const int *lengths, Iter selected, int numSelected,
                                          int queryLength, const PSSM_2D_View<T> &pssm, float2 *temp, size_t tempStride,
                                          T floor) {
    static_assert(clampToX, "only the form that scores codes above 20 as X is built");
    static_assert(groupsize >= 8, "multi-tile kernels keep one copy of the tile");
    namespace cg = cooperative_groups;
    using Tile = SharedTile<T, groupsize, numRegs>;
    constexpr int groupsPerBlock = blocksize / groupsize;
    constexpr int W = gaplessTileSize(groupsize, numRegs);
    Tile &smem = *reinterpret_cast<Tile *>(sharedMemory);
    const auto group = cg::tiled_partition<groupsize>(cg::this_thread_block());

    const int k = static_cast<int>((blockIdx.x * blocksize + threadIdx.x) / groupsize);
    const int totalGroups = static_cast<int>(gridDim.x) * groupsPerBlock;
    // Every group of a block makes the same number of passes, so that all
    // threads meet at every barrier.
    const int passEnd = (numSelected + groupsPerBlock - 1) / groupsPerBlock * groupsPerBlock;
    const int numTiles = (queryLength + W - 1) / W;
    uint2 *carries = reinterpret_cast<uint2 *>(temp) + static_cast<size_t>(k) * tempStride;

    GaplessPSSMState<T, numRegs, decltype(group), Tile, SmemIndex<groupsize>> state(smem, group);
    for (int p = k; p < passEnd; p += totalGroups) {
        const bool active = p < numSelected;
        const unsigned int *words = nullptr;
        int length = 0;
        if (active) {
            const int s = selected[p];
            words = subjectWords(dbChars, offsets, s);
            length = lengths[s];
        }
        state.resetMaximum();
        for (int tile = 0; tile < numTiles; ++tile) {
            __syncthreads();
            loadPssmTile<T, blocksize, groupsize, numRegs>(smem, pssm, tile);
            __syncthreads();
            if (!active) {
                continue;
            }
            state.resetScores();
            // Tile 0 and the middle tiles hand their last column on; all but tile 0 take one.
            scoreSubjectOnTile<clampToX, groupsize>(state, group, words, length, tile > 0,
                                                    tile == 0 || tile + 1 < numTiles, carries, floor);
        }
        if (active) {
            storeResult<groupsize>(group, state.maximum, topN, p);
        }
    }
}

// Launch sites: the line a failed check reports.
struct LaunchSites {
    int deviceQuery;
    int optIn;
    int launch;
};

// The runtime's last error, fetched and cleared; a failure ends the process.
inline void checkLaunchStep(int line) {
    const cudaError_t status = cudaGetLastError();
    if (status != cudaSuccess) {
        helpers::reportCudaError(status, __FILE__, line);
    }
}

// One instance's launch: for an instance above 48 KiB of dynamic shared
// memory the kernel is first allowed its size on the current device, once
// per (instance, device), remembered in the instance's own isSet; then the
// kernel is enqueued on stream with blocks of blocksize threads.
template <auto kernel, int blocksize, int groupsize, int numRegs, class... A>
void launchInstance(const LaunchSites &sites, int gridX, cudaStream_t stream, const A &...args) {
    constexpr size_t smem = gaplessSharedBytes(groupsize, numRegs);
    if constexpr (gaplessNeedsSharedOptIn(groupsize, numRegs)) {
        static std::map<int, bool> isSet;
        int device = 0;
        cudaGetDevice(&device);
        checkLaunchStep(sites.deviceQuery);
        bool &done = isSet[device];
        if (!done) {
            cudaFuncSetAttribute(kernel, cudaFuncAttributeMaxDynamicSharedMemorySize, static_cast<int>(smem));
            checkLaunchStep(sites.optIn);
            done = true;
        }
    }
    QUELMO_LAUNCH(dim3(gridX, 1, 1), dim3(blocksize, 1, 1), smem, stream, kernel)(args...);
    checkLaunchStep(sites.launch);
}

// One group per selected subject.
inline int singleTileGrid(int numSelected, int groupsPerBlock) {
    return (numSelected + groupsPerBlock - 1) / groupsPerBlock;
}
// The groups stride over the selection; at most numBlocks blocks.
inline int multiTileGrid(int numBlocks, int numSelected) {
    return std::min(numBlocks, numSelected);
}

} // namespace gapless_detail

// The two approaches differ only in where the floor of the recurrence comes
// from: a constant (hardcodedzero) or the kernel's last argument
// (kernelparamzero); the tuning tables pick whichever compiles better.
namespace hardcodedzero {

QUELMO_EXTERN_SHARED(int4, externalSmem);

template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>
__global__ __launch_bounds__(blocksize, 1) void GaplessFilter_strided_PSSM_singletile_kernel(
    const char *__restrict__ dbChars, ScoreOutput topN, const size_t *__restrict__ offsets,
    const int *__restrict__ lengths, Iter selected, int numSelected, int queryLength, PSSM_2D_View<T> pssm) {
    (void)queryLength;
    gapless_detail::singleTile<T, blocksize, groupsize, numRegs, clampToX>(
        externalSmem, dbChars, topN, offsets, lengths, selected, numSelected, pssm, MathOps<T>::zero_score());
}

template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>
__global__ __launch_bounds__(blocksize, 1) void GaplessFilter_strided_PSSM_multitile_kernel(
    const char *__restrict__ dbChars, ScoreOutput topN, const size_t *__restrict__ offsets,
    const int *__restrict__ lengths, Iter selected, int numSelected, int queryLength, PSSM_2D_View<T> pssm,
    float2 *__restrict__ temp, size_t tempStride) {
    gapless_detail::multiTile<T, blocksize, groupsize, numRegs, clampToX>(externalSmem, dbChars, topN, offsets, lengths,
                                                                          selected, numSelected, queryLength, pssm,
                                                                          temp, tempStride, MathOps<T>::zero_score());
}

constexpr gapless_detail::LaunchSites singleTileSites{417, 419, 437};
constexpr gapless_detail::LaunchSites multiTileSites{967, 969, 989};

template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>
void call_GaplessFilter_strided_PSSM_singletile_kernel(const char *dbChars, ScoreOutput topN, const size_t *offsets,
                                                       const int *lengths, Iter selected, int numSelected,
                                                       int queryLength, const PSSM_2D_View<T> &pssm,
                                                       cudaStream_t stream) {
    gapless_detail::launchInstance<
        &GaplessFilter_strided_PSSM_singletile_kernel<T, blocksize, groupsize, numRegs, clampToX, ScoreOutput, Iter>,
        blocksize, groupsize, numRegs>(singleTileSites,
                                       gapless_detail::singleTileGrid(numSelected, blocksize / groupsize), stream,
                                       dbChars, topN, offsets, lengths, selected, numSelected, queryLength, pssm);
}

template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>
void call_GaplessFilter_strided_PSSM_multitile_kernel(int numBlocks, const char *dbChars, ScoreOutput topN,
                                                      const size_t *offsets, const int *lengths, Iter selected,
                                                      int numSelected, int queryLength, const PSSM_2D_View<T> &pssm,
                                                      float2 *temp, size_t tempStride, cudaStream_t stream) {
    gapless_detail::launchInstance<
        &GaplessFilter_strided_PSSM_multitile_kernel<T, blocksize, groupsize, numRegs, clampToX, ScoreOutput, Iter>,
        blocksize, groupsize, numRegs>(multiTileSites, gapless_detail::multiTileGrid(numBlocks, numSelected), stream,
                                       dbChars, topN, offsets, lengths, selected, numSelected, queryLength, pssm, temp,
                                       tempStride);
}

} // namespace hardcodedzero

namespace kernelparamzero {

QUELMO_EXTERN_SHARED(int4, externalSmem);

template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>
__global__ __launch_bounds__(blocksize, 1) void GaplessFilter_strided_PSSM_singletile_kernel(
    const char *__restrict__ dbChars, ScoreOutput topN, const size_t *__restrict__ offsets,
    const int *__restrict__ lengths, Iter selected, int numSelected, int queryLength, PSSM_2D_View<T> pssm, T zero) {
    (void)queryLength;
    gapless_detail::singleTile<T, blocksize, groupsize, numRegs, clampToX>(externalSmem, dbChars, topN, offsets,
                                                                           lengths, selected, numSelected, pssm, zero);
}

template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>
__global__ __launch_bounds__(blocksize, 1) void GaplessFilter_strided_PSSM_multitile_kernel(
    const char *__restrict__ dbChars, ScoreOutput topN, const size_t *__restrict__ offsets,
    const int *__restrict__ lengths, Iter selected, int numSelected, int queryLength, PSSM_2D_View<T> pssm,
    float2 *__restrict__ temp, size_t tempStride, T zero) {
    gapless_detail::multiTile<T, blocksize, groupsize, numRegs, clampToX>(externalSmem, dbChars, topN, offsets, lengths,
                                                                          selected, numSelected, queryLength, pssm,
                                                                          temp, tempStride, zero);
}

constexpr gapless_detail::LaunchSites singleTileSites{1498, 1500, 1519};
constexpr gapless_detail::LaunchSites multiTileSites{2050, 2052, 2073};

template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>
void call_GaplessFilter_strided_PSSM_singletile_kernel(const char *dbChars, ScoreOutput topN, const size_t *offsets,
                                                       const int *lengths, Iter selected, int numSelected,
                                                       int queryLength, const PSSM_2D_View<T> &pssm,
                                                       cudaStream_t stream) {
    const T zero = MathOps<T>::zero_score();
    gapless_detail::launchInstance<
        &GaplessFilter_strided_PSSM_singletile_kernel<T, blocksize, groupsize, numRegs, clampToX, ScoreOutput, Iter>,
        blocksize, groupsize, numRegs>(singleTileSites,
                                       gapless_detail::singleTileGrid(numSelected, blocksize / groupsize), stream,
                                       dbChars, topN, offsets, lengths, selected, numSelected, queryLength, pssm, zero);
}

template <class T, int blocksize, int groupsize, int numRegs, bool clampToX, class ScoreOutput, class Iter>
void call_GaplessFilter_strided_PSSM_multitile_kernel(int numBlocks, const char *dbChars, ScoreOutput topN,
                                                      const size_t *offsets, const int *lengths, Iter selected,
                                                      int numSelected, int queryLength, const PSSM_2D_View<T> &pssm,
                                                      float2 *temp, size_t tempStride, cudaStream_t stream) {
    const T zero = MathOps<T>::zero_score();
    gapless_detail::launchInstance<
        &GaplessFilter_strided_PSSM_multitile_kernel<T, blocksize, groupsize, numRegs, clampToX, ScoreOutput, Iter>,
        blocksize, groupsize, numRegs>(multiTileSites, gapless_detail::multiTileGrid(numBlocks, numSelected), stream,
                                       dbChars, topN, offsets, lengths, selected, numSelected, queryLength, pssm, temp,
                                       tempStride, zero);
}

} // namespace kernelparamzero

} // namespace trelvik

#endif
