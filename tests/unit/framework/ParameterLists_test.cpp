// The option lists: sizes of all 113 lists, their ends, the composition rules
// (ordered union, removal) and the peculiarities the workflows rely on.
#include <set>

#include "RegistryFixture.h"

namespace {
// The list is held by pointer, so a row refers to the list inside the registry without copying it.
// The name serves only to identify the list in a failure message.
struct ListSize {
    const char *name;
    const std::vector<QuelmoParameter *> *list;
    size_t size;
};

// The names expected at the front and back of a list, which catches options added at the wrong end
// or reordered there even when the size stays the same.
struct ListEnds {
    const std::vector<QuelmoParameter *> *list;
    const char *first;
    const char *last;
};

// Searches by the visible option name and compares the characters, because equal names need not
// share one pointer. An empty list gives false.
bool holds(const std::vector<QuelmoParameter *> &list, const char *name) {
    for (const QuelmoParameter *option : list) {
        if (std::string(option->name) == name) {
            return true;
        }
    }
    return false;
}

TEST_F(RegistryTest, EveryListHasItsSize) {
    // The local reference hides the fixture's pointer of the same name, so the rows below can take
    // the address of a list with a plain &par.
    Parameters &par = *this->par;
    // Lists built from others change along with them, so adding one option to a basic list can
    // require new numbers in several workflow rows. An option that a union already holds does not
    // raise its size. Zero is a proper size here: noOptions and profile2neff are meant to be
    // empty.
    const ListSize sizes[] = {
        {"prefilter", &par.prefilter, 34},
        {"ungappedprefilter", &par.ungappedprefilter, 18},
        {"gappedprefilter", &par.gappedprefilter, 16},
        {"clust", &par.clust, 8},
        {"noOptions", &par.noOptions, 0},
        {"onlyVerbosity", &par.onlyVerbosity, 1},
        {"view", &par.view, 4},
        {"verbosityAndCompression", &par.verbosityAndCompression, 2},
        {"threadsAndVerbosity", &par.threadsAndVerbosity, 2},
        {"threadsAndCompression", &par.threadsAndCompression, 3},
        {"alignall", &par.alignall, 23},
        {"align", &par.align, 32},
        {"rescorediagonal", &par.rescorediagonal, 17},
        {"alignbykmer", &par.alignbykmer, 17},
        {"convertprofiledb", &par.convertprofiledb, 4},
        {"sequence2profile", &par.sequence2profile, 8},
        {"result2profile", &par.result2profile, 25},
        {"result2msa", &par.result2msa, 20},
        {"result2dnamsa", &par.result2dnamsa, 4},
        {"filtera3m", &par.filtera3m, 10},
        {"filterresult", &par.filterresult, 17},
        {"convertmsa", &par.convertmsa, 3},
        {"msa2profile", &par.msa2profile, 23},
        {"createtsv", &par.createtsv, 8},
        {"result2stats", &par.result2stats, 5},
        {"extractorfs", &par.extractorfs, 16},
        {"extractframes", &par.extractframes, 8},
        {"orftocontig", &par.orftocontig, 3},
        {"reverseseq", &par.reverseseq, 3},
        {"splitdb", &par.splitdb, 4},
        {"splitsequence", &par.splitsequence, 8},
        {"masksequence", &par.masksequence, 7},
        {"indexdb", &par.indexdb, 23},
        {"kmerindexdb", &par.kmerindexdb, 21},
        {"convertalis", &par.convertalis, 12},
        {"createdb", &par.createdb, 8},
        {"makepaddedseqdb", &par.makepaddedseqdb, 9},
        {"convert2fasta", &par.convert2fasta, 2},
        {"result2flat", &par.result2flat, 3},
        {"result2repseq", &par.result2repseq, 4},
        {"gff2db", &par.gff2db, 4},
        {"clusthash", &par.clusthash, 8},
        {"kmermatcher", &par.kmermatcher, 25},
        {"kmersearch", &par.kmersearch, 16},
        {"countkmer", &par.countkmer, 4},
        {"translatenucs", &par.translatenucs, 5},
        {"swapresults", &par.swapresults, 9},
        {"swapdb", &par.swapdb, 4},
        {"createseqfiledb", &par.createseqfiledb, 7},
        {"filterdb", &par.filterdb, 19},
        // the nucleotide aligner's scoring and thresholds: hits on pieces
        // are aligned again over the whole sequences; -a drops the paths
        // kept for that
        {"offsetalignment", &par.offsetalignment, 21},
        {"proteinaln2nucl", &par.proteinaln2nucl, 6},
        {"subtractdbs", &par.subtractdbs, 5},
        {"setextendeddbtype", &par.setextendeddbtype, 2},
        {"diffseqdbs", &par.diffseqdbs, 4},
        {"concatdbs", &par.concatdbs, 5},
        {"mergedbs", &par.mergedbs, 4},
        {"summarizeheaders", &par.summarizeheaders, 5},
        {"prefixid", &par.prefixid, 6},
        {"summarizeresult", &par.summarizeresult, 6},
        {"summarizetabs", &par.summarizetabs, 6},
        {"extractdomains", &par.extractdomains, 7},
        {"createclusearchdb", &par.createclusearchdb, 4},
        {"extractalignedregion", &par.extractalignedregion, 5},
        {"convertkb", &par.convertkb, 4},
        {"tsv2db", &par.tsv2db, 4},
        {"lca", &par.lca, 6},
        {"majoritylca", &par.majoritylca, 8},
        {"addtaxonomy", &par.addtaxonomy, 6},
        {"taxonomyreport", &par.taxonomyreport, 3},
        {"filtertaxdb", &par.filtertaxdb, 4},
        {"filtertaxseqdb", &par.filtertaxseqdb, 5},
        {"aggregatetax", &par.aggregatetax, 5},
        {"aggregatetaxweights", &par.aggregatetaxweights, 7},
        {"createsubdb", &par.createsubdb, 3},
        {"renamedbkeys", &par.renamedbkeys, 3},
        {"createtaxdb", &par.createtaxdb, 6},
        {"profile2pssm", &par.profile2pssm, 8},
        {"profile2neff", &par.profile2neff, 0},
        {"profile2consensus", &par.profile2consensus, 5},
        {"besthitperset", &par.besthitperset, 4},
        {"combinepvalperset", &par.combinepvalperset, 5},
        {"mergeresultsbyset", &par.mergeresultsbyset, 4},
        {"expandaln", &par.expandaln, 26},
        {"expand2profile", &par.expand2profile, 29},
        {"pairaln", &par.pairaln, 6},
        {"sortresult", &par.sortresult, 3},
        {"databases", &par.databases, 8},
        {"tar2db", &par.tar2db, 6},
        {"unpackdb", &par.unpackdb, 4},
        {"appenddbtoindex", &par.appenddbtoindex, 2},
        {"touchdb", &par.touchdb, 2},
        {"gpuserver", &par.gpuserver, 4},
        {"tsv2exprofiledb", &par.tsv2exprofiledb, 4},
        {"searchWorkflow", &par.searchWorkflow, 104},
        {"linsearchWorkflow", &par.linsearchWorkflow, 61},
        {"easyLinsearchWorkflow", &par.easyLinsearchWorkflow, 65},
        {"easySearchWorkflow", &par.easySearchWorkflow, 113},
        {"createindex", &par.createindex, 43},
        {"createlinindex", &par.createlinindex, 37},
        {"tessalyWorkflow", &par.tessalyWorkflow, 58},
        {"easyTessalyWorkflow", &par.easyTessalyWorkflow, 63},
        {"clusterWorkflow", &par.clusterWorkflow, 73},
        {"easyClusterWorkflow", &par.easyClusterWorkflow, 78},
        {"taxonomy", &par.taxonomy, 111},
        {"easyTaxonomy", &par.easyTaxonomy, 122},
        {"multihitdb", &par.multihitdb, 23},
        {"multihitsearch", &par.multihitsearch, 105},
        {"clusterUpdateSearch", &par.clusterUpdateSearch, 103},
        {"clusterUpdateClust", &par.clusterUpdateClust, 72},
        {"clusterUpdate", &par.clusterUpdate, 117},
        {"mapWorkflow", &par.mapWorkflow, 63},
        {"enrich", &par.enrich, 103},
    };
    // Guards the table itself: a row that is lost or added without adjusting this number fails,
    // even if the remaining sizes are right.
    EXPECT_EQ(sizeof(sizes) / sizeof(sizes[0]), 113u);
    for (const ListSize &s : sizes) {
        // EXPECT goes on after a mismatch, so one run reports every list whose size has changed.
        EXPECT_EQ(s.list->size(), s.size) << s.name;
    }
}

TEST_F(RegistryTest, WrittenListsStartAndEndAsTranscribed) {
    Parameters &par = *this->par;
    // Only lists with at least one option may stand here, so noOptions and profile2neff have no
    // row. A list with a single option, such as onlyVerbosity, names it at both ends. Most rows
    // end in "-v", but not all: clust, indexdb, createclusearchdb and gpuserver, among others, end
    // in another option, so the last place must not be assumed to be the verbosity.
    const ListEnds ends[] = {
        {&par.prefilter, "--sub-mat", "-v"},
        {&par.ungappedprefilter, "--sub-mat", "-v"},
        {&par.gappedprefilter, "--sub-mat", "-v"},
        {&par.clust, "--cluster-mode", "--cluster-weight-threshold"},
        {&par.onlyVerbosity, "-v", "-v"},
        {&par.view, "--id-list", "-v"},
        {&par.verbosityAndCompression, "--compressed", "-v"},
        {&par.threadsAndVerbosity, "--threads", "-v"},
        {&par.threadsAndCompression, "--threads", "-v"},
        {&par.alignall, "--sub-mat", "-v"},
        {&par.align, "--sub-mat", "-v"},
        {&par.rescorediagonal, "--sub-mat", "-v"},
        {&par.alignbykmer, "--sub-mat", "-v"},
        {&par.convertprofiledb, "--sub-mat", "-v"},
        {&par.sequence2profile, "--pca", "-v"},
        {&par.result2profile, "--sub-mat", "--profile-output-mode"},
        {&par.result2msa, "--sub-mat", "-v"},
        {&par.result2dnamsa, "--skip-query", "-v"},
        {&par.filtera3m, "--sub-mat", "-v"},
        {&par.filterresult, "--sub-mat", "-v"},
        {&par.convertmsa, "--identifier-field", "-v"},
        {&par.msa2profile, "--msa-type", "-v"},
        {&par.createtsv, "--first-seq-as-repr", "-v"},
        {&par.result2stats, "--stat", "-v"},
        {&par.extractorfs, "--min-length", "-v"},
        {&par.extractframes, "--forward-frames", "-v"},
        {&par.orftocontig, "--threads", "-v"},
        {&par.reverseseq, "--threads", "-v"},
        {&par.splitdb, "--split", "-v"},
        {&par.splitsequence, "--max-seq-len", "-v"},
        {&par.masksequence, "--mask", "-v"},
        {&par.indexdb, "--seed-sub-mat", "--threads"},
        {&par.kmerindexdb, "--seed-sub-mat", "--threads"},
        {&par.convertalis, "--sub-mat", "-v"},
        {&par.createdb, "--dbtype", "-v"},
        {&par.makepaddedseqdb, "--sub-mat", "-v"},
        {&par.convert2fasta, "--use-header-file", "-v"},
        {&par.result2flat, "--use-fasta-header", "-v"},
        {&par.result2repseq, "--db-load-mode", "-v"},
        {&par.gff2db, "--gff-type", "-v"},
        {&par.clusthash, "--sub-mat", "-v"},
        {&par.kmermatcher, "--sub-mat", "--cluster-weight-threshold"},
        {&par.kmersearch, "--seed-sub-mat", "-v"},
        {&par.countkmer, "-k", "--threads"},
        {&par.translatenucs, "--translation-table", "--threads"},
        {&par.swapresults, "--sub-mat", "-v"},
        {&par.swapdb, "--split-memory-limit", "-v"},
        {&par.createseqfiledb, "--min-sequences", "-v"},
        {&par.filterdb, "--filter-expression", "-v"},
        {&par.offsetalignment, "--chain-alignments", "-v"},
        {&par.proteinaln2nucl, "--sub-mat", "-v"},
        {&par.subtractdbs, "--threads", "-v"},
        {&par.setextendeddbtype, "--extended-dbtype", "-v"},
        {&par.diffseqdbs, "--use-seq-id", "-v"},
        {&par.concatdbs, "--compressed", "-v"},
        {&par.mergedbs, "--prefixes", "-v"},
        {&par.summarizeheaders, "--summary-prefix", "-v"},
        {&par.prefixid, "--prefix", "-v"},
        {&par.summarizeresult, "-a", "-v"},
        {&par.summarizetabs, "--overlap", "-v"},
        {&par.extractdomains, "--sub-mat", "-v"},
        {&par.createclusearchdb, "--threads", "--db-suffix-list"},
        {&par.extractalignedregion, "--compressed", "-v"},
        {&par.convertkb, "--compressed", "-v"},
        {&par.tsv2db, "--add-self-matches", "-v"},
        {&par.lca, "--lca-ranks", "-v"},
        {&par.majoritylca, "--majority", "-v"},
        {&par.addtaxonomy, "--tax-lineage", "-v"},
        {&par.taxonomyreport, "--report-mode", "-v"},
        {&par.filtertaxdb, "--compressed", "-v"},
        {&par.filtertaxseqdb, "--compressed", "-v"},
        {&par.aggregatetax, "--lca-ranks", "-v"},
        {&par.aggregatetaxweights, "--majority", "-v"},
        {&par.createsubdb, "--subdb-mode", "-v"},
        {&par.renamedbkeys, "--subdb-mode", "-v"},
        {&par.createtaxdb, "--ncbi-tax-dump", "-v"},
        {&par.profile2pssm, "--sub-mat", "-v"},
        {&par.profile2consensus, "--sub-mat", "-v"},
        {&par.besthitperset, "--simple-best-hit", "-v"},
        {&par.combinepvalperset, "--alpha", "-v"},
        {&par.mergeresultsbyset, "--db-load-mode", "-v"},
        {&par.expandaln, "--expansion-mode", "-v"},
        {&par.expand2profile, "--expansion-mode", "-v"},
        {&par.pairaln, "--db-load-mode", "-v"},
        {&par.sortresult, "--compressed", "-v"},
        {&par.databases, "-h", "-v"},
        {&par.tar2db, "--output-dbtype", "-v"},
        {&par.unpackdb, "--unpack-name-mode", "-v"},
        {&par.appenddbtoindex, "--id-list", "-v"},
        {&par.touchdb, "--threads", "-v"},
        {&par.gpuserver, "--gpu", "--prefilter-mode"},
        {&par.tsv2exprofiledb, "--gpu", "-v"},
    };
    for (const ListEnds &e : ends) {
        // front() and back() are undefined on an empty vector, which is why each list in the table
        // must hold something. The names are compared by content. For createdb the first option is
        // also the one that opens its help screen.
        EXPECT_STREQ(e.list->front()->name, e.first);
        EXPECT_STREQ(e.list->back()->name, e.last);
    }
}

TEST_F(RegistryTest, ListsHoldEachOptionOnceExceptClusterUpdate) {
    Parameters &par = *this->par;
    // The loop runs over pointers, so the lists are not copied. It covers both plain lists and the
    // combined ones, where a careless union would be the likeliest source of doubles.
    for (const std::vector<QuelmoParameter *> *list :
         {&par.searchWorkflow, &par.easySearchWorkflow, &par.taxonomy, &par.easyTaxonomy, &par.clusterWorkflow,
          &par.enrich, &par.prefilter, &par.align}) {
        // A new set for each list, since different lists may well share an option.
        std::set<int> ids;
        for (const QuelmoParameter *option : *list) {
            // insert reports false in second when the number is already present, and the message
            // then names the repeated option. Comparing uniqid also catches two different objects
            // that carry the same number.
            EXPECT_TRUE(ids.insert(option->uniqid).second) << option->name;
        }
    }
    // This list is the exception: the option to force reuse is in it twice. Dropping one of the
    // two would also change the size of 117 expected above.
    int forceReuse = 0;
    for (const QuelmoParameter *option : par.clusterUpdate) {
        // The comparison adds 1 for a match and 0 otherwise.
        forceReuse += option->uniqid == par.PARAM_FORCE_REUSE.uniqid;
    }
    EXPECT_EQ(forceReuse, 2);
}

TEST_F(RegistryTest, CombineKeepsFirstOrderThenAddsMissing) {
    Parameters &par = *this->par;
    // Both lists contain "--sub-mat" and "-v", among others, so the result is shorter than the
    // plain sum of 34 and 32.
    std::vector<QuelmoParameter *> joined = Parameters::combineList(par.prefilter, par.align);
    // ASSERT and not EXPECT, because the positions 34 to 38 are read below and must exist before
    // they are used.
    ASSERT_GT(joined.size(), 39u);
    for (size_t i = 0; i < par.prefilter.size(); ++i) {
        // The first list has to come through unchanged and in its own order, so positions known
        // from prefilter stay valid in the union.
        EXPECT_EQ(joined[i], par.prefilter[i]);
    }
    // The first five options of align that prefilter lacks, in the order of align. Its leading
    // "--sub-mat" is passed over because the union already has it.
    const char *next[] = {"-a", "--alignment-mode", "--alignment-output-mode", "--wrapped-scoring", "-e"};
    for (size_t i = 0; i < 5; ++i) {
        // The offset 34 is the size of prefilter, so this loop starts right behind the part
        // checked above and has to move if that list grows.
        EXPECT_STREQ(joined[34 + i]->name, next[i]);
    }
    std::vector<QuelmoParameter *> duplicated = {&par.PARAM_V, &par.PARAM_V, &par.PARAM_THREADS};
    // Doubles inside the first list are dropped as well, even when the second list is empty: two
    // entries for verbosity and one for threads leave two.
    EXPECT_EQ(Parameters::combineList(duplicated, {}).size(), 2u);
    // searchWorkflow already holds every option of extractframes, so the union adds nothing.
    // Vector equality compares the pointers in order, so the sequence is checked too.
    EXPECT_EQ(Parameters::combineList(par.searchWorkflow, par.extractframes), par.searchWorkflow);
    // Removing an option that the list does not hold is no error and gives back an equal list;
    // view has no thread option.
    EXPECT_EQ(Parameters::removeParameter(par.view, par.PARAM_THREADS), par.view);
}

TEST_F(RegistryTest, GpuOptionsOnlyWhereTheSearchCanUseThem) {
    Parameters &par = *this->par;
    // The three options belong together, so each list is expected to have all of them or none.
    const char *gpu[] = {"--gpu", "--gpu-server", "--gpu-server-wait-timeout"};
    for (const char *name : gpu) {
        // The check that they are present in searchWorkflow keeps the others meaningful: a
        // misspelt name would otherwise pass every absence check below.
        EXPECT_TRUE(holds(par.searchWorkflow, name)) << name;
        EXPECT_FALSE(holds(par.clusterUpdate, name)) << name;
        EXPECT_FALSE(holds(par.enrich, name)) << name;
        EXPECT_FALSE(holds(par.mapWorkflow, name)) << name;
        // The cluster workflow is checked like the update, enrich and map workflows, so an option
        // that slips back in through a union is noticed in each of them.
        EXPECT_FALSE(holds(par.clusterWorkflow, name)) << name;
    }
    // Positions are checked here, not just presence: the taxonomy list starts with options of its
    // own, with "--orf-filter" at the front and "--tax-output-mode" in fifth place.
    EXPECT_STREQ(par.taxonomy[0]->name, "--orf-filter");
    EXPECT_STREQ(par.taxonomy[4]->name, "--tax-output-mode");
    // Options can also be taken out of a combined list. These two must stay absent even if a list
    // that the workflow is built from offers them.
    EXPECT_FALSE(holds(par.taxonomy, "--num-iterations"));
    EXPECT_FALSE(holds(par.easyTaxonomy, "--pick-id-from"));
    // Both lists are empty on purpose, so code that takes the first or last option of a list has
    // to test for this case.
    EXPECT_TRUE(par.noOptions.empty());
    EXPECT_TRUE(par.profile2neff.empty());
}
} // namespace
