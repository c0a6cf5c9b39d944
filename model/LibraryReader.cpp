// Key/value line parsing shared by ContextLibrary and ProfileStates.
#include "LibraryReader.h"

#include "Debug.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Blank lines and the end of the stream both give an empty string, so a caller that must tell them
// apart has to look at the stream state.
std::string LibraryReader::getline(std::stringstream &in) {
    std::string line;
    if (in.good()) {
        std::getline(in, line);
    }
    return line;
}

// The line is consumed even when it does not match, so it cannot be tested against a second id. An
// empty id matches at the end of the stream too.
bool LibraryReader::StreamStartsWith(std::stringstream &in, const char *id) {
    std::string line = getline(in);
    size_t idLen = strlen(id);
    return line.size() >= idLen && line.compare(0, idLen, id) == 0;
}

static void warnMissing(const char *message) {
    if (message != NULL) {
        Debug(Debug::WARNING) << message;
    }
}

// The search accepts the key anywhere, but the value is read at a fixed distance from the line
// start, so the key has to open the line. With key "N", the line "N", tab, "12" gives 12, since
// strtol skips the tab. Text without a number gives 0 without a warning.
int LibraryReader::ReadInt(const char *line, const char *key, const char *message) {
    if (strstr(line, key) == NULL) {
        warnMissing(message);
        return 0;
    }
    const char *value = line + strlen(key);
    return static_cast<int>(strtol(value, NULL, 10));
}

double LibraryReader::ReadDouble(const char *line, const char *key, const char *message) {
    if (strstr(line, key) == NULL) {
        warnMissing(message);
        return 0.0;
    }
    return strtod(line + strlen(key), NULL);
}

std::string LibraryReader::ReadString(const char *line, const char *key, const char *message) {
    if (strstr(line, key) == NULL) {
        warnMissing(message);
        return std::string();
    }
    // Leading white space is skipped and trailing white space stays. A key without a value gives
    // an empty string and no warning.
    const char *value = strscn(line + strlen(key));
    return value == NULL ? std::string() : std::string(value);
}

bool LibraryReader::ReadBool(const char *line, const char *key, const char *message) {
    if (strstr(line, key) == NULL) {
        warnMissing(message);
        return false;
    }
    const char *rest = line + strlen(key);
    // One 'T' or '1' anywhere after the key is enough and wins over 'F' and '0', so "10" reads as
    // true. The test is case-sensitive: "true" warns and yields false.
    if (strchr(rest, 'T') != NULL || strchr(rest, '1') != NULL) {
        return true;
    }
    if (strchr(rest, 'F') != NULL || strchr(rest, '0') != NULL) {
        return false;
    }
    warnMissing(message);
    return false;
}

const char *LibraryReader::strscn(const char *s) {
    if (s == NULL) {
        return NULL;
    }
    // isspace is undefined for negative values, hence the cast for bytes above 127.
    while (*s != '\0' && isspace(static_cast<unsigned char>(*s))) {
        s++;
    }
    return *s == '\0' ? NULL : s;
}

// With separator ',' the text "a,,b" gives "a" and "b", ",a" gives an empty token and "a", and an
// empty text gives one empty token.
std::vector<std::string> LibraryReader::tokenize(const char *s, char separator) {
    std::vector<std::string> tokens;
    std::string current;
    while (*s != '\0') {
        if (*s == separator) {
            tokens.push_back(current);
            current.clear();
            while (*s == separator) {
                s++;
            }
            continue;
        }
        current.push_back(*s);
        s++;
    }
    tokens.push_back(current);
    return tokens;
}
