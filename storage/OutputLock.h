// Exclusive ownership of an output database while it is written. Two runs
// writing the same output at once would interleave their thread files and
// leave an index into another run's data with a type file present; the second
// writer must fail before it touches anything. The lock is flock(2) on
// NAME.lock beside the data file, so it dies with its process (kill -9 leaves
// at most a stale, unlocked file). Within one process the lock is counted:
// a module may hold it around the writers that take it again.
#ifndef QUELMO_OUTPUTLOCK_H
#define QUELMO_OUTPUTLOCK_H

#include <string>

namespace OutputLock {
// Takes the lock of dataFile or ends the process with the "is being written
// by another process" error, without running exit handlers (the files under
// that name belong to the other run). A place where NAME.lock cannot be
// created is left to the writer's own open to report.
void acquire(const std::string &dataFile);
// acquire() for the outputs a workflow script puts in place: the lock's
// descriptor is kept open across exec, so the script the process becomes (and
// every step it starts) holds the lock until the last of them ends; the
// script removes NAME.lock itself once the output is in place or the run
// failed.
void acquireForScript(const std::string &dataFile);
// Drops one hold; the last one releases the lock and removes NAME.lock,
// unless files of a killed run are left under the output's staging name.
void release(const std::string &dataFile);
// For a database that is read whole (copied, linked): ends the process with
// the same error when another process holds its lock, and takes no lock
// itself, so that any number of readers may run at once.
void refuseIfBeingWritten(const std::string &dataFile);

// Files a run creates for its outputs (a writer's thread files, the copies
// and links of a database's companions): a process that ends with a failure
// (a fatal error, a handler's failed status, exit() from a library) removes
// the noted files before it drops its locks, so a failed run leaves no part
// of its outputs behind; a successful run keeps them all. Note only what this
// run itself created; a file that was there before is never noted.
void noteUnfinished(const std::string &path);
// A private scratch directory of the run: removed with everything in it.
void noteUnfinishedDirectory(const std::string &path);
// The file (or directory) is finished, moved away or removed by its owner.
void forgetUnfinished(const std::string &path);
} // namespace OutputLock

// Holds the lock of one output for a scope.
class OutputLockGuard {
  public:
    explicit OutputLockGuard(const std::string &dataFile) : name(dataFile) { OutputLock::acquire(name); }
    ~OutputLockGuard() { OutputLock::release(name); }
    OutputLockGuard(const OutputLockGuard &) = delete;
    OutputLockGuard &operator=(const OutputLockGuard &) = delete;

  private:
    std::string name;
};

#endif
