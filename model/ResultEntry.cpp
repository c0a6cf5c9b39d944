// Strict checks of result lines by database type.
#include "ResultEntry.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include <fast_float/fast_float.h>

#include "AlignmentResult.h"
#include "Dbtype.h"
#include "Debug.h"

namespace {
inline bool isSeparator(char c) {
    return c == '\t' || c == ' ';
}
inline bool isLineEnd(char c) {
    return c == '\n' || c == '\0';
}

// An optional '-' and decimal digits filling the field [p, end), from low
// to high.
bool isInteger(const char *p, const char *end, long long low, long long high) {
    const bool negative = p < end && *p == '-';
    p += negative;
    if (p == end) {
        return false;
    }
    const uint64_t limit = negative ? uint64_t(-low) : uint64_t(high);
    uint64_t v = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        v = v * 10 + uint64_t(*p - '0');
        if (v > limit) {
            return false;
        }
    }
    return !negative || low < 0;
}

bool isReal(const char *p, const char *end) {
    double v = 0;
    const fast_float::from_chars_result r = fast_float::from_chars(p, end, v);
    return r.ec == std::errc() && r.ptr == end;
}

struct LineForm {
    const char *keyName;
    size_t minColumns; // of a whole record

    // which of the first 14 columns (1-based bit c - 1) must be an integer or a real
    uint32_t integers;
    uint32_t reals;
};

// Columns of alignment lines: key, score, identity, e-value, six positions
// and lengths, then either the backtrace or four ORF positions (and the
// backtrace).
bool formOf(int dbtype, LineForm &form) {
    switch (Dbtype::base(dbtype)) {
    case Dbtype::Alignment:
        form = {"a target key", 10, 0x3F2u, 0xCu};
        return true;
    case Dbtype::Prefilter:
    case Dbtype::BiDirectionalPrefilter:
        form = {"a target key", 3, 0, 0};
        return true;
    case Dbtype::Clustering:
        form = {"a member key", 1, 0, 0};
        return true;
    case Dbtype::Taxonomy:
        form = {"a taxon id", 1, 0, 0};
        return true;
    default:
        return false;
    }
}

void checkLine(const char *line, const LineForm &form, unsigned int entryKey, const char *dbName) {
    const char *starts[15];
    const char *ends[15];
    size_t columns = 0;
    const char *p = line;
    while (true) {
        while (isSeparator(*p)) {
            ++p;
        }
        if (isLineEnd(*p)) {
            break;
        }
        const char *start = p;
        while (!isSeparator(*p) && !isLineEnd(*p)) {
            ++p;
        }
        if (columns < 15) {
            starts[columns] = start;
            ends[columns] = p;
        }
        ++columns;
    }
    // The key must open the line: a separator before it is no key.
    AlignmentResultIO::parseTargetKey(line, entryKey, dbName, form.keyName);
    // Shorter lines (a key and some columns) serve readers of keys; the
    // readers of whole records refuse them with their own messages.
    if (columns < form.minColumns) {
        return;
    }
    // ORF positions stand in columns 11 to 14 of lines of 14 or 15 columns.
    uint32_t integers = form.integers;
    if (form.minColumns == 10 && (columns == 14 || columns == 15)) {
        integers |= 0x3C00u;
    }
    // Positions and lengths (columns 5 on) are -1 or more and leave room for
    // the 1-based forms and spans that readers compute from them.
    for (size_t c = 1; c < columns && c < 14; ++c) {
        const bool wantInteger = (integers >> c) & 1u;
        const bool wantReal = (form.reals >> c) & 1u;
        const long long low = c >= 4 ? -1 : INT_MIN;
        const long long high = c >= 4 ? INT_MAX - 1 : INT_MAX;
        if ((wantInteger && !isInteger(starts[c], ends[c], low, high)) || (wantReal && !isReal(starts[c], ends[c]))) {
            ResultEntry::refuse(line, entryKey, dbName,
                                "has no valid " + std::string(wantInteger ? "integer" : "number") + " in column " +
                                    std::to_string(c + 1));
        }
    }
}
} // namespace

