// result2repseq: for every result entry the sequence of its first listed key
// under the entry's own key; on a clustering the representative sequences.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "ModuleChecks.h"
#include "Parameters.h"
#include "Util.h"

#ifdef _OPENMP
#include <omp.h>
#endif

int result2repseq(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    DBReader<unsigned int> sequences(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                     DBReader<unsigned int>::LoadData);
    sequences.open(DBReader<unsigned int>::OrderNatural);
    if (par.dbLoadMode != 2) {
        sequences.readMmapedDataInMemory();
    }
    DBReader<unsigned int> results(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                   DBReader<unsigned int>::LoadData);
    results.open(DBReader<unsigned int>::OrderByOffset);

    // Entries are written as read, and a padded database's entries read back
    // unpadded: the output must not claim the padded layout.
    const int outType = static_cast<int>(static_cast<unsigned int>(sequences.getDbtype()) &
                                         ~(static_cast<unsigned int>(DbtypeFlag::Padded) << 16));
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads, par.compressed, outType);
    writer.open();
    Debug::Progress progress(results.getSize());
#pragma omp parallel
    {
        unsigned int thread = 0;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
#pragma omp for schedule(dynamic, 100)
        for (size_t i = 0; i < results.getSize(); ++i) {
            progress.updateProgress();
            const char *entry = results.getData(i, thread);
            if (*entry == '\0') {
                continue;
            }
            unsigned int first = 0;
            ModuleChecks::leadingKey(ModuleChecks::firstField(entry), first);
            const size_t id = sequences.getId(first);
            const size_t length = sequences.getEntryLen(id);
            const char *sequence = sequences.getData(id, thread);
            writer.writeData(sequence, length > 0 ? length - 1 : 0, results.getDbKey(i), thread);
        }
    }
    writer.close(true, true);
    results.close();
    sequences.close();
    DBReader<unsigned int>::softlinkDb(par.db1.path, par.db3.path, DBFiles::Companions);
    return EXIT_SUCCESS;
}
