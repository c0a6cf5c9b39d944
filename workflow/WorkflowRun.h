// The steps every workflow command shares after it settled its options: the
// run directory under the temporary directory (named by the hash of inputs and
// options, with the `latest` link, private to its owner, locked while a run
// uses it) and the hand-over of the process to one embedded script.
#ifndef QUELMO_WORKFLOW_RUN_H
#define QUELMO_WORKFLOW_RUN_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "CommandCaller.h"

struct Command;
struct QuelmoParameter;
class Parameters;

namespace WorkflowRun {
// Run directory below tmpBase for this command line: named by the parameter
// hash over the command's inputs and `options`, or with --force-reuse by the
// directory that tmpBase/latest names. An existing directory must carry the
// hash it was made for; the directory stays locked until the process (and the
// script that replaces it) ends.
std::string prepareRunDirectory(Parameters &par, const Command &command, const std::vector<QuelmoParameter *> &options,
                                const std::string &tmpBase);

// Takes the locks (NAME.lock, as a module writing NAME takes it) of the flat
// outputs that the script puts in place itself, before anything of the run is
// made: a second run into the same outputs, or a module writing one of them,
// stops at once. The script the process becomes holds them (LOCKED_OUTPUTS,
// one name a line, and LOCKED_OUTPUTS_PID, its process id) and removes the
// lock files when its outputs are in place or it fails; a kill leaves at most
// stale, unlocked ones.
void lockFlatOutputs(CommandCaller &caller, const std::vector<std::string> &outputs);

// Replaces the last positional argument (the temporary directory) by the run
// directory made for it.
std::string prepareRunDirectoryLast(Parameters &par, const Command &command,
                                    const std::vector<QuelmoParameter *> &options);

// A script as it is written into a run directory: its first line, the shared
// shell functions, then the rest of the script.
std::string withPrelude(const unsigned char *script, size_t length);
// withPrelude of the embedded script `name`.
std::string scriptText(const std::string &name);

// Writes the embedded script `name` into runDir and returns its path.
std::string writeScript(const std::string &runDir, const std::string &name);

// Writes the script and replaces the process by it with args as $1 ... $n.
[[noreturn]] void runScript(CommandCaller &caller, const std::string &runDir, const std::string &name,
                            const std::vector<std::string> &args);

// The parameter string of an alignment step: rescorediagonal's (rescoring
// mode 2) with --alignment-mode 4, else align's.
std::string alignmentParameters(Parameters &par);

// The parameter string of offsetalignment. paths: the step joins a
// nucleotide search whose align step kept its paths for the join whatever
// -a says, so -a goes along to drop them again; otherwise the step keeps
// what its input holds.
std::string offsetParameters(Parameters &par, bool paths);

// Link mode for the input database is an easy workflow's own default: with
// LINK_INPUT_BY_DEFAULT set, createdb falls back to a copy (multi-line or
// compressed input) without a warning unless the user gave --createdb-mode
// (createdbModeGiven). The default --shuffle, which link mode drops with a
// warning, is turned off unless the user gave it. Before the createdb
// parameter strings are made.
void linkInputByDefault(CommandCaller &caller, Parameters &par, bool createdbModeGiven);

// The common variables: REMOVE_TMP, RUNNER and the small parameter strings.
void exportCommonVariables(CommandCaller &caller, Parameters &par);

// Help screen of a workflow: the options of the given lists move to the
// expert section; --compressed, --threads and -v leave it.
void markExpertLists(std::initializer_list<const std::vector<QuelmoParameter *> *> lists);
void clearCommonExpert(Parameters &par);
} // namespace WorkflowRun

#endif
