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

// "key score diagonal" (the caller checked the column count), every number
// whole and in range, or the corrupt-result error naming entry entryKey of
// dbName.
hit_t parsePrefilterHit(const char *line, unsigned int entryKey, const char *dbName);

// Appends "key\tscore\tdiagonal\n".
void appendPrefilterHit(std::string &out, unsigned int key, int score, int diagonal);

// The line ends at its LF (included) or at a NUL.
const char *lineEnd(const char *line);
} // namespace ResultLines

#endif
