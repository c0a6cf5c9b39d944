// Run tokens of workflow run directories (see RunOwnership.h).
#include "RunOwnership.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

#include "Debug.h"
#include "FileUtil.h"

namespace {
// claim writes the token file and exports both variables; the checks later compare that file with
// the inherited token. The names and the token length therefore have to stay the same for a
// workflow and all its steps.
const char *const TOKEN_FILE = "/.run";
const char *const DIR_VARIABLE = "QUELMO_RUN_DIR";
const char *const TOKEN_VARIABLE = "QUELMO_RUN_TOKEN";
const char *const LOCK_FILE = "/.lock";
const size_t TOKEN_BYTES = 16;

// The token text, empty when the file is missing or unreadable.
std::string readToken(const std::string &runDir) {
    const std::string path = runDir + TOKEN_FILE;
    // With O_NOFOLLOW a symlink in the token's place fails to open and reads as no token, so claim
    // replaces it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd == -1) {
        return std::string();
    }
    // One byte more than the 32 digits of a token: a longer file gives 33 characters and matches
    // nothing, instead of being cut to a valid-looking token.
    char buffer[2 * TOKEN_BYTES + 1];
    size_t length = 0;
    while (length < sizeof(buffer)) {
        const ssize_t n = read(fd, buffer + length, sizeof(buffer) - length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        length += static_cast<size_t>(n);
    }
    close(fd);
    return std::string(buffer, length);
}

// Whether one of this process's descriptors is the lock file of runDir (as
// it is now, or removed since). Without /proc this cannot be told, and the
// process counts as a step.
bool holdsLockOf(const std::string &runDir) {
    DIR *descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr) {
        return true;
    }
    const std::string lock = RunOwnership::lockFile(runDir);
    // Linux appends this suffix to the link of an open file that was unlinked, so a step still
    // counts as a holder after its run directory was removed.
    const std::string removed = lock + " (deleted)";
    bool held = false;
    const int own = dirfd(descriptors);
    for (dirent *entry = readdir(descriptors); entry != nullptr && !held; entry = readdir(descriptors)) {
        // Skips "." and ".." and the descriptor that opendir itself holds.
        if (entry->d_name[0] == '.' || atoi(entry->d_name) == own) {
            continue;
        }
        char target[PATH_MAX];
        const ssize_t length = readlinkat(own, entry->d_name, target, sizeof(target));
        // readlinkat adds no NUL and cuts silently, so a result that fills the buffer may be
        // incomplete and is passed over.
        if (length > 0 && static_cast<size_t>(length) < sizeof(target)) {
            const std::string name(target, static_cast<size_t>(length));
            held = name == lock || name == removed;
        }
    }
    closedir(descriptors);
    return held;
}

// _exit runs no exit handlers or static destructors, so none of them can delete files by name;
// buffered output has to be flushed by hand first.
void flushAndLeave() {
    std::cerr.flush();
    fflush(stderr);
    std::cout.flush();
    fflush(stdout);
    _exit(EXIT_FAILURE);
}

// A word no earlier directory of this name can have had.
std::string makeToken(const std::string &runDir) {
    unsigned char bytes[TOKEN_BYTES];
    FILE *random = fopen("/dev/urandom", "rb");
    if (random == nullptr || fread(bytes, 1, sizeof(bytes), random) != sizeof(bytes)) {
        Debug(Debug::ERROR) << "Could not read /dev/urandom for the run token of " << runDir << "!\n";
        EXIT(EXIT_FAILURE);
    }
    fclose(random);
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // High nibble first: byte 0x3f becomes "3f", and 16 bytes give 32 digits.
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}
} // namespace

// A token of full length is kept, so claiming an existing directory again leaves its earlier steps
// valid. Only the length is tested, not the digits.
void RunOwnership::claim(const std::string &runDir) {
    std::string token = readToken(runDir);
    if (token.size() != 2 * TOKEN_BYTES) {
        token = makeToken(runDir);
        const std::string path = runDir + TOKEN_FILE;
        if (FileUtil::symlinkExists(path)) {
            FileUtil::remove(path.c_str());
        }
        FileUtil::writeNewFile(path, token.data(), token.size());
    }
    // Steps may change their working directory: the path is absolute.
    setenv(DIR_VARIABLE, FileUtil::getRealPathFromSymLink(runDir).c_str(), 1);
    // The final 1 overwrites values inherited from an enclosing run, so steps started from here
    // check against this directory.
    setenv(TOKEN_VARIABLE, token.c_str(), 1);
}

std::string RunOwnership::lockFile(const std::string &runDir) {
    return runDir + LOCK_FILE;
}

void RunOwnership::checkStillCurrent() {
    const char *runDir = getenv(DIR_VARIABLE);
    const char *token = getenv(TOKEN_VARIABLE);
    if (runDir == nullptr || token == nullptr || runDir[0] == '\0') {
        return;
    }
    // A missing or unreadable file reads as empty and so differs from an exported token, just as a
    // new token does.
    if (readToken(runDir) == token) {
        return;
    }
    Debug(Debug::ERROR) << "The run directory " << runDir
                        << " of this step was removed or made anew by another run since this run started; the "
                           "step stops without writing its output\n";
    flushAndLeave();
}

void RunOwnership::checkAtStart(bool startsOwnRun) {
    const char *runDir = getenv(DIR_VARIABLE);
    const char *token = getenv(TOKEN_VARIABLE);
    // The descriptor scan comes last and runs only on a token mismatch. A lock holder with a
    // mismatch is a real step of a lost run, and checkStillCurrent ends it.
    if (runDir == nullptr || token == nullptr || runDir[0] == '\0' || readToken(runDir) == token ||
        holdsLockOf(runDir)) {
        checkStillCurrent();
        return;
    }
    if (startsOwnRun) {
        // Both go together, so later checks in this process and its children see no run until
        // claim sets new values.
        unsetenv(DIR_VARIABLE);
        unsetenv(TOKEN_VARIABLE);
        return;
    }
    Debug(Debug::ERROR) << DIR_VARIABLE << " (" << runDir << ") and " << TOKEN_VARIABLE
                        << " are set, but they name no current run of which this process is a step: a workflow "
                           "sets them for its own steps only. Unset "
                        << DIR_VARIABLE << " and " << TOKEN_VARIABLE << " to run a module by hand\n";
    flushAndLeave();
}
