// Regrouping of the lines of a database by the key in their first column,
// within a memory budget: per-key byte counts, consecutive key ranges whose
// regrouped bytes fit the budget, one pass over the whole input per range,
// one finished part database per range, and a merge of the parts at the end.
// Used by swapresults, swapdb and transitivealign.
#ifndef QUELMO_TRANSPOSITION_H
#define QUELMO_TRANSPOSITION_H

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "DBReader.h"

class DBWriter;

struct TranspositionSetup {
    // Lines whose first column is above this key are refused.
    unsigned int lastKey = UINT_MAX;
    // Keys the callback sees even when no line names them, sorted ascending.
    std::vector<unsigned int> extraKeys;
    // Whole records of the input's type are checked (ResultEntry::check).
    bool checkRecords = false;
    // When set, called for every input line before it is regrouped, with the
    // key of the entry that holds it (it ends the run on a line it refuses).
    std::function<void(unsigned int entryKey, const char *line)> checkLine;
    // true: the first column is replaced by the key of the entry that held
    // the line; false: the first column and its separator are removed.
    bool prefixEntryKey = true;
    std::string outData;
    std::string outIndex;
    int dbtype = 0;
    unsigned int threads = 1;
    int compressed = 0;
    size_t splitMemoryLimit = 0;
};

// Called once for every key that a line names and for every extra key,
// with the key's regrouped lines
// (possibly none); the callback writes whatever entry the key should have.
typedef std::function<void(unsigned int key, const char *begin, const char *end, unsigned int thread, DBWriter &writer)>
    KeyWriter;

// Every line must start with a key; memory grows with the number of
// distinct keys, never with their values.
void transposeByFirstColumn(DBReader<unsigned int> &input, const TranspositionSetup &setup, const KeyWriter &writeKey);

#endif
