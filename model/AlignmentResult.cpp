// The alignment result line: writer, readers, the run-length backtrace form
// and the orderings of result records. Runs once per hit in every aligning
// and converting module, so integers are written with the digit-pair writer
// and parsed inline; only the e-value goes through a formatted print.
#include "AlignmentResult.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include <fast_float/fast_float.h>

#include "Debug.h"
#include "Itoa.h"
#include "ResultEntry.h"
#include "Util.h"

namespace {

// Returns the position after the terminating NUL, as the Itoa writers do; resultToBuffer relies on
// that when it overwrites the byte before the cursor with a separator.
inline char *writeSigned(int value, char *p) {
    if (value < 0) {
        *p++ = '-';
        // magnitude in unsigned arithmetic so INT_MIN stays defined
        return Itoa::u32toa_sse2(0u - (uint32_t)value, p);
    }
    return Itoa::u32toa_sse2((uint32_t)value, p);
}

// Needs no end pointer, since the first non-digit stops it; an empty column gives 0. Accumulating
// in unsigned makes overlong digit strings wrap instead of overflowing a signed int, and lets
// INT_MIN be read back.
inline int parseInt(const char *p) {
    bool neg = false;
    if (*p == '-') {
        neg = true;
        ++p;
    }
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10u + (uint32_t)(*p - '0');
        ++p;
    }
    return neg ? (int)(0u - v) : (int)v;
}

// Takes an explicit end because columns are not NUL-terminated. Text that is not a number leaves
// the result at 0.0.
inline double parseDouble(const char *begin, const char *end) {
    double v = 0.0;
    fast_float::from_chars(begin, end, v);
    return v;
}

inline bool isLineEnd(char c) {
    return c == '\n' || c == '\0';
}

} // namespace

// Between columns the cursor stands one past the NUL of the last value, so writing to the byte
// before it turns that NUL into the tab. There is no size argument: the caller must provide room
// for the whole line, including the backtrace and the final NUL. The returned length counts the
// line feed but not the NUL.
size_t AlignmentResultIO::resultToBuffer(char *buff1, const result_t &result, bool addBacktrace, bool compress,
                                         bool addOrfPosition) {
    char *basePos = buff1;
    char *tmpBuff = Itoa::u32toa_sse2(result.dbKey, buff1);
    *(tmpBuff - 1) = '\t';
    // NaN in realScore selects the integer score. A finite real score is printed with a '.' and an
    // 'E', the characters by which parseAlignmentRecord recognises one.
    if (std::isnan(result.realScore)) {
        tmpBuff = writeSigned(result.score, tmpBuff);
    } else {
        tmpBuff += snprintf(tmpBuff, 32, "%.3E", result.realScore);
        // snprintf does not count its NUL, so the cursor is moved past it to match what the
        // integer writers return.
        tmpBuff++;
    }
    *(tmpBuff - 1) = '\t';
    tmpBuff = Util::fastSeqIdToBuffer(result.seqId, tmpBuff);
    *(tmpBuff - 1) = '\t';
    tmpBuff += snprintf(tmpBuff, 32, "%.3E", result.eval);
    tmpBuff++;
    *(tmpBuff - 1) = '\t';
    tmpBuff = writeSigned(result.qStartPos, tmpBuff);
    *(tmpBuff - 1) = '\t';
    tmpBuff = writeSigned(result.qEndPos, tmpBuff);
    *(tmpBuff - 1) = '\t';
    tmpBuff = writeSigned(result.qLen, tmpBuff);
    *(tmpBuff - 1) = '\t';
    tmpBuff = writeSigned(result.dbStartPos, tmpBuff);
    *(tmpBuff - 1) = '\t';
    tmpBuff = writeSigned(result.dbEndPos, tmpBuff);
    *(tmpBuff - 1) = '\t';
    tmpBuff = writeSigned(result.dbLen, tmpBuff);
    // These four columns raise the count from 10 to 14, or from 11 to 15 with a backtrace. The
    // reader tells the layouts apart by that count alone.
    if (addOrfPosition) {
        *(tmpBuff - 1) = '\t';
        tmpBuff = writeSigned(result.queryOrfStartPos, tmpBuff);
        *(tmpBuff - 1) = '\t';
        tmpBuff = writeSigned(result.queryOrfEndPos, tmpBuff);
        *(tmpBuff - 1) = '\t';
        tmpBuff = writeSigned(result.dbOrfStartPos, tmpBuff);
        *(tmpBuff - 1) = '\t';
        tmpBuff = writeSigned(result.dbOrfEndPos, tmpBuff);
    }
    if (addBacktrace) {
        *(tmpBuff - 1) = '\t';
        if (compress) {
            const std::string bt = compressAlignment(result.backtrace);
            // Copied without a NUL, so the cursor ends directly behind the text, and this branch
            // places the line feed at the cursor rather than one byte before it. An empty
            // backtrace leaves a tab before the line feed, which the reader takes as an empty last
            // column.
            std::memcpy(tmpBuff, bt.c_str(), bt.size());
            tmpBuff += bt.size();
        } else {
            std::memcpy(tmpBuff, result.backtrace.c_str(), result.backtrace.size());
            tmpBuff += result.backtrace.size();
        }
        *tmpBuff = '\n';
        *(tmpBuff + 1) = '\0';
        return (size_t)(tmpBuff - basePos) + 1;
    }
    *(tmpBuff - 1) = '\n';
    *tmpBuff = '\0';
    return (size_t)(tmpBuff - basePos);
}

