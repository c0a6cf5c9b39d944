// lca and majoritylca: one taxon per result entry, from the taxa of the
// targets its hit lines name (lowest common ancestor, or weighted majority).
#include <cfloat>
#include <climits>
#include <cstdlib>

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
#include "Util.h"

namespace {

// Turns the option text into taxon ids. A malformed item ends the process, while a well-formed one
// that is 0, unknown to the taxonomy or given with the wrong name is skipped with a warning. The
// item 9606 blocks by id alone; 9606:Homo sapiens blocks only if the name matches too.
std::vector<int> blockedTaxa(const std::string &list, const NcbiTaxonomy &taxonomy) {
    std::vector<int> blocked;
    for (const std::string &item : Util::split(list, ",")) {
        // A taxon id (a sign allowed), optionally ":" and its name; anything
        // else would read as the root and block nothing.
        const size_t digits = item.find_first_not_of("0123456789", item[0] == '-' ? 1 : 0);
        // No non-digit found means that the whole item is the id.
        const size_t idEnd = digits == std::string::npos ? item.size() : digits;
        // Rejects an item without digits and one whose id is followed by something other than a
        // colon. For "-5:x" idEnd is 2 and the colon follows, so it is accepted; for "-" idEnd is
        // 1, just the sign; for "12a" idEnd is 2 but an 'a' follows.
        if (idEnd == (item[0] == '-' ? 1u : 0u) || (idEnd < item.size() && item[idEnd] != ':')) {
            Debug(Debug::ERROR) << "--blacklist " << list << " holds '" << item
                                << "': each comma-separated item must be a taxon id, optionally followed by ':' and "
                                   "the taxon's name\n";
            EXIT(EXIT_FAILURE);
        }
        const int taxon = TaxonomyLines::leadingInt(item.c_str());
        if (taxon == 0) {
            Debug(Debug::WARNING) << "Cannot block root taxon 0\n";
            continue;
        }
        if (!taxonomy.nodeExists(taxon)) {
            Debug(Debug::WARNING) << "Ignoring missing blocked taxon " << taxon << "\n";
            continue;
        }
        const size_t colon = item.find(':');
        if (colon != std::string::npos) {
            const TaxonNode *node = taxonomy.taxonNode(taxon, false);
            if (node == nullptr) {
                Debug(Debug::WARNING) << "Ignoring missing blocked taxon " << taxon << "\n";
                continue;
            }
            const std::string wanted = item.substr(colon + 1);
            const std::string name = taxonomy.nameOf(node);
            // The comparison is exact, including case. The wanted name is everything after the
            // first colon, so a name that itself holds a colon is compared whole.
            if (wanted != name) {
                Debug(Debug::WARNING) << "Node name '" << wanted << "' does not match to be blocked name '" << name
                                      << "'\n";
                continue;
            }
        }
        blocked.push_back(taxon);
    }
    return blocked;
}

} // namespace

