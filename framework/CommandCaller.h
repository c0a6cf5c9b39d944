// Runs the steps of workflows. For now only the nesting depth of workflow
// processes, which decides whether a module prints its parameter table.
#ifndef QUELMO_COMMAND_CALLER_H
#define QUELMO_COMMAND_CALLER_H

class CommandCaller {
  public:
    // 0 when QUELMO_CALL_DEPTH is unset, else its value plus 1.
    static int getCallDepth();
};

#endif
