// Splitting and joining the "name.out:text" form of a substitution matrix.
#include "MatrixText.h"

#include "Util.h"

#include <cstdlib>
#include <cstring>

// Joins a matrix name and its text around a colon, and splits that form again at the first
// ".out:"; the pair split and the name-only split use the same search, so they agree on the name.
char *MatrixText::serialize(const std::string &name, const std::string &text) {
    char *out = static_cast<char *>(malloc(name.size() + text.size() + 2));
    Util::checkAllocation(out, "Could not allocate memory for the serialised matrix");
    memcpy(out, name.data(), name.size());
    out[name.size()] = ':';
    memcpy(out + name.size() + 1, text.data(), text.size());
    out[name.size() + 1 + text.size()] = '\0';
    return out;
}

size_t MatrixText::memorySize(const std::string &name, const std::string &text) {
    return name.size() + text.size() + 1;
}

std::pair<std::string, std::string> MatrixText::unserialize(const char *serialized) {
    // A null input takes the not-found path and gives two empty strings, since strstr must not see
    // null.
    const char *found = (serialized != nullptr) ? strstr(serialized, ".out:") : nullptr;
    if (found == nullptr) {
        return std::make_pair(std::string(serialized != nullptr ? serialized : ""), std::string());
    }
    // found is at the dot, so 4 more characters keep ".out": "b.out:x" gives nameLen 5 and text
    // "x".
    size_t nameLen = static_cast<size_t>(found - serialized) + 4;
    return std::make_pair(std::string(serialized, nameLen), std::string(found + 5));
}

std::string MatrixText::unserializeName(const char *serialized) {
    const char *found = (serialized != nullptr) ? strstr(serialized, ".out:") : nullptr;
    if (found == nullptr) {
        return std::string(serialized != nullptr ? serialized : "");
    }
    return std::string(serialized, static_cast<size_t>(found - serialized) + 4);
}
