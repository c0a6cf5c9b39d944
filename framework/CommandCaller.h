// The process side of a workflow command: refuses OpenMP thread binding,
// counts the nesting depth of workflow processes in QUELMO_CALL_DEPTH, sets
// the variables a script reads and finally replaces the process by the script.
#ifndef QUELMO_COMMAND_CALLER_H
#define QUELMO_COMMAND_CALLER_H

#include <cstddef>
#include <string>
#include <vector>

class CommandCaller {
  public:
    // Ends the process when OMP_PROC_BIND asks for a binding, then exports
    // this process's depth as QUELMO_CALL_DEPTH.
    CommandCaller();

    // Ends the process when OMP_PROC_BIND asks for a binding. Workflow
    // commands call it first, before parsing creates any directory.
    static void refuseThreadBinding();

    // 0 when QUELMO_CALL_DEPTH is unset, else its value plus 1.
    static int getCallDepth();

    // A null value removes the variable; a switch is "TRUE" or removed.
    int addVariable(const char *name, const char *value);
    int addVariable(const char *name, const std::string &value) { return addVariable(name, value.c_str()); }
    int addSwitch(const char *name, bool on) { return addVariable(name, on ? "TRUE" : nullptr); }

    // Flushes both streams and replaces the process by program with args.
    [[noreturn]] void execProgram(const char *program, const std::vector<std::string> &args);
};

#endif
