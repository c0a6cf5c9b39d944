// Line reader for the built-in state libraries (the CRF context library and the
// profile-state libraries). Both texts are line oriented: a key word, a tab and a
// value, or a row of tab-separated numbers. The reader keeps no state, so one
// instance can serve any number of texts and threads.
#ifndef QUELMO_LIBRARY_READER_H
#define QUELMO_LIBRARY_READER_H

#include <sstream>
#include <string>
#include <vector>

class LibraryReader {
  public:
    // Next line without its line feed; empty once the stream left its good state.
    std::string getline(std::stringstream &in);

    // Consumes one line and tells whether it starts with id.
    bool StreamStartsWith(std::stringstream &in, const char *id);

    // Key/value readers: the value is taken strlen(key) characters into the line.
    // A missing key prints message (when not null) as a warning and yields the zero value.
    int ReadInt(const char *line, const char *key, const char *message);
    double ReadDouble(const char *line, const char *key, const char *message);
    std::string ReadString(const char *line, const char *key, const char *message);
    bool ReadBool(const char *line, const char *key, const char *message);

    // First non-space character of s, null for a null s or when only spaces remain.
    const char *strscn(const char *s);

    // Splits at runs of separator; empty tokens survive at the ends.
    std::vector<std::string> tokenize(const char *s, char separator);
};

#endif
