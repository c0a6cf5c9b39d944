// Entry point of the quelmo executable; dispatch lives in Application.cpp and
// the product globals in Quelmo.cpp.
#include <cstdlib>
#include <new>

#include <unistd.h>

#include "Application.h"
#include "FileUtil.h"

// Idle OpenMP threads spin by default while they wait for work. On a shared or
// oversubscribed machine the spinning threads take the cores from the threads
// that work, and a step of a tenth of a second takes seconds. The runtime reads
// its wait policy once, when it is loaded, so the policy is put into the
// environment and the program started again; every step of a workflow inherits
// it. A policy chosen by the user is kept, and a failed restart goes on as is.
static void restartWithPassiveWaiting(const char **argv) {
    if (getenv("OMP_WAIT_POLICY") != nullptr) {
        return;
    }
    if (setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0) {
        return;
    }
    execv("/proc/self/exe", const_cast<char *const *>(argv));
}

// An allocation that cannot be met, in any thread, ends the run with a
// message and the out-of-memory status instead of an abort: nothing here
// allocates, since the heap is what failed.
static void outOfMemory() {
    static const char message[] =
        "Error: could not allocate memory. Lower --threads, --max-seq-len or --split-memory-limit, or use a "
        "machine with more memory\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof(message) - 1);
    (void)ignored;
    _exit(3);
}

int main(int argc, const char **argv) {
    FileUtil::guardStandardDescriptors();
    std::set_new_handler(outOfMemory);
    restartWithPassiveWaiting(argv);
    return applicationMain(argc, argv);
}
