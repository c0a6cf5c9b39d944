// besthitperset: the best hit of every query sequence into every target set,
// with a set-level log p-value in its score column.
#include "Command.h"
#include "Parameters.h"
#include "result/SetAggregation.h"

int besthitperset(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    BestHitBySetFilter filter(par.db2.path, par.db3.path, par.db4.path, par.simpleBestHit,
                              static_cast<unsigned int>(par.threads), static_cast<unsigned int>(par.compressed));
    return filter.run();
}
