// Strict checks of result lines by database type.
#include "ResultEntry.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

// A finite decimal number filling the field: "nan" and "inf" are no value
// a writer produces.
bool isReal(const char *p, const char *end) {
    double v = 0;
    const fast_float::from_chars_result r = fast_float::from_chars(p, end, v);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

// A finite real whose integer digits fit a 32-bit score: besthitperset
// writes its natural-log p-value ("%.3E") in the score column of alignment
// lines.
bool isRealScore(const char *p, const char *end) {
    double v = 0;
    const fast_float::from_chars_result r = fast_float::from_chars(p, end, v);
    return r.ec == std::errc() && r.ptr == end && std::fabs(v) < 2147483648.0;
}

struct LineForm {
    const char *keyName;
    const char *recordName; // what a whole line of this type is
    size_t minColumns;      // of a whole record

    // which of the first 14 columns (1-based bit c - 1) must be an integer or a real
    uint32_t integers;
    uint32_t reals;
    // column 3 of a prefilter line is a diagonal of 16 bits
    bool prefilter;
    // column 2 (the score) may be a real as well as an integer
    bool realScore;
};

const LineForm alignmentForm = {"a target key", "an alignment record", 10, 0x3F2u, 0xCu, false, true};
const LineForm prefilterForm = {"a target key", "a prefilter hit", 3, 0x6u, 0, true, false};

// Columns of alignment lines: key, score, identity, e-value, six positions
// and lengths, then either the backtrace or four ORF positions (and the
// backtrace). Prefilter lines: key, score, diagonal.
bool formOf(int dbtype, LineForm &form) {
    switch (Dbtype::base(dbtype)) {
    case Dbtype::Alignment:
        form = alignmentForm;
        return true;
    case Dbtype::Prefilter:
    case Dbtype::BiDirectionalPrefilter:
        form = prefilterForm;
        return true;
    case Dbtype::Clustering:
        form = {"a member key", "a cluster member", 1, 0, 0, false, false};
        return true;
    case Dbtype::Taxonomy:
        form = {"a taxon id", "a taxonomy assignment", 1, 0, 0, false, false};
        return true;
    default:
        return false;
    }
}

// The range of integer column c (0-based).
void rangeOf(const LineForm &form, size_t c, long long &low, long long &high) {
    if (form.prefilter && c == 2) {
        low = INT16_MIN;
        high = INT16_MAX;
    } else if (!form.prefilter && c >= 4) {
        // Positions and lengths are -1 or more and leave room for the 1-based
        // forms and spans that readers compute from them.
        low = -1;
        high = INT_MAX - 1;
    } else {
        low = INT_MIN;
        high = INT_MAX;
    }
}

// Splits a line into at most 15 columns (the count goes on); returns the count.
size_t splitLine(const char *line, const char **starts, const char **ends) {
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
    return columns;
}

// Checks the key and the number columns of one line. Shorter lines (a key
// and some columns) serve readers of keys unless whole records are asked
// for.
void checkLine(const char *line, const LineForm &form, unsigned int entryKey, const char *dbName, bool whole) {
    const char *starts[15];
    const char *ends[15];
    const size_t columns = splitLine(line, starts, ends);
    // The key must open the line: a separator before it is no key.
    AlignmentResultIO::parseTargetKey(line, entryKey, dbName, form.keyName);
    if (columns < form.minColumns) {
        if (whole) {
            ResultEntry::refuse(line, entryKey, dbName,
                                "has " + std::to_string(columns) + " column" + (columns == 1 ? "" : "s") +
                                    ", too few for " + form.recordName);
        }
        return;
    }
    // Only a line of three columns is a prefilter hit; longer lines in a
    // prefilter database serve readers of keys.
    if (form.prefilter && columns != 3) {
        return;
    }
    // ORF positions stand in columns 11 to 14 of lines of 14 or 15 columns.
    uint32_t integers = form.integers;
    if (form.minColumns == 10 && (columns == 14 || columns == 15)) {
        integers |= 0x3C00u;
    }
    for (size_t c = 1; c < columns && c < 14; ++c) {
        const bool wantInteger = (integers >> c) & 1u;
        const bool wantReal = (form.reals >> c) & 1u;
        long long low, high;
        rangeOf(form, c, low, high);
        const bool realScore = c == 1 && form.realScore && isRealScore(starts[c], ends[c]);
        if ((wantInteger && !realScore && !isInteger(starts[c], ends[c], low, high)) ||
            (wantReal && !isReal(starts[c], ends[c]))) {
            ResultEntry::refuse(line, entryKey, dbName,
                                "has no valid " + std::string(wantInteger ? "integer" : "number") + " in column " +
                                    std::to_string(c + 1));
        }
    }
}

// Calls onRun(length, letter) for each maximal run of one letter of a
// backtrace, plain or run-length (a letter without a count is one column);
// the letter 0 after digits with no letter marks a trailing run length.
template <typename F> void forEachRun(const std::string &backtrace, F onRun) {
    uint64_t count = 0;
    bool counted = false;
    uint64_t run = 0;
    char letter = 0;
    for (const char c : backtrace) {
        if (c >= '0' && c <= '9') {
            count = std::min<uint64_t>(count * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
            counted = true;
            continue;
        }
        if (c != letter && run > 0) {
            onRun(run, letter);
            run = 0;
        }
        letter = c;
        run += counted ? std::max<uint64_t>(count, 1) : 1;
        count = 0;
        counted = false;
    }
    if (run > 0) {
        onRun(run, letter);
    }
    if (counted) {
        onRun(0, '\0');
    }
}

// Query and target columns of a backtrace, and whether every run of it is
// a multiple of three long; fail(reason) for a letter other than M, I and D
// or a trailing run length.
struct BacktraceColumns {
    uint64_t query = 0;
    uint64_t target = 0;
    bool thirds = true;
};

template <typename F> BacktraceColumns countColumns(const std::string &backtrace, F fail) {
    BacktraceColumns columns;
    forEachRun(backtrace, [&](uint64_t run, char letter) {
        if (letter == '\0') {
            fail("has a backtrace that ends in a run length");
        } else if (letter != 'M' && letter != 'I' && letter != 'D') {
            fail(std::string("has a backtrace with the letter '") + letter + "'");
        }
        columns.query += letter != 'D' ? run : 0;
        columns.target += letter != 'I' ? run : 0;
        columns.thirds = columns.thirds && run % 3 == 0;
    });
    return columns;
}

// A position of a sequence of length len: 0 to len - 1, or -1 where allowed.
bool isPosition(int p, int len, bool minusOne) {
    return (p >= 0 && p < len) || (minusOne && p == -1);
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

void check(const char *data, unsigned int entryKey, const char *dbName, int dbtype, bool whole) {
    LineForm form;
    if (data == nullptr || !formOf(dbtype, form)) {
        return;
    }
    for (const char *line = data; *line != '\0';) {
        checkLine(line, form, entryKey, dbName, whole);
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

const char *read(DBReader<unsigned int> &results, size_t id, int thread, bool whole) {
    requireNul(results, id);
    const char *data = results.getData(id, thread);
    check(data, results.getDbKey(id), results.getDataFileName(), results.getDbtype(), whole);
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
    quelmoFatal("Corrupt result entry " + std::to_string(entryKey) + " in database " + resultName + ": the target key " +
                std::to_string(key) + " is not in the target database " + targetName + "\n");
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

size_t lengthOf(DBReader<unsigned int> &reader, unsigned int key) {
    const size_t id = reader.getId(key);
    return id == UINT_MAX ? UnknownLength : reader.getSeqLen(id);
}

void checkRecord(const AlignmentResult &r, const char *line, unsigned int entryKey, const char *dbName,
                 size_t queryLength, size_t targetLength, unsigned int forms) {
    auto fail = [&](const std::string &reason) { refuse(line, entryKey, dbName, reason); };
    // Identities are fractions; e-values are never negative.
    if (!(r.seqId >= 0.0f && r.seqId <= 1.0f)) {
        fail("has an identity outside 0 to 1");
    }
    if (!(r.eval >= 0.0) || !std::isfinite(r.eval)) {
        fail("has an e-value that is negative or not finite");
    }
    if (r.qLen < 1 || r.dbLen < 1) {
        fail(std::string("has a ") + (r.qLen < 1 ? "query" : "target") + " length below 1");
    }
    // Start above end is the reverse strand; -1 starts come from score-only
    // alignments. Spans are the columns between start and end, a -1 start
    // counted as 0.
    auto span = [](int start, int end) {
        return static_cast<uint64_t>(std::llabs(static_cast<long long>(end) - std::max(start, 0))) + 1;
    };
    const uint64_t qSpan = span(r.qStartPos, r.qEndPos);
    const uint64_t tSpan = span(r.dbStartPos, r.dbEndPos);
    const bool wrapped = (forms & WrappedQuery) != 0 && r.qLen <= INT_MAX / 2 &&
                         (r.qStartPos >= r.qLen || r.qEndPos >= r.qLen) && qSpan <= static_cast<uint64_t>(r.qLen);
    const int queryPositions = wrapped ? 2 * r.qLen : r.qLen;
    if (!isPosition(r.qStartPos, queryPositions, true) || !isPosition(r.qEndPos, queryPositions, false)) {
        fail("has a query position outside its query length " + std::to_string(r.qLen));
    }
    if (!isPosition(r.dbStartPos, r.dbLen, true) || !isPosition(r.dbEndPos, r.dbLen, false)) {
        fail("has a target position outside its target length " + std::to_string(r.dbLen));
    }
    // The LCA search's second pass aligns the hits with the best hit's region
    // and writes that region's length and positions in the query fields;
    // such records carry no backtrace, and nothing walks their query.
    if (queryLength != UnknownLength && static_cast<size_t>(r.qLen) != queryLength && !r.backtrace.empty()) {
        fail("has query length " + std::to_string(r.qLen) + ", but its query sequence " + std::to_string(entryKey) +
             " has " + std::to_string(queryLength));
    }
    if (targetLength != UnknownLength && static_cast<size_t>(r.dbLen) != targetLength) {
        fail("has target length " + std::to_string(r.dbLen) + ", but its target sequence " + std::to_string(r.dbKey) +
             " has " + std::to_string(targetLength));
    }
    // The backtrace, plain or run-length: runs of M, I and D. Each M or I
    // column takes one query position, each M or D one target position, so
    // a backtrace never takes more than the span between start and end
    // (a translated side takes three letters per column, a chained region
    // more than its first backtrace). A translated nucleotide alignment of
    // an amino-acid sequence counts nucleotides, three per column: then
    // the amino-acid side takes a third of its letters.
    const BacktraceColumns columns = countColumns(r.backtrace, fail);
    const bool fits = columns.query <= qSpan && columns.target <= tSpan;
    const bool nucleotideRuns = (forms & NucleotideRuns) != 0 && columns.thirds &&
                                ((columns.query / 3 <= qSpan && columns.target <= tSpan) ||
                                 (columns.query <= qSpan && columns.target / 3 <= tSpan));
    if (!fits && !nucleotideRuns) {
        fail(std::string("has a backtrace longer than its ") + (columns.query > qSpan ? "query" : "target") + " span");
    }
}

bool countsNucleotides(const AlignmentResult &r) {
    auto span = [](int start, int end) {
        return static_cast<uint64_t>(std::llabs(static_cast<long long>(end) - std::max(start, 0))) + 1;
    };
    const BacktraceColumns columns = countColumns(r.backtrace, [](const std::string &) {});
    return columns.query > span(r.qStartPos, r.qEndPos) || columns.target > span(r.dbStartPos, r.dbEndPos);
}

std::string residueColumns(const std::string &backtrace) {
    std::string plain;
    forEachRun(backtrace, [&plain](uint64_t run, char letter) { plain.append(run / 3, letter); });
    return plain;
}

AlignmentResult parseRecord(const char *line, bool readCompressed, unsigned int entryKey, const char *dbName,
                            size_t queryLength, size_t targetLength, unsigned int forms) {
    checkLine(line, alignmentForm, entryKey, dbName, true);
    AlignmentResult r = AlignmentResultIO::parseAlignmentRecord(line, true);
    checkRecord(r, line, entryKey, dbName, queryLength, targetLength, forms);
    if (!readCompressed) {
        r.backtrace = AlignmentResultIO::uncompressAlignment(r.backtrace);
    }
    return r;
}

void readRecords(std::vector<AlignmentResult> &records, const char *data, bool readCompressed, unsigned int entryKey,
                 const char *dbName, size_t queryLength, DBReader<unsigned int> *targets, unsigned int forms) {
    if (data == nullptr) {
        return;
    }
    for (const char *line = data; *line != '\0';) {
        const size_t targetLength = targets == nullptr
                                        ? UnknownLength
                                        : lengthOf(*targets, AlignmentResultIO::parseTargetKey(line, entryKey, dbName));
        records.push_back(parseRecord(line, readCompressed, entryKey, dbName, queryLength, targetLength, forms));
        while (!isLineEnd(*line)) {
            ++line;
        }
        if (*line == '\n') {
            ++line;
        }
    }
}

void parsePrefilterLine(const char *line, unsigned int entryKey, const char *dbName, unsigned int &key, int &score,
                        int &diagonal) {
    checkLine(line, prefilterForm, entryKey, dbName, true);
    const char *starts[15];
    const char *ends[15];
    splitLine(line, starts, ends);
    key = AlignmentResultIO::parseTargetKey(line, entryKey, dbName);
    score = static_cast<int>(std::strtol(starts[1], nullptr, 10));
    diagonal = static_cast<int>(std::strtol(starts[2], nullptr, 10));
}
} // namespace ResultEntry
