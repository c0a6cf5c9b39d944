// Construction of the taxonomy tree, its Euler tour and sparse table, and the
// node and lowest-common-ancestor queries.
#include "NcbiTaxonomy.h"

#include <sys/mman.h>

#include <cstring>

#include "Debug.h"

// Turns the flat node list into a structure that answers lowest-common-ancestor queries as range
// minimums. The public constructor runs the loaders, then elh writes the Euler tour, makeMatrix
// allocates the table and computeSparseTable fills it, each step reading what the earlier ones
// left. A query goes from taxon id through indexOf to a node index, through firstVisit to a tour
// position, and RangeMinimumQuery finds the shallowest entry between two such positions. Node
// index 0 is the root, and several queries test for it directly.
NcbiTaxonomy::NcbiTaxonomy()
    : nodes(nullptr), nodeCount(0), maxTaxonId(0), taxonIndex(nullptr), tourNodes(nullptr), tourLevels(nullptr),
      firstVisit(nullptr), sparseTable(nullptr), sparseBlock(nullptr), tableWidth(0), strings(nullptr), borrowed(false),
      image(nullptr), imageSize(0) {}

NcbiTaxonomy::NcbiTaxonomy(const std::string &namesFile, const std::string &nodesFile, const std::string &mergedFile)
    : NcbiTaxonomy() {
    strings = new StringBlock<unsigned int>();
    source = nodesFile;
    std::vector<TaxonNode> nodeList;
    // The order matters: loadNodes builds the id index, loadMerged adds aliases to it, and
    // loadNames looks taxa up in it and writes into nodeList, so it must finish before the nodes
    // are copied.
    loadNodes(nodeList, nodesFile);
    loadMerged(mergedFile);
    loadNames(nodeList, namesFile);

    nodeCount = nodeList.size();
    nodes = static_cast<TaxonNode *>(malloc(nodeCount * sizeof(TaxonNode)));
    memcpy(static_cast<void *>(nodes), nodeList.data(), nodeCount * sizeof(TaxonNode));
    firstVisit = static_cast<int *>(calloc(nodeCount, sizeof(int)));

    std::vector<std::vector<int>> children(nodeCount);
    for (size_t i = 0; i < nodeCount; i++) {
        // The root is its own parent. Listed as its own child, it would make elh enter it again
        // without end.
        if (nodes[i].parentTaxonId != nodes[i].taxonId) {
            children[nodeId(nodes[i].parentTaxonId)].push_back(nodes[i].taxonId);
        }
    }
    elh(children);
    makeMatrix(nodeCount);
    computeSparseTable();
}

NcbiTaxonomy::~NcbiTaxonomy() {
    // A borrowed tree has its arrays inside an image, so of these arrays just the row pointers are
    // its own. The image pointer stays null unless openTaxonomy handed over its mapping.
    if (borrowed) {
        delete[] sparseTable;
        if (image != nullptr) munmap(image, imageSize);
    } else {
        free(nodes);
        free(taxonIndex);
        free(tourNodes);
        free(tourLevels);
        free(firstVisit);
        deleteMatrix();
    }
    delete strings;
}

void NcbiTaxonomy::corrupt() const {
    Debug(Debug::ERROR) << "Taxonomy " << source << " is damaged. Please recreate it with createtaxdb.\n";
    EXIT(EXIT_FAILURE);
}

// Euler tour of the tree from taxon 1 (each node on entry, its parent after
// each child), with an explicit stack so that a deep (or hostile) tree cannot
// overflow the call stack. Each node is a child of at most one node, so the
// walk visits every reachable node once.
void NcbiTaxonomy::elh(const std::vector<std::vector<int>> &children) {
    // Each reached node adds one entry on arrival and one on leaving. A root with two leaves, node
    // indexes 0, 1 and 2, gives nodes 0 1 0 2 0 0 at levels 0 1 0 1 0 -1. The final -1 lies after
    // every first visit, so no range between two first visits includes it.
    const size_t tourSize = 2 * nodeCount;
    std::vector<int> tn, tl;
    tn.reserve(tourSize);
    tl.reserve(tourSize);
    struct Frame {
        int node;
        size_t next;
        int level;
    };
    std::vector<Frame> stack;
    size_t reached = 0;
    auto enter = [&](int n, int level) {
        if (firstVisit[n] == 0) firstVisit[n] = static_cast<int>(tn.size());
        tn.push_back(n);
        tl.push_back(level);
        stack.push_back(Frame{n, 0, level});
        reached++;
    };
    enter(nodeId(1), 0);
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next < children[top.node].size()) {
            const int child = nodeId(children[top.node][top.next++]);
            // Read before enter is called, because its push may reallocate the stack and leave top
            // dangling.
            const int level = top.level + 1;
            enter(child, level);
        } else {
            tn.push_back(nodeId(nodes[top.node].parentTaxonId));
            tl.push_back(top.level - 1);
            stack.pop_back();
        }
    }
    if (reached < nodeCount) {
        // Parent cycles and second roots are cut off from taxon 1; their tour
        // positions are padding, so they behave like the root in every LCA.
        Debug warning(Debug::WARNING);
        warning << (nodeCount - reached)
                << " taxa cannot be reached from the root (parent cycle or second root) and are treated as the "
                   "root in lowest common ancestor queries:";
        std::vector<bool> seen(nodeCount, false);
        for (int n : tn)
            seen[n] = true;
        size_t listed = 0;
        for (size_t i = 0; i < nodeCount && listed < 20; i++) {
            if (!seen[i]) {
                warning << " " << nodes[i].taxonId;
                listed++;
            }
        }
        warning << (nodeCount - reached > listed ? " ...\n" : "\n");
    }
    tn.resize(tourSize, 0);
    tl.resize(tourSize, 0);
    tourNodes = static_cast<int *>(malloc(tourSize * sizeof(int)));
    tourLevels = static_cast<int *>(malloc(tourSize * sizeof(int)));
    memcpy(tourNodes, tn.data(), tourSize * sizeof(int));
    memcpy(tourLevels, tl.data(), tourSize * sizeof(int));
}

