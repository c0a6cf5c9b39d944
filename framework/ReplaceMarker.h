// The mark of a database that is being replaced. A writer moves a finished
// output over an older one file by file; before its first rename or removal
// it creates NAME.unfinished.replacing and it removes that file only once the
// new type file is in place. Every reader of NAME refuses it while the mark is
// there: a run killed half way leaves a mix of old and new files, and a
// reader running beside the writer would see one. A rerun of the step that
// writes NAME replaces it again and removes the mark.
#ifndef QUELMO_REPLACEMARKER_H
#define QUELMO_REPLACEMARKER_H

#include <string>

namespace ReplaceMarker {
// The name under which the output `name` is built.
std::string stagedName(const std::string &name);
// The mark of the database (or flat output) `name`.
std::string markName(const std::string &name);
bool marked(const std::string &name);
// Ends the process with the half-replaced message when `name` is marked.
void refuseMarked(const std::string &name);
// The same message for a database found marked by a caller of its own. It
// tells a replacement under way (another process holds NAME.lock) from one
// that a stopped run left, and what to do in each case.
[[noreturn]] void failMarked(const std::string &name);
// Whether this process holds the output lock of a name itself; set by the
// output lock, so that a hold of its own is not taken for another writer's.
void setHeldHere(bool (*heldHere)(const std::string &name));
} // namespace ReplaceMarker

#endif
