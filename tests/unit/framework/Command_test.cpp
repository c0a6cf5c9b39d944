// The command table and dispatch helpers: the 135 records with their option
// lists, citations and argument counts, the accepted-type lists, lookup by
// name with the "base:" prefix, and the suggestion for a misspelt command.
#include "Application.h"
#include "RegistryFixture.h"

namespace {
// One expected record of the command table. `options` is the address of a list in the fixture's
// Parameters object, and `arguments` is the number of positional argument entries, not of the
// words a user may type.
struct Row {
    const char *name;
    const std::vector<QuelmoParameter *> *options;
    unsigned int citations;
    size_t arguments;
};

TEST_F(RegistryTest, TableRowsInOrder) {
    // The reference hides the fixture's pointer of the same name, so the rows can take the
    // addresses of the option lists as &par.name. These must come from the same Parameters object
    // that the table was built with.
    Parameters &par = *this->par;
    const Row rows[] = {
        {"easy-search", &par.easySearchWorkflow, 0xa1, 4},
        {"easy-linsearch", &par.easyLinsearchWorkflow, 0x9, 4},
        {"easy-cluster", &par.easyClusterWorkflow, 0x9, 3},
        {"easy-tessaly", &par.easyTessalyWorkflow, 0x9, 3},
        {"easy-taxonomy", &par.easyTaxonomy, 0x41, 4},
        {"easy-rbh", &par.easySearchWorkflow, 0x1, 4},
        {"databases", &par.databases, 0x41, 3},
        {"createdb", &par.createdb, 0x1, 2},
        {"makepaddedseqdb", &par.makepaddedseqdb, 0x80, 2},
        {"appenddbtoindex", &par.appenddbtoindex, 0x1, 2},
        {"indexdb", &par.indexdb, 0x1, 2},
        {"createindex", &par.createindex, 0x21, 2},
        {"createlinindex", &par.createlinindex, 0x21, 2},
        {"convertmsa", &par.convertmsa, 0x21, 2},
        {"tsv2db", &par.tsv2db, 0x1, 2},
        {"tar2db", &par.tar2db, 0x1, 2},
        {"db2tar", &par.onlyVerbosity, 0x1, 2},
        {"search", &par.searchWorkflow, 0x81, 4},
        {"linsearch", &par.linsearchWorkflow, 0x1, 4},
        {"map", &par.mapWorkflow, 0x11, 4},
        {"rbh", &par.searchWorkflow, 0x1, 4},
        {"tessaly", &par.tessalyWorkflow, 0x9, 3},
        {"cluster", &par.clusterWorkflow, 0xb, 3},
        {"clusterupdate", &par.clusterUpdate, 0x3, 6},
        {"taxonomy", &par.taxonomy, 0x41, 4},
        {"convertalis", &par.convertalis, 0x1, 4},
        {"createtsv", &par.createtsv, 0x1, 1},
        {"convert2fasta", &par.convert2fasta, 0x1, 2},
        {"result2flat", &par.result2flat, 0x1, 4},
        {"createseqfiledb", &par.createseqfiledb, 0x1, 3},
        {"createtaxdb", &par.createtaxdb, 0x40, 2},
        {"createbintaxonomy", &par.onlyVerbosity, 0x40, 4},
        {"createbintaxmapping", &par.onlyVerbosity, 0x40, 2},
        {"addtaxonomy", &par.addtaxonomy, 0x40, 3},
        {"taxonomyreport", &par.taxonomyreport, 0x40, 3},
        {"filtertaxdb", &par.filtertaxdb, 0x40, 3},
        {"filtertaxseqdb", &par.filtertaxseqdb, 0x40, 2},
        {"aggregatetax", &par.aggregatetax, 0x40, 4},
        {"aggregatetaxweights", &par.aggregatetaxweights, 0x40, 5},
        {"lcaalign", &par.align, 0x40, 4},
        {"lca", &par.lca, 0x41, 3},
        {"majoritylca", &par.majoritylca, 0x40, 3},
        {"multihitdb", &par.multihitdb, 0x1, 3},
        {"multihitsearch", &par.multihitsearch, 0x1, 4},
        {"besthitperset", &par.besthitperset, 0x1, 4},
        {"combinepvalperset", &par.combinepvalperset, 0x1, 4},
        {"mergeresultsbyset", &par.mergeresultsbyset, 0x1, 3},
        {"prefilter", &par.prefilter, 0x1, 3},
        {"ungappedprefilter", &par.ungappedprefilter, 0x81, 3},
        {"gappedprefilter", &par.gappedprefilter, 0x81, 3},
        {"kmermatcher", &par.kmermatcher, 0x1, 2},
        {"kmersearch", &par.kmersearch, 0x1, 3},
        {"kmerindexdb", &par.kmerindexdb, 0x1, 2},
        {"align", &par.align, 0x1, 4},
        {"alignall", &par.alignall, 0x1, 3},
        {"transitivealign", &par.align, 0x1, 3},
        {"rescorediagonal", &par.rescorediagonal, 0x1, 4},
        {"alignbykmer", &par.alignbykmer, 0x1, 4},
        {"clust", &par.clust, 0x3, 3},
        {"clusthash", &par.clusthash, 0x1, 2},
        {"mergeclusters", &par.threadsAndCompression, 0x1, 3},
        {"compress", &par.threadsAndVerbosity, 0x1, 2},
        {"decompress", &par.threadsAndVerbosity, 0x1, 2},
        {"rmdb", &par.onlyVerbosity, 0x1, 1},
        {"mvdb", &par.onlyVerbosity, 0x1, 2},
        {"cpdb", &par.onlyVerbosity, 0x1, 2},
        {"lndb", &par.onlyVerbosity, 0x1, 2},
        {"aliasdb", &par.onlyVerbosity, 0x1, 2},
        {"unpackdb", &par.unpackdb, 0x1, 2},
        {"touchdb", &par.touchdb, 0x1, 1},
        {"gpuserver", &par.gpuserver, 0x80, 1},
        {"createsubdb", &par.createsubdb, 0x1, 3},
        {"concatdbs", &par.concatdbs, 0x1, 3},
        {"splitdb", &par.splitdb, 0x1, 2},
        {"mergedbs", &par.mergedbs, 0x1, 3},
        {"subtractdbs", &par.subtractdbs, 0x1, 3},
        {"setextendeddbtype", &par.setextendeddbtype, 0x1, 1},
        {"view", &par.view, 0x1, 1},
        {"apply", &par.threadsAndCompression, 0x1, 2},
        {"filterdb", &par.filterdb, 0x1, 2},
        {"swapdb", &par.swapdb, 0x1, 2},
        {"prefixid", &par.prefixid, 0x1, 2},
        {"suffixid", &par.prefixid, 0x1, 2},
        {"renamedbkeys", &par.renamedbkeys, 0x1, 3},
        {"extractorfs", &par.extractorfs, 0x1, 2},
        {"extractframes", &par.extractframes, 0x1, 2},
        {"orftocontig", &par.orftocontig, 0x1, 1},
        {"recoverlongestorf", &par.threadsAndVerbosity, 0x1, 3},
        {"reverseseq", &par.reverseseq, 0x1, 2},
        {"translatenucs", &par.translatenucs, 0x1, 2},
        {"translateaa", &par.threadsAndCompression, 0x1, 2},
        {"splitsequence", &par.splitsequence, 0x1, 2},
        {"masksequence", &par.masksequence, 0x1, 2},
        {"extractalignedregion", &par.extractalignedregion, 0x1, 4},
        {"swapresults", &par.swapresults, 0x1, 4},
        {"result2rbh", &par.threadsAndCompression, 0x1, 2},
        {"result2msa", &par.result2msa, 0x1, 4},
        {"result2dnamsa", &par.result2dnamsa, 0x1, 4},
        {"result2stats", &par.result2stats, 0x1, 4},
        {"filtera3m", &par.filtera3m, 0x1, 2},
        {"filterresult", &par.filterresult, 0x1, 4},
        {"offsetalignment", &par.offsetalignment, 0x1, 6},
        {"proteinaln2nucl", &par.proteinaln2nucl, 0x1, 6},
        {"result2repseq", &par.result2repseq, 0x1, 3},
        {"sortresult", &par.sortresult, 0x1, 2},
        {"summarizealis", &par.threadsAndCompression, 0x5, 2},
        {"summarizeresult", &par.summarizeresult, 0x5, 2},
        {"result2profile", &par.result2profile, 0x1, 4},
        {"msa2result", &par.msa2profile, 0x21, 3},
        {"msa2profile", &par.msa2profile, 0x21, 2},
        {"sequence2profile", &par.sequence2profile, 0x21, 2},
        {"profile2pssm", &par.profile2pssm, 0x1, 2},
        {"profile2neff", &par.profile2neff, 0x1, 2},
        {"profile2consensus", &par.profile2consensus, 0x1, 2},
        {"profile2repseq", &par.profile2consensus, 0x1, 2},
        {"convertprofiledb", &par.convertprofiledb, 0x1, 1},
        {"tsv2exprofiledb", &par.tsv2exprofiledb, 0x1, 2},
        {"enrich", &par.enrich, 0x1, 6},
        {"convertca3m", &par.threadsAndCompression, 0x1, 2},
        {"expandaln", &par.expandaln, 0x1, 5},
        {"expand2profile", &par.expand2profile, 0x1, 5},
        {"pairaln", &par.pairaln, 0x1, 4},
        {"diffseqdbs", &par.diffseqdbs, 0x1, 5},
        {"summarizetabs", &par.summarizetabs, 0x5, 1},
        {"gff2db", &par.gff2db, 0x1, 3},
        {"maskbygff", &par.gff2db, 0x1, 3},
        {"convertkb", &par.convertkb, 0x1, 2},
        {"summarizeheaders", &par.summarizeheaders, 0x5, 4},
        {"nrtotaxmapping", &par.threadsAndVerbosity, 0x40, 3},
        {"extractdomains", &par.extractdomains, 0x5, 3},
        {"countkmer", &par.countkmer, 0x1, 1},
        {"createclusearchdb", &par.createclusearchdb, 0x1, 3},
        {"dbtype", &par.noOptions, 0x1, 1},
        {"version", &par.noOptions, 0x1, 1},
        {"diskspaceavail", &par.noOptions, 0x1, 1},
    };
    // An assertion that stops the test, because the loop below indexes the table up to 134. A new
    // command needs a row at its own position, and both uses of 135 have to change with it.
    ASSERT_EQ(baseCommands.size(), 135u);
    for (size_t i = 0; i < 135; ++i) {
        // Rows are matched by position and not by name. A command inserted in the middle therefore
        // makes all rows after it fail until its own row is added.
        const Command &command = baseCommands[i];
        EXPECT_STREQ(command.name, rows[i].name);
        // Compares addresses, so a separate list with the same options would fail. Some commands
        // share one list on purpose of the table: easy-rbh must point to the list of easy-search,
        // and suffixid to that of prefixid.
        EXPECT_EQ(command.options, rows[i].options) << command.name;
        EXPECT_EQ(command.citations, rows[i].citations) << command.name;
        // An entry that takes several words counts once. The table has 3 for mergeclusters, whose
        // third entry is variadic.
        EXPECT_EQ(command.dbArguments.size(), rows[i].arguments) << command.name;
        EXPECT_NE(command.handler, nullptr) << command.name;
    }
}

// Hidden commands may go without a description, and the others need one that is not empty. The
// rest of the test pins single records whose flags or null fields differ from the common case.
TEST_F(RegistryTest, ModesAndTexts) {
    int hidden = 0, examples = 0;
    for (const Command &command : baseCommands) {
        // The comparison yields 0 or 1, so adding it counts the commands that have the Hidden bit,
        // whatever other mode bits they carry.
        hidden += (command.mode & CommandMode::Hidden) != 0;
        examples += command.examples != nullptr;
        if ((command.mode & CommandMode::Hidden) == 0) {
            // Has to stop the test on null, because strlen in the next line would read through the
            // pointer.
            ASSERT_NE(command.description, nullptr) << command.name;
            EXPECT_GT(strlen(command.description), 0u) << command.name;
        }
    }
    // Totals over the whole table. Adding a hidden command or one with examples changes them.
    EXPECT_EQ(hidden, 10);
    EXPECT_EQ(examples, 28);
    // Compares the whole mode value, so an additional flag fails as well as a lost one.
    EXPECT_EQ(commandNamed("taxonomyreport").mode, CommandMode::FormatConversion | CommandMode::Taxonomy);
    EXPECT_EQ(commandNamed("pairaln").mode, CommandMode::Expert);
    // indexdb has a null description and version an empty one. Both get through the loop above
    // only because they are hidden.
    EXPECT_EQ(commandNamed("indexdb").description, nullptr);
    EXPECT_STREQ(commandNamed("version").description, "");
    // A null validator is a different thing from a pointer to the empty list, which accepts no
    // type.
    EXPECT_EQ(commandNamed("createtsv").dbArguments[0].validator, nullptr);
    // `needs` is a set of bits joined with |. Equality here means exactly these needs and no
    // further one.
    EXPECT_EQ(commandNamed("databases").dbArguments[0].needs, DbNeed::AllowNoArguments);
    EXPECT_EQ(commandNamed("mergeclusters").dbArguments[2].needs, DbNeed::Variadic);
    EXPECT_EQ(commandNamed("clusterupdate").dbArguments[0].needs, DbNeed::Header | DbNeed::Lookup);
    EXPECT_EQ(commandNamed("easy-taxonomy").dbArguments[1].needs, DbNeed::Header | DbNeed::Taxonomy);
}

// Descriptions and usage lines that users and scripts read as they stand.
TEST_F(RegistryTest, QuotedDescriptionsAndUsages) {
    // This local Row hides the one at the top of the namespace and holds only texts.
    struct Row {
        const char *name, *description, *usage;
    };
    const Row rows[] = {
        {"summarizetabs", "Extract annotations from Brenlow BLAST-tab-formatted results",
         "<i:blastTabDB> <i:lengthFile> <o:summarizedBlastTabDB>"},
        {"filtera3m", "DB filtering by given conditions", "<i:a3mFile> <o:a3mFile>"},
    };
    for (const Row &row : rows) {
        const Command &command = commandNamed(row.name);
        // EXPECT_STREQ compares the characters and not the pointers, so a changed blank or bracket
        // in either text is reported.
        EXPECT_STREQ(command.description, row.description) << row.name;
        EXPECT_STREQ(command.usage, row.usage) << row.name;
    }
}

// Comparing whole vectors fixes the order of the types as well as the members. The order matters
// because the error for a wrong type prints the allowed types as a list, one per line.
TEST(CommandTable, ValidatorListsAndCategories) {
    EXPECT_EQ(DbValidator::sequenceDb, (std::vector<int>{9, 1, 2, 0}));
    EXPECT_EQ(DbValidator::allDbAndFlat.size(), 14u);
    // The length and the last element together pin the end of the list without repeating all 14
    // values.
    EXPECT_EQ(DbValidator::allDbAndFlat.back(), 17);
    EXPECT_EQ(DbValidator::taxonomyReportInput, (std::vector<int>{5, 7, 14, 6, 8, 1, 2, 0}));
    EXPECT_EQ(DbValidator::flatfileStdinGenericUri, (std::vector<int>{17, 19, 12, 20}));
    EXPECT_TRUE(DbValidator::empty.empty());
    // Stops the test if the number differs, because index 16 below is valid only with 17
    // categories.
    ASSERT_EQ(categories.size(), 17u);
    EXPECT_EQ(categories[0].mode, CommandMode::Easy);
    EXPECT_STREQ(categories[16].title, "Special-purpose utilities");
}

// The prefix "base:" leads to the very same record, which is why pointers are compared. Apart from
// the prefix a name must match in full and in case: "createdb2" and "CREATEDB" find nothing, and
// neither does the empty name.
TEST(CommandTable, LookupByNameAndBasePrefix) {
    commandNamed("createdb");
    EXPECT_EQ(getCommandByName("base:createdb"), getCommandByName("createdb"));
    EXPECT_EQ(getCommandByName("createdb2"), nullptr);
    EXPECT_EQ(getCommandByName("CREATEDB"), nullptr);
    EXPECT_EQ(getCommandByName(""), nullptr);
}

// A status other than 0 and 1, so the test can tell that the value came from this handler and not
// from a general success or failure code.
int returnsTwo(int, const char **, const Command &) {
    return 2;
}

TEST(CommandTable, RunCommandReturnsHandlerStatusAfterTimeLine) {
    // A command outside the table. It has no option list and no positional arguments, and the
    // handler ignores what it is given, so runCommand can be called with a count of 0 and a null
    // argument array.
    Command command = {"two", returnsTwo, nullptr, 0, "", nullptr, "", "", 0, {}};
    // The status must be 2 at both levels. Only the line with the time depends on the level: it
    // appears at INFO and is gone at WARNING.
    for (int level : {Debug::INFO, Debug::WARNING}) {
        Debug::setDebugLevel(level);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(runCommand(&command, 0, nullptr), 2);
        // Text still held in the buffer of std::cout would miss the capture, so it is flushed
        // before the captured output is fetched.
        std::cout.flush();
        std::string out = ::testing::internal::GetCapturedStdout();
        if (level == Debug::INFO) {
            // Only the first 29 characters are compared, up to and including "0s". The
            // milliseconds after them differ from run to run.
            EXPECT_EQ(out.compare(0, 29, "Time for processing: 0h 0m 0s"), 0) << out;
            EXPECT_EQ(out.back(), '\n');
        } else {
            EXPECT_EQ(out, "");
        }
    }
    // The level is shared by the whole process, so it is set back to INFO for the tests that
    // follow.
    Debug::setDebugLevel(Debug::INFO);
}

TEST(CommandTable, SuggestionForMisspeltCommand) {
    commandNamed("createdb");
    struct Case {
        const char *word;
        const char *suggestion;
        int score;
    };
    // Scores fit one point per matching letter and one off for a gap. "serch" in "search" has five
    // matches and one gap, which gives 4. The command search would align just as well, but
    // easy-search stands earlier in the table. "createbd" goes to createbintaxonomy because
    // "createb" matches with 7, while createdb reaches only 6. Capital letters match nothing, so
    // "CREATEDB" gets no suggestion, like the empty word.
    const Case cases[] = {
        {"serch", "easy-search", 4},
        {"convertalis2", "convertalis", 11},
        {"createbd", "createbintaxonomy", 7},
        {"CREATEDB", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case &c : cases) {
        const Command *suggestion = suggestCommand(c.word);
        if (c.suggestion == nullptr) {
            EXPECT_EQ(suggestion, nullptr) << c.word;
        } else {
            // Stops the test on null, since the next lines read the name of the suggestion.
            ASSERT_NE(suggestion, nullptr) << c.word;
            EXPECT_STREQ(suggestion->name, c.suggestion) << c.word;
            EXPECT_EQ(localAlignmentScore(suggestion->name, c.word), c.score) << c.word;
        }
    }
    // The runner-up for "createbd" from the cases above: the six letters of "create" match, and
    // the swapped ending adds nothing. Words without a common letter score 0 and never go below
    // it.
    EXPECT_EQ(localAlignmentScore("createdb", "createbd"), 6);
    EXPECT_EQ(localAlignmentScore("abc", "xyz"), 0);
}
} // namespace
