// concatdbs: joins two databases into a third, giving the entries of the
// second database new keys after the largest key of the first. Runs on one
// thread by default so that a sequence database and its header database,
// concatenated in two runs, get their entries in the same order.
#include "Command.h"
#include "DBConcat.h"
#include "Parameters.h"

int concatdbs(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    setDbConcatDefault(&par);
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBConcat concat(par.db1.path, par.db1.indexPath, par.db2.path, par.db2.indexPath, par.db3.path, par.db3.indexPath,
                    static_cast<unsigned int>(par.threads), true, true, par.preserveKeys, par.takeLargerEntry, 0);
    return 0;
}
