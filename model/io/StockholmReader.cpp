/*
 * Turns Stockholm alignments, fed line by line, into aligned FASTA text. addLine waits for the
 * format line, then collects one growing row per sequence name and an optional identifier from the
 * #=GF lines. At "//" it compares the row lengths and either writes the FASTA or reports the
 * alignment as ragged. State persists between calls, so lines must arrive in file order and
 * without line ends.
 */
#include "io/StockholmReader.h"

#include "Debug.h"

namespace {

const size_t MAX_WORDS = 255;

// Splits at runs of blanks and tabs; at most MAX_WORDS words are taken.
void splitWords(const std::string &line, std::vector<std::pair<size_t, size_t>> &words) {
    words.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && words.size() < MAX_WORDS) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) {
            i++;
        }
        if (i == n) {
            break;
        }
        size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t') {
            i++;
        }
        words.emplace_back(start, i - start);
    }
}

// Converts only the newly added part, since earlier blocks are already converted: row "ab" and
// word "c.d" give "abc-d".
void appendGapped(std::string &row, const std::string &line, std::pair<size_t, size_t> word) {
    size_t from = row.size();
    row.append(line, word.first, word.second);
    for (size_t i = from; i < row.size(); i++) {
        if (row[i] == '.') {
            row[i] = '-';
        }
    }
}

} // namespace

StockholmReader::StockholmReader(const std::string &identifierFeature)
    : identifierFeature(identifierFeature), inAlignment(false) {}

// Leaves inAlignment and ragged alone: callers reset the flag themselves, and the ragged message
// must outlive the cleanup.
void StockholmReader::clear() {
    identifier.clear();
    names.clear();
    rows.clear();
}

// Walks names, not rows, to keep the order of first appearance. Only the first record carries the
// identifier: X1 and seqA give ">X1 seqA".
void StockholmReader::toFasta(std::string &out) const {
    out.clear();
    for (size_t i = 0; i < names.size(); i++) {
        out.push_back('>');
        if (i == 0 && !identifier.empty()) {
            out.append(identifier);
            out.push_back(' ');
        }
        out.append(names[i]);
        out.push_back('\n');
        out.append(rows.at(names[i]));
        out.push_back('\n');
    }
}

// Returns OTHER, so the loss shows only in the log. Further lines are ignored until the next
// format line.
StockholmReader::LineKind StockholmReader::drop(const char *message) {
    Debug(Debug::ERROR) << message << "\n";
    clear();
    inAlignment = false;
    return OTHER;
}

StockholmReader::LineKind StockholmReader::addLine(const std::string &line, std::string &fasta) {
    if (line.empty()) {
        return OTHER;
    }
    if (!inAlignment) {
        if (line == "# STOCKHOLM 1.0") {
            inAlignment = true;
            return STARTED;
        }
        return OTHER;
    }
    if (line == "//") {
        // Every row spans every column; a row cut short or run long would
        // shift the columns of the MSA built from it.
        for (const std::string &name : names) {
            const size_t columns = rows.at(name).size();
            const size_t expected = rows.at(names[0]).size();
            if (columns != expected) {
                // The message must be built before clear(), which empties both names and rows.
                ragged = "row " + name + " has " + std::to_string(columns) + " columns, row " + names[0] + " " +
                         std::to_string(expected);
                clear();
                inAlignment = false;
                return RAGGED;
            }
        }
        // An alignment without rows passes the check above and finishes with empty FASTA text.
        toFasta(fasta);
        clear();
        inAlignment = false;
        return FINISHED;
    }
    splitWords(line, words);
    if (line[0] == '#') {
        if (line.compare(0, 4, "#=GF") != 0) {
            return OTHER;
        }
        if (words.size() < 3) {
            return drop("Invalid annotation!");
        }
        // The feature name is compared whole, so "#=GF ACX" or "#=GF IDENT"
        // do not pass for "AC" or "ID".
        if (line.compare(words[1].first, words[1].second, identifierFeature) == 0) {
            // Takes only the first word of the value; a later line with the same feature replaces
            // it.
            identifier.assign(line, words[2].first, words[2].second);
        }
        return OTHER;
    }
    if (words.size() < 2) {
        return drop("Invalid sequence!");
    }
    std::string name(line, words[0].first, words[0].second);
    auto it = rows.find(name);
    // Interleaved files repeat a name in every block. It enters names once, and later blocks
    // extend the same row.
    if (it == rows.end()) {
        names.push_back(name);
        it = rows.emplace(name, std::string()).first;
    }
    appendGapped(it->second, line, words[1]);
    return OTHER;
}
