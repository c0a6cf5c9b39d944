// combinepvalperset: the log p-values of a query set's hits into each target
// set combined into one e-value-like number (--aggregation-mode).
#include "Command.h"
#include "Parameters.h"
#include "result/SetAggregation.h"

int combinepvalperset(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    PvalueAggregator aggregator(par.db1.path, par.db2.path, par.db3.path, par.db4.path, par.alpha, par.aggregationMode,
                                static_cast<unsigned int>(par.threads), static_cast<unsigned int>(par.compressed));
    return aggregator.run();
}
