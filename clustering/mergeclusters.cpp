// Command handler `mergeclusters`: folds the cluster databases of cascaded
// clustering steps into one clustering of the sequence database.
#include <string>
#include <vector>

#include "ClusterMerge.h"
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Parameters.h"

// Feeds the cluster databases to a ClusterMerge in argument order and writes the merged result
// once at the end. The order of the arguments matters, because the first step starts the merge and
// each later one is folded into what came before.
int mergeclusters(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, ParseMode::VariadicInputs, 0);
    const std::vector<std::string> &args = par.positionalArgs;
    // Only the index is loaded, as the merge is set up without the sequence letters.
    DBReader<unsigned int> sequences(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                     DBReader<unsigned int>::LoadIndexOnly);
    sequences.open(DBReader<unsigned int>::OrderNatural);
    ClusterMerge merge(sequences, par.threads);
    // The step databases begin at the third positional argument: index 2 is reported as step 1,
    // index 3 as step 2.
    for (size_t step = 2; step < args.size(); step++) {
        Debug(Debug::INFO) << "Clustering step " << (step - 1) << "\n";
        const std::string index = args[step] + ".index";
        DBReader<unsigned int> clusters(args[step].c_str(), index.c_str(), par.threads,
                                        DBReader<unsigned int>::LoadData);
        clusters.open(DBReader<unsigned int>::OrderByOffset);
        if (step == 2) {
            merge.addFirstStep(clusters);
        } else {
            merge.addLaterStep(clusters);
        }
        // Closing inside the loop keeps just one step's database open at a time.
        clusters.close();
    }
    Debug(Debug::INFO) << "Write merged clustering\n";
    DBWriter writer(par.db2.path.c_str(), par.db2.indexPath.c_str(), static_cast<unsigned int>(par.threads),
                    par.compressed, Dbtype::Clustering);
    writer.open();
    // Runs after the last step has been added, since only then is the clustering complete.
    merge.write(writer);
    writer.close(false, true);
    sequences.close();
    return 0;
}
