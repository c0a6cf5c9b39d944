#ifndef QUELMO_RESULT_ENTRY_H
#define QUELMO_RESULT_ENTRY_H
// The strict reader of result entries shared by every module that reads
// result lines (alignments, prefilter hits, clusters, taxonomy results): a
// line that its database type cannot hold is the corrupt-result error, never
// a hit against key 0.
#include <cstdint>
#include <string>
#include <vector>

#include "AlignmentResult.h"
#include "DBReader.h"

namespace ResultEntry {
// The corrupt-result error: "Corrupt result entry <entryKey> in database
// <dbName>: the line "<line, at most 64 bytes>" <reason>", exit 1.
[[noreturn]] void refuse(const char *line, unsigned int entryKey, const char *dbName, const std::string &reason);

// Ends the process with the corrupt-result error naming entry entryKey of
// dbName when a line of the entry is blank or does not start with a key of
// 32 bits, or when a whole record of its type (alignment: 10 columns or
// more; prefilter: 3) holds a number that is none, not finite or out of its
// range (positions and lengths: -1 up to INT_MAX - 1; diagonals: 16 bits).
// With `whole`, a line too short for a whole record is refused as well.
// Entries of other types are not looked at.
void check(const char *data, unsigned int entryKey, const char *dbName, int dbtype, bool whole = false);

// Whether entries of type dbtype hold result lines that `check` reads
// (alignment, prefilter, clustering and taxonomy results).
bool holdsResultLines(int dbtype);

// The data of local id `id` of a result database, checked.
const char *read(DBReader<unsigned int> &results, size_t id, int thread, bool whole = false);

// A sequence length a record is not checked against.
constexpr size_t UnknownLength = SIZE_MAX;

// The length of the sequence of key `key` in reader, or UnknownLength when
// the reader lacks the key.
size_t lengthOf(DBReader<unsigned int> &reader, unsigned int key);

// The record forms a reader takes beyond records whose backtrace walks
// residue against residue inside the sequences' first copies (bits):
// WrappedQuery: a nucleotide query aligned with wrapped scoring is its
// doubled sequence, so its positions may run into the second copy, over a
// span of at most qLen (for readers that do not know the query to be no
// nucleotide sequence). NucleotideRuns: a translated nucleotide alignment
// (--search-type 4) of an amino-acid side with a nucleotide one counts its
// backtrace in nucleotides, three per column, every run a multiple of
// three; the amino-acid side's positions count residues (for readers that
// walk such a backtrace in residueColumns, or not at all).
enum RecordForms : unsigned int { PlainRecords = 0, WrappedQuery = 1, NucleotideRuns = 2 };

// Ends the process with the corrupt-result error when alignment record r,
// read from `line`, cannot be: an identity outside 0 to 1, an e-value that
// is negative or not finite, a length below 1, a position outside its own
// length, a length other than that of the query or target sequence it names
// (where known; a record without backtrace may hold another query length:
// the LCA search's second pass writes the best hit's region there), or a
// backtrace (as stored: plain or run-length) with a letter other than M, I
// and D, digits after its last run, or more columns than the span between
// its start and end positions (a third of them on one side, with
// NucleotideRuns).
void checkRecord(const AlignmentResult &r, const char *line, unsigned int entryKey, const char *dbName,
                 size_t queryLength = UnknownLength, size_t targetLength = UnknownLength,
                 unsigned int forms = WrappedQuery);

// Whether a record checked with NucleotideRuns counts its backtrace in
// nucleotides against an amino-acid side (more columns than a span).
bool countsNucleotides(const AlignmentResult &r);

// The plain backtrace of such a record in columns of residues: every run a
// third as long.
std::string residueColumns(const std::string &backtrace);

// One alignment result line read strictly: every column as check() reads
// it, a whole record, then checkRecord. The backtrace is expanded unless
// readCompressed.
AlignmentResult parseRecord(const char *line, bool readCompressed, unsigned int entryKey, const char *dbName,
                            size_t queryLength = UnknownLength, size_t targetLength = UnknownLength,
                            unsigned int forms = WrappedQuery);

// parseRecord for every line of one entry, appended in line order, with
// the target lengths taken from `targets` when given; a null entry appends
// nothing.
void readRecords(std::vector<AlignmentResult> &records, const char *data, bool readCompressed, unsigned int entryKey,
                 const char *dbName, size_t queryLength = UnknownLength, DBReader<unsigned int> *targets = nullptr,
                 unsigned int forms = WrappedQuery);

// The three numbers of a prefilter hit line "key score diagonal", every one
// whole and in its range (a 32-bit key and score, a 16-bit diagonal), or the
// corrupt-result error.
void parsePrefilterLine(const char *line, unsigned int entryKey, const char *dbName, unsigned int &key, int &score,
                        int &diagonal);

// An index length of 0 is corrupt: an entry holds at least its NUL. Ends the
// process with the corrupt-database error of reader for local id `id`.
void requireNul(DBReader<unsigned int> &reader, size_t id);

// The corrupt-result error for a query key that the query database
// queryName lacks.
[[noreturn]] void refuseMissingQuery(unsigned int key, const std::string &resultName, const std::string &queryName);

// The local id of query key `key` in queries; a key that is not there ends
// the process with the corrupt-result error for entry `key` of resultName.
unsigned int queryId(DBReader<unsigned int> &queries, unsigned int key, const std::string &resultName);

// The corrupt-result error for a target key, in a line of entry entryKey of
// resultName, that the target database targetName lacks.
[[noreturn]] void refuseMissingTarget(unsigned int entryKey, unsigned int key, const std::string &resultName,
                                      const std::string &targetName);

// The keys of a database, for the presence checks of target keys: one bit
// per key up to the largest when the keys are dense, else the sorted keys.
// Built from the index alone, which is released again.
class KeySet {
  public:
    KeySet(const std::string &dbName, int threads);
    // The keys of an open reader, named dbName in messages.
    KeySet(DBReader<unsigned int> &reader, const std::string &dbName);
    bool has(unsigned int key) const;
    const std::string &name() const { return dbName; }

  private:
    void fill(DBReader<unsigned int> &reader);

    std::string dbName;
    std::vector<uint64_t> bits;
    std::vector<unsigned int> sorted;
    bool dense;
};

// Ends the process with the corrupt-result error for the first line of
// local entry id of results (data as read by `read`) whose leading key the
// target database lacks. Lines of types without target keys (taxonomy
// results, untyped entries) are not looked at.
void requireTargets(DBReader<unsigned int> &results, size_t id, const char *data, const KeySet &targets);

// Ends the process with the corrupt-result error for the first entry of
// results that holds lines and whose key the query database queries (named
// queryName) lacks; an empty entry names nothing and is passed over.
void requireQueries(DBReader<unsigned int> &results, DBReader<unsigned int> &queries, const std::string &queryName);
} // namespace ResultEntry

#endif
