// Which database a taxonomy filter reads its tree and mapping from.
#include <gtest/gtest.h>

#include <vector>

#include "PrefilteringIndexReader.h"
#include "QueryMatcherTaxonomyHook.h"

// Checks two functions that reduce a database path to its base name: the taxonomy hook drops an
// index ending and then "_ss", the index reader drops an index ending alone.
TEST(TaxonomyHook, BaseNameOfTargetPath) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"db.idx", "db"},    {"db_ss.idx", "db"},          {"db_ss", "db"},
        {"db.linidx", "db"}, {"db.linidx2", "db.linidx2"}, {"x/db_ss.linidx", "x/db"},
        {"db", "db"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(QueryMatcherTaxonomyHook::dbPathWithoutIndex(r.first), r.second) << r.first;
    }
}

// One ending goes per call, so "db.idx.linidx" keeps its ".idx", and "dbidx" stays as it is for
// want of the dot.
TEST(PrefilteringIndexReader, PathWithoutIndex) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"db.idx", "db"},
        {"db.linidx", "db"},
        {"db.idx.linidx", "db.idx"},
        {"dbidx", "dbidx"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(PrefilteringIndexReader::dbPathWithoutIndex(r.first), r.second) << r.first;
    }
}
