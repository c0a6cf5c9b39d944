// Small length-sorted target databases for the GPU library's host-side tests.
#ifndef PENDRA_TEST_UTIL_H
#define PENDRA_TEST_UTIL_H

#include "dbbatching.h"
#include "dbdata.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace pendratest {

// Device ids 0 to n - 1.
inline std::vector<int> firstDevices(int n) {
    std::vector<int> ids(n);
    std::iota(ids.begin(), ids.end(), 0);
    return ids;
}

// Sequences sorted by length, each stored in a slot of its length rounded up
// to 4 (as in the padded database); residue i of subject s is (s * 7 + i) % 20,
// padding bytes are 20, so every subject's bytes are recognisable.
struct PaddedDb {
    std::vector<char> chars;
    std::vector<size_t> offsets{0};
    std::vector<int> lengths;
    trelvik::QuelmoDB db;

    // seed != 0: random residues instead, with some X (20) and masked (code + 32) ones.
    explicit PaddedDb(std::vector<int> lens, unsigned seed = 0) {
        std::sort(lens.begin(), lens.end());
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> residue(0, 19);
        std::uniform_int_distribution<int> kind(0, 49);
        for (size_t s = 0; s < lens.size(); s++) {
            lengths.push_back(lens[s]);
            const size_t slot = (static_cast<size_t>(lens[s]) + 3) / 4 * 4;
            for (size_t i = 0; i < slot; i++) {
                char c = 20;
                if (i < static_cast<size_t>(lens[s])) {
                    c = static_cast<char>((s * 7 + i) % 20);
                    if (seed != 0) {
                        const int k = kind(gen);
                        c = static_cast<char>(k == 0 ? 20 : (k == 1 ? residue(gen) + 32 : residue(gen)));
                    }
                }
                chars.push_back(c);
            }
            offsets.push_back(chars.size());
        }
        db = trelvik::loadQuelmoDB(lengths.size(), chars.data(), offsets.data(), lengths.data(), chars.size());
    }
    PaddedDb(const PaddedDb &) = delete;
    PaddedDb &operator=(const PaddedDb &) = delete;
    trelvik::DBdataView view() const { return trelvik::DBdataView(db); }
};

// n lengths drawn from a few length partitions, with fixed seed.
inline std::vector<int> randomLengths(size_t n, unsigned seed, int maxLength = 700) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> len(1, maxLength);
    std::vector<int> out(n);
    for (int &l : out) {
        l = len(gen);
    }
    return out;
}

// Batch plans with only their totals set (what the working set reads of them).
inline std::vector<trelvik::DeviceBatchCopyToPinnedPlan>
plansOf(const std::vector<std::pair<size_t, size_t>> &charsAndSubjects) {
    std::vector<trelvik::DeviceBatchCopyToPinnedPlan> out;
    for (auto cs : charsAndSubjects) {
        trelvik::DeviceBatchCopyToPinnedPlan p;
        p.batchChars = cs.first;
        p.batchSubjects = cs.second;
        out.push_back(p);
    }
    return out;
}

} // namespace pendratest

#endif