// Shared body of both commands. Each hit line gives a target key, the mapping turns it into a
// taxon, blocked taxa are dropped and the rest are joined to one node per entry. With majority set
// the hits are collected with a weight, otherwise as plain ids.
int dolca(int argc, const char **argv, const Command &command, bool majority) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);

    NcbiTaxonomy *taxonomy = NcbiTaxonomy::openTaxonomy(par.db1.path);
    MappingReader *mapping = new MappingReader(par.db1.path, true);

    DBReader<unsigned int> reader(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                  DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    // Keys of the sequence database, against which the targets of each entry are checked before
    // its lines are used.
    const ResultEntry::KeySet targets(par.db1.path, par.threads);

    // Vote modes 1 and 2 read a number from the hit line, and a line with too few columns ends the
    // process further down. Input types that do not go with the chosen mode are therefore switched
    // to mode 0 here, before the threads take their copy of the mode.
    if (majority && par.voteMode != 0) {
        const int type = Dbtype::base(reader.getDbtype());
        if (type == Dbtype::Clustering) {
            Debug(Debug::WARNING)
                << "Cluster input can only be used with --vote-mode 0\nContinuing with --vote-mode 0\n";
            par.voteMode = 0;
        } else if (par.voteMode == 1 && (type == Dbtype::Prefilter || type == Dbtype::BiDirectionalPrefilter)) {
            Debug(Debug::WARNING)
                << "Prefilter input can only be used with --vote-mode 0 or 2\nContinuing with --vote-mode 0\n";
            par.voteMode = 0;
        }
    }
    const int voteMode = par.voteMode;

    // Option texts are read before any output exists.
    const std::vector<std::string> ranks = NcbiTaxonomy::parseRanks(par.lcaRanks);
    const std::vector<int> blocked = blockedTaxa(par.blacklist, *taxonomy);

    DBWriter writer(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads, par.compressed, Dbtype::Taxonomy);
    writer.open();

    // The line for entries without a node is the same for all of them, so it is built once and
    // then only read by the threads.
    std::string unclassified;
    TaxonomyLines::appendUnclassified(unclassified, ranks, par.taxLineage);
    unclassified += '\n';

    uint64_t withoutTaxon = 0, withTaxon = 0;
    Debug::Progress progress(reader.getSize());
#pragma omp parallel
    {
        unsigned int thread = 0;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
        // These buffers live as long as the thread and are emptied for each entry, which saves
        // allocating them anew.
        std::vector<int> taxa;
        std::vector<WeightedTaxHit> hits;
        std::string line;
        line.reserve(4096);
        // Pointers into the entry's text, overwritten by the next split; they must not be kept
        // beyond the current line.
        const char *fields[TaxonomyLines::MAX_FIELDS];
        uint64_t localWithout = 0, localWith = 0;

#pragma omp for schedule(dynamic, 10)
        for (size_t i = 0; i < reader.getSize(); i++) {
            progress.updateProgress();
            const unsigned int key = reader.getDbKey(i);
            const char *data = ResultEntry::read(reader, i, thread);
            ResultEntry::requireTargets(reader, i, data, targets);
            const size_t length = reader.getEntryLen(i);
            taxa.clear();
            hits.clear();
            for (const char *p = data; *p != '\0';) {
                // A blank line has no target key. It is stepped over by hand so that it is neither
                // looked up nor counted.
                if (*p == '\n') {
                    Debug(Debug::WARNING) << "Empty entry: " << i << "!\n";
                    p++;
                    continue;
                }
                const size_t count = TaxonomyLines::splitFields(p, fields, TaxonomyLines::MAX_FIELDS);
                const unsigned int targetKey = count > 0 ? TaxonomyLines::leadingKey(fields[0]) : 0;
                const unsigned int taxon = mapping->lookup(targetKey);
                if (taxon == 0) {
                    localWithout++;
                } else {
                    // Counted before the blacklist is applied, so a blocked hit still counts as
                    // one with a taxon.
                    localWith++;
                    bool isBlocked = false;
                    for (int b : blocked) {
                        // A hit is dropped as soon as one blocked taxon is an ancestor of its own,
                        // so blocking an inner node removes the hits below it.
                        if (taxonomy->IsAncestor(b, static_cast<int>(taxon))) {
                            isBlocked = true;
                            break;
                        }
                    }
                    if (!isBlocked && !majority) {
                        taxa.push_back(static_cast<int>(taxon));
                    } else if (!isBlocked) {
                        // Passed on unchanged in vote mode 0, where no column is read.
                        float value = FLT_MAX;
                        if (voteMode == 1 || voteMode == 2) {
                            // The number of columns needed is also the column that is read: mode 1
                            // needs 4 and takes fields[3], mode 2 needs 2 and takes fields[1].
                            const size_t need = voteMode == 1 ? 4 : 2;
                            if (count < need) {
                                Debug(Debug::ERROR) << "No alignment result for taxon " << taxon << " found\n";
                                EXIT(EXIT_FAILURE);
                            }
                            value = static_cast<float>(strtod(fields[need - 1], nullptr));
                        }
                        hits.emplace_back(static_cast<int>(taxon), value, voteMode);
                    }
                }
                p = TaxonomyLines::nextLine(p);
            }

            // Stays null for an entry that holds nothing but its terminator (length 1), and may
            // stay null if the hits lead to no node. Both end in the unclassified line, so each
            // input key gets one output line.
            const TaxonNode *node = nullptr;
            if (length > 1) {
                if (majority) {
                    // The second argument is the majority threshold from the options. A taxon
                    // without a node comes back as null and is handled below.
                    node = taxonomy->taxonNode(taxonomy->weightedMajorityLCA(hits, par.majority).taxon, false);
                } else {
                    node = taxonomy->LCA(taxa);
                }
            }
            if (node == nullptr) {
                writer.writeData(unclassified.c_str(), unclassified.size(), key, thread);
            } else {
                line.clear();
                TaxonomyLines::appendTaxon(line, *taxonomy, node, ranks, par.taxLineage);
                line += '\n';
                writer.writeData(line.c_str(), line.size(), key, thread);
            }
        }
#pragma omp atomic
        // The threads count on their own and add up once at the end, so the loop itself needs no
        // synchronization.
        withoutTaxon += localWithout;
#pragma omp atomic
        withTaxon += localWith;
    }
    // The numbers are hit lines, not result entries: 3 lines without a taxon and 7 with one are
    // logged as 3 out of 10.
    Debug(Debug::INFO) << "Taxonomy for " << withoutTaxon << " out of " << (withoutTaxon + withTaxon)
                       << " entries not found\n";
    writer.close();
    reader.close();
    delete mapping;
    delete taxonomy;
    return EXIT_SUCCESS;
}

// Plain ancestor of the hits; the vote mode and the majority threshold have no effect on this
// path.
int lca(int argc, const char **argv, const Command &command) {
    return dolca(argc, argv, command, false);
}

int majoritylca(int argc, const char **argv, const Command &command) {
    return dolca(argc, argv, command, true);
}
