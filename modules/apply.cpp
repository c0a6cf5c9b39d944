// apply: runs an outside program once per entry, the entry on its standard
// input, its standard output becoming the entry of the same key in the
// output. One worker process per --threads writes its own part database; the
// parent merges them. The program is started from an argument vector with
// posix_spawnp, never through a shell, and QUELMO_ENTRY_NAME tells it the
// entry's key. Entries whose program cannot start, exits non-zero or dies by
// a signal are reported, and the command then exits with status 1.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Parameters.h"
#include "QuelmoMPI.h"
#include "Util.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef _OPENMP
#include <omp.h>
#endif

extern char **environ;

namespace {
const size_t entryNameBytes = 64;
const size_t chunkBytes = 4096;
// Worker exit statuses the parent tells apart.
const int workerFine = 0;
const int workerHadFailures = 3;

bool prefix(const char *pre, const char *text) {
    return strncmp(pre, text, strlen(pre)) == 0;
}

// The worker's environment without any inherited QUELMO_ENTRY_NAME, behind a
// first slot that each run fills with the entry's own definition.
char **local_environment() {
    size_t count = 0;
    for (char **e = environ; *e != nullptr; ++e) {
        count++;
    }
    char **env = static_cast<char **>(calloc(count + 2, sizeof(char *)));
    char *slot = static_cast<char *>(calloc(entryNameBytes, 1));
    if (env == nullptr || slot == nullptr) {
        Debug(Debug::ERROR) << "Could not allocate the program environment\n";
        EXIT(EXIT_FAILURE);
    }
    env[0] = slot;
    size_t n = 1;
    for (char **e = environ; *e != nullptr; ++e) {
        if (!prefix("QUELMO_ENTRY_NAME=", *e)) {
            env[n++] = *e;
        }
    }
    env[n] = nullptr;
    return env;
}

void free_local_environment(char **env) {
    free(env[0]);
    free(env);
}

void ignore_signal(int sig) {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(sig, &action, nullptr);
}

bool closeOnExec(int fd) {
    return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

void closeAll(const int *fds, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        close(fds[i]);
    }
}

// Starts the program with the read end of one pipe as its standard input and
// the write end of another as its standard output. fds[0]: its output,
// fds[1]: its input. Returns the process id or -1.
pid_t create_pipe(const char *program, char *const *argv, char *const *envp, int fds[2]) {
    if (program == nullptr || argv == nullptr) {
        return -1;
    }
    int out[2];
    if (pipe(out) != 0) {
        perror("pipe failed");
        return -1;
    }
    if (!closeOnExec(out[0]) || !closeOnExec(out[1])) {
        perror("fcntl failed");
        closeAll(out, 2);
        return -1;
    }
    int in[2];
    if (pipe(in) != 0) {
        perror("pipe failed");
        closeAll(out, 2);
        return -1;
    }
    const int all[4] = {out[0], out[1], in[0], in[1]};
    if (!closeOnExec(in[0]) || !closeOnExec(in[1])) {
        perror("fcntl failed");
        closeAll(all, 4);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0 ||
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO) != 0 ||
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO) != 0) {
        perror("posix_spawn_file_actions failed");
        closeAll(all, 4);
        return -1;
    }
    pid_t pid;
    const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // posix_spawnp returns its error instead of setting errno.
        errno = spawned;
        perror("posix_spawn failed");
        closeAll(all, 4);
        return -1;
    }
    if (close(in[0]) != 0 || close(out[1]) != 0) {
        perror("close");
        close(in[1]);
        close(out[0]);
        return -1;
    }
    fds[0] = out[0];
    fds[1] = in[1];
    return pid;
}

// One run: feeds the entry to the program while its output is drained, so
// a program that writes much before reading everything cannot block. Returns
// its exit status, 128 + the signal when a signal ended it, or -1 when it did
// not start (errno then holds the reason).
int apply_by_entry(const char *data, size_t length, unsigned int key, DBWriter &writer, const char *program,
                   char *const *argv, char **envp, unsigned int slot) {
    snprintf(envp[0], entryNameBytes, "QUELMO_ENTRY_NAME=%u", key);
    int fds[2];
    const pid_t pid = create_pipe(program, argv, envp, fds);
    if (pid == -1) {
        const int err = errno;
        perror("create_pipe");
        errno = err;
        return -1;
    }
    writer.writeStart(slot);
    int error = 0;
    size_t written = 0;
    bool inputOpen = true;
    bool outputOpen = true;
    char buffer[chunkBytes];
    struct pollfd polled[2];
    polled[0].fd = fds[1];
    polled[0].events = POLLOUT;
    polled[1].fd = fds[0];
    polled[1].events = POLLIN;
    while (inputOpen || outputOpen) {
        polled[0].revents = 0;
        polled[1].revents = 0;
        if (poll(polled, 2, -1) < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            perror("poll");
            error = errno;
            break;
        }
        if (inputOpen && polled[0].revents != 0) {
            const size_t remaining = length - written;
            ssize_t done = remaining > 0 ? write(fds[1], data + written, std::min(remaining, chunkBytes)) : 0;
            if (done > 0) {
                written += static_cast<size_t>(done);
            } else if (done < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            } else if (done < 0 && errno != EPIPE) {
                perror("write stdin1");
                error = errno;
                break;
            } else {
                // All input given, or the program stopped reading: its
                // output is still drained to the end.
                if (close(fds[1]) != 0) {
                    perror("close error");
                    error = errno;
                }
                inputOpen = false;
                polled[0].fd = -1;
            }
        }
        if (outputOpen && polled[1].revents != 0) {
            const ssize_t got = read(fds[0], buffer, sizeof(buffer));
            if (got > 0) {
                writer.writeAdd(buffer, static_cast<size_t>(got), slot);
            } else if (got == 0) {
                outputOpen = false;
                polled[1].fd = -1;
            } else if (errno != EAGAIN && errno != EINTR) {
                perror("read stdout0");
                error = errno;
                break;
            }
        }
    }
    writer.writeEnd(key, slot);
    if (inputOpen) {
        close(fds[1]);
    }
    if (close(fds[0]) != 0) {
        perror("close stdout");
        error = errno;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR) {
            perror("waitpid");
            error = errno;
            break;
        }
    }
    errno = error;
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

