// Local id of a database key in constant time: a dense table over the key
// range when the keys are dense enough (at most 4 table slots per entry), a
// binary search of the reader's index otherwise. The graph build looks up
// every link's target, and the bisection over a large index costs a cache
// miss per step.
#ifndef QUELMO_KEY_LOOKUP_H
#define QUELMO_KEY_LOOKUP_H

#include <climits>
#include <cstddef>
#include <vector>

#include "DBReader.h"

class KeyLookup {
  public:
    explicit KeyLookup(DBReader<unsigned int> &reader) : reader(reader) {
        const size_t n = reader.getSize();
        if (n > 0 && static_cast<size_t>(reader.getLastKey()) < 4 * n + 1024) {
            table.assign(static_cast<size_t>(reader.getLastKey()) + 1, UINT_MAX);
            unsigned int *slots = table.data();
            // Filled on all threads; a key listed twice keeps its largest
            // local id, as a fill in id order would.
#pragma omp parallel for schedule(static) num_threads(reader.getThreads()) if (n > 100000)
            for (size_t id = 0; id < n; id++) {
                unsigned int *slot = slots + reader.getDbKey(id);
                const unsigned int value = static_cast<unsigned int>(id);
                unsigned int seen = __atomic_load_n(slot, __ATOMIC_RELAXED);
                while ((seen == UINT_MAX || seen < value) &&
                       !__atomic_compare_exchange_n(slot, &seen, value, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
                }
            }
        }
    }

    // UINT_MAX for a key the database lacks.
    unsigned int getId(unsigned int key) const {
        if (!table.empty()) {
            return key < table.size() ? table[key] : UINT_MAX;
        }
        return reader.getId(key);
    }

  private:
    DBReader<unsigned int> &reader;
    std::vector<unsigned int> table;
};

#endif
