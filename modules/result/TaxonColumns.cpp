// Taxonomy columns over the taxonomy tree. The tree in this build only knows
// which taxa exist and their ancestry; it keeps no names, so the name and
// lineage columns are refused before any output is written.
#include "result/TaxonColumns.h"

#include "Debug.h"
#include "NcbiTaxonomy.h"

void requireTaxonNames(const NcbiTaxonomy *) {
    Debug(Debug::ERROR) << "The columns taxname and taxlineage need taxon names, which this build's taxonomy "
                           "reader does not keep. Use the column taxid instead.\n";
    EXIT(EXIT_FAILURE);
}

void appendTaxonName(const NcbiTaxonomy *, unsigned int, std::string &out) {
    out.append("unclassified");
}

void appendTaxonLineage(const NcbiTaxonomy *, unsigned int, std::string &out) {
    out.append("unclassified");
}
