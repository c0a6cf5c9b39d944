// The padded target database in the form the GPU library takes it in place:
// the first mapped data file, the offset of every local id followed by the end
// of the data, and the residue count of every local id (index length - 2).
// Shared by the in-process GPU filter and the gpuserver.
#ifndef QUELMO_GPUTARGETARRAYS_H
#define QUELMO_GPUTARGETARRAYS_H

#include "DBReader.h"

#include <cstddef>
#include <string>
#include <vector>

struct GpuTargetArrays {
    char *data = nullptr;
    size_t dataBytes = 0;
    std::vector<size_t> offsets;
    std::vector<int> lengths;

    size_t count() const { return lengths.size(); }
    // The longest target: the last, the database being sorted by length.
    int longest() const { return lengths.empty() ? 0 : lengths.back(); }
};

// Builds the arrays of a padded database. Every entry must lie inside the first
// data file and the entries must come in ascending length, as the library
// reads them without a check; returns what is wrong, or an empty text.
std::string buildGpuTargetArrays(DBReader<unsigned int> &reader, GpuTargetArrays &arrays);

// Ends the process unless the database at path (as given, perhaps its
// index "db.idx") is padded; the message names the command that makes the
// padded form of the sequence database, with its directory, to run as shown.
void requirePaddedDatabase(const std::string &path, const DBReader<unsigned int> &reader);

#endif
