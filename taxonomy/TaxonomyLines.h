// Reading result lines and writing taxonomy labels, shared by the taxonomy
// commands: fields split at runs of blanks, leading numbers, and the taxon
// fields (id, rank, name, ranks, lineage) of the taxonomy result line.
#ifndef QUELMO_TAXONOMYLINES_H
#define QUELMO_TAXONOMYLINES_H

#include <cstddef>
#include <string>
#include <vector>

#include "NcbiTaxonomy.h"

namespace TaxonomyLines {
static const size_t MAX_FIELDS = 255;

// Starts of the fields of the line at p (up to LF or NUL), at most maxFields.
size_t splitFields(const char *p, const char **fields, size_t maxFields);
// Leading decimal digits as an unsigned key (modulo 2^32; no digits: 0).
unsigned int leadingKey(const char *p);
// An optional '-' and leading digits as an int (saturated; no digits: 0).
int leadingInt(const char *p);
// Start of the next line after p (past its LF), or the terminating NUL.
const char *nextLine(const char *p);

// id TAB rank TAB name [TAB ranks] [TAB lineage], without a line end; the
// ranks field is written when ranks is not empty, the lineage for lineage
// mode 1 (names) or 2 (ids).
void appendTaxon(std::string &out, const NcbiTaxonomy &taxonomy, const TaxonNode *node,
                 const std::vector<std::string> &ranks, int lineageMode);
// The same fields for "no taxon": 0, no rank, unclassified and empty ranks and
// lineage fields where those are asked for (lineage whenever mode > 0).
void appendUnclassified(std::string &out, const std::vector<std::string> &ranks, int lineageMode);
} // namespace TaxonomyLines

#endif
