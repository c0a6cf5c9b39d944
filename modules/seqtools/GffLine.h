// The columns of one GFF3 feature line that the GFF commands read: seqid (1),
// type (3), start (4), end (5) and strand (7), 1-based inclusive positions.
#ifndef QUELMO_GFF_LINE_H
#define QUELMO_GFF_LINE_H

#include <cstddef>
#include <string>

struct GffFeature {
    std::string seqid;
    std::string type;
    size_t start;
    size_t end;
    std::string strand;
};

namespace GffLine {

// Splits line[0, length) at runs of TAB. False when it has fewer than 9
// columns. Positions are the leading decimal digits of their column (none: 0).
bool parse(const char *line, size_t length, GffFeature &feature);

// True when 1 <= start <= end <= sequenceLength: the feature lies inside its
// sequence (a feature of one base has start == end).
bool inside(const GffFeature &feature, size_t sequenceLength);

} // namespace GffLine

#endif