// Takes the exponent from the float's bits and adds a polynomial for log2 of the mantissa. The
// polynomial is 0 at f = 0, so powers of two are exact: 8 has exponent 3 and gives 3.
float NcbiTaxonomy::approxLog2(float x) {
    uint32_t b;
    memcpy(&b, &x, sizeof(b));
    const uint32_t mantissaBits = (b & 0x7FFFFFu) | 0x3F800000u;
    float m;
    memcpy(&m, &mantissaBits, sizeof(m));
    const double f = static_cast<double>(m - 1.0f);
    const double p = ((((0.0440047 * f - 0.190319) * f + 0.4123442) * f - 0.7077702) * f + 1.44174) * f;
    const float e = static_cast<float>(static_cast<int>((b >> 23) & 0xFFu) - 127);
    return static_cast<float>(p) + e;
}

// Counts the window sizes for 2 * n tour positions: n = 4 gives 8 positions, log 3 and width 4,
// for windows of 1, 2, 4 and 8. The image does not store the width; serialize and unserialize both
// recompute it here, so changed results would no longer match existing images.
int NcbiTaxonomy::tableWidthFor(size_t n) {
    return static_cast<int>(approxLog2(static_cast<float>(2 * n))) + 1;
}

void NcbiTaxonomy::makeMatrix(size_t n) {
    tableWidth = tableWidthFor(n);
    const size_t rows = 2 * n;
    sparseTable = new int *[rows];
    sparseBlock = static_cast<int *>(calloc(rows * static_cast<size_t>(tableWidth), sizeof(int)));
    for (size_t i = 0; i < rows; i++) {
        sparseTable[i] = sparseBlock + i * static_cast<size_t>(tableWidth);
    }
}

void NcbiTaxonomy::deleteMatrix() {
    free(sparseBlock);
    delete[] sparseTable;
    sparseBlock = nullptr;
    sparseTable = nullptr;
}

// Column j of row i holds the position of the lowest level among the 2^j tour entries from i on.
// Each column is built from the one before, so j must be the outer loop. Windows running past the
// end are left at 0.
void NcbiTaxonomy::computeSparseTable() {
    Debug(Debug::INFO) << "Init computeSparseTable ...";
    const size_t rows = 2 * nodeCount;
    for (size_t i = 0; i < rows; i++) {
        sparseTable[i][0] = static_cast<int>(i);
    }
    for (size_t j = 1; (static_cast<size_t>(1) << j) <= rows; j++) {
        const size_t half = static_cast<size_t>(1) << (j - 1);
        for (size_t i = 0; i + (static_cast<size_t>(1) << j) <= rows; i++) {
            const int a = sparseTable[i][j - 1];
            const int b = sparseTable[i + half][j - 1];
            sparseTable[i][j] = tourLevels[a] < tourLevels[b] ? a : b;
        }
    }
    Debug(Debug::INFO) << "Done\n";
}

int NcbiTaxonomy::nodeId(int taxonId) const {
    const int n = indexOf(taxonId);
    if (n == -1) {
        Debug(Debug::ERROR) << "Invalid node " << taxonId << "!\n";
        EXIT(EXIT_FAILURE);
    }
    return n;
}

const TaxonNode *NcbiTaxonomy::taxonNode(int taxonId, bool fail) const {
    if (taxonId == 0) return nullptr;
    const int n = indexOf(taxonId);
    if (n == -1) {
        if (fail) nodeId(taxonId);
        return nullptr;
    }
    return &nodes[n];
}

const TaxonNode *NcbiTaxonomy::parentNode(const TaxonNode *node) const {
    if (node->parentTaxonId == node->taxonId) return nullptr;
    const int n = indexOf(node->parentTaxonId);
    return n == -1 ? nullptr : &nodes[n];
}

