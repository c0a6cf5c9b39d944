// rmdb, mvdb, cpdb, lndb, aliasdb: a database handled as one set of files.
// The workflow scripts delete intermediate databases and give step results
// their final names with these; the file sets each one touches live with the
// storage operations it calls.
#include "Command.h"
#include "DBReader.h"
#include "FileUtil.h"
#include "Parameters.h"

namespace {
Parameters &parse(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    return par;
}
} // namespace

int rmdb(int argc, const char **argv, const Command &command) {
    Parameters &par = parse(argc, argv, command);
    DBReader<unsigned int>::removeDb(par.db1.path);
    return EXIT_SUCCESS;
}

int mvdb(int argc, const char **argv, const Command &command) {
    Parameters &par = parse(argc, argv, command);
    DBReader<unsigned int>::moveDb(par.db1.path, par.db2.path);
    return EXIT_SUCCESS;
}

int cpdb(int argc, const char **argv, const Command &command) {
    Parameters &par = parse(argc, argv, command);
    DBReader<unsigned int>::copyDb(par.db1.path, par.db2.path, DBFiles::Everything);
    return EXIT_SUCCESS;
}

int lndb(int argc, const char **argv, const Command &command) {
    Parameters &par = parse(argc, argv, command);
    DBReader<unsigned int>::softlinkDb(par.db1.path, par.db2.path, DBFiles::Everything);
    return EXIT_SUCCESS;
}

int aliasdb(int argc, const char **argv, const Command &command) {
    Parameters &par = parse(argc, argv, command);
    DBReader<unsigned int>::aliasDb(par.db1.path, FileUtil::baseName(par.db2.path), DBFiles::Everything);
    return EXIT_SUCCESS;
}
