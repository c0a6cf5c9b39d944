// The symmetric similarity graph on small databases written in a temporary
// directory: own lines first in file order, added reverse links after them in
// ascending order of the listing sequence with the mirrored score, and the
// scores of each result type.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AlignmentSymmetry.h"
#include "ClusteringAlgorithms.h"
#include "DBReader.h"
#include "DBWriter.h"
#include "ScratchDir.h"

namespace {

// keys 0..n-1 with equal lengths, so local ids are keys; entries as given
struct GraphDbs {
    // Both paths carry the name given by the test. The index files are these paths with ".index"
    // appended, and build() composes them in the same way.
    std::string seq, res;
    // Each database is closed before the constructor ends, so its data and index are on disk when
    // build() opens them. The std::map hands over its entries in ascending key order. build()
    // reads the result entry at position i as the list of sequence i, so `entries` needs one item
    // for each key from 0 to n-1.
    GraphDbs(const std::string &name, size_t n, const std::map<unsigned int, std::string> &entries, int type) {
        seq = testscratch::processDir().file(name + "_seq");
        res = testscratch::processDir().file(name + "_res");
        DBWriter s(seq.c_str(), (seq + ".index").c_str(), 1, 0, 0);
        s.open();
        for (unsigned int k = 0; k < n; k++) {
            s.writeData("AAAA\n", 5, k, 0);
        }
        s.close();
        DBWriter r(res.c_str(), (res + ".index").c_str(), 1, 0, type);
        r.open();
        for (const auto &e : entries) {
            r.writeData(e.second.data(), e.second.size(), e.first, 0);
        }
        r.close();
    }
};

struct Graph {
    std::vector<std::vector<unsigned int>> lists;
    std::vector<std::vector<unsigned short>> scores;
};

Graph build(const GraphDbs &dbs, int similarityType) {
    DBReader<unsigned int> seq(dbs.seq.c_str(), (dbs.seq + ".index").c_str(), 4, DBReader<unsigned int>::LoadIndexOnly);
    seq.open(DBReader<unsigned int>::OrderByLength);
    DBReader<unsigned int> res(dbs.res.c_str(), (dbs.res + ".index").c_str(), 4, DBReader<unsigned int>::LoadData);
    res.open(DBReader<unsigned int>::OrderNatural);
    ClusteringAlgorithms algorithms(&seq, &res, 4, similarityType, 1000);
    const size_t n = seq.getSize();
    // Counts the own lines of all entries: one per newline, and one for an entry without text. The
    // reverse-link test below gives 1 + 2 + 2 + 1 + 2 + 3 = 11. Added reverse links are not part
    // of this number, although list 3 there grows from one line to five elements.
    size_t total = 0;
    for (size_t i = 0; i < n; i++) {
        const char *d = res.getData(i, 0);
        size_t lines = 0;
        for (const char *p = d; *p; p++)
            lines += *p == '\n';
        total += *d == '\0' ? 1 : lines;
    }
    unsigned int *elements = new unsigned int[total];
    unsigned short *scores = nullptr;
    std::vector<unsigned int *> elementLookup(n);
    std::vector<unsigned short *> scoreLookup(n);
    // One more offset than there are sequences, so the length of the last list is also a
    // difference of two neighbours.
    std::vector<size_t> offsets(n + 1, 0);
    algorithms.readInClusterData(elementLookup.data(), elements, scoreLookup.data(), scores, offsets.data(), total);
    Graph g;
    for (size_t i = 0; i < n; i++) {
        // The ranges are copied into vectors here because the raw arrays are deleted right after
        // the loop.
        g.lists.emplace_back(elementLookup[i], elementLookup[i] + (offsets[i + 1] - offsets[i]));
        g.scores.emplace_back(scoreLookup[i], scoreLookup[i] + (offsets[i + 1] - offsets[i]));
    }
    delete[] elements;
    delete[] scores;
    seq.close();
    res.close();
    return g;
}

} // namespace

TEST(ClusteringGraph, reverseLinksFollowOwnLinesInListingOrder) {
    // 5 lists 5, 3, 0; 4 lists 3; 1 and 2 list 3 too; 3 lists only itself
    const GraphDbs dbs("rev", 6,
                       {{0, "0\t1\t1.000\n"},
                        {1, "1\t1\t1.000\n3\t1\t0.200\n"},
                        {2, "2\t1\t1.000\n3\t1\t0.300\n"},
                        {3, "3\t1\t1.000\n"},
                        {4, "4\t1\t1.000\n3\t1\t0.400\n"},
                        {5, "5\t1\t1.000\n3\t1\t0.500\n0\t1\t0.857\n"}},
                       5);
    const Graph g = build(dbs, 2);
    // Key 3 has one line of its own, which stays first. The keys that list it follow as 1, 2, 4,
    // 5, each with the score of its line, so 0.200 becomes 200.
    EXPECT_EQ(g.lists[3], (std::vector<unsigned int>{3, 1, 2, 4, 5}));
    EXPECT_EQ(g.scores[3], (std::vector<unsigned short>{1000, 200, 300, 400, 500}));
    // Own lines keep their file order 3, 0 and are not sorted by key.
    EXPECT_EQ(g.lists[5], (std::vector<unsigned int>{5, 3, 0}));
    EXPECT_EQ(g.lists[0], (std::vector<unsigned int>{0, 5}));
    EXPECT_EQ(g.scores[0], (std::vector<unsigned short>{1000, 857}));
}

TEST(ClusteringGraph, scoresByResultType) {
    struct Case {
        int type;
        int similarity;
        std::string line;
        unsigned short want;
    };
    // With similarity 2 the type 5 line is scored by its third column times 1000, with similarity
    // 1 by its second column cut to a whole number. Types 7 and 14 use the second column without
    // its sign. A line with a key alone gives 0xFFFF, which lies above the limit of 32767 and so
    // cannot be mistaken for a score.
    const std::vector<Case> cases = {
        {5, 2, "1\t40\t0.857\t0\n", 857},
        {5, 1, "1\t40.9\t0.857\t0\n", 40},
        {5, 1, "1\t40000\t0.857\t0\n", 32767}, // saturates instead of wrapping to -25536
        {7, 2, "1\t-40\t3\n", 40},
        {7, 2, "1\t70000\t3\n", 32767},
        {14, 1, "1\t-7\t3\n", 7},
        {6, 2, "1\n", 0xFFFF},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AlignmentSymmetry::lineScore(c.line.c_str(), c.type, c.similarity), c.want)
            << c.type << " " << c.line;
    }
    // An entry without lines scores like a line with 1.000 for type 5 and similarity 2. The other
    // two combinations give the 0xFFFF mark.
    EXPECT_EQ(AlignmentSymmetry::emptyEntryScore(5, 2), 1000);
    EXPECT_EQ(AlignmentSymmetry::emptyEntryScore(5, 1), 0xFFFF);
    EXPECT_EQ(AlignmentSymmetry::emptyEntryScore(7, 2), 0xFFFF);
}
