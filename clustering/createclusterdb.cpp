// Command handler `createclusearchdb`: a clustered sequence database laid
// out for searches against the representatives (see ClusterSearchDb).
#include <string>
#include <vector>

#include "ClusterSearchDb.h"
#include "Command.h"
#include "DBReader.h"
#include "Parameters.h"
#include "Util.h"

// Splits a sequence database, and its suffixed companions, according to a clustering. The cluster
// reader is opened once and shared by the splitByClusters calls, then closed before the clustering
// itself is copied beside the output.
int createclusearchdb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    DBReader<unsigned int> clusters(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                    DBReader<unsigned int>::LoadData);
    clusters.open(DBReader<unsigned int>::OrderNatural);
    // The list starts with one entry of its own, so the split runs at least once even if the
    // parameter adds no suffix.
    std::vector<std::string> suffixes(1, "");
    for (const std::string &suffix : Util::split(par.dbSuffixList, ",")) {
        suffixes.push_back(suffix);
    }
    // Receives the complete list, so it has to follow the loop above.
    noteOutputs(par.db3.path, suffixes);
    for (const std::string &suffix : suffixes) {
        splitByClusters(clusters, par.db1.path, par.db3.path, suffix, par.threads, par.compressed);
    }
    clusters.close();
    DBReader<unsigned int>::copyDb(par.db2.path, par.db3.path + "_clu", DBFiles::Everything);
    carryCompanions(par.db1.path, par.db3.path);
    return 0;
}
