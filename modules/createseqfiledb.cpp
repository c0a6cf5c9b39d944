// createseqfiledb: one entry of FASTA records per cluster whose size lies
// within bounds, the members' headers and sequences in member order; the
// clustering workflow exports its all-sequences-per-cluster file from it.
#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "EntryLines.h"
#include "ModuleChecks.h"
#include "ParallelEntries.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "Util.h"

#include <string>

namespace {
// Entry text without its NUL (the header or sequence and its line feed).
std::string entryText(DBReader<unsigned int> &reader, size_t id, unsigned int thread) {
    const size_t length = reader.getEntryLen(id);
    return std::string(reader.getData(id, thread), ModuleChecks::withoutNul(length));
}
} // namespace

int createseqfiledb(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    DBReader<unsigned int> headers(par.db1.headerPath.c_str(), par.db1.headerIndexPath.c_str(), par.threads,
                                   DBReader<unsigned int>::LoadData);
    headers.open(DBReader<unsigned int>::OrderNatural);
    DBReader<unsigned int> sequences(par.db1.path.c_str(), par.db1.indexPath.c_str(), par.threads,
                                     DBReader<unsigned int>::LoadData);
    sequences.open(DBReader<unsigned int>::OrderNatural);
    if (par.dbLoadMode != 2) {
        headers.readMmapedDataInMemory();
        sequences.readMmapedDataInMemory();
    }
    DBReader<unsigned int> clusters(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                    DBReader<unsigned int>::LoadData);
    // Key order, one contiguous block per thread: the data files hold the
    // entries in key order for every thread count and every layout of the
    // cluster database, so flat files made from them are always the same.
    clusters.open(DBReader<unsigned int>::OrderNatural);
    ResultEntry::requireQueries(clusters, sequences, par.db1.path);
    const unsigned int slots = ParallelEntries::orderedSlots(par.threads, clusters.getSize());

    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), slots, par.compressed, Dbtype::Generic);
    writer.open();
    Debug::Progress progress(clusters.getSize());
    ParallelEntries::runOrdered(
        slots, clusters.getSize(), progress, ModuleChecks::TextBuffer{1024},
        [&](std::string &text, size_t i, unsigned int thread) {
            const char *entry = ResultEntry::read(clusters, i, thread);
            const size_t length = clusters.getEntryLen(i);
            const size_t members = Util::countLines(entry, ModuleChecks::withoutNul(length));
            if (members < static_cast<size_t>(par.minSequences) || members > static_cast<size_t>(par.maxSequences)) {
                return;
            }
            const unsigned int clusterKey = clusters.getDbKey(i);
            bool first = true;
            for (const char *line = entry; line != nullptr && *line != '\0'; line = EntryLines::nextLine(line)) {
                unsigned int key = 0;
                const bool fits = ModuleChecks::leadingKey(ModuleChecks::firstField(line), key);
                const size_t headerId = fits ? headers.getId(key) : UINT_MAX;
                const size_t sequenceId = fits ? sequences.getId(key) : UINT_MAX;
                if (headerId == UINT_MAX || sequenceId == UINT_MAX) {
                    Debug(Debug::ERROR) << "Entry " << clusterKey << " does not contain a sequence!\n";
                    EXIT(EXIT_FAILURE);
                }
                const std::string header = entryText(headers, headerId, thread);
                const std::string sequence = entryText(sequences, sequenceId, thread);
                if (first && par.vqFormat) {
                    text.append("#").append(header);
                    text.append(">").append(ModuleChecks::firstField(header.c_str())).append("_consensus\n");
                    text.append(sequence);
                }
                first = false;
                text.append(">").append(header).append(sequence);
            }
            writer.writeData(text.c_str(), text.size(), clusterKey, thread);
            text.clear();
        });
    writer.close(false, true);
    clusters.close();
    sequences.close();
    headers.close();
    return EXIT_SUCCESS;
}
