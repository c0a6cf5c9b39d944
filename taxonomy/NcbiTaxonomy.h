// The taxonomy tree of a database: nodes with parent, rank and scientific
// name, an index from taxon id to node, and an Euler tour with a sparse table
// over its levels so that the lowest common ancestor of two taxa takes two
// table reads. Built from the NCBI dump files or mapped from the binary
// <db>_taxonomy image; read-only (and shared by all threads) afterwards.
#ifndef QUELMO_NCBITAXONOMY_H
#define QUELMO_NCBITAXONOMY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "StringBlock.h"

struct TaxonNode {
    int nodeIndex;
    int taxonId;
    int parentTaxonId;
    size_t rankIndex;
    size_t nameIndex;

    TaxonNode() : nodeIndex(0), taxonId(0), parentTaxonId(0), rankIndex(0), nameIndex(SIZE_MAX) {}
    TaxonNode(int nodeIndex, int taxonId, int parentTaxonId, size_t rankIndex, size_t nameIndex)
        : nodeIndex(nodeIndex), taxonId(taxonId), parentTaxonId(parentTaxonId), rankIndex(rankIndex),
          nameIndex(nameIndex) {}
};
static_assert(sizeof(TaxonNode) == 32, "TaxonNode is stored byte for byte in the binary taxonomy");

// Counts of one taxon for the reports; 64-bit because clade totals over large
// result sets exceed 32 bits.
struct TaxonCounts {
    uint64_t ownCount = 0;
    uint64_t cladeTotal = 0;
    std::vector<int> childTaxa;
};

struct WeightedTaxHit {
    WeightedTaxHit(int taxon, float value, int voteMode);
    int taxonId;
    double weight;
};

struct MajorityLcaResult {
    int taxon;
    size_t assignedCount;
    size_t unassignedCount;
    size_t agreeingCount;
    double selectedFraction;
};

class NcbiTaxonomy {
  public:
    static const int SERIALIZATION_VERSION = 2;

    NcbiTaxonomy(const std::string &namesFile, const std::string &nodesFile, const std::string &mergedFile);
    ~NcbiTaxonomy();
    NcbiTaxonomy(const NcbiTaxonomy &) = delete;
    NcbiTaxonomy &operator=(const NcbiTaxonomy &) = delete;

    // The tree of a database; the caller owns it. Failures end the process.
    static NcbiTaxonomy *openTaxonomy(const std::string &database);
    // One allocated block (free() it) holding the binary image; compacts the
    // string pool first.
    static std::pair<char *, size_t> serialize(NcbiTaxonomy &taxonomy);
    // A tree whose arrays point into an image of the given size, or null when
    // the version is not ours. A damaged image ends the process.
    static NcbiTaxonomy *unserialize(const char *bytes, size_t size, const std::string &path);

    bool nodeExists(int taxonId) const { return indexOf(taxonId) != -1; }
    // Node index of a taxon id, -1 when it names no node.
    int indexOf(int taxonId) const {
        if (taxonId < 0 || taxonId > maxTaxonId) return -1;
        const int n = taxonIndex[taxonId];
        if (n < -1 || n >= static_cast<int>(nodeCount)) corrupt();
        return n;
    }
    int nodeId(int taxonId) const;
    const TaxonNode *taxonNode(int taxonId, bool fail = true) const;
    const char *getString(size_t index) const { return strings->getString(index); }

    int LCA(int taxonA, int taxonB) const;
    const TaxonNode *LCA(const std::vector<int> &taxa) const;
    bool IsAncestor(int ancestor, int child) const;
    int lcaHelper(int nodeA, int nodeB) const;
    int RangeMinimumQuery(int i, int j) const;
    std::unordered_map<int, TaxonCounts> getCladeCounts(const std::unordered_map<int, uint64_t> &counts) const;

    static int findRankIndex(const std::string &rank);
    static char findShortRank(const std::string &rank);
    static std::vector<std::string> parseRanks(const std::string &list);
    std::map<std::string, std::string> AllRanks(const TaxonNode *node) const;
    std::vector<std::string> AtRanks(const TaxonNode *node, const std::vector<std::string> &ranks) const;
    std::string taxLineage(const TaxonNode *node, bool asNames) const;

    MajorityLcaResult weightedMajorityLCA(const std::vector<WeightedTaxHit> &hits, float majority) const;

    // The parent node of a node, or null at the root (or a damaged parent link).
    const TaxonNode *parentNode(const TaxonNode *node) const;
    // Calls f(ancestor) from the parent of node up to the root. Nodes cut off
    // from the root may sit on a parent cycle: their walks stop where they
    // would pass a node again.
    template <typename F> void forEachAncestor(const TaxonNode *node, F f) const {
        const size_t index = static_cast<size_t>(node - nodes);
        const bool cutOff = index != 0 && firstVisit[index] == 0;
        std::vector<const TaxonNode *> passed(1, node);
        for (size_t steps = 0; steps < nodeCount; steps++) {
            const TaxonNode *parent = parentNode(node);
            if (parent == nullptr) return;
            if (cutOff) {
                for (const TaxonNode *p : passed)
                    if (p == parent) return;
                passed.push_back(parent);
            }
            f(parent);
            node = parent;
        }
    }
    const char *rankOf(const TaxonNode *node) const;
    // The scientific name; the empty text when the taxon has none.
    const char *nameOf(const TaxonNode *node) const;

    static float approxLog2(float x);
    static int tableWidthFor(size_t nodeCount);
    static std::vector<std::string> splitByDelimiter(const std::string &text, const std::string &delimiter,
                                                     int maxColumns);

    TaxonNode *nodes;
    size_t nodeCount;
    int maxTaxonId;
    int *taxonIndex;
    int *tourNodes;
    int *tourLevels;
    int *firstVisit;
    int **sparseTable;
    int *sparseBlock;
    int tableWidth;
    StringBlock<unsigned int> *strings;
    bool borrowed;
    void *image;
    size_t imageSize;
    // Where the tree came from, for messages about a damaged image.
    std::string source;

  private:
    NcbiTaxonomy();
    size_t loadNodes(std::vector<TaxonNode> &nodeList, const std::string &path);
    size_t loadMerged(const std::string &path);
    void loadNames(std::vector<TaxonNode> &nodeList, const std::string &path);
    void elh(const std::vector<std::vector<int>> &children);
    void computeSparseTable();
    void makeMatrix(size_t n);
    void deleteMatrix();
    [[noreturn]] void corrupt() const;
};

#endif
