// The accepted-type lists, the category table of the usage screen and the
// registry of command tables with lookup by name.
#include "Command.h"

#include <cstring>

// Maps a command word to its record and holds the type codes its arguments may have. Tables enter
// through registerCommands and getCommandByName searches them; both share the commands registry,
// whose order decides which table wins. The type lists are reached through a DbType's validator
// pointer, and an input passes the type check as soon as one code matches.
const std::vector<int> DbValidator::sequenceDb = {9, 1, 2, 0};
const std::vector<int> DbValidator::nuclDb = {1};
const std::vector<int> DbValidator::aaDb = {0};
const std::vector<int> DbValidator::prefAlnResDb = {5, 7};
const std::vector<int> DbValidator::taxSequenceDb = {18, 9, 1, 2, 0};
const std::vector<int> DbValidator::allDb = {18, 9, 1, 11, 2, 0, 5, 7, 14, 6, 15, 12, 8};
const std::vector<int> DbValidator::allDbAndFlat = {18, 9, 1, 11, 2, 0, 5, 7, 14, 6, 15, 12, 8, 17};
const std::vector<int> DbValidator::ca3mDb = {10};
const std::vector<int> DbValidator::msaDb = {11};
const std::vector<int> DbValidator::genericDb = {12};
const std::vector<int> DbValidator::profileDb = {2};
const std::vector<int> DbValidator::prefilterDb = {7};
const std::vector<int> DbValidator::clusterDb = {6};
const std::vector<int> DbValidator::indexDb = {9};
const std::vector<int> DbValidator::taxResult = {8};
const std::vector<int> DbValidator::nuclAaDb = {1, 0};
const std::vector<int> DbValidator::alignmentDb = {5};
// The argument check recognises a directory output by the address of this list, not by code 16, so
// an equal copy would not get a missing directory created.
const std::vector<int> DbValidator::directory = {16};
const std::vector<int> DbValidator::flatfile = {17};
const std::vector<int> DbValidator::flatfileAndStdin = {17, 19};
const std::vector<int> DbValidator::flatfileStdinAndGeneric = {17, 19, 12};
const std::vector<int> DbValidator::flatfileStdinGenericUri = {17, 19, 12, 20};
const std::vector<int> DbValidator::resultDb = {5, 7, 14, 6};
const std::vector<int> DbValidator::ppResultDb = {5, 7, 14, 6, 9};
const std::vector<int> DbValidator::taxonomyReportInput = {5, 7, 14, 6, 8, 1, 2, 0};
// No code can match here, so a checked input is refused, whereas a null validator skips the type
// check.
const std::vector<int> DbValidator::empty = {};

std::vector<Categories> categories = {
    {"Easy workflows for plain text input/output", CommandMode::Easy},
    {"Main workflows for database input/output", CommandMode::Main},
    {"Input database creation", CommandMode::DatabaseCreation},
    {"Handle databases on storage and memory", CommandMode::Storage},
    {"Unite and intersect databases", CommandMode::Set},
    {"Format conversion for downstream processing", CommandMode::FormatConversion},
    {"Sequence manipulation/transformation", CommandMode::Sequence},
    {"Result manipulation", CommandMode::Result},
    {"Taxonomy assignment", CommandMode::Taxonomy},
    {"Multi-hit search", CommandMode::MultiHit},
    {"Prefiltering", CommandMode::Prefilter},
    {"Alignment", CommandMode::Alignment},
    {"Clustering", CommandMode::Clustering},
    {"Profile databases", CommandMode::Profile},
    {"Profile-profile databases", CommandMode::ProfileProfile},
    {"Utility modules to manipulate DBs", CommandMode::Utility},
    {"Special-purpose utilities", CommandMode::Special},
};

// Holds borrowed pointers, so a table must outlive its use here.
std::vector<std::vector<Command> *> commands;

void registerCommands(std::vector<Command> *table) {
    commands.push_back(table);
}

// If two tables define "search", that word finds the later one, while "base:search" matches in
// table 0 through shortWord. Returns null when no name matches.
Command *getCommandByName(const char *word) {
    const char *shortWord = strncmp(word, "base:", 5) == 0 ? word + 5 : word;
    // Testing before decrementing keeps the unsigned index in range: two tables give 1, then 0,
    // and an empty registry gives no pass.
    for (size_t t = commands.size(); t-- > 0;) {
        const bool baseTable = (t == 0);
        for (Command &command : *commands[t]) {
            if (strcmp(command.name, word) == 0 || (baseTable && strcmp(command.name, shortWord) == 0)) {
                return &command;
            }
        }
    }
    return nullptr;
}
