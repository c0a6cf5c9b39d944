// Run directories and the hand-over of a workflow command to its script.
#include "WorkflowRun.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Command.h"
#include "Debug.h"
#include "EmbeddedScripts.h"
#include "FileUtil.h"
#include "OutputLock.h"
#include "Parameters.h"
#include "RunOwnership.h"
#include "Util.h"

namespace {
const char *const HASH_RECORD = ".hash";
// The record is written under this name and renamed: a run stopped or out of
// room while it writes leaves no cut record that would pass for another run's.
const char *const HASH_STAGING = ".hash.new";
// A run killed a moment ago may still have steps that are exiting and hold
// the lock: a rerun waits this long for them before it refuses.
const int LOCK_WAIT_SECONDS = 5;

// The recorded hash, empty when there is none. A record that is no regular
// file (a FIFO would hold the open or the read forever, a link names
// something else) is refused at once, as every other damaged record is.
std::string readRecord(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return std::string();
    }
    // Looked at before the open, and the opened file once more: it may have
    // been swapped in between.
    int fd = -1;
    if (S_ISREG(st.st_mode)) {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd == -1 && errno != ELOOP) {
            return std::string();
        }
    }
    if (fd == -1 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd != -1) {
            close(fd);
        }
        Debug(Debug::ERROR) << "The hash record " << path
                            << " of the run directory is not a regular file. Remove it or choose another "
                               "temporary directory.\n";
        EXIT(EXIT_FAILURE);
    }
    char buffer[64];
    ssize_t length;
    do {
        length = read(fd, buffer, sizeof(buffer) - 1);
    } while (length < 0 && errno == EINTR);
    close(fd);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// Nothing in it but, at most, a record that was never completed (an empty
// one is what earlier versions left on a full disk) and the lock file, which
// holds no data (a wait for a killed run's steps makes one).
bool holdsNothingYet(const std::string &path) {
    const std::string lock = FileUtil::baseName(RunOwnership::lockFile(path));
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool empty = true;
    for (struct dirent *entry = readdir(dir); entry != nullptr && empty; entry = readdir(dir)) {
        const char *name = entry->d_name;
        empty = strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strcmp(name, HASH_RECORD) == 0 ||
                strcmp(name, HASH_STAGING) == 0 || name == lock;
    }
    closedir(dir);
    return empty;
}

bool writeAll(const std::string &path, const std::string &text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd == -1) {
        return false;
    }
    const ssize_t written = write(fd, text.data(), text.size());
    int err = written < 0 ? errno : ENOSPC;
    bool ok = written >= 0 && static_cast<size_t>(written) == text.size();
    if (close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    errno = err;
    return ok;
}

// A directory that gets no record is this run's own and holds nothing else:
// it is removed again, so that a rerun with room takes its name afresh.
void recordHash(const std::string &runDir, const std::string &hash) {
    const std::string record = runDir + "/" + HASH_RECORD;
    if (readRecord(record) == hash) {
        return;
    }
    const std::string staging = runDir + "/" + HASH_STAGING;
    unlink(staging.c_str());
    if (writeAll(staging, hash) && rename(staging.c_str(), record.c_str()) == 0) {
        return;
    }
    const int err = errno;
    unlink(staging.c_str());
    unlink(record.c_str());
    rmdir(runDir.c_str());
    Debug(Debug::ERROR) << "Error writing file " << record << ": " << strerror(err) << "\n";
    EXIT(EXIT_FAILURE);
}

// A directory may only be taken over when it is a run directory made for
// this hash: anything else (a link planted as `latest`, a user's directory of
// that name) would get scripts written and files deleted in it.
void checkRecordedHash(const std::string &runDir, const std::string &hash) {
    if (!FileUtil::symlinkExists(runDir)) {
        return;
    }
    FileUtil::checkPrivateDirectory(runDir);
    const std::string recorded = readRecord(runDir + "/" + HASH_RECORD);
    // A private directory with nothing in it yet is one whose run was
    // stopped before it recorded its hash: nothing in it is anyone's, so it
    // is taken.
    if (recorded.empty() && holdsNothingYet(runDir)) {
        return;
    }
    if (recorded != hash) {
        Debug(Debug::ERROR) << "Run directory " << runDir << " was not made for this run (its recorded hash "
                            << (recorded.empty() ? std::string("is missing") : "is " + recorded)
                            << "). Remove it or choose another temporary directory.\n";
        EXIT(EXIT_FAILURE);
    }
}

// The lock lives as long as this descriptor: it is kept open on purpose and
// not closed on exec, so the script and every step inherit it and the lock
// goes away only when the last of them ends.
void lockRunDirectory(const std::string &runDir) {
    const std::string lockPath = RunOwnership::lockFile(runDir);
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (fd == -1) {
        const int error = errno;
        Debug(Debug::ERROR) << "Could not write file " << lockPath << ": " << strerror(error) << "!\n";
        EXIT(EXIT_FAILURE);
    }
    const int pollsPerSecond = 10;
    for (int poll = 0;; ++poll) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            Debug(Debug::ERROR) << "Could not lock " << lockPath << "!\n";
            EXIT(EXIT_FAILURE);
        }
        if (poll == LOCK_WAIT_SECONDS * pollsPerSecond) {
            Debug(Debug::ERROR) << "Run directory " << runDir << " is in use by another run.\n";
            EXIT(EXIT_FAILURE);
        }
        if (poll == 0) {
            Debug(Debug::WARNING) << "Run directory " << runDir << " is in use by another run; waiting up to "
                                  << LOCK_WAIT_SECONDS << " s for it to end.\n";
        }
        usleep(1000000 / pollsPerSecond);
    }
}
} // namespace

