// Stockholm alignments (e.g. a Pfam release) read line by line: the rows of
// each alignment are collected by name in first-appearance order, blocks
// joined, '.' written as '-', and handed out as aligned FASTA text whose first
// header starts with the alignment's identifier when it has one. Only the
// alignment being read is held in memory.
#ifndef QUELMO_STOCKHOLM_READER_H
#define QUELMO_STOCKHOLM_READER_H

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class StockholmReader {
  public:
    enum LineKind {
        OTHER,    // outside an alignment, inside one, or a malformed line that ends it
        STARTED,  // "# STOCKHOLM 1.0" began an alignment
        FINISHED, // "//" ended one: its FASTA text is in the output argument
        RAGGED,   // "//" ended one whose rows differ in length: see raggedRow()
    };

    // The "#=GF" feature that carries the identifier, e.g. "ID" or "AC".
    explicit StockholmReader(const std::string &identifierFeature);

    // One line without its line feed. A malformed line inside an alignment
    // (an annotation or row with too few words) is reported at error level
    // and drops the alignment read so far.
    LineKind addLine(const std::string &line, std::string &fasta);

    // True between "# STOCKHOLM 1.0" and "//": at the end of the input, the
    // file was cut inside its last alignment.
    bool insideAlignment() const { return inAlignment; }

    // After RAGGED: which row's column count differs from the first row's,
    // e.g. "row b has 9 columns, row a 10".
    const std::string &raggedRow() const { return ragged; }

  private:
    void clear();
    // Reports a malformed line and forgets the alignment read so far.
    LineKind drop(const char *message);
    void toFasta(std::string &out) const;

    std::string identifierFeature;
    bool inAlignment;
    std::string identifier;
    std::vector<std::string> names;
    std::unordered_map<std::string, std::string> rows;
    std::vector<std::pair<size_t, size_t>> words;
    std::string ragged;
};

#endif
