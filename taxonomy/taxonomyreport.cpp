// taxonomyreport: reads per taxon, folded up the tree into clade counts, as a
// Kraken-style table or a Krona chart page.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <unordered_map>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "Command.h"
#include "DBReader.h"
#include "Debug.h"
#include "Dbtype.h"
#include "FileUtil.h"
#include "FlatOutputFile.h"
#include "MappingReader.h"
#include "NcbiTaxonomy.h"
#include "Parameters.h"
#include "ResultEntry.h"
#include "TaxonomyLines.h"
#include "embedded_data.h"

// Taxon id to its own count, its clade count and its children. Key 0 stands for unclassified and
// is printed apart from the tree, which is walked from taxon 1.
typedef std::unordered_map<int, TaxonCounts> CladeMap;

// A taxon without an entry counts as 0. The lookup uses find, so asking never adds an entry.
uint64_t cladeCountVal(const CladeMap &map, int taxon) {
    const auto it = map.find(taxon);
    return it == map.end() ? 0 : it->second.cladeTotal;
}

namespace {
// Children in descending clade count; the walk stops at a child without an
// entry, as both report forms do.
std::vector<int> orderedChildren(const CladeMap &map, const TaxonCounts &counts) {
    // A sorted copy, so the map stays as it is. Children without an entry compare as 0 and move to
    // the end; a child with an entry that ends up behind them also has a count of 0 and would
    // print nothing, so stopping early loses no line. Children with equal counts come in no fixed
    // order.
    std::vector<int> children = counts.childTaxa;
    std::sort(children.begin(), children.end(),
              [&map](int a, int b) { return cladeCountVal(map, a) > cladeCountVal(map, b); });
    return children;
}
} // namespace

// Prints one line per taxon, parents before children. The call with taxon 0 starts the report: it
// prints the unclassified line, if there is one, and then goes on with taxon 1 at depth 0.
void taxReport(FILE *out, const NcbiTaxonomy &taxonomy, const CladeMap &map, uint64_t total, int taxon, int depth) {
    if (taxon == 0) {
        const auto it = map.find(0);
        // With a count of 0 neither the line nor the division happens. An input without entries
        // has no counts, so a total of 0 is never divided by.
        if (it != map.end() && it->second.cladeTotal != 0) {
            fprintf(out, "%.4f\t%" PRIu64 "\t%" PRIu64 "\tno rank\t0\tunclassified\n",
                    100.0 * static_cast<double>(it->second.cladeTotal) / static_cast<double>(total),
                    it->second.cladeTotal, it->second.ownCount);
        }
        taxReport(out, taxonomy, map, total, 1, 0);
        return;
    }
    const auto it = map.find(taxon);
    // Ends this branch: a taxon whose clade holds no reads is not listed, and neither is anything
    // below it.
    if (it == map.end() || it->second.cladeTotal == 0) return;
    const TaxonNode *node = taxonomy.taxonNode(taxon, true);
    // The share is taken from the whole clade: 25 of a total of 200 prints as 12.5000. The name is
    // indented by two blanks per level, so depth 3 gives six.
    fprintf(out, "%.4f\t%" PRIu64 "\t%" PRIu64 "\t%s\t%d\t%s%s\n",
            100.0 * static_cast<double>(it->second.cladeTotal) / static_cast<double>(total), it->second.cladeTotal,
            it->second.ownCount, taxonomy.rankOf(node), node->taxonId, std::string(2 * depth, ' ').c_str(),
            taxonomy.nameOf(node));
    for (int child : orderedChildren(map, it->second)) {
        if (map.find(child) == map.end()) break;
        taxReport(out, taxonomy, map, total, child, depth + 1);
    }
}

