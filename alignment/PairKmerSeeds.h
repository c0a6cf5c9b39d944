#ifndef QUELMO_PAIR_KMER_SEEDS_H
#define QUELMO_PAIR_KMER_SEEDS_H
// The k-mers of one nucleotide query strand, looked up from a target: the
// exact matches of 12 letters that seed the other alignments of a pair once
// the banded aligner has aligned the prefilter's diagonal. Every query
// position is indexed, once per query strand; the target is read at every
// kStride-th position, so that every exact match of k + kStride - 1 letters
// is found at a quarter of the lookups. A k-mer that occurs more than
// kMaxOccurrences times in the query (a low-complexity run) seeds nothing,
// so that a repeat cannot make a pair cost its area.
#include <cstdint>
#include <vector>

class PairKmerSeeds {
  public:
    static constexpr int k = 12;
    static constexpr int kStride = 4; // a power of 2
    static constexpr int kMaxOccurrences = 64;
    static_assert(k % kStride == 0, "a k-mer starts at a multiple of kStride where the letter after it does");

    // Indexes the query codes (0 to 3 letters; any other code breaks a k-mer).
    void index(const uint8_t *codes, int length);

    // Calls match(q, t) for every k-mer the target shares with the query at
    // a target position t that is a multiple of kStride, in target order
    // and, per target position, in query order.
    template <typename F> void forEachMatch(const uint8_t *targetCodes, int targetLength, F match) const {
        // the k-mer ending at each letter, rolled (valid: the letters since
        // the last other code); looked up where it starts at a multiple of
        // kStride
        uint32_t word = 0;
        int valid = 0;
        for (int t = 0; t < targetLength; ++t) {
            const uint8_t c = targetCodes[t];
            valid = c <= 3 ? valid + 1 : 0;
            word = ((word << 2) | (c & 3u)) & kMask;
            if (valid < k || ((t + 1) & (kStride - 1)) != 0) {
                continue;
            }
            for (int32_t q = find(word); q >= 0; q = next[q]) {
                match(q, t - k + 1);
            }
        }
    }

  private:
    static constexpr uint32_t kMask = (1u << (2 * k)) - 1;
    // the first query position of the k-mer, or -1 (also for a frequent one)
    int32_t find(uint32_t word) const {
        // most target k-mers are not the query's: one bit tells
        const uint32_t bit = (word * 0x9E3779B1u) >> (32 - kPresentBits);
        if ((present[bit >> 6] >> (bit & 63) & 1) == 0) {
            return -1;
        }
        for (uint32_t s = hash(word);; s = (s + 1) & slotMask) {
            if (keys[s] == kEmpty) {
                return -1;
            }
            if (keys[s] == word) {
                return heads[s];
            }
        }
    }
    uint32_t hash(uint32_t word) const { return (word * 2654435761u >> 7) & slotMask; }

    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr int kPresentBits = 16;
    std::vector<uint64_t> present; // a bit per hash of the query's k-mers
    std::vector<uint32_t> keys;
    std::vector<int32_t> heads;  // per slot: the first position of the k-mer
    std::vector<int32_t> counts; // per slot: its occurrences
    std::vector<int32_t> next;   // per query position: the next position of its k-mer
    uint32_t slotMask = 0;
};

#endif