namespace ResultEntry {
void refuse(const char *line, unsigned int entryKey, const char *dbName, const std::string &reason) {
    const char *lineEnd = line;
    while (!isLineEnd(*lineEnd) && lineEnd - line < 64) {
        ++lineEnd;
    }
    quelmoFatal("Corrupt result entry " + std::to_string(entryKey) + " in database " + dbName + ": the line \"" +
                std::string(line, lineEnd) + "\" " + reason + "\n");
}

void check(const char *data, unsigned int entryKey, const char *dbName, int dbtype) {
    LineForm form;
    if (data == nullptr || !formOf(dbtype, form)) {
        return;
    }
    for (const char *line = data; *line != '\0';) {
        checkLine(line, form, entryKey, dbName);
        while (!isLineEnd(*line)) {
            ++line;
        }
        if (*line == '\n') {
            ++line;
        }
    }
}

bool holdsResultLines(int dbtype) {
    LineForm form;
    return formOf(dbtype, form);
}

const char *read(DBReader<unsigned int> &results, size_t id, int thread) {
    requireNul(results, id);
    const char *data = results.getData(id, thread);
    check(data, results.getDbKey(id), results.getDataFileName(), results.getDbtype());
    return data;
}

void requireNul(DBReader<unsigned int> &reader, size_t id) {
    if (reader.getEntryLen(id) == 0) {
        reader.failCorrupt("Entry " + std::to_string(reader.getDbKey(id)) +
                           " with index length 0 does not hold even its NUL terminator");
    }
}

void refuseMissingQuery(unsigned int key, const std::string &resultName, const std::string &queryName) {
    quelmoFatal("Corrupt result entry " + std::to_string(key) + " in database " + resultName + ": the query key " +
                std::to_string(key) + " is not in the query database " + queryName + "\n");
}

unsigned int queryId(DBReader<unsigned int> &queries, unsigned int key, const std::string &resultName) {
    const unsigned int id = queries.getId(key);
    if (id == UINT_MAX) {
        refuseMissingQuery(key, resultName, queries.getDataFileName());
    }
    return id;
}

void refuseMissingTarget(unsigned int entryKey, unsigned int key, const std::string &resultName,
                         const std::string &targetName) {
    Debug(Debug::ERROR) << "Corrupt result entry " << entryKey << " in database " << resultName << ": the target key "
                        << key << " is not in the target database " << targetName << "\n";
    EXIT(EXIT_FAILURE);
}

void requireQueries(DBReader<unsigned int> &results, DBReader<unsigned int> &queries, const std::string &queryName) {
    const size_t n = results.getSize();
    size_t first = n;
#pragma omp parallel for schedule(static) num_threads(results.getThreads()) reduction(min : first) if (n > 100000)
    for (size_t i = 0; i < n; ++i) {
        if (i < first && results.getEntryLen(i) > 1 && queries.getId(results.getDbKey(i)) == UINT_MAX) {
            first = i;
        }
    }
    if (first < n) {
        const unsigned int key = results.getDbKey(first);
        refuseMissingQuery(key, results.getDataFileName(), queryName);
    }
}

KeySet::KeySet(const std::string &name, int threads) : dbName(name), dense(false) {
    DBReader<unsigned int> reader(name.c_str(), (name + ".index").c_str(), threads,
                                  DBReader<unsigned int>::LoadIndexOnly);
    reader.open(DBReader<unsigned int>::OrderNatural);
    fill(reader);
    reader.close();
}

KeySet::KeySet(DBReader<unsigned int> &reader, const std::string &name) : dbName(name), dense(false) {
    fill(reader);
}

void KeySet::fill(DBReader<unsigned int> &reader) {
    const size_t n = reader.getSize();
    dense = n > 0 && reader.getLastKey() / 64 <= n;
    if (dense) {
        bits.assign(reader.getLastKey() / 64 + 1, 0);
        for (size_t i = 0; i < n; ++i) {
            const unsigned int key = reader.getIndex()[i].id;
            bits[key / 64] |= uint64_t(1) << (key % 64);
        }
    } else {
        sorted.resize(n);
        for (size_t i = 0; i < n; ++i) {
            sorted[i] = reader.getIndex()[i].id;
        }
        std::sort(sorted.begin(), sorted.end());
    }
}

bool KeySet::has(unsigned int key) const {
    if (dense) {
        return key / 64 < bits.size() && ((bits[key / 64] >> (key % 64)) & 1u) != 0;
    }
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

void requireTargets(DBReader<unsigned int> &results, size_t id, const char *data, const KeySet &targets) {
    LineForm form;
    if (!formOf(results.getDbtype(), form) || Dbtype::base(results.getDbtype()) == Dbtype::Taxonomy) {
        return;
    }
    for (const char *line = data; *line != '\0';) {
        // `read` has checked that every line opens with a 32-bit key.
        const unsigned int key = static_cast<unsigned int>(strtoul(line, nullptr, 10));
        if (!targets.has(key)) {
            refuseMissingTarget(results.getDbKey(id), key, results.getDataFileName(), targets.name());
        }
        while (!isLineEnd(*line)) {
            ++line;
        }
        if (*line == '\n') {
            ++line;
        }
    }
}
} // namespace ResultEntry
