// Taxonomy columns over the taxonomy tree: the scientific name of a taxon and
// its lineage as names; "unclassified" when the target has no known taxon.
#include "result/TaxonColumns.h"

#include "NcbiTaxonomy.h"

namespace {
const TaxonNode *nodeOf(const NcbiTaxonomy *taxonomy, unsigned int taxon) {
    if (taxonomy == nullptr || taxon == 0) {
        return nullptr;
    }
    return taxonomy->taxonNode(static_cast<int>(taxon), false);
}
} // namespace

void appendTaxonName(const NcbiTaxonomy *taxonomy, unsigned int taxon, std::string &out) {
    const TaxonNode *node = nodeOf(taxonomy, taxon);
    out.append(node == nullptr ? "unclassified" : taxonomy->getString(node->nameIndex));
}

void appendTaxonLineage(const NcbiTaxonomy *taxonomy, unsigned int taxon, std::string &out) {
    const TaxonNode *node = nodeOf(taxonomy, taxon);
    out.append(node == nullptr ? std::string("unclassified") : taxonomy->taxLineage(node, true));
}
