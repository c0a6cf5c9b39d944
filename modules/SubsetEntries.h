// Subset and re-keyed databases (createsubdb, renamedbkeys): entries of an
// input written under a key, either as copies of their stored bytes or, in
// index mode, as index lines that point into the input's data, whose data
// files are then linked under the output name.
#ifndef QUELMO_SUBSETENTRIES_H
#define QUELMO_SUBSETENTRIES_H

#include <string>

#include "DBReader.h"
#include "DBWriter.h"

namespace SubsetEntries {
constexpr int CopyData = 0;
constexpr int IndexOnly = 1;

// Entry id of reader under key on writer slot 0. A compressed entry is copied
// in its stored framing, so nothing is decoded or encoded again; the index
// line keeps the input's stored length.
void write(DBReader<unsigned int> &reader, size_t id, DBWriter &writer, unsigned int key, int mode);

// After the writer closed: in index mode the writer's empty data file is
// replaced by links to the input's data files; then the output gets the
// input's full type word.
void finish(DBReader<unsigned int> &reader, const std::string &input, const std::string &output, int mode);
} // namespace SubsetEntries

#endif
