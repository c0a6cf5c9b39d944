// Small readers of result lines shared by the result modules: the column
// count as result lines define it, and the three columns of a prefilter hit.
#ifndef QUELMO_RESULTLINES_H
#define QUELMO_RESULTLINES_H

#include <cstddef>
#include <string>

#include "QueryMatcher.h"

namespace ResultLines {
// Runs of tabs and blanks separate columns; a separator right before the
// line end (LF or NUL, or `end`) opens one more, empty column; at most 255.
size_t countColumns(const char *line, const char *end);

// An optional "-" and decimal digits; none give 0.
long signedDigits(const char *p);

// "key score diagonal" (the caller checked the column count); the diagonal
// is kept in 16 bits.
hit_t parsePrefilterHit(const char *line);

// Appends "key\tscore\tdiagonal\n".
void appendPrefilterHit(std::string &out, unsigned int key, int score, int diagonal);

// The line ends at its LF (included) or at a NUL.
const char *lineEnd(const char *line);
} // namespace ResultLines

#endif
