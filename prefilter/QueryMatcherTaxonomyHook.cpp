// Taxonomy filter hook: one compiled expression per thread (each holds the
// taxon under test), a shared read-only tree and key-to-taxon mapping.
#include "QueryMatcherTaxonomyHook.h"

#include <omp.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "Debug.h"
#include "MappingReader.h"
#include "NcbiTaxonomy.h"
#include "TaxonomyExpression.h"

// Drops candidates of unwanted taxa from the matcher's records. The constructor strips the index
// suffix from the target path, opens tree and mapping under that base and compiles the expression
// once per thread. The hook then turns a candidate's local id into a database key and the key into
// a taxon, and tests it with the calling thread's expression. dbFrom must hold the first index of
// the current target range, and thread numbers must stay below threads.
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

// targetReader was passed in and is not freed here.
QueryMatcherTaxonomyHook::~QueryMatcherTaxonomyHook() {
    delete taxonomy;
    delete taxonomyMapping;
    for (int i = 0; i < threads; i++) {
        delete expressions[i];
    }
    delete[] expressions;
}

std::string QueryMatcherTaxonomyHook::dbPathWithoutIndex(const std::string &dbname) {
    // Longer suffixes come first: db_ss.idx has to become db, but with .idx ahead it would end as
    // db_ss.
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

// Compacts in place and keeps the order; entries from the returned count on are stale.
size_t QueryMatcherTaxonomyHook::afterDiagonalMatchingHook(QueryMatcher &matcher, size_t resultSize) {
    const int thread = omp_get_thread_num();
    CounterResult *records = matcher.getFoundDiagonals();
    size_t kept = 0;
    for (size_t i = 0; i < resultSize; i++) {
        // targetId counts from the start of the range: dbFrom 5000 and targetId 12 read entry
        // 5012.
        const unsigned int key = targetReader->getDbKey(static_cast<unsigned int>(dbFrom + records[i].targetId));
        if (isTargetKept(key, thread)) {
            records[kept++] = records[i];
        }
    }
    return kept;
}
