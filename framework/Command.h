// The command table: one record per command (its word, handler, option list,
// usage-screen category, help texts, citations and positional arguments), the
// accepted-type lists that positional arguments point to, the category table of
// the usage screen and the registry of command tables that main() dispatches on.
#ifndef QUELMO_COMMAND_H
#define QUELMO_COMMAND_H

#include <vector>

struct QuelmoParameter;

namespace DbAccess {
constexpr unsigned int None = 0;
constexpr unsigned int Input = 1;
constexpr unsigned int Output = 2;
} // namespace DbAccess

namespace DbNeed {
constexpr unsigned int None = 0;
constexpr unsigned int Header = 1;
constexpr unsigned int Lookup = 2;
constexpr unsigned int Taxonomy = 4;
constexpr unsigned int Variadic = 8;
constexpr unsigned int AllowNoArguments = 16;
// An output whose files are all renamed into place, links at its names
// included (createdb: link mode leaves links there).
constexpr unsigned int ReplacesLinks = 32;
// An output that is the prefix of the names of the files written.
constexpr unsigned int Prefix = 64;
} // namespace DbNeed

namespace CommandMode {
constexpr unsigned int Main = 0x2;
constexpr unsigned int FormatConversion = 0x4;
constexpr unsigned int Taxonomy = 0x8;
constexpr unsigned int MultiHit = 0x10;
constexpr unsigned int Utility = 0x20;
constexpr unsigned int Special = 0x40;
constexpr unsigned int Hidden = 0x80;
constexpr unsigned int Easy = 0x100;
constexpr unsigned int DatabaseCreation = 0x200;
constexpr unsigned int Storage = 0x400;
constexpr unsigned int Set = 0x800;
constexpr unsigned int Sequence = 0x1000;
constexpr unsigned int Result = 0x2000;
constexpr unsigned int Prefilter = 0x4000;
constexpr unsigned int Alignment = 0x8000;
constexpr unsigned int Clustering = 0x10000;
constexpr unsigned int Profile = 0x20000;
constexpr unsigned int ProfileProfile = 0x40000;
constexpr unsigned int Expert = 0x80000000u;
} // namespace CommandMode

// Lists of accepted database type codes (low 16 bits of the type word; 16
// directory, 17 flat file, 19 the word "stdin", 20 a URI). Read-only after
// start-up; nothing reads them during static initialisation.
struct DbValidator {
    static const std::vector<int> sequenceDb;
    static const std::vector<int> nuclDb;
    static const std::vector<int> aaDb;
    static const std::vector<int> prefAlnResDb;
    static const std::vector<int> taxSequenceDb;
    static const std::vector<int> allDb;
    static const std::vector<int> allDbAndFlat;
    static const std::vector<int> ca3mDb;
    static const std::vector<int> msaDb;
    static const std::vector<int> genericDb;
    static const std::vector<int> profileDb;
    static const std::vector<int> prefilterDb;
    static const std::vector<int> clusterDb;
    static const std::vector<int> indexDb;
    static const std::vector<int> taxResult;
    static const std::vector<int> nuclAaDb;
    static const std::vector<int> alignmentDb;
    static const std::vector<int> directory;
    static const std::vector<int> flatfile;
    static const std::vector<int> flatfileAndStdin;
    static const std::vector<int> flatfileStdinAndGeneric;
    static const std::vector<int> flatfileStdinGenericUri;
    static const std::vector<int> resultDb;
    static const std::vector<int> ppResultDb;
    static const std::vector<int> taxonomyReportInput;
    static const std::vector<int> empty;
};

// One positional argument of a command.
struct DbType {
    const char *usage;
    unsigned int accessMode;
    unsigned int needs;
    const std::vector<int> *validator;
};

struct Command {
    const char *name;
    int (*handler)(int argc, const char **argv, const Command &command);
    std::vector<QuelmoParameter *> *options;
    unsigned int mode;
    const char *description;
    const char *examples;
    const char *author;
    const char *usage;
    unsigned int citations;
    std::vector<DbType> dbArguments;
};

// One heading of the usage screen.
struct Categories {
    const char *title;
    unsigned int mode;
};

extern std::vector<std::vector<Command> *> commands;
extern std::vector<Categories> categories;
extern std::vector<Command> baseCommands;

void registerCommands(std::vector<Command> *table);
void init();
// Looks at every registered table, last registered first; "base:" before a
// name reaches the first registered table.
Command *getCommandByName(const char *word);

#endif
