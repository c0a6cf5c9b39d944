#ifndef QUELMO_PAIR_KMER_SEEDS_H
#define QUELMO_PAIR_KMER_SEEDS_H
// The k-mers of one nucleotide query strand, looked up from a target: the
// exact matches of 12 letters that seed the other alignments of a pair once
// the banded aligner has aligned the prefilter's diagonal. Built once per
// query strand; a k-mer that occurs more than kMaxOccurrences times in the
// query (a low-complexity run) seeds nothing, so that a repeat cannot make a
// pair cost its area.
#include <cstdint>
#include <vector>

class PairKmerSeeds {
  public:
    static const int k = 12;
    static const int kMaxOccurrences = 64;

    // Indexes the query codes (0 to 3 letters; any other code breaks a k-mer).
    void index(const uint8_t *codes, int length);

    // Calls match(q, t) for every k-mer the target shares with the query, in
    // target order and, per target position, in query order.
    template <typename F> void forEachMatch(const uint8_t *targetCodes, int targetLength, F match) const {
        uint32_t word = 0;
        int valid = 0;
        for (int t = 0; t < targetLength; ++t) {
            const uint8_t c = targetCodes[t];
            if (c > 3) {
                valid = 0;
                continue;
            }
            word = ((word << 2) | c) & kMask;
            if (++valid < k) {
                continue;
            }
            const int32_t head = find(word);
            for (int32_t q = head; q >= 0; q = next[q]) {
                match(q, t - k + 1);
            }
        }
    }

  private:
    static const uint32_t kMask = (1u << (2 * k)) - 1;
    // the first query position of the k-mer, or -1 (also for a frequent one)
    int32_t find(uint32_t word) const {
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

    static const uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<uint32_t> keys;
    std::vector<int32_t> heads;  // per slot: the first position of the k-mer
    std::vector<int32_t> counts; // per slot: its occurrences
    std::vector<int32_t> next;   // per query position: the next position of its k-mer
    uint32_t slotMask = 0;
};

#endif
