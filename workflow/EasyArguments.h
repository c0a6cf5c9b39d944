// What the easy workflows (files in, finished table out) share before they
// hand over to their scripts: the help screen, what the output format needs
// and the split of the positional arguments.
#ifndef QUELMO_EASY_ARGUMENTS_H
#define QUELMO_EASY_ARGUMENTS_H

#include <initializer_list>
#include <string>
#include <vector>

#include "CommandCaller.h"

struct Command;
struct QuelmoParameter;
class Parameters;

namespace EasyArguments {
// Help screen: the alignment details and the options of the given lists move
// to the expert section; --compressed, --threads and -v leave it.
void markExpert(Parameters &par, std::initializer_list<const std::vector<QuelmoParameter *> *> lists);

struct OutputNeeds {
    bool lookup;
    bool taxonomy;
};
// What the output format (--format-mode, --format-output) asks for; turns on
// backtraces where it needs them (a backtrace column, or a count of the
// alignment that would otherwise be estimated) or --greedy-best-hits does.
OutputNeeds prepareOutput(Parameters &par);

struct Split {
    std::string runDir;
    std::string target;
    std::vector<std::string> queries;
};
// The arguments "queries... target results tmp": makes the run directory
// below tmp and hands TMP_PATH, RESULTS and TARGET to the script. With
// checkTaxonomy the target must carry its taxonomy files.
Split splitArguments(Parameters &par, const Command &command, CommandCaller &caller, bool checkTaxonomy);
} // namespace EasyArguments

#endif
