// Column counting and prefilter hit lines.
#include "result/ResultLines.h"

#include "Itoa.h"
#include "ResultEntry.h"

namespace ResultLines {
// Walks the line once, skipping a run of separators and then a run of other characters per column.
// "7\t12\t" gives 3, the last one empty, while a line of blanks alone gives 0.
size_t countColumns(const char *line, const char *end) {
    size_t columns = 0;
    const char *p = line;
    auto atEnd = [end](const char *c) { return c >= end || *c == '\n' || *c == '\0'; };
    while (!atEnd(p) && columns < 255) {
        while (!atEnd(p) && (*p == ' ' || *p == '\t')) {
            ++p;
        }
        if (atEnd(p)) {
            // The test p > line must come first, since p[-1] would otherwise lie before the line.
            if (p > line && (p[-1] == ' ' || p[-1] == '\t') && columns > 0) {
                ++columns;
            }
            break;
        }
        ++columns;
        while (!atEnd(p) && *p != ' ' && *p != '\t') {
            ++p;
        }
    }
    return columns;
}

hit_t parsePrefilterHit(const char *line, unsigned int entryKey, const char *dbName) {
    unsigned int key = 0;
    int score = 0;
    int diagonal = 0;
    ResultEntry::parsePrefilterLine(line, entryKey, dbName, key, score, diagonal);
    hit_t h;
    h.targetId = key;
    h.score = score;
    // The cast keeps the low 16 bits, so diagonals 65536 apart become the same value.
    h.diagonal = static_cast<short>(diagonal);
    return h;
}

void appendPrefilterHit(std::string &out, unsigned int key, int score, int diagonal) {
    char buffer[16];
    char *end = Itoa::u32toa_sse2(key, buffer);
    // The returned pointer stands one past the terminator, hence the -1: key 42 gives a distance
    // of 3 and two characters are appended.
    out.append(buffer, static_cast<size_t>(end - buffer - 1)).push_back('\t');
    end = Itoa::i32toa_sse2(score, buffer);
    out.append(buffer, static_cast<size_t>(end - buffer - 1)).push_back('\t');
    end = Itoa::i32toa_sse2(diagonal, buffer);
    out.append(buffer, static_cast<size_t>(end - buffer - 1)).push_back('\n');
}

const char *lineEnd(const char *line) {
    while (*line != '\n' && *line != '\0') {
        ++line;
    }
    // A NUL is not stepped over, so a caller's loop can still see it.
    return *line == '\n' ? line + 1 : line;
}
} // namespace ResultLines
