// Scratch directories for the unit tests: made under $TMPDIR (or /tmp) and
// removed with their content when their owner goes away. A death test's child
// ends through exit() or quick_exit() without running the destructors of the
// test's objects, so every process also removes, at its end, the directories
// it made and still holds. Only the process that made a directory removes it:
// a child forked by a death test shares its parent's objects and must leave
// them alone.
#ifndef QUELMO_TEST_SCRATCHDIR_H
#define QUELMO_TEST_SCRATCHDIR_H

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace testscratch {

struct LiveDirs {
    std::mutex mutex;
    std::map<std::string, pid_t> owners;
};

// Never destroyed: it is still used by exit handlers and static destructors.
inline LiveDirs &liveDirs() {
    static LiveDirs *dirs = new LiveDirs;
    return *dirs;
}

// Tests make files and directories read-only to test refusals.
inline void removeTree(const std::string &dir) {
    const int rc = std::system(("chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'").c_str());
    (void)rc;
}

inline void removeLeftovers() {
    LiveDirs &dirs = liveDirs();
    std::lock_guard<std::mutex> lock(dirs.mutex);
    for (const auto &entry : dirs.owners) {
        if (entry.second == getpid()) {
            removeTree(entry.first);
        }
    }
    dirs.owners.clear();
}

inline std::string tmpRoot() {
    const char *t = getenv("TMPDIR");
    return (t != nullptr && *t != '\0') ? std::string(t) : std::string("/tmp");
}

class ScratchDir {
  public:
    explicit ScratchDir(const std::string &prefix = "quelmo-test") {
        std::string pattern = tmpRoot() + "/" + prefix + "-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            return;
        }
        dir = pattern;
        owner = getpid();
        // quick_exit as well: a process that ends while other threads run
        // (an OpenMP pool) leaves through it, past the atexit handlers.
        static const bool handlerSet = (atexit(removeLeftovers), at_quick_exit(removeLeftovers), true);
        (void)handlerSet;
        LiveDirs &dirs = liveDirs();
        std::lock_guard<std::mutex> lock(dirs.mutex);
        dirs.owners[dir] = owner;
    }
    ~ScratchDir() {
        if (dir.empty() || owner != getpid()) {
            return;
        }
        removeTree(dir);
        LiveDirs &dirs = liveDirs();
        std::lock_guard<std::mutex> lock(dirs.mutex);
        dirs.owners.erase(dir);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // Empty when the directory could not be made.
    const std::string &path() const { return dir; }
    std::string file(const std::string &name) const { return dir + "/" + name; }

  private:
    std::string dir;
    pid_t owner = 0;
};

// One directory for the whole process, for tests that only need file names.
inline const ScratchDir &processDir() {
    static const ScratchDir dir("quelmo-unit");
    return dir;
}

} // namespace testscratch

#endif
