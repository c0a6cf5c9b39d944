// Small checks and text helpers shared by the database utility modules.
#ifndef QUELMO_MODULECHECKS_H
#define QUELMO_MODULECHECKS_H

#include <cstddef>
#include <string>
#include <vector>

#include "DBReader.h"

namespace ModuleChecks {
// Ends the process when the output names one of the inputs (the same name,
// or data or index files that are the same file): writing would destroy
// the input while it is read.
void refuseOutputOverInputs(const std::string &output, const std::vector<std::string> &inputs);

// The characters of a line before its first TAB, LF, blank or NUL.
std::string firstField(const char *line);

// The leading decimal digits of a field as a key (no digits give 0); false
// when they do not fit into 32 bits.
bool leadingKey(const std::string &field, unsigned int &key);

// A field that is a whole database key: one or more digits, nothing else, at
// most 4294967295. False for text, signs, empty fields and wider numbers.
bool wholeKey(const std::string &field, unsigned int &key);
// Bytes of an entry without its terminating NUL, from its stored length.
inline size_t withoutNul(size_t storedLength) {
    return storedLength > 0 ? storedLength - 1 : 0;
}
// The id of key in other, a database that goes with driver (its header
// database, say). A key that other lacks means the two do not belong
// together: that is said first, then the reader's own out-of-range error
// ends the process at the first use of the id.
size_t partnerId(DBReader<unsigned int> &other, unsigned int key, const std::string &driver);
// Makes each thread's text buffer for ParallelEntries::run, with room
// reserved up front.
struct TextBuffer {
    size_t reserve;
    std::string operator()(unsigned int) const {
        std::string text;
        text.reserve(reserve);
        return text;
    }
};
} // namespace ModuleChecks

#endif