std::string WorkflowRun::prepareRunDirectory(Parameters &par, const Command &command,
                                             const std::vector<QuelmoParameter *> &options,
                                             const std::string &tmpBase) {
    std::string hash;
    if (par.forceReuse) {
        hash = FileUtil::getHashFromSymLink(tmpBase + "/latest");
    } else {
        hash = SSTR(par.hashParameter(command.dbArguments, par.positionalArgs, options));
    }
    checkRecordedHash(tmpBase + "/" + hash, hash);
    const std::string runDir = FileUtil::createTemporaryDirectory(tmpBase, hash);
    recordHash(runDir, hash);
    lockRunDirectory(runDir);
    RunOwnership::claim(runDir);
    return runDir;
}

void WorkflowRun::lockFlatOutputs(CommandCaller &caller, const std::vector<std::string> &outputs) {
    std::string held;
    for (const std::string &output : outputs) {
        // Written through (a link, a device): not staged, so not locked. A
        // directory or a file of the user's under the staging name is left
        // to the script, which refuses it before its first step; a lock file
        // made beside the user's file would pass it off as a killed run's.
        if (FileUtil::writtenThrough(output.c_str()) ||
            !Parameters::outputClash(output, std::vector<std::string>(), false, false).empty()) {
            continue;
        }
        OutputLock::acquireForScript(output);
        // The script reads the names one a line; one with a line break in
        // it keeps its lock file after a failure rather than being misread.
        if (output.find('\n') == std::string::npos) {
            held += output + "\n";
        }
    }
    caller.addVariable("LOCKED_OUTPUTS", held);
    caller.addVariable("LOCKED_OUTPUTS_PID", SSTR(getpid()));
}

std::string WorkflowRun::prepareRunDirectoryLast(Parameters &par, const Command &command,
                                                 const std::vector<QuelmoParameter *> &options) {
    std::string &last = par.positionalArgs.back();
    last = prepareRunDirectory(par, command, options, last);
    return last;
}

std::string WorkflowRun::withPrelude(const unsigned char *script, size_t length) {
    const EmbeddedScript &prelude = EmbeddedScripts::prelude();
    const std::string text(reinterpret_cast<const char *>(script), length);
    // The shared functions go right after the first line: the interpreter
    // line stays first, and they are defined before the script's first
    // command.
    const size_t firstLineEnd = text.find('\n');
    const size_t split = firstLineEnd == std::string::npos ? text.size() : firstLineEnd + 1;
    std::string written = text.substr(0, split);
    if (firstLineEnd == std::string::npos) {
        written += '\n';
    }
    written.append(reinterpret_cast<const char *>(prelude.text), prelude.length);
    written.append(text, split, std::string::npos);
    return written;
}

std::string WorkflowRun::scriptText(const std::string &name) {
    const EmbeddedScript &script = EmbeddedScripts::get(name);
    return withPrelude(script.text, script.length);
}

std::string WorkflowRun::writeScript(const std::string &runDir, const std::string &name) {
    const std::string text = scriptText(name);
    const std::string path = runDir + "/" + name;
    // A fresh file: a link planted under the script's name must not make
    // the run overwrite (and then execute) the file it points to.
    FileUtil::writeNewFile(path, text.data(), text.size());
    return path;
}

void WorkflowRun::runScript(CommandCaller &caller, const std::string &runDir, const std::string &name,
                            const std::vector<std::string> &args) {
    const std::string path = writeScript(runDir, name);
    caller.execProgram(path.c_str(), args);
}

std::string WorkflowRun::alignmentParameters(Parameters &par) {
    if (par.alignmentMode == 4) {
        const int rescoreMode = par.rescoreMode;
        par.rescoreMode = 2;
        std::string text = par.createParameterString(par.rescorediagonal);
        par.rescoreMode = rescoreMode;
        return text;
    }
    return par.createParameterString(par.align);
}

std::string WorkflowRun::offsetParameters(Parameters &par, bool paths) {
    return par.createParameterString(paths ? par.offsetalignment
                                           : Parameters::removeParameter(par.offsetalignment, par.PARAM_A));
}

void WorkflowRun::linkInputByDefault(CommandCaller &caller, Parameters &par, bool createdbModeGiven) {
    const bool linking = par.createdbMode == 1;
    caller.addSwitch("LINK_INPUT_BY_DEFAULT", linking && !createdbModeGiven);
    if (linking && !par.PARAM_SHUFFLE.wasSet) {
        par.shuffle = false;
    }
}

void WorkflowRun::exportCommonVariables(CommandCaller &caller, Parameters &par) {
    caller.addSwitch("REMOVE_TMP", par.removeTmpFiles);
    caller.addVariable("RUNNER", par.mpiRunner);
    caller.addVariable("VERBOSITY", par.createParameterString(par.onlyVerbosity));
    caller.addVariable("VERBOSITY_PAR", par.createParameterString(par.onlyVerbosity));
    caller.addVariable("THREADS_PAR", par.createParameterString(par.threadsAndVerbosity));
    caller.addVariable("VERB_COMP_PAR", par.createParameterString(par.verbosityAndCompression));
    caller.addVariable("THREADS_COMP_PAR", par.createParameterString(par.threadsAndCompression));
}

void WorkflowRun::markExpertLists(std::initializer_list<const std::vector<QuelmoParameter *> *> lists) {
    for (const std::vector<QuelmoParameter *> *list : lists) {
        for (QuelmoParameter *option : *list) {
            option->addCategory(Parameters::CAT_EXPERT);
        }
    }
}

void WorkflowRun::clearCommonExpert(Parameters &par) {
    par.PARAM_COMPRESSED.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_V.removeCategory(Parameters::CAT_EXPERT);
    par.PARAM_THREADS.removeCategory(Parameters::CAT_EXPERT);
}
