// Taxonomy filter hook: one compiled expression per thread (each holds the
// taxon under test), a shared read-only tree and key-to-taxon mapping. A
// single taxon id is tested directly; any other text is rewritten so that
// every taxon id N becomes a(N) ("belongs to N") and ',' becomes "||".
#include "QueryMatcherTaxonomyHook.h"

#include <omp.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "Debug.h"
#include "ExpressionParser.h"
#include "MappingReader.h"
#include "NcbiTaxonomy.h"

class TaxonomyExpression {
  public:
    TaxonomyExpression(const std::string &text, NcbiTaxonomy *taxonomy)
        : taxonomy(taxonomy), currentTaxon(0), parser(nullptr), taxonId(0) {
        bool digitsOnly = !text.empty();
        for (char c : text) {
            digitsOnly &= (c >= '0' && c <= '9');
        }
        if (digitsOnly) {
            taxonId = static_cast<int>(strtoull(text.c_str(), nullptr, 10));
            return;
        }
        std::string rewritten;
        for (size_t i = 0; i < text.size();) {
            if (isdigit(static_cast<unsigned char>(text[i]))) {
                size_t j = i;
                while (j < text.size() && isdigit(static_cast<unsigned char>(text[j])))
                    j++;
                rewritten += "a(" + text.substr(i, j - i) + ")";
                i = j;
            } else {
                rewritten += text[i] == ',' ? std::string("||") : std::string(1, text[i]);
                i++;
            }
        }
        te_variable a;
        a.name = "a";
        a.address = reinterpret_cast<const void *>(&TaxonomyExpression::acst);
        a.type = TE_CLOSURE1;
        a.context = this;
        variables.push_back(a);
        parser = new ExpressionParser(rewritten.c_str(), variables);
        if (!parser->isOk()) {
            Debug(Debug::ERROR) << "Invalid taxonomy expression " << text << "\n";
            EXIT(EXIT_FAILURE);
        }
    }
    ~TaxonomyExpression() { delete parser; }
    TaxonomyExpression(const TaxonomyExpression &) = delete;
    TaxonomyExpression &operator=(const TaxonomyExpression &) = delete;

    static double acst(void *context, double x) {
        TaxonomyExpression *e = static_cast<TaxonomyExpression *>(context);
        return e->taxonomy->IsAncestor(static_cast<int>(x), e->currentTaxon) ? 1.0 : 0.0;
    }

    bool passes(int taxon) {
        if (parser == nullptr) {
            return taxonomy->IsAncestor(taxonId, taxon);
        }
        currentTaxon = taxon;
        const double value = parser->evaluate();
        return value != 0.0 || std::isnan(value);
    }

    NcbiTaxonomy *taxonomy;
    int currentTaxon;
    ExpressionParser *parser;
    std::vector<te_variable> variables;
    int taxonId;
};

QueryMatcherTaxonomyHook::QueryMatcherTaxonomyHook(const std::string &targetPath, DBReader<unsigned int> *reader,
                                                   const std::string &expressionString, int threadCount)
    : targetReader(reader), dbFrom(0), threads(threadCount) {
    const std::string base = dbPathWithoutIndex(targetPath);
    taxonomy = NcbiTaxonomy::openTaxonomy(base);
    taxonomyMapping = new MappingReader(base, true);
    expressions = new TaxonomyExpression *[threads];
    for (int i = 0; i < threads; i++) {
        expressions[i] = new TaxonomyExpression(expressionString, taxonomy);
    }
}

QueryMatcherTaxonomyHook::~QueryMatcherTaxonomyHook() {
    delete taxonomy;
    delete taxonomyMapping;
    for (int i = 0; i < threads; i++) {
        delete expressions[i];
    }
    delete[] expressions;
}

std::string QueryMatcherTaxonomyHook::dbPathWithoutIndex(const std::string &dbname) {
    static const char *suffixes[] = {"_ss.idx", "_ss.linidx", "_ss", ".idx", ".linidx"};
    for (const char *suffix : suffixes) {
        const std::string s(suffix);
        const size_t pos = dbname.rfind(s);
        if (pos != std::string::npos && pos + s.size() == dbname.size()) {
            return dbname.substr(0, pos);
        }
    }
    return dbname;
}

bool QueryMatcherTaxonomyHook::isTargetKept(unsigned int targetKey, int thread) {
    const int taxon = static_cast<int>(taxonomyMapping->lookup(targetKey));
    return expressions[thread]->passes(taxon);
}

size_t QueryMatcherTaxonomyHook::afterDiagonalMatchingHook(QueryMatcher &matcher, size_t resultSize) {
    const int thread = omp_get_thread_num();
    CounterResult *records = matcher.getFoundDiagonals();
    size_t kept = 0;
    for (size_t i = 0; i < resultSize; i++) {
        const unsigned int key = targetReader->getDbKey(static_cast<unsigned int>(dbFrom + records[i].targetId));
        if (isTargetKept(key, thread)) {
            records[kept++] = records[i];
        }
    }
    return kept;
}
