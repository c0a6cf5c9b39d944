// Rank order and abbreviations, requested-rank lists, and lineage texts.
#include <unordered_map>

#include "Debug.h"
#include "NcbiTaxonomy.h"
#include "Util.h"

namespace {
const std::unordered_map<std::string, int> &ncbiRanks() {
    // Numbers grow from specific to broad, so a smaller value means a lower rank; AtRanks and
    // weightedMajorityLCA compare them directly. The table is built on the first call and shared
    // afterwards, and the language makes that first build thread-safe.
    static const std::unordered_map<std::string, int> ranks = {
        {"forma", 1},         {"varietas", 2},    {"subspecies", 3},   {"species", 4},     {"species subgroup", 5},
        {"species group", 6}, {"subgenus", 7},    {"genus", 8},        {"subtribe", 9},    {"tribe", 10},
        {"subfamily", 11},    {"family", 12},     {"superfamily", 13}, {"parvorder", 14},  {"infraorder", 15},
        {"suborder", 16},     {"order", 17},      {"superorder", 18},  {"infraclass", 19}, {"subclass", 20},
        {"class", 21},        {"superclass", 22}, {"subphylum", 23},   {"phylum", 24},     {"superphylum", 25},
        {"subkingdom", 26},   {"kingdom", 27},    {"superkingdom", 28}};
    return ranks;
}

const std::unordered_map<std::string, char> &ncbiShortRanks() {
    static const std::unordered_map<std::string, char> ranks = {{"species", 's'}, {"genus", 'g'},       {"family", 'f'},
                                                                {"order", 'o'},   {"class", 'c'},       {"phylum", 'p'},
                                                                {"kingdom", 'k'}, {"superkingdom", 'd'}};
    return ranks;
}
} // namespace

// Ranks outside the table, "no rank" among them, give -1. Table values start at 1, so -1 also
// sorts below any listed rank.
int NcbiTaxonomy::findRankIndex(const std::string &rank) {
    const auto it = ncbiRanks().find(rank);
    return it == ncbiRanks().end() ? -1 : it->second;
}

char NcbiTaxonomy::findShortRank(const std::string &rank) {
    const auto it = ncbiShortRanks().find(rank);
    return it == ncbiShortRanks().end() ? '-' : it->second;
}

std::vector<std::string> NcbiTaxonomy::parseRanks(const std::string &list) {
    std::vector<std::string> ranks = Util::split(list, ",");
    for (const std::string &rank : ranks) {
        if (findRankIndex(rank) == -1) {
            Debug(Debug::ERROR) << "Invalid taxonomic rank " << rank << "given\n";
            EXIT(EXIT_FAILURE);
        }
    }
    return ranks;
}

// The walk starts at the node and goes upward, and emplace keeps an existing entry. If a rank name
// occurs twice in a lineage, the name nearest to the node is therefore the one kept.
std::map<std::string, std::string> NcbiTaxonomy::AllRanks(const TaxonNode *node) const {
    std::map<std::string, std::string> result;
    auto enter = [&](const TaxonNode *n) {
        const std::string rank = rankOf(n);
        // Unranked nodes are skipped because they would share one key; the root, id 1, is entered
        // under whatever rank it has.
        if (n->taxonId == 1 || (rank != "no rank" && rank != "no_rank")) result.emplace(rank, nameOf(n));
    };
    enter(node);
    if (node->taxonId != 1) forEachAncestor(node, enter);
    return result;
}

// Gives one text per requested rank, in the order of the request. For a genus node (8), a missing
// species (4) lies below it and gives "uc_" plus the genus name, while a missing family (12) lies
// above it and gives "unknown".
std::vector<std::string> NcbiTaxonomy::AtRanks(const TaxonNode *node, const std::vector<std::string> &ranks) const {
    const std::map<std::string, std::string> all = AllRanks(node);
    const int base = findRankIndex(rankOf(node));
    const std::string fallback = std::string("uc_") + nameOf(node);
    std::vector<std::string> result;
    result.reserve(ranks.size());
    for (const std::string &rank : ranks) {
        const auto it = all.find(rank);
        if (it != all.end()) {
            result.push_back(it->second);
        } else if (findRankIndex(rank) < base) {
            result.push_back(fallback);
        } else {
            result.push_back("unknown");
        }
    }
    return result;
}

// Collects nodes from the taxon up to the top, then writes them backwards so the broadest comes
// first. A null node gives an empty text.
std::string NcbiTaxonomy::taxLineage(const TaxonNode *node, bool asNames) const {
    std::vector<const TaxonNode *> path;
    if (node == nullptr) return std::string();
    path.push_back(node);
    // The root is left out unless it is the node itself.
    forEachAncestor(node, [&](const TaxonNode *ancestor) {
        // The root is recognised as the node that is its own parent.
        if (ancestor->parentTaxonId != ancestor->taxonId) path.push_back(ancestor);
    });
    std::string lineage;
    lineage.reserve(4096);
    // The decrement sits in the test because the index is unsigned: three nodes are visited as 2,
    // 1, 0 and the loop stops without wrapping.
    for (size_t i = path.size(); i-- > 0;) {
        if (!lineage.empty()) lineage += ';';
        if (asNames) {
            // A name item looks like "g_Homo"; ranks without a letter get '-', as in "-_" plus the
            // name.
            lineage += findShortRank(rankOf(path[i]));
            lineage += '_';
            lineage += nameOf(path[i]);
        } else {
            lineage += std::to_string(path[i]->taxonId);
        }
    }
    return lineage;
}
