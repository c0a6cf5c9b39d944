// GFF3 feature-line columns.
#include "GffLine.h"

#include <limits>

namespace {

// Stops at the first non-digit, so "12x" gives 12 and an empty column 0. Too large a number
// becomes the maximum instead of wrapping to a small, plausible position.
size_t leadingNumber(const char *text, size_t length) {
    size_t value = 0;
    for (size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        const size_t digit = static_cast<size_t>(text[i] - '0');
        // Tested before the multiplication, since value * 10 + digit could already have wrapped.
        if (value > (std::numeric_limits<size_t>::max() - digit) / 10) {
            return std::numeric_limits<size_t>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

namespace GffLine {

bool parse(const char *line, size_t length, GffFeature &feature) {
    const char *starts[9];
    size_t lengths[9];
    size_t columns = 0;
    size_t i = 0;
    while (i < length && columns < 9) {
        // Skipping whole runs means empty columns vanish instead of being counted, and later
        // columns move up.
        while (i < length && line[i] == '\t') {
            ++i;
        }
        if (i >= length) {
            break;
        }
        const size_t begin = i;
        while (i < length && line[i] != '\t') {
            ++i;
        }
        starts[columns] = line + begin;
        lengths[columns] = i - begin;
        ++columns;
    }
    if (columns < 9) {
        // Returns before any assignment, so feature keeps its former contents.
        return false;
    }
    feature.seqid.assign(starts[0], lengths[0]);
    feature.type.assign(starts[2], lengths[2]);
    feature.start = leadingNumber(starts[3], lengths[3]);
    feature.end = leadingNumber(starts[4], lengths[4]);
    feature.strand.assign(starts[6], lengths[6]);
    return true;
}

// The test start >= 1 also rejects positions without digits, which parse stores as 0.
bool inside(const GffFeature &feature, size_t sequenceLength) {
    return feature.start >= 1 && feature.start <= feature.end && feature.end <= sequenceLength;
}

} // namespace GffLine
