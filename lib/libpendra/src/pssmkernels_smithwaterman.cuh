// Smith-Waterman kernels of the GPU search with end positions (affine gaps,
// Gotoh's three values H, E, F), one query PSSM against a selection of
// subjects, and their launchers, one per compiled configuration.
//
// A group of `groupsize` consecutive threads of a 512-thread block aligns one
// subject at a time. Lane l holds `numRegs` consecutive query columns of a
// tile of groupsize x numRegs columns in registers and computes the subject
// rows as a diagonal wavefront, one step behind lane l - 1, which hands it
// the H of its last column and the E carried into the next column by a
// shuffle. The single-tile kernel needs the whole query in one tile; the
// multi-tile kernel runs the tiles one after another and keeps the last
// column of a tile (H and E carry per subject row) in temporary storage.
//
// Rows outside the subject are computed like the others with residue code 20
// (X), and the columns past the query score 0. They tie with the cells of the
// subject (a best cell's score runs on along the diagonal through the zero
// columns), so the running maximum takes only the subject's rows, and only in
// the lanes that hold a query column of the tile. The zero columns of the
// last such lane never come first: with gap scores of at most 0 they reach a
// score only after a cell of the query in the same lane reached it. The
// reported end is the first cell taken, in the order tile, step, register, at
// which a lane reaches its maximum; between lanes the highest score wins and
// equal scores go to the lane whose index, bits reversed, is largest (the
// order of the xor butterfly). An empty subject has no cell: score 0, ends
// (0, 0).
//
// The int form uses the integer dynamic-programming (DPX) instructions, the
// float form float32 arithmetic; every value is a whole number below 2^24 in
// magnitude, so both give the same scores.
#ifndef PENDRA_PSSMKERNELS_SMITHWATERMAN_CUH
#define PENDRA_PSSMKERNELS_SMITHWATERMAN_CUH

#include "gpu_runtime.cuh"
#include "pssm.cuh"
#include "pssmkernels_smithwaterman_launchers.cuh"
#include "topn.cuh"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

// Loops over a lane's registers are unrolled in full: the columns live in registers.
#ifdef QUELMO_GPU_EMULATION
#define PENDRA_SW_UNROLL _Pragma("GCC unroll 64")
#else
#define PENDRA_SW_UNROLL _Pragma("unroll")
#endif

