// result2repseq: for every result entry the sequence of its first listed key
// under the entry's own key; on a clustering the representative sequences.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "ModuleChecks.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "Util.h"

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
    // Key order, one contiguous block per thread: the data file holds the
    // representatives in key order for every thread count and every layout of
    // the cluster database, so flat files made from it are always the same.
    results.open(DBReader<unsigned int>::OrderNatural);
    const unsigned int slots = ParallelEntries::orderedSlots(par.threads, results.getSize());

    // Entries are written as read, and a padded database's entries read back
    // unpadded: the output must not claim the padded layout.
    const int outType = static_cast<int>(static_cast<unsigned int>(sequences.getDbtype()) &
                                         ~(static_cast<unsigned int>(DbtypeFlag::Padded) << 16));
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), slots, par.compressed, outType);
    writer.open();
    Debug::Progress progress(results.getSize());
    ParallelEntries::runOrdered(
        slots, results.getSize(), progress, [](unsigned int) { return 0; },
        [&](int &, size_t i, unsigned int thread) {
            const char *entry = ResultEntry::read(results, i, thread);
            if (*entry == '\0') {
                return;
            }
            unsigned int first = 0;
            ModuleChecks::leadingKey(ModuleChecks::firstField(entry), first);
            const size_t id = sequences.getId(first);
            const size_t length = sequences.getEntryLen(id);
            writer.writeData(sequences.getData(id, thread), ModuleChecks::withoutNul(length), results.getDbKey(i),
                             thread);
        });
    writer.close(true, true);
    results.close();
    sequences.close();
    DBReader<unsigned int>::softlinkDb(par.db1.path, par.db3.path, DBFiles::Companions);
    return EXIT_SUCCESS;
}
