// version: prints the build's version text, the same constant that the option
// table and the parameter hash of the workflows use; scripts read it.
#include <cstdlib>

#include "Application.h"
#include "Command.h"
#include "Debug.h"

// The command line is not parsed: "quelmo version" answers whatever follows.
int versionstring(int, const char **, const Command &) {
    Debug(Debug::INFO) << version << "\n";
    EXIT(EXIT_SUCCESS);
}
