#ifndef QUELMO_MATRIX_TEXT_H
#define QUELMO_MATRIX_TEXT_H
// The serialised form of a substitution matrix, "name.out:text", travels in
// option values and in precomputed index files. Option parsing and help need
// to split it without building a matrix, so the string handling lives here
// and BaseMatrix forwards to it.
#include <cstddef>
#include <string>
#include <utility>

namespace MatrixText {
// name + ":" + text + NUL, allocated with malloc; the caller frees it.
char *serialize(const std::string &name, const std::string &text);
size_t memorySize(const std::string &name, const std::string &text);
// Splits at the first ".out:": (name through ".out", text after the colon);
// without one, the whole value is the name and the text is empty.
std::pair<std::string, std::string> unserialize(const char *serialized);
std::string unserializeName(const char *serialized);
} // namespace MatrixText

#endif
