// A flat output that a module writes itself (FASTA, a report, key lists, a tar
// archive). A regular file is written under its staging name beside it
// (NAME.unfinished) and renamed over the older NAME only once it is whole, as
// the database writer and the workflows place theirs: a full disk or a kill
// half way leaves the older file as it was. The output lock (NAME.lock) is
// held from construction to place(), so a second writer stops before it
// changes anything. A name that is not a regular file (a link, a FIFO, a
// device, or one of the process's own descriptors such as /dev/stdout) is
// written through, without a lock, as before.
#ifndef QUELMO_FLATOUTPUTFILE_H
#define QUELMO_FLATOUTPUTFILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class FlatOutputFile {
  public:
    // Takes the lock; ends the process when path is a directory. Nothing is
    // created yet, so a module may take it before it reads its inputs.
    explicit FlatOutputFile(const std::string &path);
    ~FlatOutputFile();
    FlatOutputFile(const FlatOutputFile &) = delete;
    FlatOutputFile &operator=(const FlatOutputFile &) = delete;

    // The name the bytes go to: the staging name, or path itself when it is
    // written through.
    const std::string &writtenName() const { return written; }
    // A stream on writtenName() (created, truncated), or the end of the
    // process with the cause.
    FILE *open();
    // A descriptor on writtenName(), -1 with errno set on failure; for
    // writers that wrap it themselves (gzip). The caller closes it.
    int openDescriptor();
    // Flushes and closes the stream from open() (a failed write or close ends
    // the process with the cause), then place().
    void close(FILE *stream);
    // The caller closed what it wrote without error: the staged file takes
    // the place of the older output and the lock goes.
    void place();
    // place() for several outputs of one run that belong together (the key
    // lists of one comparison): while they are renamed one after the other
    // each carries its replacement mark (NAME.unfinished.replacing), so that
    // a half-placed set is told from a whole one, and a rerun finishes it.
    static void placeTogether(const std::vector<FlatOutputFile *> &outputs);

  private:
    void moveIntoPlace();
    void unlock();
    // Notes the staged file as this run's and remembers which file it is.
    void opened(int fd);

    std::string path;
    std::string written;
    bool staged;
    bool locked;
    bool made;
    // The staged file as opened: someone who moved it away meanwhile must
    // not have another file renamed into place.
    uint64_t device;
    uint64_t inode;
};

#endif