// Writes each run as count and letter, including counts of one: MMMIIM becomes 3M2I1M.
std::string AlignmentResultIO::compressAlignment(const std::string &bt) {
    std::string ret;
    if (bt.empty()) {
        return ret;
    }
    char state = bt[0];
    size_t counter = 0;
    char digits[24]; // the writer needs up to 21 bytes
    for (char c : bt) {
        if (c != state) {
            Itoa::u64toa_sse2(counter, digits);
            ret.append(digits);
            ret.push_back(state);
            state = c;
            counter = 0;
        }
        ++counter;
    }
    // The loop emits a run only when the letter changes, so the last run is still pending here.
    Itoa::u64toa_sse2(counter, digits);
    ret.append(digits);
    ret.push_back(state);
    return ret;
}

namespace {
// Columns of the run-length backtrace cbt once expanded, counted up to just
// past limit (a run length of many digits does not overflow).
uint64_t expandedLength(const std::string &cbt, uint64_t limit) {
    uint64_t total = 0;
    uint64_t count = 0;
    for (char c : cbt) {
        if (c >= '0' && c <= '9') {
            // Clamping to limit + 1 keeps the answer to "longer than limit?" intact. With limit
            // 10, 999M goes 9, 11, 11 and yields 11.
            count = std::min<uint64_t>(count * 10 + (uint64_t)(c - '0'), limit + 1);
        } else {
            // A letter without a count stands for one column, the same rule as in
            // uncompressAlignment; the two must agree for the length check to hold.
            total = std::min<uint64_t>(total + (count == 0 ? 1 : count), limit + 1);
            count = 0;
        }
    }
    return total;
}
} // namespace

// Expands 3M2I to MMMII. A missing or zero count means one, so a backtrace that is already
// expanded passes through unchanged, and digits with no letter after them are dropped. Run lengths
// are not bounded here; parseAlignmentRecord checks them with expandedLength before calling.
std::string AlignmentResultIO::uncompressAlignment(const std::string &cbt) {
    std::string bt;
    bt.reserve(cbt.size());
    size_t count = 0;
    for (char c : cbt) {
        if (c >= '0' && c <= '9') {
            count = count * 10 + (size_t)(c - '0');
        } else {
            bt.append(count == 0 ? 1 : count, c);
            count = 0;
        }
    }
    return bt;
}

