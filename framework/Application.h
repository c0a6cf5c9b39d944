// The entry point shared by every program built on this framework: usage and
// completion answers, dispatch to a command's handler, the timing line, and
// the product globals that the product's own source file defines.
#ifndef QUELMO_APPLICATION_H
#define QUELMO_APPLICATION_H

#include <string>
#include <vector>

#include "Command.h"
#include "DatabaseDownload.h"

// One row of the product's extra k-mer score threshold rules.
struct KmerThreshold {
    int sequenceType;
    int kmerSize;
    float base;
    float slope;
};

extern void (*initCommands)(void);
extern void (*validatorUpdate)(void);
extern const char *binary_name;
extern const char *tool_name;
extern const char *tool_introduction;
extern const char *main_author;
extern const char *version;
extern const char *show_extended_help;
extern const char *show_bash_info;
extern const char *index_version_compatible;
extern bool hide_base_commands;
extern bool hide_base_downloads;
extern std::vector<DatabaseDownload> externalDownloads;
extern std::vector<KmerThreshold> externalThreshold;

// main() of the program; returns or exits with the process status.
int applicationMain(int argc, const char **argv);
int runCommand(const Command *command, int argc, const char **argv);

void printUsage(bool showExtended);
int shellcompletion(int argc, const char **argv);

// Local alignment score of two words (+1 match, -1 mismatch, -1 per gap,
// cells floored at 0): the similarity behind command and option suggestions.
int localAlignmentScore(const std::string &a, const std::string &b);
// The closest non-hidden command to a misspelt word, or null.
const Command *suggestCommand(const std::string &word);

#endif
