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

#include <algorithm>
#include <climits>
#include <vector>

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
    // Key order: the data file holds the representatives in key order for
    // every thread count and every layout of the cluster database, so flat
    // files made from it are always the same.
    results.open(DBReader<unsigned int>::OrderNatural);
    ResultEntry::requireQueries(results, sequences, par.db1.path);
    const size_t count = results.getSize();

    // Entries are written as read, and a padded database's entries read back
    // unpadded: the output must not claim the padded layout.
    const int outType = static_cast<int>(static_cast<unsigned int>(sequences.getDbtype()) &
                                         ~(static_cast<unsigned int>(DbtypeFlag::Padded) << 16));
    // Plain output: the entries are looked up on all threads and copied in
    // key order into one slot, whose full buffers a helper thread hands to
    // the kernel, so the data file is written once and no thread files are
    // joined at close. Compressed output keeps one slot per thread, each
    // compressing one contiguous block of keys.
    const bool streamed = par.compressed == 0;
    const unsigned int slots = streamed ? 1 : ParallelEntries::orderedSlots(par.threads, count);
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), slots, par.compressed, outType);
    if (streamed) {
        writer.enableBackgroundWrites();
    }
    writer.open();
    // The sequence entry of result entry i, or UINT_MAX for an empty entry;
    // a first key that the sequence database lacks ends the process.
    auto representative = [&](size_t i, unsigned int thread) {
        const char *entry = ResultEntry::read(results, i, thread);
        if (*entry == '\0') {
            return static_cast<unsigned int>(UINT_MAX);
        }
        unsigned int first = 0;
        ModuleChecks::leadingKey(ModuleChecks::firstField(entry), first);
        const unsigned int id = sequences.getId(first);
        if (id == UINT_MAX) {
            ResultEntry::refuseMissingTarget(results.getDbKey(i), first, results.getDataFileName(), par.db1.path);
        }
        return id;
    };
    auto write = [&](unsigned int id, size_t i, unsigned int thread) {
        const char *data = sequences.getData(id, thread);
        const size_t length = ModuleChecks::withoutNul(sequences.getEntryLen(id));
        const unsigned int slot = streamed ? 0 : thread;
        // A linked entry of a file with CR LF line ends ends in CR LF: it is
        // stored with its LF alone, as copy mode stores it.
        if (!sequences.isCompressed() && length > 0 && data[length - 1] == '\r' && data[length] == '\n') {
            writer.writeStart(slot);
            writer.writeAdd(data, length - 1, slot);
            writer.writeAdd("\n", 1, slot);
            writer.writeEnd(results.getDbKey(i), slot);
            return;
        }
        writer.writeData(data, length, results.getDbKey(i), slot);
    };
    Debug::Progress progress(count);
    if (streamed) {
        const size_t batchSize = 1 << 18;
        std::vector<unsigned int> ids(std::min(count, batchSize));
        for (size_t batch = 0; batch < count; batch += batchSize) {
            const size_t batchEnd = std::min(count, batch + batchSize);
            ParallelEntries::run(
                par.threads, batch, batchEnd - batch, progress, ParallelEntries::Schedule::Dynamic, 1024,
                [](unsigned int) { return 0; },
                [&](int &, size_t i, unsigned int thread) { ids[i - batch] = representative(i, thread); });
            for (size_t i = batch; i < batchEnd; i++) {
                if (ids[i - batch] != UINT_MAX) {
                    write(ids[i - batch], i, 0);
                }
            }
        }
    } else {
        ParallelEntries::runOrdered(
            slots, count, progress, [](unsigned int) { return 0; },
            [&](int &, size_t i, unsigned int thread) {
                const unsigned int id = representative(i, thread);
                if (id != UINT_MAX) {
                    write(id, i, thread);
                }
            });
    }
    // Linked while the input is open: its headers must be those of the version read.
    writer.linkCompanions(par.db1.path, DBFiles::Companions);
    writer.close(true, true);
    results.close();
    sequences.close();
    return EXIT_SUCCESS;
}
