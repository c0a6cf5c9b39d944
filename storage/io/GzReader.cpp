// GzReader: lines of any length assembled from 4095-byte fgets/gzgets pieces.
#include "io/GzReader.h"

#include <cstring>

// The suffix test is case sensitive, so "x.GZ" is opened as plain text. Only the handle that
// matches kind is ever set.
GzReader::GzReader(const std::string &filename) : kind(KIND_PLAIN), failed(false), file(NULL), gz(NULL) {
    size_t n = filename.size();
    if (n >= 3 && filename.compare(n - 3, 3, ".gz") == 0) {
        kind = KIND_GZIP;
        gz = gzopen(filename.c_str(), "r");
        failed = (gz == NULL);
    } else {
        file = fopen(filename.c_str(), "r");
        failed = (file == NULL);
    }
}

GzReader::~GzReader() {
    if (kind == KIND_PLAIN && file != NULL) {
        fclose(file);
    }
    if (kind == KIND_GZIP && gz != NULL) {
        gzclose(gz);
    }
}

bool GzReader::getline(std::string &line) {
    line.clear();
    if (failed) {
        return false;
    }
    char buffer[4096];
    while (true) {
        char *got = (kind == KIND_GZIP) ? gzgets(gz, buffer, sizeof(buffer)) : fgets(buffer, sizeof(buffer), file);
        if (got == NULL) {
            // A last line without a line feed is still returned as a line; the call after it then
            // gives false.
            return !line.empty();
        }
        // A NUL ends the piece early: the rest of the piece is dropped.
        size_t len = strlen(buffer);
        const char *newline = static_cast<const char *>(memchr(buffer, '\n', len));
        if (newline != NULL) {
            line.append(buffer, newline - buffer);
            return true;
        }
        // No line feed yet, so the line goes on: 5000 characters arrive as 4095, then 905 with the
        // line feed.
        line.append(buffer, len);
    }
}
