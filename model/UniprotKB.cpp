// Line-type table of the UniProtKB flat-file format and the per-entry column gathering.
#include "UniprotKB.h"

#include "Debug.h"
#include "Util.h"

#include <cstring>

namespace {
// Gives the table a plain function with the by-value signature its transform pointer requires.
std::string removeAfterFirstSpace(std::string text) {
    return Util::removeAfterFirstSpace(text);
}

std::string removeWhiteSpace(std::string text) {
    return Util::removeWhiteSpace(text);
}

// SEP_NONE and SEP_JOIN both write nothing after a line; readLine acts only on the newline and
// space values.
enum { SEP_NONE = 0, SEP_NEWLINE = 1, SEP_SPACE = 2, SEP_JOIN = 3 };

// Rows 0 to 24 take part in the line scan; row 0 also opens an entry and the last
// row, the termination line, closes it.
const UniprotKBLineType uniprotkb_prefix[] = {
    {"ID", "Identification", SEP_NONE, 0, removeAfterFirstSpace},
    {"AC", "Accession number(s)", SEP_JOIN, 1, removeWhiteSpace},
    {"DT", "Date", SEP_NEWLINE, 2, NULL},
    {"DE", "Description", SEP_NEWLINE, 3, NULL},
    {"GN", "Gene name(s)", SEP_SPACE, 4, NULL},
    {"OS", "Organism species", SEP_NEWLINE, 5, NULL},
    {"OG", "Organelle", SEP_NEWLINE, 6, NULL},
    {"OC", "Organism classification", SEP_SPACE, 7, NULL},
    {"OX", "Taxonomy cross-reference", SEP_NONE, 8, NULL},
    {"OH", "Organism host", SEP_NEWLINE, 9, NULL},
    {"RN", "Reference number", SEP_NEWLINE, 10, NULL},
    {"RP", "Reference position", SEP_NEWLINE, 10, NULL},
    {"RC", "Reference comment(s)", SEP_NEWLINE, 10, NULL},
    {"RX", "Reference cross-reference(s)", SEP_NEWLINE, 10, NULL},
    {"RG", "Reference group", SEP_NEWLINE, 10, NULL},
    {"RA", "Reference authors", SEP_NEWLINE, 10, NULL},
    {"RT", "Reference title", SEP_NEWLINE, 10, NULL},
    {"RL", "Reference location", SEP_NEWLINE, 10, NULL},
    {"CC", "Comments or notes", SEP_NEWLINE, 11, NULL},
    {"DR", "Database cross-references", SEP_NEWLINE, 12, NULL},
    {"PE", "Protein existence", SEP_NONE, 13, UniprotKB::removeAfterFirstColon},
    {"KW", "Keywords", SEP_SPACE, 14, NULL},
    {"FT", "Feature table data", SEP_NEWLINE, 15, NULL},
    {"SQ", "Sequence header", SEP_NONE, -1, NULL},
    {"  ", "Sequence data", SEP_JOIN, 16, removeWhiteSpace},
    {"//", "Termination line", SEP_NONE, -1, NULL},
};
// Leaves out the "//" row, the 26th. A row added before it needs this count raised, or the
// sequence data row drops out of the scan.
const size_t SCANNED_ROWS = 25;
const size_t CONTENT_OFFSET = 5;
} // namespace

// The position of a name is the column number used in the prefix table, so both must change
// together. The eight reference line types share column 10, REF.
const char *UniprotKB::columnNames[] = {"ID", "AC",  "DT", "DE", "GN", "OS", "OG", "OC", "OX",
                                        "OH", "REF", "CC", "DR", "PE", "KW", "FT", "SEQ"};

UniprotKB::UniprotKB() : columnCount(COLUMN_COUNT), inEntry(false), entryReady(false) {
    // Owned by this object and freed in the destructor; copying is deleted, so no second object
    // can free the same array.
    columns = new std::ostringstream[columnCount];
}

UniprotKB::~UniprotKB() {
    delete[] columns;
}

// Without a colon, find returns npos and the whole text is kept. "1: Evidence at protein level;"
// becomes "1".
std::string UniprotKB::removeAfterFirstColon(std::string text) {
    return text.substr(0, text.find(':'));
}

bool UniprotKB::readLine(const char *line) {
    // Cleared on every call, so the columns can be fetched only between the call that returned
    // true and the next one.
    entryReady = false;
    // An ID line also restarts an entry that never reached its "//", dropping what was gathered.
    // Emptying happens here and not at "//", because the caller reads the columns after the entry
    // has closed.
    if (strncmp(line, uniprotkb_prefix[0].prefix, 2) == 0) {
        for (size_t i = 0; i < columnCount; i++) {
            columns[i].str(std::string());
            columns[i].clear();
        }
        inEntry = true;
    }
    if (inEntry) {
        for (size_t row = 0; row < SCANNED_ROWS; row++) {
            const UniprotKBLineType &type = uniprotkb_prefix[row];
            // The test for -1 comes first and keeps the SQ header line from indexing the column
            // array.
            if (type.column == -1 || strncmp(line, type.prefix, 2) != 0) {
                continue;
            }
            // Lines shorter than prefix plus three blanks carry no content.
            const std::string content =
                strnlen(line, CONTENT_OFFSET) < CONTENT_OFFSET ? std::string() : std::string(line + CONTENT_OFFSET);
            std::ostringstream &out = columns[type.column];
            // The transform sees one line at a time, so a column of several lines is joined from
            // pieces already transformed. The separator follows the last line too: DT lines a and
            // b give "a\nb\n".
            out << (type.transform != NULL ? type.transform(content) : content);
            if (type.separator == SEP_NEWLINE) {
                out << '\n';
            } else if (type.separator == SEP_SPACE) {
                out << ' ';
            }
        }
    }
    if (strncmp(line, "//", 2) == 0) {
        inEntry = false;
        entryReady = true;
        return true;
    }
    return false;
}

// Both failures return an empty string, which the caller cannot tell from an empty column except
// by the warning.
std::string UniprotKB::getColumn(size_t column) {
    if (entryReady == false) {
        Debug(Debug::WARNING) << "No UniprotKB entry ready to read!\n";
        return std::string();
    }
    if (column >= columnCount) {
        Debug(Debug::WARNING) << "Invalid column selected\n";
        return std::string();
    }
    return columns[column].str();
}
