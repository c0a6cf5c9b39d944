// Which run a workflow step belongs to. A workflow command gives its run
// directory a token of its own (a random word in RUN/.run, made with the
// directory) and exports it with the directory's path to its script and every
// step. A step of a run that was killed may outlive it; when the run
// directory is removed and a rerun makes it anew under the same name, such a
// step would write its output into the rerun's directory, where the rerun
// takes it for one of its own finished steps. Every module therefore checks,
// when it starts and before it publishes a database, that the directory of
// its run still carries its token, and stops otherwise.
//
// The variables may also reach a process from a shell (copied from a step's
// environment, left set by a script). Such a process is no step: it does not
// hold the run directory's lock, which every step inherits from its workflow.
#ifndef QUELMO_RUNOWNERSHIP_H
#define QUELMO_RUNOWNERSHIP_H

#include <string>

namespace RunOwnership {
// Token of runDir (made when the directory has none yet; the caller holds the
// directory's lock), exported for the script and its steps.
void claim(const std::string &runDir);

// Ends the process with status 1 when this process belongs to a run whose
// directory is gone or was made anew. Nothing is removed on the way out: the
// names of this step's files now belong to the rerun. A process outside any
// workflow run passes.
void checkStillCurrent();

// checkStillCurrent for a command that starts, when variables inherited from
// a shell name no current run: a command that makes a run directory of its
// own (startsOwnRun) drops them, any other is refused with a message that
// names both variables.
void checkAtStart(bool startsOwnRun);

// The lock file of a run directory, held open by the workflow and each step.
std::string lockFile(const std::string &runDir);
} // namespace RunOwnership

#endif
