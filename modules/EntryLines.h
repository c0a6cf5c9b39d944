// Lines and columns of text entries (result lines, cluster members, tables):
// columns are separated by runs of TAB and blank, separators before the first
// column are skipped, and a line ends at its LF or at the entry's NUL.
#ifndef QUELMO_ENTRYLINES_H
#define QUELMO_ENTRYLINES_H

#include <cstddef>

namespace EntryLines {
inline bool isSeparator(char c) {
    return c == '\t' || c == ' ';
}
inline bool isLineEnd(char c) {
    return c == '\n' || c == '\0';
}

// The LF or NUL that ends the line starting at p.
inline const char *lineEnd(const char *p) {
    while (!isLineEnd(*p)) {
        p++;
    }
    return p;
}

// The first TAB, blank, LF or NUL from p on: the end of a column's text.
inline const char *fieldEnd(const char *p) {
    while (!isSeparator(*p) && !isLineEnd(*p)) {
        p++;
    }
    return p;
}

// Stores the start of each column of the line (at most max) and returns
// their number.
inline size_t columns(const char *line, const char **starts, size_t max) {
    size_t n = 0;
    const char *p = line;
    while (n < max) {
        while (isSeparator(*p)) {
            p++;
        }
        if (isLineEnd(*p)) {
            break;
        }
        starts[n++] = p;
        p = fieldEnd(p);
    }
    return n;
}

// The start of the next line after the one starting at p, or null when the
// line ends the entry (at its NUL, or at the LF right before the NUL).
inline const char *nextLine(const char *p) {
    const char *end = lineEnd(p);
    if (*end == '\0' || end[1] == '\0') {
        return nullptr;
    }
    return end + 1;
}
} // namespace EntryLines

#endif