// First records where each column starts and ends, then picks the layout from the number of
// columns and converts them. It reads one line, up to a line feed or NUL, and ends the program on
// a malformed one. Coverages and alignment length are not in the line and are recomputed from the
// positions.
AlignmentResultIO::result_t AlignmentResultIO::parseAlignmentRecord(const char *data, bool readCompressed) {
    if (isLineEnd(*data)) {
        Debug(Debug::ERROR) << "Invalid alignment result record.\n";
        EXIT(EXIT_FAILURE);
    }
    // column starts and ends; runs of tabs and spaces separate columns, a
    // separator right before the line end opens one more empty column
    const size_t maxColumns = 255;
    const char *start[maxColumns];
    const char *end[maxColumns];
    size_t columns = 0;
    const char *p = data;
    while (columns < maxColumns) {
        // Skipping whole runs means an empty column in the middle of a line vanishes and shifts
        // the later ones, which then shows only in the column count.
        while (*p == '\t' || *p == ' ') {
            ++p;
        }
        start[columns] = p;
        while (!isLineEnd(*p) && *p != '\t' && *p != ' ') {
            ++p;
        }
        end[columns] = p;
        ++columns;
        if (isLineEnd(*p)) {
            break;
        }
        ++p;
        if (isLineEnd(*p)) {
            // trailing separator: one empty column
            if (columns < maxColumns) {
                start[columns] = p;
                end[columns] = p;
                ++columns;
            }
            break;
        }
    }
    if (columns < 10) {
        Debug(Debug::ERROR) << "Invalid alignment result record.\n";
        EXIT(EXIT_FAILURE);
    }
    // 10 is the plain record, 11 adds a backtrace, 14 adds the four ORF positions and 15 has both.
    if (columns != 10 && columns != 11 && columns != 14 && columns != 15) {
        Debug(Debug::ERROR) << "Invalid column count in alignment.\n";
        EXIT(EXIT_FAILURE);
    }

    result_t r;
    uint32_t key = 0;
    for (const char *k = start[0]; *k >= '0' && *k <= '9'; ++k) {
        key = key * 10u + (uint32_t)(*k - '0');
    }
    r.dbKey = key;
    r.score = parseInt(start[1]);
    if (std::find_if(start[1], end[1], [](char c) { return c == '.' || c == 'e' || c == 'E'; }) != end[1]) {
        r.realScore = parseDouble(start[1], end[1]);
    }
    r.seqId = (float)parseDouble(start[2], end[2]);
    r.eval = parseDouble(start[3], end[3]);
    r.qStartPos = parseInt(start[4]);
    r.qEndPos = parseInt(start[5]);
    r.qLen = parseInt(start[6]);
    r.dbStartPos = parseInt(start[7]);
    r.dbEndPos = parseInt(start[8]);
    r.dbLen = parseInt(start[9]);
    // A start of -1 counts as position 0 in the derived values, while the record keeps the -1.
    // Cast to unsigned unchanged it would become 4294967295. With start -1, end 99 and length 200
    // the coverage is 100 / 200 = 0.5.
    const int qs = r.qStartPos == -1 ? 0 : r.qStartPos;
    const int ds = r.dbStartPos == -1 ? 0 : r.dbStartPos;
    r.qcov = computeCov((unsigned int)qs, (unsigned int)r.qEndPos, (unsigned int)r.qLen);
    r.dbcov = computeCov((unsigned int)ds, (unsigned int)r.dbEndPos, (unsigned int)r.dbLen);
    r.alnLength = computeAlnLength(qs, r.qEndPos, ds, r.dbEndPos);
    // 0 can mean "no backtrace" because column 0 is the target key.
    size_t btColumn = 0;
    if (columns >= 14) {
        r.queryOrfStartPos = parseInt(start[10]);
        r.queryOrfEndPos = parseInt(start[11]);
        r.dbOrfStartPos = parseInt(start[12]);
        r.dbOrfEndPos = parseInt(start[13]);
        if (columns == 15) {
            btColumn = 14;
        }
    } else if (columns == 11) {
        btColumn = 10;
    }
    if (btColumn != 0) {
        // the backtrace column runs to the line end
        const char *b = start[btColumn];
        const char *e = b;
        while (!isLineEnd(*e)) {
            ++e;
        }
        std::string bt(b, (size_t)(e - b));
        // Each column consumes a query or a target position (or both): a
        // backtrace longer than both spans is corrupt, and expanding its run
        // lengths could ask for any amount of memory.
        const uint64_t spans =
            (uint64_t)std::llabs((long long)r.qEndPos - qs) + 1 + (uint64_t)std::llabs((long long)r.dbEndPos - ds) + 1;
        if (!readCompressed && expandedLength(bt, spans) > spans) {
            Debug(Debug::ERROR) << "Invalid alignment result record.\n";
            EXIT(EXIT_FAILURE);
        }
        r.backtrace = readCompressed ? bt : uncompressAlignment(bt);
    }
    return r;
}

unsigned int AlignmentResultIO::parseTargetKey(const char *line, unsigned int entryKey, const char *dbName,
                                               const char *keyName) {
    uint64_t key = 0;
    size_t digits = 0;
    // The bound on key ends the loop as soon as the value leaves the 32-bit range, so the 64-bit
    // sum cannot overflow however many digits follow.
    for (; line[digits] >= '0' && line[digits] <= '9' && key <= UINT32_MAX; ++digits) {
        key = key * 10 + static_cast<uint64_t>(line[digits] - '0');
    }
    const char end = line[digits];
    // The key must be followed by a separator or the line end: "12" before a tab is accepted,
    // while "12a", an empty line and 4294967296 are refused.
    if (digits == 0 || key > UINT32_MAX || (end != '\t' && end != ' ' && end != '\n' && end != '\0')) {
        ResultEntry::refuse(line, entryKey, dbName, std::string("does not start with ") + keyName);
    }
    return static_cast<unsigned int>(key);
}