namespace trelvik {

namespace sw_detail {

namespace cg = cooperative_groups;

// The PSSM tile: 21 rows of tile-size 4-byte elements, read as 16-byte vectors.
QUELMO_EXTERN_SHARED(float4, externalSharedMem);

constexpr int pssmRows = 21;
constexpr int codeX = 20;
constexpr unsigned int wordOfX = 0x14141414u; // four residues of code 20
constexpr int minusInfinity = -9999999;

template <class T> struct Arithmetic;

template <> struct Arithmetic<float> {
    using Vec = float4;
    __device__ static float addMax(float a, float b, float c) { return max(a + b, c); }
    __device__ static float addMaxRelu(float a, float b, float c) { return max(max(a + b, c), 0.0f); }
    __device__ static float maximum(float a, float b) { return max(a, b); }
    __device__ static int toInt(float v) { return static_cast<int>(v); }
};

template <> struct Arithmetic<int> {
    using Vec = int4;
    __device__ static int addMax(int a, int b, int c) { return __viaddmax_s32(a, b, c); }
    __device__ static int addMaxRelu(int a, int b, int c) { return __viaddmax_s32_relu(a, b, c); }
    __device__ static int maximum(int a, int b) { return max(a, b); }
    __device__ static int toInt(int v) { return v; }
};

__device__ __forceinline__ unsigned int loadWord(const char *residues, int word) {
#ifdef QUELMO_GPU_EMULATION
    unsigned int v;
    memcpy(&v, residues + 4 * static_cast<size_t>(word), sizeof(v));
    return v;
#else
    return reinterpret_cast<const unsigned int *>(residues)[word];
#endif
}

// The subject's residue words, one per lane, moving down the group so that
// lane 0 always holds the word of the rows it feeds; a new batch of
// groupsize words is loaded every 4 x groupsize steps. Words past the
// subject read as four X.
template <int groupsize> struct SubjectFeed {
    const char *residues;
    int numWords;
    int lane;
    unsigned int word;

    __device__ void start(const char *r, int length, int laneIndex) {
        residues = r;
        numWords = (length + 3) / 4;
        lane = laneIndex;
        word = fetch(lane);
    }
    __device__ unsigned int fetch(int w) const { return w < numWords ? loadWord(residues, w) : wordOfX; }
    // Code of row step - 1; only lane 0's is used. The low 5 bits are the
    // residue, the bits above the soft-mask flag.
    __device__ int code(int step) const { return static_cast<int>((word >> (8 * ((step - 1) % 4))) & 31u); }
    template <class Group> __device__ void afterStep(const Group &group, int step) {
        if (step % 4 != 0) {
            return;
        }
        if (step % (4 * groupsize) == 0) {
            word = fetch(step / (4 * groupsize) * groupsize + lane);
        } else {
            word = group.shfl_down(word, 1);
        }
    }
};

// What a lane hands to the lane on its right after a step, in one shuffle:
// the H and E carry of its last column and the residue code it used.
template <class T> struct ToTheRight {
    T h;
    T e;
    int code;
};

// The running maximum of a lane over a whole subject, and where it was first reached.
template <class T> struct RunningMax {
    T score;
    int reg;
    int step;
    int tile;

    __device__ void reset() {
        score = T(minusInfinity);
        reg = 0;
        step = 0;
        tile = 0;
    }
};

// Whether lane `lane` computes a row of the subject at step `step`:
// rowsInside is the subject length for a lane that holds a query column in
// the current tile, 0 for a lane of zero columns only.
__device__ __forceinline__ bool rowInside(int step, int lane, int rowsInside) {
    return static_cast<unsigned int>(step - 1 - lane) < static_cast<unsigned int>(rowsInside);
}

// One row of a lane's numRegs columns. H and F hold the previous row and are
// replaced by this one; eIn and diag come from the lane to the left.
// Returns whether the running maximum rose, which only cells of a row inside
// the subject may make it do; sets the H and E carry of the last column for
// the lane to the right.
template <class T, int groupsize, int numRegs>
__device__ __forceinline__ bool computeRow(T (&H)[numRegs], T (&F)[numRegs], const T *tileRow, int lane, T eIn, T diag,
                                           T gapOpen, T gapExtend, bool inside, RunningMax<T> &best, T &hLast,
                                           T &eCarry) {
    using A = Arithmetic<T>;
    using Vec = typename A::Vec;
    static_assert(numRegs % 4 == 0, "registers come in vectors of four");
    const Vec *vectors = reinterpret_cast<const Vec *>(tileRow);
    bool rose = false;
    T e = eIn;
    T h = 0;
PENDRA_SW_UNROLL
    for (int m = 0; m < numRegs / 4; ++m) {
        const Vec v = vectors[m * groupsize + lane];
        const T p[4] = {v.x, v.y, v.z, v.w};
PENDRA_SW_UNROLL
        for (int j = 0; j < 4; ++j) {
            const int k = 4 * m + j;
            if (k > 0) {
                e = A::addMax(h, gapOpen, e + gapExtend);
            }
            const T f = A::addMax(H[k], gapOpen, F[k] + gapExtend);
            h = A::addMaxRelu(diag, p[j], A::maximum(e, f));
            diag = H[k];
            H[k] = h;
            F[k] = f;
            if (inside && best.score < h) {
                best.score = h;
                best.reg = k;
                rose = true;
            }
        }
    }
    hLast = h;
    eCarry = A::addMax(h, gapOpen, e + gapExtend);
    return rose;
}

// Lane state at the first step of a tile: lane 0 starts at row 0 below the
// zero row; the others meet rows above the subject first.
template <class T, int numRegs>
__device__ __forceinline__ void startTile(T (&H)[numRegs], T (&F)[numRegs], int lane, T gapOpen, T gapExtend, T &diag,
                                          T &hIn, T &eIn) {
    using A = Arithmetic<T>;
    const T inf = T(minusInfinity);
PENDRA_SW_UNROLL
    for (int k = 0; k < numRegs; ++k) {
        H[k] = lane == 0 ? T(0) : inf;
        F[k] = inf;
    }
    diag = lane == 0 ? T(0) : inf;
    if (lane == 0) {
        hIn = 0;
        eIn = gapOpen;
    } else if (lane == 1) {
        hIn = 0;
        eIn = A::addMax(T(0), gapOpen, inf + gapExtend);
    } else {
        hIn = inf;
        eIn = A::addMax(inf, gapOpen, inf + gapExtend);
    }
}

// All threads of the block copy tile `tile` of the PSSM into shared memory.
template <class T, int tileSize>
__device__ __forceinline__ void copyPssmTile(T *shared, const PSSM_2D_View<T> &pssm, int tile) {
    const size_t tileStart = static_cast<size_t>(tile) * tileSize;
    for (int e = threadIdx.x; e < pssmRows * tileSize; e += blockDim.x) {
        shared[e] = pssm.data[static_cast<size_t>(e / tileSize) * pssm.stride + tileStart + e % tileSize];
    }
}

// The group's best (score, query end, subject end): xor butterfly in which a
// lane keeps its own triple only when it is strictly better.
template <class T, int groupsize, int numRegs, class Group, class ScoreOutput>
__device__ __forceinline__ void writeResult(const Group &group, int lane, const RunningMax<T> &best, int position,
                                            ScoreOutput &out) {
    int score = Arithmetic<T>::toInt(best.score);
    int queryEnd = best.tile * groupsize * numRegs + lane * numRegs + best.reg;
    int subjectEnd = best.step - 1 - lane;
PENDRA_SW_UNROLL
    for (int d = groupsize / 2; d >= 1; d /= 2) {
        const int otherScore = group.shfl_xor(score, d);
        const int otherQuery = group.shfl_xor(queryEnd, d);
        const int otherSubject = group.shfl_xor(subjectEnd, d);
        if (!(score > otherScore)) {
            score = otherScore;
            queryEnd = otherQuery;
            subjectEnd = otherSubject;
        }
    }
    // A lane that met no cell of the subject keeps minus infinity and loses;
    // when every lane did (an empty subject) the result is (0, 0, 0).
    if (score < 0) {
        score = 0;
        queryEnd = 0;
        subjectEnd = 0;
    }
    if (lane == 0) {
        out.scores[position] = static_cast<float>(score);
        out.indices[position] = position + static_cast<int>(static_cast<uint32_t>(out.offset));
        AlignmentEndPosition end;
        end.x = queryEnd;
        end.y = subjectEnd;
        out.extras[position] = end;
    }
}

template <class Iter> __device__ __forceinline__ int selectedSubject(const Iter &selected, int position) {
    return selected[position];
}

// The shared-memory bytes of a configuration, the same for both element types.
template <int groupsize, int numRegs> constexpr int sharedBytes() {
    return pssmRows * groupsize * numRegs * 4;
}
constexpr int defaultSharedLimit = 48 * 1024;

// Raises the kernel's dynamic shared memory limit to bytes on the current
// device unless isSet (the launcher's own map) says it was done there.
template <class Kernel> void raiseSharedLimitOnce(Kernel kernel, int bytes, std::map<int, bool> &isSet) {
    int device = 0;
    CUDACHECK(cudaGetDevice(&device));
    bool &raised = isSet[device];
    if (!raised) {
        CUDACHECK(cudaFuncSetAttribute(kernel, cudaFuncAttributeMaxDynamicSharedMemorySize, bytes));
        raised = true;
    }
}

} // namespace sw_detail

// withEndPosition: the end cell is reported with the score; softMasked: the
// residue bytes may carry the soft-mask flag above the low 5 bits. Only the
// form with both set is built.
template <class T, int blocksize, int groupsize, int numRegs, bool withEndPosition, bool softMasked,
          class ScoreOutput, class Iter>
__global__ __launch_bounds__(512, 1) void amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile(
    const char *dbChars, ScoreOutput out, const size_t *offsets, const int *lengths, Iter selected, int numSelected,
    int queryLength, const PSSM_2D_View<T> pssm, T gapOpen, T gapExtend) {
    using namespace sw_detail;
    static_assert(blocksize == 512, "built for blocks of 512 threads");
    static_assert(withEndPosition && softMasked, "only the end-position form on soft-masked residues is built");
    constexpr int tileSize = groupsize * numRegs;
    T *tile = reinterpret_cast<T *>(externalSharedMem);
    copyPssmTile<T, tileSize>(tile, pssm, 0);
    __syncthreads();

    const auto group = cg::tiled_partition<groupsize>(cg::this_thread_block());
    const int lane = static_cast<int>(group.thread_rank());
    constexpr int groupsPerBlock = blocksize / groupsize;
    const int firstPosition = (blockIdx.x * blocksize + threadIdx.x) / groupsize;
    const int groupsInGrid = gridDim.x * groupsPerBlock;
    const int lastRealLane = (queryLength - 1) / numRegs;

    for (int position = firstPosition; position < numSelected; position += groupsInGrid) {
        const int subject = selectedSubject(selected, position);
        const int length = lengths[subject];
        SubjectFeed<groupsize> feed;
        feed.start(dbChars + (offsets[subject] - offsets[0]), length, lane);

        T H[numRegs];
        T F[numRegs];
        T diag, hIn, eIn;
        startTile<T, numRegs>(H, F, lane, gapOpen, gapExtend, diag, hIn, eIn);
        RunningMax<T> best;
        best.reset();
        int codeFromLeft = codeX;
        const int steps = max(1, length + lastRealLane);
        const int rowsInside = lane <= lastRealLane ? length : 0;
        for (int step = 1; step <= steps; ++step) {
            const int code = lane == 0 ? feed.code(step) : codeFromLeft;
            T hLast, eCarry;
            if (computeRow<T, groupsize, numRegs>(H, F, tile + code * tileSize, lane, eIn, diag, gapOpen, gapExtend,
                                                  rowInside(step, lane, rowsInside), best, hLast, eCarry)) {
                best.step = step;
            }
            const ToTheRight<T> left = group.shfl_up(ToTheRight<T>{hLast, eCarry, code}, 1);
            codeFromLeft = left.code;
            diag = hIn;
            hIn = lane == 0 ? T(0) : left.h;
            eIn = lane == 0 ? gapOpen : left.e;
            feed.afterStep(group, step);
        }
        writeResult<T, groupsize, numRegs>(group, lane, best, position, out);
    }
}

// One boundary-column entry of the temporary storage: H and E carry of a
// tile's last column at one subject row.
template <class T> struct BoundaryEntry {
    T h;
    T e;
};

// The pairs a lane holds on their way to the store and from it.
template <class T> struct BoundaryPairs {
    BoundaryEntry<T> outgoing;
    BoundaryEntry<T> incoming;
};

template <class T, int blocksize, int groupsize, int numRegs, bool withEndPosition, bool softMasked,
          class ScoreOutput, class Iter>
__global__ __launch_bounds__(512, 1) void amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile(
    const char *dbChars, ScoreOutput out, const size_t *offsets, const int *lengths, Iter selected, int numSelected,
    int queryLength, const PSSM_2D_View<T> pssm, T gapOpen, T gapExtend, char *temp, size_t bytesPerGroup) {
    using namespace sw_detail;
    static_assert(blocksize == 512, "built for blocks of 512 threads");
    static_assert(withEndPosition && softMasked, "only the end-position form on soft-masked residues is built");
    static_assert(sizeof(BoundaryEntry<T>) == 8, "two 4-byte values");
    constexpr int tileSize = groupsize * numRegs;
    constexpr int groupsPerBlock = blocksize / groupsize;
    T *tile = reinterpret_cast<T *>(externalSharedMem);

    // Every group of a block makes the same passes and tiles: the block
    // barriers of the tile copies need all 512 threads.
    const int positionsRounded = (numSelected + groupsPerBlock - 1) / groupsPerBlock * groupsPerBlock;
    if (static_cast<int>(blockIdx.x) * groupsPerBlock >= positionsRounded) {
        return;
    }
    const auto group = cg::tiled_partition<groupsize>(cg::this_thread_block());
    const int lane = static_cast<int>(group.thread_rank());
    const int firstPosition = (blockIdx.x * blocksize + threadIdx.x) / groupsize;
    const int groupsInGrid = gridDim.x * groupsPerBlock;
    const int numTiles = (queryLength + tileSize - 1) / tileSize;
    BoundaryEntry<T> *column =
        reinterpret_cast<BoundaryEntry<T> *>(temp + static_cast<size_t>(firstPosition) * bytesPerGroup);

    for (int position = firstPosition; position < positionsRounded; position += groupsInGrid) {
        const bool active = position < numSelected;
        int length = 0;
        const char *residues = nullptr;
        if (active) {
            const int subject = selectedSubject(selected, position);
            length = lengths[subject];
            residues = dbChars + (offsets[subject] - offsets[0]);
            // The rows after the subject enter the next tile as (0, 0).
            if (lane < groupsize - 1) {
                column[length + lane] = BoundaryEntry<T>{T(0), T(0)};
            }
        }
        RunningMax<T> best;
        best.reset();
        for (int t = 0; t < numTiles; ++t) {
            __syncthreads();
            copyPssmTile<T, tileSize>(tile, pssm, t);
            __syncthreads();
            if (!active) {
                continue;
            }
            SubjectFeed<groupsize> feed;
            feed.start(residues, length, lane);
            T H[numRegs];
            T F[numRegs];
            T diag, hIn, eIn;
            startTile<T, numRegs>(H, F, lane, gapOpen, gapExtend, diag, hIn, eIn);
            // Boundary pairs read from the previous tile (lane 0 uses its
            // own, the others move down) and pairs of this tile's last
            // column on their way to the store (entering at the top lane).
            BoundaryEntry<T> incoming{T(0), T(0)};
            BoundaryEntry<T> outgoing{T(0), T(0)};
            if (t > 0) {
                incoming = column[lane];
                if (lane == 0) {
                    hIn = incoming.h;
                    eIn = incoming.e;
                }
            }
            int codeFromLeft = codeX;
            const int steps = length >= 1 ? length + groupsize - 1 : groupsize - 1;
            const int rowsInside = t * tileSize + lane * numRegs < queryLength ? length : 0;
            for (int step = 1; step <= steps; ++step) {
                const int code = lane == 0 ? feed.code(step) : codeFromLeft;
                T hLast, eCarry;
                if (computeRow<T, groupsize, numRegs>(H, F, tile + code * tileSize, lane, eIn, diag, gapOpen,
                                                      gapExtend, rowInside(step, lane, rowsInside), best, hLast,
                                                      eCarry)) {
                    best.step = step;
                    best.tile = t;
                }
                // Both streams of boundary pairs move one lane down (the top
                // lane keeps its own); the top lane's new outgoing pair is row
                // step - groupsize of the last column.
                const BoundaryPairs<T> moved = group.shfl_down(BoundaryPairs<T>{outgoing, incoming}, 1);
                outgoing = lane == groupsize - 1 ? BoundaryEntry<T>{hLast, eCarry} : moved.outgoing;
                if ((step + 1) % groupsize == 0 && step + 1 >= 2 * groupsize) {
                    column[((step + 1) / groupsize - 2) * groupsize + lane] = outgoing;
                }
                const ToTheRight<T> left = group.shfl_up(ToTheRight<T>{hLast, eCarry, code}, 1);
                codeFromLeft = left.code;
                diag = hIn;
                if (t > 0) {
                    incoming = step % groupsize == 0 && step < length ? column[step + lane] : moved.incoming;
                }
                if (lane == 0) {
                    hIn = t > 0 ? incoming.h : T(0);
                    eIn = t > 0 ? incoming.e : gapOpen;
                } else {
                    hIn = left.h;
                    eIn = left.e;
                }
                feed.afterStep(group, step);
            }
            const int rest = length % groupsize;
            if (rest > 0 && lane >= groupsize - rest) {
                column[length - groupsize + lane] = outgoing;
            }
        }
        if (active) {
            writeResult<T, groupsize, numRegs>(group, lane, best, position, out);
        }
    }
}

namespace sw_detail {

// One launch: grid min(numBlocks, numSelected) of blocksize-thread blocks
// with `bytes` of dynamic shared memory (the PSSM tile); above 48 KiB the
// kernel's limit is raised first, once per device (isSet: the launcher's own
// record). Returns once the launch is queued.
template <int blocksize, int bytes, class... P, class... A>
void launch(void (*kernel)(P...), std::map<int, bool> &isSet, int numBlocks, int numSelected, cudaStream_t stream,
            A &&...args) {
    if (bytes > defaultSharedLimit) {
        raiseSharedLimitOnce(kernel, bytes, isSet);
    }
    const dim3 grid(static_cast<unsigned int>(std::min(numBlocks, numSelected)), 1, 1);
    QUELMO_LAUNCH(grid, dim3(blocksize, 1, 1), bytes, stream, kernel)(std::forward<A>(args)...);
    CUDACHECK(cudaGetLastError());
}

} // namespace sw_detail

template <class T, int blocksize, int groupsize, int numRegs, bool withEndPosition, bool softMasked,
          class ScoreOutput, class Iter>
void call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile(
    int numBlocks, const char *dbChars, ScoreOutput out, const size_t *offsets, const int *lengths, Iter selected,
    int numSelected, int queryLength, const PSSM_2D_View<T> &pssm, T gapOpen, T gapExtend, cudaStream_t stream) {
    static std::map<int, bool> isSet;
    sw_detail::launch<blocksize, sw_detail::sharedBytes<groupsize, numRegs>()>(
        amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_singletile<T, blocksize, groupsize, numRegs,
                                                                            withEndPosition, softMasked, ScoreOutput,
                                                                            Iter>,
        isSet, numBlocks, numSelected, stream, dbChars, out, offsets, lengths, selected, numSelected, queryLength,
        pssm, gapOpen, gapExtend);
}

template <class T, int blocksize, int groupsize, int numRegs, bool withEndPosition, bool softMasked,
          class ScoreOutput, class Iter>
void call_amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile(
    int numBlocks, const char *dbChars, ScoreOutput out, const size_t *offsets, const int *lengths, Iter selected,
    int numSelected, int queryLength, const PSSM_2D_View<T> &pssm, T gapOpen, T gapExtend, char *temp,
    size_t bytesPerGroup, cudaStream_t stream) {
    static std::map<int, bool> isSet;
    sw_detail::launch<blocksize, sw_detail::sharedBytes<groupsize, numRegs>()>(
        amino_gpu_localAlignmentKernel_affinegap_floatOrInt_pssm_multitile<T, blocksize, groupsize, numRegs,
                                                                           withEndPosition, softMasked, ScoreOutput,
                                                                           Iter>,
        isSet, numBlocks, numSelected, stream, dbChars, out, offsets, lengths, selected, numSelected, queryLength,
        pssm, gapOpen, gapExtend, temp, bytesPerGroup);
}

} // namespace trelvik

#endif
