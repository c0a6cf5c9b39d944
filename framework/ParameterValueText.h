// What the value of an option may be, in words: the refusal of a value
// names it next to the option and the text given, so that a user sees what
// to type without reading the help screen.
#ifndef QUELMO_PARAMETER_VALUE_TEXT_H
#define QUELMO_PARAMETER_VALUE_TEXT_H

#include <string>

struct QuelmoParameter;

// The accepted values of `option` ("a whole number of at least 1", "0 or 1"),
// from its pattern, else from its value type.
std::string acceptedValueText(const QuelmoParameter &option);

#endif
