// aggregatetax and aggregatetaxweights: one taxon per set of sequences (the
// ORFs of a contig, say) by a weighted majority vote of its members' taxa.
#include <cfloat>
#include <cmath>
#include <cstdlib>

#ifdef _OPENMP
#include <omp.h>
#endif

#include <fmt/format.h>

#include "Command.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "Debug.h"
#include "Dbtype.h"
#include "NcbiTaxonomy.h"
#include "Parameters.h"
#include "TaxonomyLines.h"

namespace {

// Shared body of both commands. For each set it looks up the taxon of each member, builds one vote
// per member, and writes the winning taxon with its counts under the set's key. With useAlignment,
// votes can be weighted by values from the members' alignment results.
int aggregate(bool useAlignment, int argc, const char **argv, const Command &command) {
    Parameters &par = Parameters::getInstance();
    par.parseParameters(argc, argv, command, true, 0, 0);
    NcbiTaxonomy *taxonomy = NcbiTaxonomy::openTaxonomy(par.db1.path);

    DBReader<unsigned int> sets(par.db2.path.c_str(), par.db2.indexPath.c_str(), par.threads,
                                DBReader<unsigned int>::LoadData);
    sets.open(DBReader<unsigned int>::OrderByOffset);
    DBReader<unsigned int> taxa(par.db3.path.c_str(), par.db3.indexPath.c_str(), par.threads,
                                DBReader<unsigned int>::LoadData);
    // The sets are walked by index, while taxa and alignments are looked up by member key through
    // getId().
    taxa.open(DBReader<unsigned int>::OrderNatural);
    DBReader<unsigned int> *alignments = nullptr;
    if (useAlignment) {
        alignments = new DBReader<unsigned int>(par.db4.path.c_str(), par.db4.indexPath.c_str(), par.threads,
                                                DBReader<unsigned int>::LoadData);
        alignments->open(DBReader<unsigned int>::OrderNatural);
    }
    // The alignment database takes the fourth position when it is used, which moves the output to
    // the fifth.
    const PositionalNames &out = useAlignment ? par.db5 : par.db4;
    DBWriter writer(out.path.c_str(), out.indexPath.c_str(), par.threads, par.compressed, Dbtype::Taxonomy);
    writer.open();
    const std::vector<std::string> ranks = NcbiTaxonomy::parseRanks(par.lcaRanks);
    // Without alignments the majority is fixed at one half and the option is not consulted.
    const float threshold = useAlignment ? par.majority : 0.5f;
    const int voteMode = par.voteMode;

    Debug::Progress progress(sets.getSize());
#pragma omp parallel
    {
        unsigned int thread = 0;
#ifdef _OPENMP
        thread = static_cast<unsigned int>(omp_get_thread_num());
#endif
        std::vector<WeightedTaxHit> votes;
        std::string line;
        line.reserve(4096);
        // The buffer serves both the set line and the alignment line. The member key must be read
        // out before the second split overwrites it.
        const char *fields[TaxonomyLines::MAX_FIELDS];

#pragma omp for schedule(dynamic, 10)
        for (size_t i = 0; i < sets.getSize(); i++) {
            progress.updateProgress();
            votes.clear();
            for (const char *p = sets.getData(i, thread); *p != '\0'; p = TaxonomyLines::nextLine(p)) {
                const size_t count = TaxonomyLines::splitFields(p, fields, 1);
                const unsigned int member = count > 0 ? TaxonomyLines::leadingKey(fields[0]) : 0;
                const size_t taxId = taxa.getId(member);
                // UINT_MAX from getId() means the key is absent. A member without a taxonomy entry
                // ends the run, while one with taxon 0 is accepted as unclassified.
                if (taxId == UINT_MAX) {
                    Debug(Debug::ERROR) << "Missing key " << member << " in tax result\n";
                    EXIT(EXIT_FAILURE);
                }
                const int taxon = TaxonomyLines::leadingInt(taxa.getData(taxId, thread));
                if (!useAlignment || taxon == 0) {
                    // Mode 0 ignores the value and gives weight 1. An unclassified member thus
                    // needs no alignment; the vote counts it as unassigned and leaves its weight
                    // out.
                    votes.emplace_back(taxon, 1.0f, 0);
                    continue;
                }
                // Placeholder for modes that read no alignment: mode 0 ignores it, and an
                // unsupported mode ends the run in the WeightedTaxHit constructor.
                float value = FLT_MAX;
                if (voteMode == 1 || voteMode == 2) {
                    const size_t alnId = alignments->getId(member);
                    if (alnId == UINT_MAX) {
                        Debug(Debug::ERROR) << "Missing key " << member << " in alignment result\n";
                        EXIT(EXIT_FAILURE);
                    }
                    // Splitting stops at the line end, so only the first alignment line of a
                    // member supplies its weight.
                    const size_t found = TaxonomyLines::splitFields(alignments->getData(alnId, thread), fields,
                                                                    TaxonomyLines::MAX_FIELDS);
                    // The E-value is the fourth field and the score the second; the same number
                    // serves as the minimum field count and, less one, as the index.
                    const size_t need = voteMode == 1 ? 4 : 2;
                    if (found < need) {
                        Debug(Debug::ERROR) << "No alignment " << (voteMode == 1 ? "evalue" : "score") << " for taxon "
                                            << taxon << " found\n";
                        EXIT(EXIT_FAILURE);
                    }
                    // The field is not terminated, but strtod stops at the blank or line end after
                    // the number.
                    value = static_cast<float>(strtod(fields[need - 1], nullptr));
                }
                votes.emplace_back(taxon, value, voteMode);
            }
            // An empty set gives no votes and a result of zeros.
            const MajorityLcaResult result = taxonomy->weightedMajorityLCA(votes, threshold);
            const TaxonNode *node = taxonomy->taxonNode(result.taxon, false);
            line.clear();
            // Rounds the share to whole percent before printing: 0.6667 becomes 67 and is written
            // as 0.670.
            const float percent = roundf(static_cast<float>(result.selectedFraction * 100.0));
            // Columns are all members, assigned members, members agreeing with the chosen taxon,
            // and the share of the weight. For three members with one unclassified and both others
            // agreeing, this gives 3, 2, 2 and 1.000.
            const std::string counts =
                fmt::format("\t{}\t{}\t{}\t{:.3f}", result.assignedCount + result.unassignedCount, result.assignedCount,
                            result.agreeingCount, percent / 100.0f);
            if (node != nullptr) {
                line += std::to_string(node->taxonId) + '\t' + taxonomy->rankOf(node) + '\t' + taxonomy->nameOf(node);
                // The counts stand between the name and the optional fields, an order that
                // TaxonomyLines::appendTaxon does not produce.
                line += counts;
                if (!ranks.empty()) {
                    line += '\t';
                    const std::vector<std::string> names = taxonomy->AtRanks(node, ranks);
                    for (size_t r = 0; r < names.size(); r++)
                        line += (r > 0 ? ";" : "") + names[r];
                }
                if (par.taxLineage == 1 || par.taxLineage == 2) {
                    line += '\t' + taxonomy->taxLineage(node, par.taxLineage == 1);
                } else if (par.taxLineage > 0) {
                    // Other positive modes leave the lineage field empty, so the number of columns
                    // matches the unclassified line.
                    line += '\t';
                }
            } else {
                // Keeps the same columns as a classified line, with ranks and lineage left empty
                // where they were asked for.
                line += "0\tno rank\tunclassified" + counts;
                if (!ranks.empty()) line += '\t';
                if (par.taxLineage > 0) line += '\t';
            }
            line += '\n';
            // Written for unclassified sets as well, so each set key has one line in the output.
            writer.writeData(line.c_str(), line.size(), sets.getDbKey(i), thread);
        }
    }
    writer.close();
    sets.close();
    taxa.close();
    // Exists only for the weighted command, hence the pointer and the test.
    if (alignments != nullptr) {
        alignments->close();
        delete alignments;
    }
    delete taxonomy;
    return EXIT_SUCCESS;
}

} // namespace

// One vote per member: taxonomy, sets, member taxa and output are the four positional databases.
int aggregatetax(int argc, const char **argv, const Command &command) {
    return aggregate(false, argc, argv, command);
}

// Adds the member alignments as the fourth database and takes the vote mode and majority from the
// options.
int aggregatetaxweights(int argc, const char **argv, const Command &command) {
    return aggregate(true, argc, argv, command);
}
