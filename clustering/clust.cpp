// Command handler `clust`: clusters a result database of a sequence database
// against itself (see Clustering).
#include "Clustering.h"
#include "Command.h"
#include "Parameters.h"

int clust(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    Clustering clustering(par.db1.path, par.db1.indexPath, par.db2.path, par.db2.indexPath, par.db3.path,
                          par.db3.indexPath, par.weights, static_cast<unsigned int>(par.maxIterations),
                          par.similarityType, par.threads, par.compressed);
    clustering.run(par.clusterMode);
    return 0;
}
