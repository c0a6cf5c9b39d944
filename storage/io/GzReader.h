// Line reader for text files that may be gzip-compressed.
//
// The file name alone decides the decoder: a name ending in ".gz" is read
// through zlib, anything else through stdio. convertmsa reads Stockholm files
// with it and convertkb UniProtKB flat files; one thread reads sequentially.
// The reader never prints: callers test `failed` and word their own message.
#ifndef QUELMO_GZ_READER_H
#define QUELMO_GZ_READER_H

#include <cstdio>
#include <string>

#include <zlib.h>

class GzReader {
  public:
    explicit GzReader(const std::string &filename);
    ~GzReader();

    GzReader(const GzReader &) = delete;
    GzReader &operator=(const GzReader &) = delete;

    // Next line without its line feed (a carriage return stays); false at
    // the end of the file and at once when opening failed.
    bool getline(std::string &line);

    int kind;
    bool failed;
    FILE *file;
    gzFile gz;

    static constexpr int KIND_PLAIN = 0;
    static constexpr int KIND_GZIP = 1;
};

#endif