[[noreturn]] void runWorker(DBReader<unsigned int> &reader, const std::pair<std::string, std::string> &part,
                            unsigned int worker, unsigned int workers, Debug::Progress &progress,
                            const Parameters &par) {
    // Only worker 0 shows progress and information; failures are errors and
    // are shown by every worker.
    if (worker > 0) {
        Debug::setDebugLevel(std::min(Debug::debugLevel, static_cast<int>(Debug::ERROR)));
    }
    DBWriter writer(part.first.c_str(), part.second.c_str(), 1, par.compressed, Dbtype::Generic);
    writer.open();
    char **envp = local_environment();
    ignore_signal(SIGPIPE);
    char *const *argv = const_cast<char *const *>(par.passThroughArgs);
    size_t failures = 0;
    for (size_t k = 0; k < reader.getSize(); ++k) {
        progress.updateProgress();
        if (k % workers != worker) {
            continue;
        }
        const unsigned int key = reader.getDbKey(k);
        const char *data = reader.getData(k, 0);
        if (*data == '\0') {
            writer.writeData("", 0, key, 0);
            continue;
        }
        const size_t length = reader.getEntryLen(k);
        const int result = apply_by_entry(data, length - 1, key, writer, argv[0], argv, envp, 0);
        const int err = errno;
        if (result == -1 || (result == 0 && err != 0)) {
            Debug(Debug::ERROR) << "Entry " << key << " system error number " << err << "!\n";
            failures++;
        } else if (result > 128) {
            Debug(Debug::ERROR) << "Entry " << key << " was ended by signal " << (result - 128) << "!\n";
            failures++;
        } else if (result > 0) {
            Debug(Debug::ERROR) << "Entry " << key << " exited with error code " << result << "!\n";
            failures++;
        }
    }
    writer.close(true, true);
    reader.close();
    free_local_environment(envp);
    fflush(stdout);
    fflush(stderr);
    _Exit(failures > 0 ? workerHadFailures : workerFine);
}
} // namespace

int apply(int argc, const char **argv, const Command &command) {
    QuelmoMPI::init(argc, argv);
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, ParseMode::PassThroughArgs, 0);
#ifdef _OPENMP
    omp_set_num_threads(1);
#endif
    if (par.passThroughArgs == nullptr || par.passThroughCount < 1 || par.passThroughArgs[0] == nullptr) {
        Debug(Debug::ERROR) << "No program given: put it after --, for example: apply inDB outDB -- wc -l\n";
        EXIT(EXIT_FAILURE);
    }
    const unsigned int workers = static_cast<unsigned int>(std::max(1, par.threads));

    DBReader<unsigned int> reader(par.db1.path.c_str(), par.db1.indexPath.c_str(), 1, DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByLength);
    Debug::Progress progress(reader.getSize());
    Debug(Debug::INFO) << "Start applying.\n";

    std::vector<std::pair<std::string, std::string>> parts;
    for (unsigned int j = 0; j < workers; ++j) {
        parts.push_back(Util::createTmpFileNames(par.db2.path, par.db2.indexPath, j));
    }
    fflush(stdout);
    fflush(stderr);
    std::vector<pid_t> children;
    for (unsigned int j = 0; j < workers; ++j) {
        const pid_t pid = fork();
        if (pid == 0) {
            runWorker(reader, parts[j], j, workers, progress, par);
        }
        if (pid < 0) {
            Debug(Debug::ERROR) << "Could not fork worker process!\n";
            EXIT(EXIT_FAILURE);
        }
        children.push_back(pid);
    }
    bool failures = false;
    bool broken = false;
    for (size_t ended = 0; ended < children.size();) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid == -1) {
            if (errno == EINTR) {
                continue;
            }
            Debug(Debug::ERROR) << "Waiting for the worker processes failed: " << strerror(errno) << "\n";
            EXIT(EXIT_FAILURE);
        }
        ended++;
        if (WIFEXITED(status) && WEXITSTATUS(status) == workerHadFailures) {
            failures = true;
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != workerFine) {
            broken = true;
        }
    }
    reader.close();
    if (broken) {
        Debug(Debug::ERROR) << "A worker process ended abnormally; " << par.db2.path << " was not written\n";
        EXIT(EXIT_FAILURE);
    }
    DBWriter::mergeResults(par.db2.path, par.db2.indexPath, parts, false);
    if (failures) {
        Debug(Debug::ERROR) << "The program failed on some entries (listed above); " << par.db2.path
                            << " lacks the entries whose program did not start\n";
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
