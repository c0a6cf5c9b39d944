// The taxonomy columns of convertalis (taxname, taxlineage), kept apart so
// that the hit table does not depend on how the taxonomy tree stores names.
#ifndef QUELMO_TAXONCOLUMNS_H
#define QUELMO_TAXONCOLUMNS_H

#include <string>

class NcbiTaxonomy;

// Scientific name of the taxon, "unclassified" when there is none.
void appendTaxonName(const NcbiTaxonomy *taxonomy, unsigned int taxon, std::string &out);
// Lineage as names, "unclassified" when there is none.
void appendTaxonLineage(const NcbiTaxonomy *taxonomy, unsigned int taxon, std::string &out);

#endif
