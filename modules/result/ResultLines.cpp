// Column counting and prefilter hit lines.
#include "result/ResultLines.h"

#include "Itoa.h"

namespace ResultLines {
size_t countColumns(const char *line, const char *end) {
    size_t columns = 0;
    const char *p = line;
    auto atEnd = [end](const char *c) { return c >= end || *c == '\n' || *c == '\0'; };
    while (!atEnd(p) && columns < 255) {
        while (!atEnd(p) && (*p == ' ' || *p == '\t')) {
            ++p;
        }
        if (atEnd(p)) {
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

long signedDigits(const char *p) {
    const bool negative = *p == '-';
    if (negative) {
        ++p;
    }
    long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
    }
    return negative ? -v : v;
}

hit_t parsePrefilterHit(const char *line) {
    const char *words[3];
    const char *p = line;
    for (size_t w = 0; w < 3; ++w) {
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        words[w] = p;
        while (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\0') {
            ++p;
        }
    }
    hit_t h;
    unsigned int key = 0;
    for (const char *d = words[0]; *d >= '0' && *d <= '9'; ++d) {
        key = key * 10 + static_cast<unsigned int>(*d - '0');
    }
    h.targetId = key;
    h.score = static_cast<int>(signedDigits(words[1]));
    h.diagonal = static_cast<short>(signedDigits(words[2]));
    return h;
}

void appendPrefilterHit(std::string &out, unsigned int key, int score, int diagonal) {
    char buffer[16];
    char *end = Itoa::u32toa_sse2(key, buffer);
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
    return *line == '\n' ? line + 1 : line;
}
} // namespace ResultLines
