// One row of the catalogue of public databases that the databases command
// lists and fetches.
#ifndef QUELMO_DATABASE_DOWNLOAD_H
#define QUELMO_DATABASE_DOWNLOAD_H

#include <cstddef>
#include <vector>

struct DatabaseDownload {
    const char *name;
    const char *description;
    const char *citation;
    const char *url;
    bool hasTaxonomy;
    int dbType; // 0 amino acid, 1 nucleotide, 2 profile
    const unsigned char *script;
    size_t scriptLength;
    struct Environment {
        const char *key;
        const char *value;
    };
    std::vector<Environment> environment;
};

#endif
