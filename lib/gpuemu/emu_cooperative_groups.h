// cooperative_groups of the emulation: the thread block and its tiles of 1 to
// 32 lanes (a tile never spans two warps), with sync, shuffles and votes.
// Shuffle sources count in tile ranks: shfl takes the source modulo the tile
// size; shfl_up below rank 0, shfl_down and shfl_xor at or past the tile size
// leave the lane its own value.
#pragma once

#include "emu_device.h"

namespace cooperative_groups {

// Holds no state: each method reads the lane that is running, so copies are interchangeable and
// calls make sense only in device code.
class thread_block {
  public:
    void sync() const { __syncthreads(); }
    unsigned long long thread_rank() const { return cudaemu::detail::lane().rank; }
    unsigned long long num_threads() const { return cudaemu::detail::lane().blockSize; }
    unsigned long long size() const { return num_threads(); }
    dim3 group_index() const {
        const uint3 b = cudaemu::detail::lane().block;
        return dim3(b.x, b.y, b.z);
    }
    dim3 thread_index() const {
        const uint3 t = cudaemu::detail::lane().thread;
        return dim3(t.x, t.y, t.z);
    }
    dim3 group_dim() const { return cudaemu::detail::lane().blockSizes; }
};

inline thread_block this_thread_block() {
    return thread_block();
}

// Also stateless. ParentT is a mere tag, which is why a tile converts from one of the same size
// with another parent.
template <unsigned int Size, class ParentT = void> class thread_block_tile {
    // The power of two lets shfl use a bit mask as its modulo and makes tiles divide a warp
    // evenly.
    static_assert(Size >= 1 && Size <= 32 && (Size & (Size - 1)) == 0, "tile size must be a power of 2 up to 32");

  public:
    thread_block_tile() = default;
    template <class OtherParent> thread_block_tile(const thread_block_tile<Size, OtherParent> &) {}

    static constexpr unsigned long long num_threads() { return Size; }
    static constexpr unsigned long long size() { return Size; }
    // Lane 37 of a block with tiles of 16 has rank 5 in tile 2.
    unsigned long long thread_rank() const { return cudaemu::detail::lane().rank % Size; }
    unsigned long long meta_group_rank() const { return cudaemu::detail::lane().rank / Size; }
    // Rounded up to count a partly filled last tile: 40 lanes in tiles of 16 make 3.
    unsigned long long meta_group_size() const { return (cudaemu::detail::lane().blockSize + Size - 1) / Size; }
    // The tile's lanes as a mask within its warp.
    unsigned int build_mask() const {
        // Shifting a 32-bit value by 32 is undefined, so the full warp has its own case. For Size
        // 8, lane 13 of a warp gets 0xff shifted by 8, or 0xff00.
        const unsigned int bits = Size == 32 ? 0xffffffffu : (1u << Size) - 1u;
        return bits << (cudaemu::detail::laneInWarp() / Size * Size);
    }
    void sync() const { cudaemu::detail::syncWarp(build_mask()); }

    template <class T> T shfl(T var, int srcRank) const {
        // shuffleFrom counts in warp lanes, hence the added base. In a tile of 8, source 11
        // becomes 3 and -1 becomes 7.
        return cudaemu::detail::shuffleFrom(build_mask(), var, base() + (srcRank & static_cast<int>(Size - 1)));
    }
    template <class T> T shfl_up(T var, unsigned int delta) const {
        const int rank = static_cast<int>(thread_rank());
        // Signed, so that going below rank 0 shows as negative. In a tile of 4 with delta 2, rank
        // 3 reads rank 1, while rank 1 gets -1 and keeps its value.
        const int src = rank - static_cast<int>(delta);
        return cudaemu::detail::shuffleFrom(build_mask(), var, base() + (src < 0 ? rank : src));
    }
    template <class T> T shfl_down(T var, unsigned int delta) const {
        const int rank = static_cast<int>(thread_rank());
        const unsigned int src = static_cast<unsigned int>(rank) + delta;
        return cudaemu::detail::shuffleFrom(build_mask(), var, base() + (src >= Size ? rank : static_cast<int>(src)));
    }
    template <class T> T shfl_xor(T var, unsigned int laneMask) const {
        const int rank = static_cast<int>(thread_rank());
        // In a tile of 8, rank 6 with laneMask 3 reads rank 5; laneMask 8 would give 14, outside
        // the tile.
        const unsigned int src = static_cast<unsigned int>(rank) ^ laneMask;
        return cudaemu::detail::shuffleFrom(build_mask(), var, base() + (src >= Size ? rank : static_cast<int>(src)));
    }
    // The shift moves the tile's first lane to bit 0: votes 0x0500 in the tile starting at lane 8
    // become 5. All lanes of the tile must make the call.
    unsigned int ballot(int predicate) const { return __ballot_sync(build_mask(), predicate) >> base(); }
    bool any(int predicate) const { return ballot(predicate) != 0; }
    bool all(int predicate) const { return ballot(predicate) == (Size == 32 ? 0xffffffffu : (1u << Size) - 1u); }

  private:
    // First warp lane of this tile: lane 21 with Size 8 gives 16.
    static int base() { return static_cast<int>(cudaemu::detail::laneInWarp() / Size * Size); }
};

// The argument serves only to deduce ParentT, so callers name just the size.
template <unsigned int Size, class ParentT> thread_block_tile<Size, ParentT> tiled_partition(const ParentT &) {
    return thread_block_tile<Size, ParentT>();
}

} // namespace cooperative_groups
