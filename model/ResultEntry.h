#ifndef QUELMO_RESULT_ENTRY_H
#define QUELMO_RESULT_ENTRY_H
// The strict reader of result entries shared by every module that reads
// result lines (alignments, prefilter hits, clusters, taxonomy results): a
// line that its database type cannot hold is the corrupt-result error, never
// a hit against key 0.
#include <string>

#include "DBReader.h"

namespace ResultEntry {
// The corrupt-result error: "Corrupt result entry <entryKey> in database
// <dbName>: the line "<line, at most 64 bytes>" <reason>", exit 1.
[[noreturn]] void refuse(const char *line, unsigned int entryKey, const char *dbName, const std::string &reason);

// Ends the process with the corrupt-result error naming entry entryKey of
// dbName when a line of the entry is blank or does not start with a key of
// 32 bits, or when a whole record of its type (alignment: 10 columns or
// more; prefilter: 3) holds a number that is none or out of its range
// (positions and lengths: -1 up to INT_MAX - 1). Entries of other types are
// not looked at.
void check(const char *data, unsigned int entryKey, const char *dbName, int dbtype);

// The data of local id `id` of a result database, checked.
const char *read(DBReader<unsigned int> &results, size_t id, int thread);

// The corrupt-result error for a query key that the query database
// queryName lacks.
[[noreturn]] void refuseMissingQuery(unsigned int key, const std::string &resultName, const std::string &queryName);

// The local id of query key `key` in queries; a key that is not there ends
// the process with the corrupt-result error for entry `key` of resultName.
unsigned int queryId(DBReader<unsigned int> &queries, unsigned int key, const std::string &resultName);
} // namespace ResultEntry

#endif
