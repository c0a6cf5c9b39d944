// Kept alignments of a piece join filed by query stretch (see SpanIndex.h).
#include "result/SpanIndex.h"

#include <algorithm>

namespace piecejoin {

// Packs target, strand and bucket into separate bits: the target from bit 32 up, the strand in bit
// 31, the bucket below. Both callers clamp positions at 0, so a bucket number cannot be negative
// and spill into the other bits.
uint64_t SpanIndex::key(const Placed &span, int bucket) {
    return (static_cast<uint64_t>(span.target) << 32) | (static_cast<uint64_t>(span.minus) << 31) |
           static_cast<uint32_t>(bucket);
}

void SpanIndex::add(const Placed &span, size_t k) {
    const int first = std::max(span.qa - kNear, 0) / kBucket;
    const int last = std::max(span.qb + kNear, 0) / kBucket;
    for (int b = first; b <= last; ++b) {
        std::vector<size_t> &in = buckets[key(span, b)];
        // an alignment added again over its old stretch is filed there once
        if (in.empty() || in.back() != k) {
            in.push_back(k);
        }
    }
}

const std::vector<size_t> &SpanIndex::near(const Placed &span) {
    found.clear();
    // Raising the stamp marks all alignments as unseen without clearing the table. When it wraps
    // to 0, the value of fresh slots, the table is cleared and counting restarts at 1.
    if (++stamp == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        stamp = 1;
    }
    const int first = std::max(span.qa - kNear, 0) / kBucket;
    const int last = std::max(span.qb, 0) / kBucket;
    for (int b = first; b <= last; ++b) {
        const auto in = buckets.find(key(span, b));
        if (in == buckets.end()) {
            continue;
        }
        for (size_t k : in->second) {
            if (k >= seen.size()) {
                seen.resize(k + 1, 0);
            }
            if (seen[k] != stamp) {
                seen[k] = stamp;
                found.push_back(k);
            }
        }
    }
    // Buckets are visited by position, so the numbers come out of order across them.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace piecejoin