// Appends to result without clearing it, and null data adds nothing. An empty line between records
// is not skipped: it reaches parseAlignmentRecord, which ends the program.
void AlignmentResultIO::readAlignmentResults(std::vector<result_t> &result, const char *data, bool readCompressed) {
    if (data == nullptr) {
        return;
    }
    while (*data != '\0') {
        result.push_back(parseAlignmentRecord(data, readCompressed));
        // The record parser does not report where it stopped, so the line end is searched again.
        // The last line may lack its line feed.
        while (*data != '\n' && *data != '\0') {
            ++data;
        }
        if (*data == '\0') {
            break;
        }
        ++data;
    }
}

// Takes the longer of the two spans, both ends included, whatever the direction: query 10 to 59
// and target 60 to 5 give max(49, 55) + 1 = 56. Gaps are not counted, so this is an estimate from
// positions.
int AlignmentResultIO::computeAlnLength(int qStart, int qEnd, int dbStart, int dbEnd) {
    // Wide arithmetic: positions read from a corrupt line must not overflow.
    const long long span = std::max(std::llabs((long long)qEnd - qStart), std::llabs((long long)dbEnd - dbStart));
    return (int)std::min<long long>(span + 1, INT_MAX);
}

// Puts better hits first: lower e-value, then higher score, shorter target and smaller key. The
// key as last criterion gives hits on different targets a fixed order even when all else ties.
bool AlignmentResultIO::compareHits(const result_t &first, const result_t &second) {
    if (first.eval != second.eval) {
        return first.eval < second.eval;
    }
    if (first.score != second.score) {
        return first.score > second.score;
    }
    if (first.dbLen != second.dbLen) {
        return (unsigned int)first.dbLen < (unsigned int)second.dbLen;
    }
    return first.dbKey < second.dbKey;
}

// Groups hits by target, then puts forward query hits before reversed ones and does the same for
// the target direction. Within such a group, hits on one diagonal become neighbours, ordered by
// target position.
bool AlignmentResultIO::compareHitsByPosAndStrand(const result_t &first, const result_t &second) {
    if (first.dbKey != second.dbKey) {
        return first.dbKey < second.dbKey;
    }
    const bool qFwd1 = first.qStartPos <= first.qEndPos;
    const bool qFwd2 = second.qStartPos <= second.qEndPos;
    if (qFwd1 != qFwd2) {
        return qFwd1;
    }
    const bool dFwd1 = first.dbStartPos <= first.dbEndPos;
    const bool dFwd2 = second.dbStartPos <= second.dbEndPos;
    if (dFwd1 != dFwd2) {
        return dFwd1;
    }
    // The lower end of each range is used so that reversed hits get a diagonal too: query 50 to 10
    // against target 30 to 70 gives 10 - 30 = -20.
    const int diag1 = std::min(first.qStartPos, first.qEndPos) - std::min(first.dbStartPos, first.dbEndPos);
    const int diag2 = std::min(second.qStartPos, second.qEndPos) - std::min(second.dbStartPos, second.dbEndPos);
    if (diag1 != diag2) {
        return diag1 < diag2;
    }
    return std::min(first.dbStartPos, first.dbEndPos) < std::min(second.dbStartPos, second.dbEndPos);
}

// Looks at the lower query position only, so hits sharing it compare as equal and an unstable sort
// may leave them in either order.
bool AlignmentResultIO::compareHitByPos(const result_t &first, const result_t &second) {
    return std::min(first.qStartPos, first.qEndPos) < std::min(second.qStartPos, second.qEndPos);
}

// Both ends are inclusive, hence the + 1, and may come in either order: 10 to 59 or 59 to 10 of
// length 100 gives 50 / 100 = 0.5. An upper end beyond len is cut to len.
float AlignmentResultIO::computeCov(unsigned int startPos, unsigned int endPos, unsigned int len) {
    return (float)(std::min(len, std::max(startPos, endPos)) - std::min(startPos, endPos) + 1) / (float)len;
}
