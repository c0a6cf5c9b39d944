/*
 * Parses text in place and appends taxon fields to a caller's string. The readers copy nothing and
 * stop at LF or NUL, so a caller can step through an entry with nextLine() and take fields or
 * numbers from each line.
 */
#include "TaxonomyLines.h"

#include <climits>

namespace TaxonomyLines {

// Field pointers point into the line and the fields are not terminated; a reader must stop at the
// next blank itself.
size_t splitFields(const char *p, const char **fields, size_t maxFields) {
    size_t count = 0;
    while (*p != '\n' && *p != '\0' && count < maxFields) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\n' || *p == '\0') break;
        fields[count++] = p;
        while (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\0')
            p++;
    }
    return count;
}

unsigned int leadingKey(const char *p) {
    unsigned int key = 0;
    while (*p >= '0' && *p <= '9') {
        key = key * 10u + static_cast<unsigned int>(*p - '0');
        p++;
    }
    return key;
}

int leadingInt(const char *p) {
    const bool negative = *p == '-';
    if (negative) p++;
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits stop being added once the value exceeds INT_MAX, so it stays far below the long
        // long limit while p still passes the rest.
        if (value <= INT_MAX) value = value * 10 + (*p - '0');
        p++;
    }
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(negative ? -value : value);
}

const char *nextLine(const char *p) {
    while (*p != '\n' && *p != '\0')
        p++;
    // Staying on the NUL lets a caller's loop end there.
    return *p == '\n' ? p + 1 : p;
}

void appendTaxon(std::string &out, const NcbiTaxonomy &taxonomy, const TaxonNode *node,
                 const std::vector<std::string> &ranks, int lineageMode) {
    out += std::to_string(node->taxonId);
    out += '\t';
    out += taxonomy.rankOf(node);
    out += '\t';
    out += taxonomy.nameOf(node);
    if (!ranks.empty()) {
        out += '\t';
        const std::vector<std::string> names = taxonomy.AtRanks(node, ranks);
        for (size_t i = 0; i < names.size(); i++) {
            if (i > 0) out += ';';
            out += names[i];
        }
    }
    if (lineageMode == 1 || lineageMode == 2) {
        out += '\t';
        out += taxonomy.taxLineage(node, lineageMode == 1);
    }
}

void appendUnclassified(std::string &out, const std::vector<std::string> &ranks, int lineageMode) {
    out += "0\tno rank\tunclassified";
    if (!ranks.empty()) out += '\t';
    if (lineageMode > 0) out += '\t';
}

} // namespace TaxonomyLines
