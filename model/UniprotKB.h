// Line-by-line reader of UniProtKB flat files. Every line of an entry is routed by
// its two-letter prefix into one of 17 text columns; when the "//" line closes the
// entry the caller fetches the columns it wants. The knowledge-base conversion
// module feeds it plain or gzip-compressed files and keys entries by accession.
#ifndef QUELMO_UNIPROTKB_H
#define QUELMO_UNIPROTKB_H

#include <cstddef>
#include <sstream>
#include <string>

struct UniprotKBLineType {
    char prefix[3];
    const char *description;
    // What follows each line's text in its column: 1 a newline, 2 a space, 0 or 3 nothing.
    int separator;
    // Target column, -1 for lines that are not stored.
    int column;
    std::string (*transform)(std::string);
};

class UniprotKB {
  public:
    static const char *columnNames[];
    static constexpr size_t COLUMN_COUNT = 17;

    UniprotKB();
    ~UniprotKB();

    // Consumes one line without its line end; true when it ended an entry.
    bool readLine(const char *line);

    // Text of a column of the entry the last readLine finished.
    std::string getColumn(size_t column);

    size_t getColumnCount() const { return columnCount; }

    // True between an entry's ID line and its "//" line: at the end of a
    // file, the file was cut inside its last entry.
    bool insideEntry() const { return inEntry; }
    // Forgets an unfinished entry, so that the next file starts afresh.
    void discardEntry() { inEntry = false; }

    static std::string removeAfterFirstColon(std::string text);

  private:
    UniprotKB(const UniprotKB &) = delete;
    UniprotKB &operator=(const UniprotKB &) = delete;

    size_t columnCount;
    bool inEntry;
    bool entryReady;
    std::ostringstream *columns;
};

#endif
