// 16-byte atomic add and subtract for the parallel index sorts: ips4o keeps
// each bucket's read and write pointer in one 128-bit word, and GCC emits
// calls to the runtime helpers below for those operations instead of inline
// code. They are built on the inline 16-byte compare-and-swap (cmpxchg16b,
// part of every x86-64-v2 and later target) so that the executable needs no
// libatomic. A linked libatomic would provide the same two functions.
#include <cstdint>

namespace {
typedef unsigned __int128 u128;

inline u128 loadWord(volatile void *ptr) {
    // A compare-and-swap with equal old and new value reads the word atomically.
    return __sync_val_compare_and_swap(static_cast<volatile u128 *>(ptr), u128(0), u128(0));
}
}  // namespace

extern "C" u128 __atomic_fetch_add_16(volatile void *ptr, u128 value, int) {
    volatile u128 *word = static_cast<volatile u128 *>(ptr);
    u128 seen = loadWord(ptr);
    while (true) {
        u128 previous = __sync_val_compare_and_swap(word, seen, seen + value);
        if (previous == seen) {
            return previous;
        }
        seen = previous;
    }
}

extern "C" u128 __atomic_fetch_sub_16(volatile void *ptr, u128 value, int) {
    volatile u128 *word = static_cast<volatile u128 *>(ptr);
    u128 seen = loadWord(ptr);
    while (true) {
        u128 previous = __sync_val_compare_and_swap(word, seen, seen - value);
        if (previous == seen) {
            return previous;
        }
        seen = previous;
    }
}
