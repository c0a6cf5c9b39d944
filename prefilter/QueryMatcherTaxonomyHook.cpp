// Taxonomy filter hook. The taxonomy layer is not part of this build yet, so
// asking for a taxon filter is refused with a clear message instead of
// silently searching unfiltered.
#include "QueryMatcherTaxonomyHook.h"

#include "Debug.h"

QueryMatcherTaxonomyHook::QueryMatcherTaxonomyHook(const std::string &targetPath, DBReader<unsigned int> *reader,
                                                   const std::string &expressionString, int threadCount)
    : taxonomy(nullptr), taxonomyMapping(nullptr), targetReader(reader), expressions(nullptr), dbFrom(0),
      threads(threadCount) {
    (void)targetPath;
    (void)expressionString;
    Debug(Debug::ERROR) << "--taxon-list is not supported by this build\n";
    EXIT(EXIT_FAILURE);
}

QueryMatcherTaxonomyHook::~QueryMatcherTaxonomyHook() {}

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

size_t QueryMatcherTaxonomyHook::afterDiagonalMatchingHook(QueryMatcher &matcher, size_t resultSize) {
    (void)matcher;
    return resultSize;
}

bool QueryMatcherTaxonomyHook::isTargetKept(unsigned int targetKey, int thread) {
    (void)targetKey;
    (void)thread;
    return true;
}
