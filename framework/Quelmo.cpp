// The product globals of quelmo: its names, introduction and version, the one
// command table it registers, and the neutral values of the extension hooks.
#include "Application.h"

#ifndef QUELMO_VERSION
#define QUELMO_VERSION "0.0.0"
#endif
#ifndef QUELMO_BUILD_ID
#define QUELMO_BUILD_ID "local"
#endif

void init() {
    registerCommands(&baseCommands);
}

void (*initCommands)(void) = init;
void (*validatorUpdate)(void) = nullptr;
const char *binary_name = "quelmo";
const char *tool_name = "Quelmo2";
const char *tool_introduction =
    "Quelmo is a software suite for fast and sensitive searching, clustering and taxonomic\n"
    "classification of very large protein and nucleotide sequence sets.\n\n"
    "Please cite: Quelmo: sensitive protein sequence searching for the analysis of massive data sets.";
const char *main_author = "The Quelmo developers <quelmo-dev@quelmo.org>";
const char *version = QUELMO_VERSION "-" QUELMO_BUILD_ID;
const char *show_extended_help = "1";
const char *show_bash_info = "1";
const char *index_version_compatible = "16";
bool hide_base_commands = false;
bool hide_base_downloads = false;
std::vector<DatabaseDownload> externalDownloads;
std::vector<KmerThreshold> externalThreshold;
