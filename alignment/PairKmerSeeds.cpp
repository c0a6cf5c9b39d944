// Open-addressing table of the query's k-mers with a chain of positions per
// k-mer, and the bucketed index of a target's sampled k-mers (see
// PairKmerSeeds.h).
#include "PairKmerSeeds.h"

#include <algorithm>
#include <cstddef>

void PairKmerSeeds::index(const uint8_t *codes, int length) {
    uint32_t slots = 64;
    while (slots < 2u * static_cast<uint32_t>(length > 0 ? length : 0)) {
        slots <<= 1;
    }
    slotMask = slots - 1;
    keys.assign(slots, kEmpty);
    heads.assign(slots, -1);
    counts.assign(slots, 0);
    next.assign(static_cast<size_t>(length > 0 ? length : 0), -1);
    present.assign((1u << kPresentBits) / 64, 0);
    slotsSorted = false;
    // from the end, so that each chain runs in query order
    uint32_t word = 0;
    int valid = 0;
    std::vector<uint32_t> words(next.size(), kEmpty);
    for (int q = 0; q < length; ++q) {
        const uint8_t c = codes[q];
        if (c > 3) {
            valid = 0;
            continue;
        }
        word = ((word << 2) | c) & kMask;
        if (++valid >= k) {
            words[q - k + 1] = word;
        }
    }
    for (int q = length - 1; q >= 0; --q) {
        const uint32_t w = words[q];
        if (w == kEmpty) {
            continue;
        }
        uint32_t s = hash(w);
        while (keys[s] != kEmpty && keys[s] != w) {
            s = (s + 1) & slotMask;
        }
        keys[s] = w;
        const uint32_t bit = (w * 0x9E3779B1u) >> (32 - kPresentBits);
        present[bit >> 6] |= 1ull << (bit & 63);
        next[q] = heads[s];
        heads[s] = q;
        ++counts[s];
    }
    // A frequent k-mer (a tandem run) keeps the first and the last half of
    // kMaxOccurrences positions: the ends of the run, where a copy of it in
    // the target meets its own diagonal, so that the copy is still seeded
    // while a target letter costs at most kMaxOccurrences matches.
    const int half = kMaxOccurrences / 2;
    for (uint32_t s = 0; s < slots; ++s) {
        if (counts[s] <= kMaxOccurrences) {
            continue;
        }
        int32_t last = heads[s];
        for (int i = 1; i < half; ++i) {
            last = next[last];
        }
        int32_t tail = next[last];
        for (int i = half; i < counts[s] - half; ++i) {
            tail = next[tail];
        }
        next[last] = tail;
        counts[s] = kMaxOccurrences;
    }
}

bool PairKmerSeeds::collectMatches(const SampledTargetKmers &target, size_t maxMatches,
                                   std::vector<uint64_t> &matches) {
    if (!slotsSorted) {
        orderSlots();
    }
    matches.clear();
    for (const uint32_t s : slotsByWord) {
        bool within = true;
        target.forEachPosition(keys[s], [&](int t) {
            within = within && matches.size() + (size_t)counts[s] <= maxMatches;
            for (int32_t q = heads[s]; q >= 0 && within; q = next[q]) {
                matches.push_back((uint64_t)t << 32 | (uint32_t)q);
            }
        });
        if (!within) {
            return false;
        }
    }
    std::sort(matches.begin(), matches.end());
    return true;
}

// A counting sort: one count per group of k-mers, then the slots placed.
void PairKmerSeeds::orderSlots() {
    const int shift = 2 * k - kOrderBits;
    std::vector<uint32_t> start((1u << kOrderBits) + 1, 0);
    for (uint32_t s = 0; s < keys.size(); ++s) {
        if (keys[s] != kEmpty && heads[s] >= 0) {
            ++start[(keys[s] >> shift) + 1];
        }
    }
    for (uint32_t g = 0; g < (1u << kOrderBits); ++g) {
        start[g + 1] += start[g];
    }
    slotsByWord.assign(start.back(), 0);
    for (uint32_t s = 0; s < keys.size(); ++s) {
        if (keys[s] != kEmpty && heads[s] >= 0) {
            slotsByWord[start[keys[s] >> shift]++] = s;
        }
    }
    slotsSorted = true;
}

// Two passes over the target: a count per bucket, then the entries placed in
// target order, each bucket then sorted (the positions of one k-mer stay
// ascending: they are the entry's low bits).
bool SampledTargetKmers::index(const uint8_t *codes, int length) {
    clear();
    if (length > kMaxLength) {
        return false;
    }
    bucketStart.assign(kBuckets + 1, 0);
    PairKmerSeeds::forEachSampledKmer(codes, length,
                                      [&](int, uint32_t word) { ++bucketStart[(word >> kLowBits) + 1]; });
    for (uint32_t b = 0; b < kBuckets; ++b) {
        bucketStart[b + 1] += bucketStart[b];
    }
    entries.assign(bucketStart[kBuckets], 0);
    int bits = 12;
    while (bits < 2 * PairKmerSeeds::k && ((size_t)1 << bits) < 8 * entries.size()) {
        ++bits;
    }
    presentShift = 32 - bits;
    present.assign(((size_t)1 << bits) / 64, 0);
    std::vector<uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
    const uint32_t lowMask = (1u << kLowBits) - 1;
    PairKmerSeeds::forEachSampledKmer(codes, length, [&](int t, uint32_t word) {
        entries[fill[word >> kLowBits]++] = (word & lowMask) << kPositionBits | (uint32_t)(t / PairKmerSeeds::kStride);
        const uint32_t bit = (word * 0x9E3779B1u) >> presentShift;
        present[bit >> 6] |= 1ull << (bit & 63);
    });
    for (uint32_t b = 0; b < kBuckets; ++b) {
        std::sort(entries.begin() + bucketStart[b], entries.begin() + bucketStart[b + 1]);
    }
    return true;
}

void SampledTargetKmers::clear() {
    std::vector<uint64_t>().swap(present);
    std::vector<uint32_t>().swap(bucketStart);
    std::vector<uint32_t>().swap(entries);
}
