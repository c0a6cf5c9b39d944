// The taxonomy tree on a small hand-made dump: node and LCA queries, ranks
// and lineages, the majority vote, the binary image, and refusal of broken
// dumps and images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "MappingReader.h"
#include "NcbiTaxonomy.h"

namespace {

// 1 root
// +- 2 superkingdom Bacteria
// |  +- 20 genus G20
// |     +- 21 species S21
// |     +- 22 species S22
// +- 3 no rank Unranked
//    +- 30 family F30
//       +- 31 genus G31
//          +- 32 species S32
// merged: 99 -> 21, 98 -> 77 (77 is no node: dropped), 22 -> 31 (22 is a node: ignored)
const char *NODES = "1\t|\t1\t|\tno rank\t|\t\t|\n"
                    "2\t|\t1\t|\tsuperkingdom\t|\t\t|\n"
                    "20\t|\t2\t|\tgenus\t|\t\t|\n"
                    "21\t|\t20\t|\tspecies\t|\t\t|\n"
                    "22\t|\t20\t|\tspecies\t|\t\t|\n"
                    "3\t|\t1\t|\tno rank\t|\t\t|\n"
                    "30\t|\t3\t|\tfamily\t|\t\t|\n"
                    "31\t|\t30\t|\tgenus\t|\t\t|\n"
                    "32\t|\t31\t|\tspecies\t|\t\t|\n";
// Only scientific names count, so "eubacteria" must not replace "Bacteria". Taxon 31 has two of
// them on purpose: the later line wins and the name becomes "G31".
const char *NAMES = "1\t|\troot\t|\t\t|\tscientific name\t|\n"
                    "2\t|\tBacteria\t|\t\t|\tscientific name\t|\n"
                    "2\t|\teubacteria\t|\t\t|\tgenbank common name\t|\n"
                    "20\t|\tG20\t|\t\t|\tscientific name\t|\n"
                    "21\t|\tS21\t|\t\t|\tscientific name\t|\n"
                    "22\t|\tS22\t|\t\t|\tscientific name\t|\n"
                    "3\t|\tUnranked\t|\t\t|\tscientific name\t|\n"
                    "30\t|\tF30\t|\t\t|\tscientific name\t|\n"
                    "31\t|\tG31 old\t|\t\t|\tscientific name\t|\n"
                    "31\t|\tG31\t|\t\t|\tscientific name\t|\n"
                    "32\t|\tS32\t|\t\t|\tscientific name\t|\n";
const char *MERGED = "99\t|\t21\t|\n98\t|\t77\t|\n22\t|\t31\t|\n";

// A private directory holding one set of dump files, removed again with the object. It must
// outlive every load that reads from it.
class TaxonomyFiles {
  public:
    TaxonomyFiles(const std::string &nodes, const std::string &names, const std::string &merged) {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a string literal pointer.
        char pattern[] = "/tmp/quelmo-tax-XXXXXX";
        dir = mkdtemp(pattern);
        write("nodes.dmp", nodes);
        write("names.dmp", names);
        write("merged.dmp", merged);
    }
    ~TaxonomyFiles() {
        // Unlinking a name that was never written does no harm. A test that writes a file under a
        // new name must add it here, because rmdir fails on a directory that is not empty.
        for (const char *f : {"nodes.dmp", "names.dmp", "merged.dmp", "db_taxonomy", "db_mapping"})
            unlink((dir + "/" + f).c_str());
        rmdir(dir.c_str());
    }
    void write(const std::string &name, const std::string &text) const {
        // The temporary stream closes at the end of the statement, so the text is complete before
        // anything loads it. Writing the same name again replaces the old content.
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    // The caller owns the returned tree.
    NcbiTaxonomy *load() const { return new NcbiTaxonomy(path("names.dmp"), path("nodes.dmp"), path("merged.dmp")); }
    std::string dir;
};

class SmallTree : public ::testing::Test {
  protected:
    SmallTree() : files(NODES, NAMES, MERGED), tree(files.load()) {}
    // Declared before the tree because members are initialised in this order and loading the tree
    // needs the files on disk.
    TaxonomyFiles files;
    std::unique_ptr<NcbiTaxonomy> tree;
};

TEST_F(SmallTree, LowestCommonAncestorOfPairs) {
    struct Row {
        int a, b, lca;
    };
    // Merged ids act as their target, so 99 and 22 meet at 20 as 21 and 22 do. An unknown id on
    // one side yields the other id. With both unknown the second comes back unchecked: 500 and 600
    // give 600.
    const std::vector<Row> rows = {
        {21, 22, 20},  {21, 32, 1},   {32, 30, 30},    {31, 32, 31}, {21, 21, 21},
        {21, 1, 1},    {1, 32, 1},    {99, 99, 21},    {99, 22, 20}, {2, 3, 1},
        {500, 22, 22}, {22, 500, 22}, {500, 600, 600}, {0, 21, 21},  {-5, 31, 31},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(tree->LCA(r.a, r.b), r.lca) << r.a << " " << r.b;
    }
}

TEST_F(SmallTree, AncestorRelation) {
    struct Row {
        int ancestor, child;
        bool expected;
    };
    // Equal ids count as related even when unknown, as with 0 and 555. A node is its own ancestor,
    // so 21 and 99 are related both ways because 99 stands for 21. Any other pair with an unknown
    // id is false.
    const std::vector<Row> rows = {
        {0, 0, true},    {555, 555, true}, {1, 21, true},    {1, 1, true},    {21, 1, false}, {20, 21, true},
        {21, 20, false}, {2, 32, false},   {3, 32, true},    {21, 99, true},  {99, 21, true}, {0, 21, false},
        {21, 0, false},  {555, 21, false}, {21, 555, false}, {22, 21, false},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(tree->IsAncestor(r.ancestor, r.child), r.expected) << r.ancestor << " above " << r.child;
    }
}

TEST_F(SmallTree, NodesNamesAndMergedIds) {
    // The nine lines of NODES. Merged ids resolve to existing nodes and do not add to the count.
    EXPECT_EQ(tree->nodeCount, 9u);
    EXPECT_TRUE(tree->nodeExists(99));
    // The target 77 of this merge is no node, so 98 stays unknown.
    EXPECT_FALSE(tree->nodeExists(98));
    EXPECT_FALSE(tree->nodeExists(0));
    EXPECT_FALSE(tree->nodeExists(-1));
    EXPECT_EQ(tree->taxonNode(99, false)->taxonId, 21);
    // A real node keeps its identity although the merged file sends 22 to 31.
    EXPECT_EQ(tree->taxonNode(22, false)->taxonId, 22);
    // With false as second argument a missing id gives a null pointer, which callers have to
    // check.
    EXPECT_EQ(tree->taxonNode(0, false), nullptr);
    EXPECT_STREQ(tree->nameOf(tree->taxonNode(2)), "Bacteria");
    EXPECT_STREQ(tree->nameOf(tree->taxonNode(31)), "G31");
    EXPECT_EQ(tree->getString(SIZE_MAX), nullptr);
    // nodeId has no value for "missing" and ends the process instead. EXPECT_EXIT runs the call in
    // a child process, so the test itself goes on.
    EXPECT_EXIT(tree->nodeId(98), ::testing::ExitedWithCode(1), "Invalid node 98!");
}

TEST_F(SmallTree, LcaOfListsSkipsUnknownIds) {
    EXPECT_EQ(tree->LCA(std::vector<int>{}), nullptr);
    // A list without one known id is treated like an empty list: there is no ancestor to return.
    EXPECT_EQ(tree->LCA(std::vector<int>{555, 0}), nullptr);
    EXPECT_EQ(tree->LCA(std::vector<int>{555, 21, 0, 22})->taxonId, 20);
    // On a single line of descent the answer is the highest member of the list itself, here 30,
    // and not its parent.
    EXPECT_EQ(tree->LCA(std::vector<int>{32, 31, 30})->taxonId, 30);
    EXPECT_EQ(tree->LCA(std::vector<int>{32})->taxonId, 32);
}

TEST_F(SmallTree, CladeCountsAddUpTheTree) {
    // The first count does not fit 32 bits, so a narrower total on the way up would show. Id 0
    // stands for unclassified entries.
    std::unordered_map<int, uint64_t> counts = {{21, 5000000000ull}, {22, 2}, {32, 1}, {0, 7}};
    std::unordered_map<int, TaxonCounts> clade = tree->getCladeCounts(counts);
    // 5000000000 + 2 + 1. The 7 entries of id 0 stay out of the root's total and are reported
    // under 0 alone.
    EXPECT_EQ(clade[1].cladeTotal, 5000000003ull);
    EXPECT_EQ(clade[20].cladeTotal, 5000000002ull);
    // Inner nodes without entries of their own still get a record, because the counts of their
    // children pass through them.
    EXPECT_EQ(clade[20].ownCount, 0u);
    EXPECT_EQ(clade[21].ownCount, 5000000000ull);
    EXPECT_EQ(clade[0].ownCount, 7u);
    EXPECT_EQ(clade[0].cladeTotal, 7u);
    EXPECT_EQ(clade[20].childTaxa, (std::vector<int>{21, 22}));
    EXPECT_EQ(clade[1].childTaxa, (std::vector<int>{2, 3}));
}

TEST_F(SmallTree, RanksAndLineages) {
    // Empty parts between, before and after the commas are dropped, and the given order is kept.
    const std::vector<std::string> ranks = NcbiTaxonomy::parseRanks(",species,,genus,family,");
    EXPECT_EQ(ranks, (std::vector<std::string>{"species", "genus", "family"}));
    EXPECT_TRUE(NcbiTaxonomy::parseRanks("").empty());
    EXPECT_EXIT(NcbiTaxonomy::parseRanks("species,clade"), ::testing::ExitedWithCode(1),
                "Invalid taxonomic rank cladegiven");
    // The names follow the order of the requested ranks, not the order in the tree.
    EXPECT_EQ(tree->AtRanks(tree->taxonNode(32), ranks), (std::vector<std::string>{"S32", "G31", "F30"}));
    // Genus node: species lies below it, family above and absent.
    EXPECT_EQ(tree->AtRanks(tree->taxonNode(20), ranks), (std::vector<std::string>{"uc_G20", "G20", "unknown"}));
    // A node without a rank gets no "uc_" names: nothing says which ranks lie below it.
    EXPECT_EQ(tree->AtRanks(tree->taxonNode(3), ranks), (std::vector<std::string>{"unknown", "unknown", "unknown"}));
    // The root is left out of lineages of other nodes. Each name carries a rank letter, with "-"
    // for a node without rank. Without names the same path is written as plain ids.
    EXPECT_EQ(tree->taxLineage(tree->taxonNode(32), true), "-_Unranked;f_F30;g_G31;s_S32");
    EXPECT_EQ(tree->taxLineage(tree->taxonNode(32), false), "3;30;31;32");
    EXPECT_EQ(tree->taxLineage(tree->taxonNode(2), true), "d_Bacteria");
    // The root is the exception to leaving it out, as its lineage would otherwise be empty.
    EXPECT_EQ(tree->taxLineage(tree->taxonNode(1), true), "-_root");
}

TEST_F(SmallTree, WeightedMajorityVote) {
    // Gives each hit score 0 and vote mode 0, where hits weigh the same, so the expected fractions
    // are simple head counts.
    auto vote = [&](std::vector<int> taxa, float majority) {
        std::vector<WeightedTaxHit> hits;
        for (int t : taxa)
            hits.emplace_back(t, 0.0f, 0);
        return tree->weightedMajorityLCA(hits, majority);
    };
    MajorityLcaResult r = vote({}, 0.5f);
    EXPECT_EQ(r.taxon, 0);
    // Neither 0 nor 555 is a node. Such hits are counted as unassigned and cannot win, so the
    // result stays 0.
    r = vote({0, 555}, 0.5f);
    EXPECT_EQ(r.taxon, 0);
    EXPECT_EQ(r.unassignedCount, 2u);
    // Each species holds 1 of 2 votes. Exactly reaching the majority is enough, and the deeper
    // node is preferred, so 21 is taken although 20 has both votes.
    r = vote({21, 22}, 0.5f);
    EXPECT_EQ(r.taxon, 21);
    EXPECT_EQ(r.agreeingCount, 1u);
    EXPECT_DOUBLE_EQ(r.selectedFraction, 0.5);
    // Now 0.5 is too little for either species, and the vote moves up to their genus, which holds
    // 2 of 2.
    r = vote({21, 22}, 0.6f);
    EXPECT_EQ(r.taxon, 20);
    EXPECT_EQ(r.agreeingCount, 2u);
    // 21 and 32 share nothing below the root. The hit with id 0 raises only the unassigned count.
    r = vote({21, 32, 0}, 0.6f);
    EXPECT_EQ(r.taxon, 1);
    EXPECT_EQ(r.agreeingCount, 2u);
    EXPECT_EQ(r.assignedCount, 2u);
    EXPECT_EQ(r.unassignedCount, 1u);
    // In mode 1 a score of 0 gives the finite weight 1000 and a score of 1 gives 0. FLT_MAX passes
    // through as the weight itself.
    EXPECT_DOUBLE_EQ(WeightedTaxHit(1, 0.0f, 1).weight, 1000.0);
    EXPECT_DOUBLE_EQ(WeightedTaxHit(1, FLT_MAX, 1).weight, static_cast<double>(FLT_MAX));
    EXPECT_DOUBLE_EQ(WeightedTaxHit(1, 1.0f, 1).weight, 0.0);
    EXPECT_EXIT(WeightedTaxHit(1, 1.0f, 7), ::testing::ExitedWithCode(1), "Invalid weight vote mode");
    // Mode 2 gives both hits no weight here. With a total of zero no taxon can be selected, yet
    // both hits still count as assigned.
    std::vector<WeightedTaxHit> scores = {WeightedTaxHit(21, 0.0f, 2), WeightedTaxHit(22, 0.0f, 2)};
    r = tree->weightedMajorityLCA(scores, 0.5f);
    EXPECT_EQ(r.taxon, 0);
    EXPECT_EQ(r.assignedCount, 2u);
}

// Every query of the mapped image answers as the tree it was written from.
TEST_F(SmallTree, BinaryImageAnswersLikeTheTree) {
    // The image comes back as a pointer and a length, and the caller has to release it with free.
    std::pair<char *, size_t> image = NcbiTaxonomy::serialize(*tree);
    // The length is passed explicitly because the image is binary and may contain zero bytes. The
    // file name is the path given to openTaxonomy plus "_taxonomy".
    files.write("db_taxonomy", std::string(image.first, image.second));
    free(image.first);
    std::unique_ptr<NcbiTaxonomy> mapped(NcbiTaxonomy::openTaxonomy(files.path("db")));
    // Makes sure the tree really works on the image's memory. Otherwise the comparisons below
    // would say nothing about the binary form.
    ASSERT_TRUE(mapped->borrowed);
    // Besides all nine nodes the list has 0, the dropped id 98, the merged id 99 and the unknown
    // id 555, so failing answers are compared too.
    const std::vector<int> ids = {0, 1, 2, 3, 20, 21, 22, 30, 31, 32, 98, 99, 555};
    for (int a : ids) {
        EXPECT_EQ(mapped->nodeExists(a), tree->nodeExists(a)) << a;
        for (int b : ids) {
            EXPECT_EQ(mapped->LCA(a, b), tree->LCA(a, b)) << a << " " << b;
            EXPECT_EQ(mapped->IsAncestor(a, b), tree->IsAncestor(a, b)) << a << " " << b;
        }
        const TaxonNode *n = tree->taxonNode(a, false);
        if (n != nullptr) {
            const TaxonNode *m = mapped->taxonNode(a, false);
            // The two trees keep their texts in different memory, so the strings are compared and
            // not the pointers.
            EXPECT_STREQ(mapped->nameOf(m), tree->nameOf(n));
            EXPECT_STREQ(mapped->rankOf(m), tree->rankOf(n));
            EXPECT_EQ(mapped->taxLineage(m, true), tree->taxLineage(n, true));
        }
    }
    // Compaction keeps one copy of each rank text and every index valid.
    EXPECT_EQ(tree->rankOf(tree->taxonNode(21)), tree->rankOf(tree->taxonNode(22)));
    // EXPECT_EQ on two char pointers compares addresses, so the check above shows that both
    // species share one stored text. This one checks what that text says.
    EXPECT_STREQ(tree->rankOf(tree->taxonNode(21)), "species");
    // Each text takes its length plus one byte for the terminator, for which the space after it
    // stands in. The sum is 97 bytes. The replaced name "G31 old" still takes room, while
    // "eubacteria" was never stored.
    EXPECT_EQ(tree->strings->bytesReserved, std::string("no rank superkingdom genus species family root Bacteria "
                                                        "G20 S21 S22 Unranked F30 G31 old G31 S32 ")
                                                .size());
}

TEST_F(SmallTree, DamagedImagesAreRefused) {
    std::pair<char *, size_t> image = NcbiTaxonomy::serialize(*tree);
    // A copy of the intact image. Each case below changes its own copy, so the damages do not add
    // up.
    const std::string whole(image.first, image.second);
    free(image.first);
    files.write("db_taxonomy", whole.substr(0, whole.size() - 3));
    EXPECT_EXIT(NcbiTaxonomy::openTaxonomy(files.path("db")), ::testing::ExitedWithCode(1), "truncated or damaged");
    std::string outdated = whole;
    outdated[0] = 1;
    files.write("db_taxonomy", outdated);
    // An old version falls back to the dump files, here absent beside "db".
    EXPECT_EXIT(NcbiTaxonomy::openTaxonomy(files.path("db")), ::testing::ExitedWithCode(1),
                "names.dmp, nodes.dmp, merged.dmp from NCBI taxdump could not be found!");
    std::string badIndex = whole;
    const int bogus = 1000;
    // Overwrites the table entry of taxon 21, which lies behind 16 leading bytes and nine nodes of
    // 32 bytes: 16 + 288 + 84 = 388. The index 1000 points far beyond those nine nodes.
    memcpy(&badIndex[16 + 32 * 9 + 4 * 21], &bogus, 4);
    files.write("db_taxonomy", badIndex);
    // The block opens the image and runs a query on the damaged taxon, so the exit may come from
    // either step.
    EXPECT_EXIT(
        {
            std::unique_ptr<NcbiTaxonomy> t(NcbiTaxonomy::openTaxonomy(files.path("db")));
            t->LCA(21, 22);
        },
        ::testing::ExitedWithCode(1), "is damaged");
}

TEST(TaxonomyDump, BrokenDumpsAreRefusedWithFileAndLine) {
    struct Row {
        std::string nodes, merged, message;
    };
    const std::string root = "1\t|\t1\t|\tno rank\t|\t\t|\n";
    // A missing parent is reported without a line number, as parents may be listed after their
    // children. The two merged rows use a valid nodes file, so that loading gets as far as
    // merged.dmp.
    const std::vector<Row> rows = {
        {root + "-4\t|\t1\t|\tgenus\t|\t\t|\n", "", "nodes.dmp line 2: taxon id -4 is out of range"},
        {root + "9999999999\t|\t1\t|\tgenus\t|\t\t|\n", "", "line 2: taxon id 9999999999 is out of range"},
        {root + "x\t|\t1\t|\tgenus\t|\t\t|\n", "", "line 2: taxon id 'x' is not a number"},
        {root + "\n", "", "line 2: expected taxon, parent and rank fields"},
        {root + "5\t|\t1\t|\tgenus\t|\t\t|\n5\t|\t1\t|\tgenus\t|\t\t|\n", "", "line 3: taxon 5 is listed twice"},
        {"5\t|\t1\t|\tgenus\t|\t\t|\n" + root, "", "line 1: the first node must be the root"},
        {root + "5\t|\t7\t|\tgenus\t|\t\t|\n", "", "Cannot find parent taxon with ID 7!"},
        {root, "\n", "Invalid name entry!"},
        {root, "5\t|\t-1\t|\n", "merged.dmp line 1: taxon id -1"},
    };
    for (const Row &r : rows) {
        // The names file is empty, which is an error of its own. The expected messages therefore
        // also show that nodes and merged entries are checked before it.
        TaxonomyFiles files(r.nodes, "", r.merged);
        // If loading succeeded, the tree would be deleted and the child would not exit by itself,
        // which fails the test.
        EXPECT_EXIT(delete files.load(), ::testing::ExitedWithCode(1), r.message) << r.message;
    }
    // Here the nodes are good and the name belongs to taxon 7, which NODES does not list.
    TaxonomyFiles unknownName(NODES, "7\t|\tX\t|\t\t|\tscientific name\t|\n", "");
    EXPECT_EXIT(delete unknownName.load(), ::testing::ExitedWithCode(1),
                "loadNames: Taxon 7 not present in nodes file!");
}

// A names file that names nothing, or is no names dump at all, is refused:
// read leniently, every taxon would stay unnamed.
TEST(TaxonomyDump, NamesThatNameNothingAreRefused) {
    const struct {
        std::string names, message;
    } rows[] = {
        {"", "names.dmp line 0: no scientific name"},
        {"\n\n", "names.dmp line 2: no scientific name"},
        {"root:x:0:0:root:/root:/bin/bash\n", "names.dmp line 1: expected a taxon id and a name"},
        {"1\t|\troot\t|\t\t|\tscientific name\t|\nGARBAGE\n", "names.dmp line 2: expected a taxon id"},
        {"x\t|\troot\t|\t\t|\tsynonym\t|\n", "names.dmp line 1: taxon id 'x' is not a number"},
        {"2\t|\teubacteria\t|\t\t|\tgenbank common name\t|\n", "names.dmp line 1: no scientific name"},
    };
    for (const auto &r : rows) {
        TaxonomyFiles files(NODES, r.names, "");
        EXPECT_EXIT(delete files.load(), ::testing::ExitedWithCode(1), r.message) << r.message;
    }
}

// A parent cycle cannot be reached from the root: one warning, and its nodes
// meet everything at the root.
TEST(TaxonomyDump, ParentCycleIsPaddedNotLooped) {
    // Taxa 5 and 6 are each other's parent and 7 is its own, so following parent links from any of
    // them never arrives at 1.
    const std::string nodes = "1\t|\t1\t|\tno rank\t|\t\t|\n2\t|\t1\t|\tgenus\t|\t\t|\n"
                              "5\t|\t6\t|\tgenus\t|\t\t|\n6\t|\t5\t|\tspecies\t|\t\t|\n7\t|\t7\t|\tspecies\t|\t\t|\n";
    TaxonomyFiles files(nodes, "1\t|\troot\t|\t\t|\tscientific name\t|\n", "");
    // The warning is printed while the tree is built, so capturing has to start before the load.
    testing::internal::CaptureStdout();
    std::unique_ptr<NcbiTaxonomy> tree(files.load());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("3 taxa cannot be reached from the root"), std::string::npos) << out;
    EXPECT_NE(out.find(" 5 6 7"), std::string::npos) << out;
    EXPECT_EQ(tree->LCA(5, 6), 1);
    EXPECT_EQ(tree->LCA(5, 2), 1);
    // What matters is that the walk ends and gives something. The exact lineage of a taxon in a
    // cycle is not fixed here.
    EXPECT_FALSE(tree->taxLineage(tree->taxonNode(5), false).empty());
    std::vector<WeightedTaxHit> hits = {WeightedTaxHit(5, 0.0f, 0)};
    EXPECT_EQ(tree->weightedMajorityLCA(hits, 0.5f).assignedCount, 1u);
    // The count of 6 is added once and does not go round the cycle again.
    EXPECT_EQ(tree->getCladeCounts({{6, 1}})[6].cladeTotal, 1u);
}

TEST(TaxonomyDump, SplitByDelimiter) {
    using V = std::vector<std::string>;
    // Empty input gives one empty part, not an empty list.
    EXPECT_EQ(NcbiTaxonomy::splitByDelimiter("", "\t|\t", 3), V{""});
    // The last argument limits the number of parts, and what follows the third is dropped.
    EXPECT_EQ(NcbiTaxonomy::splitByDelimiter("1\t|\t2\t|\tgenus\t|\tx\t|", "\t|\t", 3), (V{"1", "2", "genus"}));
    // The delimiter is tab, bar, tab. The line ends after the bar, so that ending is no delimiter
    // and stays in the last part.
    EXPECT_EQ(NcbiTaxonomy::splitByDelimiter("12\t|\t34\t|", "\t|\t", 2), (V{"12", "34\t|"}));
    // A delimiter at the very end does not open another empty part.
    EXPECT_EQ(NcbiTaxonomy::splitByDelimiter("a\t|\t", "\t|\t", 5), (V{"a"}));
}

TEST(TaxonomyFormat, TableWidthFollowsTheApproximateLogarithm) {
    // 4194303 is 2^22 - 1. An exact logarithm rounded down gives 21, and with the 2 that fits the
    // other rows the width would be 23. The approximation already reaches 22, hence 24.
    EXPECT_EQ(NcbiTaxonomy::tableWidthFor(4194303), 24);
    EXPECT_EQ(NcbiTaxonomy::tableWidthFor(1), 2);
    EXPECT_EQ(NcbiTaxonomy::tableWidthFor(1000), 11);
}

// A text mapping is key and taxon id per line (the taxon may be empty, more
// columns are ignored); other lines mean the file is no mapping.
TEST(MappingFile, JunkTextMappingIsRefused) {
    TaxonomyFiles files("", "", "");
    // A key must fit 32 bits, and 4294967296 is one too large. Signs and trailing letters are
    // refused as well. The "\x7f" is a separate literal because the E after it would be read as
    // another hex digit. Lines with empty taxa are well formed, but a file of nothing else maps no
    // key.
    const struct {
        const char *text, *message;
    } refused[] = {
        {"accession\ttaxid\n1\t10\n", "db_mapping line 1 is not a key followed by a taxon id"},
        {"1\t10\n2\tabc\n", "db_mapping line 2 is not a key followed by a taxon id"},
        {"1\t10\n2x\t20\n", "db_mapping line 2 is not a key followed by a taxon id"},
        {"1\t10\n4294967296\t20\n", "db_mapping line 2 is not a key followed by a taxon id"},
        {"1\t-10\n", "db_mapping line 1 is not a key followed by a taxon id"},
        {"\x7f" "ELF\x02\x01\x01\n", "db_mapping line 1 is not a key followed by a taxon id"},
        {"1\t\n2\n", "db_mapping maps no key to a taxon"},
        {"\n  \n", "db_mapping is empty"},
    };
    for (const auto &r : refused) {
        files.write("db_mapping", r.text);
        EXPECT_EXIT(MappingReader(files.path("db"), true), ::testing::ExitedWithCode(1), r.message) << r.message;
    }
    // Accepted here are a blank line, a leading space, extra columns, a carriage return, the
    // largest 32-bit key and a key without a taxon.
    files.write("db_mapping", "\n 7\t70\tmore columns\r\n4294967295\t5\n8 \n");
    MappingReader text(files.path("db"), true);
    EXPECT_EQ(text.pairCount, 3u);
    EXPECT_EQ(text.lookup(7), 70u);
    EXPECT_EQ(text.lookup(4294967295u), 5u);
    // Key 8 is among the three pairs but has no taxon. The lookup returns 0 for it, the same as
    // for the absent key 0.
    EXPECT_EQ(text.lookup(8), 0u);
    EXPECT_EQ(text.lookup(0), 0u);
}

TEST(MappingFile, UnsortedBinaryMappingIsRefused) {
    TaxonomyFiles files("", "", "");
    // The leading magic bytes mark the file as binary. After them come pairs of key and taxon id,
    // here with key 5 before key 3.
    std::string binary(reinterpret_cast<const char *>(MappingReader::magic), MappingReader::magicLength);
    const unsigned int pairs[] = {5, 50, 3, 30};
    binary.append(reinterpret_cast<const char *>(pairs), sizeof(pairs));
    files.write("db_mapping", binary);
    EXPECT_EXIT(MappingReader(files.path("db"), true), ::testing::ExitedWithCode(1), "not sorted");
    // The same disorder is fine in a text mapping: 3 comes before 1 and both are still found.
    files.write("db_mapping", "3\t30\n1\t10\n2\n");
    MappingReader text(files.path("db"), true);
    EXPECT_EQ(text.lookup(1), 10u);
    EXPECT_EQ(text.lookup(3), 30u);
    EXPECT_EQ(text.lookup(2), 0u);
    EXPECT_EQ(text.lookup(4), 0u);
}

} // namespace
