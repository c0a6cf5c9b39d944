// A taxon filter from a --taxon-list text: one taxon id (the taxon and every
// taxon below it pass), or an expression over ids where N means "lies in the
// clade of N", ',' is "or", and &&, ||, ! and parentheses combine them. The
// compiled expression holds the taxon under test, so each thread owns one.
#ifndef QUELMO_TAXONOMYEXPRESSION_H
#define QUELMO_TAXONOMYEXPRESSION_H

#include <string>
#include <vector>

#include "ExpressionParser.h"

class NcbiTaxonomy;

class TaxonomyExpression {
  public:
    // Malformed text ends the run with an error naming the offending token.
    TaxonomyExpression(const std::string &text, const NcbiTaxonomy *taxonomy);
    ~TaxonomyExpression();
    TaxonomyExpression(const TaxonomyExpression &) = delete;
    TaxonomyExpression &operator=(const TaxonomyExpression &) = delete;

    bool passes(int taxon);
    static double acst(void *context, double x);

  private:
    const NcbiTaxonomy *taxonomy;
    int currentTaxon;
    ExpressionParser *parser;
    std::vector<te_variable> variables;
    int taxonId;
};

#endif
