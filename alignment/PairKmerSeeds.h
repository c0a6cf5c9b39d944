#ifndef QUELMO_PAIR_KMER_SEEDS_H
#define QUELMO_PAIR_KMER_SEEDS_H
// The k-mers of one nucleotide query strand, looked up from a target: the
// exact matches of 12 letters that seed the other alignments of a pair once
// the banded aligner has aligned the prefilter's diagonal. Every query
// position is indexed, once per query strand; the target is read at every
// kStride-th position, so that every exact match of k + kStride - 1 letters
// is found at a quarter of the lookups. A k-mer that occurs more than
// kMaxOccurrences times in the query (a tandem or low-complexity run) seeds
// from its first and last kMaxOccurrences / 2 positions only, so that a
// repeat cannot make a pair cost its area and its copies are still seeded.
//
// A long target that many query pieces meet (a genome against the pieces of
// another) can have its sampled k-mers indexed once (SampledTargetKmers):
// a pair then costs lookups of the query's k-mers instead of a pass over the
// target, with the same matches in the same order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class SampledTargetKmers;

class PairKmerSeeds {
  public:
    static constexpr int k = 12;
    static constexpr int kStride = 4; // a power of 2
    static constexpr int kMaxOccurrences = 64;
    static_assert(k % kStride == 0, "a k-mer starts at a multiple of kStride where the letter after it does");

    // Indexes the query codes (0 to 3 letters; any other code breaks a k-mer).
    void index(const uint8_t *codes, int length);

    // Calls f(t, word) for the k-mer at every target position t that is a
    // multiple of kStride and starts k letters of codes 0 to 3, in target
    // order; word: its letters, 2 bits each, the first highest.
    template <typename F> static void forEachSampledKmer(const uint8_t *targetCodes, int targetLength, F f) {
        // the k-mer ending at each letter, rolled (valid: the letters since
        // the last other code)
        uint32_t word = 0;
        int valid = 0;
        for (int t = 0; t < targetLength; ++t) {
            const uint8_t c = targetCodes[t];
            valid = c <= 3 ? valid + 1 : 0;
            word = ((word << 2) | (c & 3u)) & kMask;
            if (valid < k || ((t + 1) & (kStride - 1)) != 0) {
                continue;
            }
            f(t - k + 1, word);
        }
    }

    // Calls match(q, t) for every k-mer the target shares with the query at
    // a target position t that is a multiple of kStride, in target order
    // and, per target position, in query order.
    template <typename F> void forEachMatch(const uint8_t *targetCodes, int targetLength, F match) const {
        forEachSampledKmer(targetCodes, targetLength, [&](int t, uint32_t word) {
            for (int32_t q = find(word); q >= 0; q = next[q]) {
                match(q, t);
            }
        });
    }

    // The same matches for the target `target` indexes, from the query's
    // k-mers, in `matches` as t << 32 | q in that order. False where they
    // would outnumber maxMatches (a repeat of both: the pass over the target
    // costs no more and holds no list).
    bool collectMatches(const SampledTargetKmers &target, size_t maxMatches, std::vector<uint64_t> &matches);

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
    // the slots of the k-mers that seed, by their first kOrderBits bits (the
    // lookups into a target's index then run through it forwards, a few
    // cache lines apart, not at random); made on the first such lookup
    static constexpr int kOrderBits = 12;
    void orderSlots();
    std::vector<uint32_t> slotsByWord;
    bool slotsSorted = false;
};

// The k-mers of a target where PairKmerSeeds samples them, by k-mer: an
// entry of 4 bytes per kStride letters, a table of 256 kB and a bit per hash
// of a sampled k-mer, 8 bits per entry up to 2 MB (most of a query's k-mers
// are not the target's and cost that one bit). For targets of up to
// kMaxLength letters.
class SampledTargetKmers {
  public:
    static constexpr int kMaxLength = 1 << 26;
    // False (and nothing indexed) for a longer target.
    bool index(const uint8_t *codes, int length);
    // Calls f(t) for the target positions of the k-mer, ascending.
    template <typename F> void forEachPosition(uint32_t word, F f) const {
        if (present.empty()) {
            return;
        }
        const uint32_t bit = (word * 0x9E3779B1u) >> presentShift;
        if ((present[bit >> 6] >> (bit & 63) & 1) == 0) {
            return;
        }
        const uint32_t b = word >> kLowBits;
        const uint32_t *first = entries.data() + bucketStart[b];
        const uint32_t *last = entries.data() + bucketStart[b + 1];
        const uint32_t low = word & ((1u << kLowBits) - 1);
        for (const uint32_t *e = std::lower_bound(first, last, low << kPositionBits);
             e != last && (*e >> kPositionBits) == low; ++e) {
            f((int)((*e & ((1u << kPositionBits) - 1)) * PairKmerSeeds::kStride));
        }
    }
    void clear();

  private:
    // entry: the k-mer's low kLowBits bits, then its position / kStride;
    // sorted (by k-mer, then position) within each bucket b (the k-mer's high
    // bits), which holds entries bucketStart[b] to bucketStart[b + 1] - 1
    static constexpr int kLowBits = 8;
    static constexpr int kPositionBits = 32 - kLowBits;
    static_assert(((int64_t)kMaxLength / PairKmerSeeds::kStride) <= ((int64_t)1 << kPositionBits),
                  "a sampled position fits its entry");
    static constexpr uint32_t kBuckets = 1u << (2 * PairKmerSeeds::k - kLowBits);
    std::vector<uint64_t> present;
    int presentShift = 32;
    std::vector<uint32_t> bucketStart;
    std::vector<uint32_t> entries;
};

#endif
