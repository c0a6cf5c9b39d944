// Environment and process replacement for workflow commands.
#include "CommandCaller.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <omp.h>
#include <unistd.h>

#include "Debug.h"
#include "Util.h"

// Prepares the environment of a workflow script and then turns the process into that script.
// Construction checks thread binding and exports the nesting depth; variables must be set before
// execProgram, because the new program inherits the environment and control does not come back.
CommandCaller::CommandCaller() {
    refuseThreadBinding();
    const int depth = getCallDepth();
    addVariable("QUELMO_CALL_DEPTH", SSTR(static_cast<unsigned int>(depth)).c_str());
}

void CommandCaller::refuseThreadBinding() {
    // A bound team would pin every step of the script to the cores of the
    // first one; the steps size their own thread teams.
    if (omp_get_proc_bind() != omp_proc_bind_false) {
        Debug(Debug::ERROR) << "Calling program has OMP_PROC_BIND set in its environment. Please unset "
                               "OMP_PROC_BIND.\n";
        EXIT(EXIT_FAILURE);
    }
}

int CommandCaller::getCallDepth() {
    const char *value = getenv("QUELMO_CALL_DEPTH");
    if (value == nullptr) {
        return 0;
    }
    errno = 0;
    char *end = nullptr;
    long depth = strtol(value, &end, 10);
    // INT_MAX itself is refused so that the increment below cannot overflow; a value of "2" yields
    // 3, and text without leading digits leaves end at value.
    if (end == value || errno == ERANGE || depth >= INT_MAX || depth < INT_MIN) {
        Debug(Debug::ERROR) << "Invalid non-numeric value for environment variable QUELMO_CALL_DEPTH!\n";
        EXIT(EXIT_FAILURE);
    }
    return static_cast<int>(depth) + 1;
}

int CommandCaller::addVariable(const char *name, const char *value) {
    if (value == nullptr) {
        return unsetenv(name);
    }
    return setenv(name, value, 1);
}

void CommandCaller::execProgram(const char *program, const std::vector<std::string> &args) {
    // Text still buffered would be lost when the process image is replaced.
    std::cerr.flush();
    fflush(stderr);
    std::cout.flush();
    fflush(stdout);
    std::vector<char *> argv;
    // Two extra slots hold the program name and the closing null. The other pointers borrow from
    // args, which stays alive across the call.
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char *>(program));
    for (const std::string &arg : args) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // Returns only on failure, so the lines below are the error path.
    execvp(program, argv.data());
    Debug(Debug::ERROR) << "Failed to execute " << program << " with error " << errno << ".\n";
    EXIT(EXIT_FAILURE);
}
