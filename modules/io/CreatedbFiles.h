// File-level helpers of createdb that work in streaming fashion, so the
// command's memory does not grow with the number of records: per-group lookup
// parts assembled into the final .lookup, the renumbering of an index in file
// order, and the removal of everything a failed run wrote.
#ifndef QUELMO_CREATEDB_FILES_H
#define QUELMO_CREATEDB_FILES_H

#include <cstdio>
#include <string>
#include <vector>

// One part file per group holding "accession TAB file number" lines in write
// order; the keys are added when the parts are joined in group order. With a
// single group the keys are known while writing, so the one part is written
// with them and becomes the lookup by renaming.
class LookupParts {
  public:
    LookupParts(const std::string &lookupPath, size_t groups);
    ~LookupParts();

    void open();
    // Groups may be filled by different threads, each group by one.
    void add(size_t group, unsigned int key, const char *accession, size_t accessionLength, size_t fileNumber);
    void add(size_t group, unsigned int key, const std::string &accession, size_t fileNumber) {
        add(group, key, accession.data(), accession.size(), fileNumber);
    }
    // Writes the lookup file: line k of the joined parts gets key firstKey + k.
    // Parts are removed afterwards.
    void assemble(unsigned int firstKey);
    // Closes and deletes the part files without writing a lookup.
    void discard();

  private:
    std::string partName(size_t group) const;

    std::string lookupPath;
    std::vector<FILE *> parts;
    std::vector<std::string> lines; // one line buffer per group
};

// Rewrites an index with keys 0 ... n-1 in the order of its lines (offsets and
// lengths unchanged), streaming it through a temporary file.
void renumberIndexInFileOrder(const std::string &indexPath);

// Deletes the files a database name may have been given by an unfinished run:
// split or single data files, index, type file, lookup and source.
void removeUnfinishedDb(const std::string &name);

#endif
