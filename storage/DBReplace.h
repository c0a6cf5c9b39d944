// Replacing a finished output by a new one. A run builds its output under a
// staging name beside the final one (NAME.unfinished, with the same
// suffixes), so that the older output of that name stays whole until the new
// one is complete; replace() then moves the new files over the old ones. The
// old type file goes first and the new one comes last, and the replacement
// mark (ReplaceMarker) stands over the whole step, so that no reader takes
// what a kill half way leaves, nor the mix a reader beside the step sees.
#ifndef QUELMO_DBREPLACE_H
#define QUELMO_DBREPLACE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace DBReplace {
// The name under which the output `name` is built.
std::string stagedName(const std::string &name);
// The name under which the index `index` of the output `data` is built: the
// staged data name's index when the index has the usual name.
std::string stagedIndexName(const std::string &data, const std::string &index);

// Moves the files of the staged output over those of the final one, both
// named by the same suffixes of their names: "" and "_h" are data files
// (one file or split files NAME.0, NAME.1, ...), a suffix ending in ".dbtype"
// is a type file, anything else one plain file. `extra` lists further
// (staged, final) files moved with the plain ones. With clear, a file the
// staged output lacks is removed from the final one, so that it describes
// the new output only. Both names are in the same directory.
void replace(const std::string &staged, const std::string &final, const std::vector<std::string> &suffixes,
             bool clear, const std::vector<std::pair<std::string, std::string>> &extra = {});
// An output of several databases under one name (final + each suffix of
// databases, such as "" and "_h", or one per column) with the further files
// of `files` (their indexes, type files, a lookup), replaced as one: every
// database is marked before the first file changes and the marks go only
// once all of them are in place. A file the staged output lacks is removed.
void replaceSet(const std::string &staged, const std::string &final, const std::vector<std::string> &databases,
                const std::vector<std::string> &files);

// A replacement by moving the files of the database source over those of
// name (mvdb): the mark names the source and its number of split data files
// (0: one data file), so that a rerun of the move knows the mark for its own
// and moves what is left.
void markMove(const std::string &source, const std::string &name, size_t splits);
// Whether name is marked by a move of source; then splits is the mark's.
bool markedByMove(const std::string &source, const std::string &name, size_t &splits);
// The plain replacement mark of name (as replace() puts it up).
void mark(const std::string &name);
void unmark(const std::string &name);

// A replacement of a database and its header database that was stopped half
// way leaves both marked. When the database is then replaced or removed by
// a command that leaves the header database alone (mvdb, a result written
// over it, rmdb), that header database is none of its versions and belongs
// to no database: it goes, its mark last. A header database marked by a
// move of its own (or not at all) stays. Call before the database's own
// mark is removed.
void dropHeaderRemnant(const std::string &name);

// The mark of the source of a move across file systems, set once the copy
// at dst is whole and before the first file of source goes: a rerun knows
// what is left of source for the remnant of that move, not for a database.
void markMovedOut(const std::string &source, const std::string &dst);
// Whether source is marked by such a move; then dst is the move's.
bool markedAsMovedOut(const std::string &source, std::string &dst);
} // namespace DBReplace

#endif