const char *NcbiTaxonomy::rankOf(const TaxonNode *node) const {
    const char *rank = getString(node->rankIndex);
    return rank == nullptr ? "" : rank;
}

const char *NcbiTaxonomy::nameOf(const TaxonNode *node) const {
    const char *name = getString(node->nameIndex);
    return name == nullptr ? "" : name;
}

// Covers i..j with two windows of 2^k entries, one from each end; their overlap cannot change a
// minimum. For i = 3 and j = 8 the length is 6, k is 2 and the windows are 3..6 and 5..8. Needs i
// <= j, since __builtin_clz is undefined for 0.
int NcbiTaxonomy::RangeMinimumQuery(int i, int j) const {
    const unsigned int len = static_cast<unsigned int>(j - i + 1);
    const int k = 31 - __builtin_clz(len);
    const int rows = static_cast<int>(2 * nodeCount);
    if (k >= tableWidth) corrupt();
    const int a = sparseTable[i][k];
    const int b = sparseTable[j - (1 << k) + 1][k];
    if (a < 0 || a >= rows || b < 0 || b >= rows) corrupt();
    return tourLevels[b] < tourLevels[a] ? b : a;
}

// Takes and returns node indexes, not taxon ids. In a tour 0 1 0 2 0 0, nodes 1 and 2 are first
// seen at positions 1 and 3, and the shallowest entry between them, position 2, holds their
// ancestor 0.
int NcbiTaxonomy::lcaHelper(int nodeA, int nodeB) const {
    if (nodeA == 0 || nodeB == 0) return 0;
    if (nodeA == nodeB) return nodeA;
    const int rows = static_cast<int>(2 * nodeCount);
    const int p = firstVisit[nodeA], q = firstVisit[nodeB];
    if (p < 0 || p >= rows || q < 0 || q >= rows) corrupt();
    const int n = tourNodes[RangeMinimumQuery(std::min(p, q), std::max(p, q))];
    if (n < 0 || n >= static_cast<int>(nodeCount)) corrupt();
    return n;
}

// An unknown id yields the other argument unchanged. If both are known, the result is the id
// stored in the node, so a merged id comes back as its current one.
int NcbiTaxonomy::LCA(int taxonA, int taxonB) const {
    const int a = indexOf(taxonA);
    if (a == -1) return taxonB;
    const int b = indexOf(taxonB);
    if (b == -1) return taxonA;
    return nodes[lcaHelper(a, b)].taxonId;
}

const TaxonNode *NcbiTaxonomy::LCA(const std::vector<int> &taxa) const {
    int r = -1;
    for (int taxon : taxa) {
        const int n = indexOf(taxon);
        if (n == -1) {
            Debug(Debug::WARNING) << "No node for taxID " << taxon << ", ignoring it.\n";
            continue;
        }
        r = (r == -1) ? n : lcaHelper(r, n);
    }
    return r == -1 ? nullptr : &nodes[r];
}

bool NcbiTaxonomy::IsAncestor(int ancestor, int child) const {
    if (ancestor == child) return true;
    if (ancestor == 0 || child == 0) return false;
    const int c = indexOf(child);
    const int a = indexOf(ancestor);
    if (c == -1 || a == -1) return false;
    // The root is settled by index: it has no ancestor but itself, and it counts as ancestor of
    // every known taxon, even one cut off from it. The c == a test catches a merged id paired with
    // its current id.
    if (c == 0) return a == 0;
    if (a == 0) return true;
    if (c == a) return true;
    return lcaHelper(c, a) == a;
}

std::unordered_map<int, TaxonCounts>
NcbiTaxonomy::getCladeCounts(const std::unordered_map<int, uint64_t> &counts) const {
    Debug(Debug::INFO) << "Calculating clade counts ... ";
    std::unordered_map<int, TaxonCounts> result;
    for (const auto &entry : counts) {
        TaxonCounts &own = result[entry.first];
        own.ownCount = entry.second;
        // Added rather than assigned, because a descendant handled earlier may already have
        // credited this taxon. A taxon with 5 of its own and a child with 3 ends at 8 in either
        // order.
        own.cladeTotal += entry.second;
        const int n = indexOf(entry.first);
        if (n <= 0) continue;
        forEachAncestor(&nodes[n],
                        [&](const TaxonNode *parent) { result[parent->taxonId].cladeTotal += entry.second; });
    }
    // Walking the nodes instead of the map lists children in node order, independent of hashing.
    // Index 0 is skipped because the root has no parent.
    for (size_t i = 1; i < nodeCount; i++) {
        if (result.find(nodes[i].taxonId) == result.end()) continue;
        const TaxonNode *parent = parentNode(&nodes[i]);
        if (parent != nullptr) result[parent->taxonId].childTaxa.push_back(nodes[i].taxonId);
    }
    Debug(Debug::INFO) << " Done\n";
    return result;
}
