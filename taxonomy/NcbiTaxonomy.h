// The taxonomy tree of a database, in the small form the prefilter's taxon
// filter needs: which taxa exist and whether one lies on another's lineage.
// It is read from <db>_taxonomy (binary, format version 2) or from the NCBI
// dump files beside the database.
#ifndef QUELMO_NCBITAXONOMY_H
#define QUELMO_NCBITAXONOMY_H

#include <string>
#include <vector>

class NcbiTaxonomy {
  public:
    static const int SERIALIZATION_VERSION = 2;

    // The caller owns and deletes the result; failures end the process.
    static NcbiTaxonomy *openTaxonomy(const std::string &database);

    NcbiTaxonomy(const std::string &namesFile, const std::string &nodesFile, const std::string &mergedFile);

    // True when both are equal or ancestor lies on child's lineage; false
    // when either is 0 or not in the taxonomy.
    bool IsAncestor(int ancestor, int child) const;
    bool nodeExists(int taxonId) const;

  private:
    NcbiTaxonomy() {}
    bool loadImage(const char *data, size_t size);
    // Canonical taxon of an id (merged ids map to their successor), 0 if absent.
    int canonical(int taxonId) const;

    // parentOf[t] for canonical taxa; canonicalOf[t] resolves merged ids.
    std::vector<int> parentOf;
    std::vector<int> canonicalOf;
};

#endif
