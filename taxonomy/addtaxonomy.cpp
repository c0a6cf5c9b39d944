// addtaxonomy: appends the taxon id, rank and name (and optionally ranks and
// lineage) of each line's target, or of the entry's query, to the line.
// Lines whose taxon is unknown are dropped and counted.
#ifdef _OPENMP
#include <omp.h>
#endif

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Dbtype.h"
#include "MappingReader.h"
#include "NcbiTaxonomy.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "TaxonomyLines.h"

// Opens the taxonomy, mapping and input, lets threads label entries independently, and reports the
// dropped lines as two totals. Taxonomy and mapping are shared by the threads; text buffers and
// counters belong to one thread each.
int addtaxonomy(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    NcbiTaxonomy *taxonomy = NcbiTaxonomy::openTaxonomy(par.db1.path);
    MappingReader *mapping = new MappingReader(par.db1.path, true);
    const std::vector<std::string> ranks = NcbiTaxonomy::parseRanks(par.lcaRanks);

    DBReader<unsigned int> reader(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    // Lines of a taxonomy result already start with a taxon id. In other inputs the leading number
    // is a target key that must go through the mapping.
    const bool taxonomyInput = Dbtype::base(reader.getDbtype()) == Dbtype::Taxonomy;

    // The output keeps the input's type because the original columns stay in front.
    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads, par.compressed, reader.getDbtype());
    writer.open();

    uint64_t notFound = 0, deleted = 0;
    Debug::Progress progress(reader.getSize());
#pragma omp parallel
    {
        unsigned int thread = 0;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
        std::string out;
        out.reserve(4096);
        uint64_t localNotFound = 0, localDeleted = 0;

#pragma omp for schedule(dynamic, 10)
        for (size_t i = 0; i < reader.getSize(); i++) {
            progress.updateProgress();
            const unsigned int key = reader.getDbKey(i);
            const char *data = ResultEntry::read(reader, i, thread);
            // Such an entry gets no output entry at all, unlike one whose lines are all dropped
            // below, which is still written with empty text.
            if (reader.getEntryLen(i) <= 1) continue;

            int entryTaxon = 0;
            // Here the taxon belongs to the entry's own key, so one lookup serves all its lines. A
            // failed lookup skips the whole entry and counts once, whereas the per-line lookup
            // below counts each line.
            if (par.pickIdFrom == 1) {
                entryTaxon = static_cast<int>(mapping->lookup(key));
                if (entryTaxon == 0) {
                    localNotFound++;
                    continue;
                }
            }
            out.clear();
            for (const char *p = data; *p != '\0';) {
                if (*p == '\n') {
                    Debug(Debug::WARNING) << "Empty entry: " << i << "\n";
                    p++;
                    continue;
                }
                const char *end = TaxonomyLines::nextLine(p);
                int taxon = entryTaxon;
                if (par.pickIdFrom != 1) {
                    const unsigned int first = TaxonomyLines::leadingKey(p);
                    taxon = taxonomyInput ? static_cast<int>(first) : static_cast<int>(mapping->lookup(first));
                    if (taxon == 0) {
                        localNotFound++;
                        p = end;
                        continue;
                    }
                }
                // The id was found but the taxonomy has no node for it, which is counted as
                // deleted and kept apart from a missing mapping.
                const TaxonNode *node = taxonomy->taxonNode(taxon, false);
                if (node == nullptr) {
                    localDeleted++;
                    p = end;
                    continue;
                }
                size_t length = static_cast<size_t>(end - p);
                // nextLine() points past the LF, so the LF is cut here to let the new fields join
                // the same line. A last line without LF keeps its full length and gains one below.
                if (length > 0 && p[length - 1] == '\n') length--;
                out.append(p, length);
                out += '\t';
                TaxonomyLines::appendTaxon(out, *taxonomy, node, ranks, par.taxLineage);
                out += '\n';
                // Each path through the loop must move p forward, or the loop would not end.
                p = end;
            }
            writer.writeData(out.c_str(), out.size(), key, thread);
        }
#pragma omp atomic
        // Threads add their private counts once, after their share of the loop, which avoids
        // contention on each line.
        notFound += localNotFound;
#pragma omp atomic
        deleted += localDeleted;
    }
    Debug(Debug::INFO) << "Taxonomy for " << notFound << " entries not found and " << deleted << " are deleted\n";
    writer.close();
    reader.close();
    delete mapping;
    delete taxonomy;
    return EXIT_SUCCESS;
}
