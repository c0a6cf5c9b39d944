// Taxonomy filter of the prefilter: after diagonal matching, keeps only the
// candidates whose target taxon satisfies the --taxon-list expression, so
// that excluded targets never take places in the result list.
#ifndef QUELMO_QUERYMATCHERTAXONOMYHOOK_H
#define QUELMO_QUERYMATCHERTAXONOMYHOOK_H

#include <string>
#include <vector>

#include "DBReader.h"
#include "QueryMatcher.h"

class NcbiTaxonomy;
class MappingReader;
class TaxonomyExpression;

class QueryMatcherTaxonomyHook : public QueryMatcherHook {
  public:
    QueryMatcherTaxonomyHook(const std::string &targetPath, DBReader<unsigned int> *targetReader,
                             const std::string &expressionString, int threads);
    ~QueryMatcherTaxonomyHook() override;

    static std::string dbPathWithoutIndex(const std::string &dbname);

    size_t afterDiagonalMatchingHook(QueryMatcher &matcher, size_t resultSize) override;
    bool isTargetKept(unsigned int targetKey, int thread);

    NcbiTaxonomy *taxonomy;
    MappingReader *taxonomyMapping;
    DBReader<unsigned int> *targetReader;
    TaxonomyExpression **expressions;
    unsigned int dbFrom;
    int threads;
};

#endif
