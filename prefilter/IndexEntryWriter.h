// Entries of the precomputed indexes (<db>.idx, <db>.linidx): one logged,
// page-aligned entry; a whole database as its serialised index plus all data
// files; and index lines that let a second key share the bytes of a database
// already written.
#ifndef QUELMO_INDEX_ENTRY_WRITER_H
#define QUELMO_INDEX_ENTRY_WRITER_H

#include <cstddef>
#include <utility>

#include "DBReader.h"
#include "DBWriter.h"

namespace IndexEntryWriter {

// Logs "Write NAME (KEY)", writes the entry and pads to the next page.
void writeEntry(DBWriter &writer, unsigned int key, const char *name, const void *data, size_t size,
                unsigned int thread);
// Serialized index then all data files as one entry; returns the offsets of
// both entries in the thread's file.
std::pair<size_t, size_t> writeDatabase(DBWriter &writer, DBReader<unsigned int> *reader, unsigned int indexKey,
                                        const char *indexName, unsigned int dataKey, const char *dataName,
                                        unsigned int thread);
// Index lines only: indexKey and dataKey point at a database written by writeDatabase.
void writeAlias(DBWriter &writer, DBReader<unsigned int> *reader, std::pair<size_t, size_t> offsets,
                unsigned int indexKey, unsigned int dataKey, unsigned int thread);

} // namespace IndexEntryWriter

#endif