// Replaces the five characters that have a special meaning in XML, so a taxon name cannot end the
// attribute it is printed in. The input is read character by character and the result is never
// read again, so an inserted ampersand is not escaped a second time.
std::string escapeAttribute(const std::string &text) {
    std::string escaped;
    // Room for about a tenth more than the input; a text with many replacements just makes the
    // string grow.
    escaped.reserve(static_cast<size_t>(text.size() * 1.1));
    for (char c : text) {
        switch (c) {
        case '"':
            escaped += "&quot;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// The same walk as taxReport, with each taxon's element kept open until its children are written,
// so the nesting of the elements shows the tree. The depth is handed down but does not affect the
// output.
void kronaReport(FILE *out, const NcbiTaxonomy &taxonomy, const CladeMap &map, uint64_t total, int taxon, int depth) {
    if (taxon == 0) {
        const auto it = map.find(0);
        if (it != map.end() && it->second.cladeTotal != 0) {
            fprintf(out, "<node name=\"unclassified\"><magnitude><val>%" PRIu64 "</val></magnitude></node>",
                    it->second.cladeTotal);
        }
        // The tree of taxon 1 follows the unclassified node as its sibling, so both sit inside
        // whatever element the caller has opened.
        kronaReport(out, taxonomy, map, total, 1, depth);
        return;
    }
    const auto it = map.find(taxon);
    if (it == map.end() || it->second.cladeTotal == 0) return;
    const TaxonNode *node = taxonomy.taxonNode(taxon, true);
    fprintf(out, "<node name=\"%s\"><magnitude><val>%" PRIu64 "</val></magnitude>",
            escapeAttribute(taxonomy.nameOf(node)).c_str(), it->second.cladeTotal);
    for (int child : orderedChildren(map, it->second)) {
        if (map.find(child) == map.end()) break;
        kronaReport(out, taxonomy, map, total, child, depth + 1);
    }
    fputs("</node>", out);
}

int taxonomyreport(int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    NcbiTaxonomy *taxonomy = NcbiTaxonomy::openTaxonomy(par.db1.path);

    // Read from the type file before the reader exists, because the type decides how the reader is
    // opened: for sequences just the keys are needed, so the index is enough.
    const int inputType = Dbtype::base(FileUtil::parseDbType(par.db2.path.c_str()));
    const bool sequences =
        inputType == Dbtype::Aminoacid || inputType == Dbtype::Nucleotide || inputType == Dbtype::Profile;
    DBReader<unsigned int> reader(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                  sequences ? DBReader<unsigned int>::LoadIndexOnly : DBReader<unsigned int>::LoadData);
    reader.open(DBReader<unsigned int>::OrderByOffset);
    const bool taxonomyInput = Dbtype::base(reader.getDbtype()) == Dbtype::Taxonomy;
    // Taxonomy results carry their taxon ids in the lines, so there is no key to translate and the
    // pointer stays null.
    MappingReader *mapping = taxonomyInput ? nullptr : new MappingReader(par.db1.path, true);

    // Held from here: a second run of the same report stops before it reads.
    FlatOutputFile output(par.db3.path);
    // Result lines name target keys of seqTaxDB; a key it lacks is refused.
    const ResultEntry::KeySet *targets =
        sequences || taxonomyInput ? nullptr : new ResultEntry::KeySet(par.db1.path, par.threads);
    // 64-bit counts: a large result can assign more than 2^32 lines to a taxon.
    std::unordered_map<int, uint64_t> counts;
    Debug::Progress progress(reader.getSize());
#pragma omp parallel
    {
        unsigned int thread = 0;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
        // Each thread fills its own map, so counting needs no lock; the maps are joined once at
        // the end of the parallel block.
        std::unordered_map<int, uint64_t> local;
#pragma omp for schedule(dynamic, 10)
        for (size_t i = 0; i < reader.getSize(); i++) {
            progress.updateProgress();
            if (sequences) {
                // A sequence counts once, under the taxon of its own key; one without a taxon is
                // left out of the counts.
                const unsigned int taxon = mapping->lookup(reader.getDbKey(i));
                if (taxon != 0) local[static_cast<int>(taxon)]++;
                continue;
            }
            const char *data = ResultEntry::read(reader, i, thread);
            if (targets != nullptr) {
                ResultEntry::requireTargets(reader, i, data, *targets);
            }
            for (const char *p = data; *p != '\0'; p = TaxonomyLines::nextLine(p)) {
                if (taxonomyInput) {
                    // Taxon 0 is counted here as well and becomes the unclassified line. The
                    // branches that use the mapping leave it out.
                    local[TaxonomyLines::leadingInt(p)]++;
                } else {
                    const unsigned int taxon = mapping->lookup(TaxonomyLines::leadingKey(p));
                    if (taxon != 0) local[static_cast<int>(taxon)]++;
                }
            }
        }
#pragma omp critical
        // Runs in one thread at a time, since adding to the shared map may insert entries and
        // rearrange it.
        for (const auto &entry : local)
            counts[entry.first] += entry.second;
    }
    const auto unclassified = counts.find(0);
    Debug(Debug::INFO) << "Found " << counts.size() << " different taxa for " << reader.getSize()
                       << " different reads\n";
    Debug(Debug::INFO) << (unclassified == counts.end() ? 0 : unclassified->second) << " reads are unclassified\n";
    // The number of input entries, which the table divides by and the chart shows at its outermost
    // node. It is taken before the reader is closed.
    const uint64_t total = reader.getSize();
    reader.close();
    // Either pointer may be null, depending on the input type; deleting null does nothing.
    delete mapping;
    delete targets;
    // Opened once the input is read, so that a refused input leaves nothing
    // beside an existing report. A link is written through and /dev/stdout
    // streams at its offset, after the log.
    FILE *out = output.open();
    // Turns the counts per taxon into clade counts, the form both reports walk.
    const CladeMap clades = taxonomy->getCladeCounts(counts);
    if (par.reportMode == 0) {
        taxReport(out, *taxonomy, clades, total, 0, 0);
    } else {
        // The page is the fixed opening part, an outer node for all reads and the tree within it.
        // The closing text ends that node and then elements that are not opened here, so the
        // opening part has to leave them open.
        fwrite(krona_prelude_html, 1, krona_prelude_html_len, out);
        fprintf(out, "<node name=\"all\"><magnitude><val>%" PRIu64 "</val></magnitude>", total);
        kronaReport(out, *taxonomy, clades, total, 0, 0);
        fputs("</node></krona></div></body></html>", out);
    }
    // Both reports look up names and nodes in the taxonomy, so it must outlive them.
    delete taxonomy;
    output.close(out);
    return EXIT_SUCCESS;
}
