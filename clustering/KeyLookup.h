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
            for (size_t id = 0; id < n; id++) {
                table[reader.getDbKey(id)] = static_cast<unsigned int>(id);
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
