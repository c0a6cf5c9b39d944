// The workflow scripts compiled into the program, found by file name.
#ifndef QUELMO_EMBEDDED_SCRIPTS_H
#define QUELMO_EMBEDDED_SCRIPTS_H

#include <cstddef>
#include <string>

struct EmbeddedScript {
    const char *name;
    const unsigned char *text;
    size_t length;
};

namespace EmbeddedScripts {
// Ends the process when no script of that name is built in.
const EmbeddedScript &get(const std::string &name);
// The shell functions every script is written with.
const EmbeddedScript &prelude();
} // namespace EmbeddedScripts

#endif
