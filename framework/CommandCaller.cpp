// Nesting depth of workflow processes, from QUELMO_CALL_DEPTH.
#include "CommandCaller.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Debug.h"

int CommandCaller::getCallDepth() {
    const char *value = getenv("QUELMO_CALL_DEPTH");
    if (value == nullptr) {
        return 0;
    }
    errno = 0;
    char *end = nullptr;
    long depth = strtol(value, &end, 10);
    if (end == value || errno == ERANGE || depth >= INT_MAX || depth < INT_MIN) {
        Debug(Debug::ERROR) << "Invalid non-numeric value for environment variable QUELMO_CALL_DEPTH!\n";
        EXIT(EXIT_FAILURE);
    }
    return static_cast<int>(depth) + 1;
}
