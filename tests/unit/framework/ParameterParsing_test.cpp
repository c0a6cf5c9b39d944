// Command-line parsing: the error of every malformed command line (message
// and exit status), and what a good command line leaves in the registry.
#include <vector>

#include "RegistryFixture.h"

namespace {
// The vector is taken by value and dies on return, so a test that reads passThroughArgs afterwards
// has to call parseParameters itself with a vector that outlives the call.
void parse(Parameters &par, const Command &command, std::vector<const char *> args, int mode = 0) {
    par.parseParameters(static_cast<int>(args.size()), args.data(), command, false, mode, 0);
}

// One bad command line. The message is a regular expression searched for in the error output,
// which is why dots, brackets and question marks in it are escaped.
struct Malformed {
    const char *name;
    const char *command;
    std::vector<const char *> args;
    const char *message;
};

TEST_F(RegistryTest, MalformedCommandLinesFail) {
    // The arguments start after the command name. Many rows leave out the paths on purpose:
    // prefilter needs three, yet "--threads x" must report the bad value, so values are checked
    // before paths are counted.
    const Malformed cases[] = {
        {"misspelt_option",
         "prefilter",
         {"q", "t", "o", "--thread", "4"},
         "Unrecognized parameter \"--thread\"\\. Did you mean \"--threads\" \\(Threads\\)\\?"},
        {"option_twice",
         "prefilter",
         {"q", "t", "o", "--threads", "2", "--threads", "2"},
         "Duplicate parameter --threads"},
        {"value_missing", "prefilter", {"q", "t", "o", "--threads"}, "Missing argument --threads"},
        {"int_not_a_number", "prefilter", {"--threads", "x"}, "Error in argument --threads"},
        {"int_out_of_range", "prefilter", {"--threads", "99999999999"}, "Error in argument --threads"},
        {"evalue_not_a_number", "align", {"-e", "abc"}, "Error in argument -e"},
        {"evalue_trailing_text", "align", {"-e", "0.1x"}, "Error in argument -e"},
        {"seq_id_above_one", "align", {"--min-seq-id", "5.1"}, "Error in argument --min-seq-id"},
        {"coverage_above_one", "align", {"-c", "1.5"}, "Error in argument -c"},
        {"mask_prefix_only", "prefilter", {"--mask", "1abc"}, "Error in argument --mask"},
        {"twin_without_number", "align", {"--gap-open", "aa:11"}, "Error in value parsing --gap-open"},
        {"twin_part_at_marker", "align", {"--gap-open", "aa:2147483647,nucl:5"}, "Error in value parsing --gap-open"},
        {"kscore_unreadable", "prefilter", {"--k-score", "seq:95"}, "Error in value parsing --k-score"},
        {"bytes_bad_unit",
         "prefilter",
         {"--split-memory-limit", "10x"},
         "Error in argument regex --split-memory-limit"},
        {"bytes_lower_case_unit",
         "prefilter",
         {"--split-memory-limit", "1g"},
         "Error in argument regex --split-memory-limit"},
        {"bytes_overflow",
         "prefilter",
         {"--split-memory-limit", "99999999999999999T"},
         "Error in value parsing --split-memory-limit"},
        {"bool_followed_by_positional", "search", {"--remove-tmp-files", "db"}, "Invalid boolean string db"},
        {"not_enough_paths", "prefilter", {"q", "t"}, "Not enough input paths provided\\. 3 paths are required\\."},
        {"not_enough_one_path", "rmdb", {"-v", "3"}, "Not enough input paths provided\\. 1 path is required\\."},
        {"too_many_paths", "prefilter", {"q", "t", "o", "x"}, "Too many input paths provided\\. Only 3 are allowed"},
        {"double_dash_without_pass_through", "prefilter", {"q", "t", "o", "--"}, "Unrecognized parameter \"--\""},
        {"single_dash", "prefilter", {"-"}, "Unrecognized parameter \"-\"\\. Did you mean \"--sub-mat\""},
        {"no_positional_at_all", "dbtype", {}, "Not enough input paths provided"},
        {"empty_list_unrecognised", "dbtype", {"x", "--foo"}, "Unrecognized parameter \"--foo\"\n"},
    };
    for (const Malformed &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a reset registry, so no row depends on values left by an earlier
        // test.
        freshRegistry();
        const Command &command = commandNamed(c.command);
        // EXPECT_EXIT runs the parse in a child process, because a parse error ends the process. A
        // row fails if the parse returns normally, exits with another status or prints a different
        // message.
        EXPECT_EXIT(parse(*par, command, c.args), ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(RegistryTest, NoPositionalArgumentWithoutAcceptMode) {
    // The option and its value are valid here and the command declares no database arguments, so
    // the error can only come from the lack of a positional argument under mode 0.
    std::vector<QuelmoParameter *> options = {&par->PARAM_V};
    Command command = {"plain", nullptr, &options, 0, "", nullptr, "", "", 0, {}};
    EXPECT_EXIT(parse(*par, command, {"-v", "3"}), ::testing::ExitedWithCode(1), "Unrecognized parameters!");
}

TEST_F(RegistryTest, HelpEndsWithStatusZero) {
    const Command &createdb = commandNamed("createdb");
    // Parsing stops at -h: neither the unknown --bogus after it nor the missing paths of createdb
    // turn the status into 1. The empty pattern matches whatever is printed.
    EXPECT_EXIT(parse(*par, createdb, {"--compressed", "1", "-h", "--bogus"}), ::testing::ExitedWithCode(0), "");
    // An option read before -h may fail first.
    EXPECT_EXIT(parse(*par, createdb, {"--compressed", "7", "-h"}), ::testing::ExitedWithCode(1),
                "Error in argument --compressed");
}

// Offers a command that knows every option and, by default, needs no positional argument, so the
// tests can look at stored values alone.
class NoArgumentsCommand : public RegistryTest {
  protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // The list is a member because the command keeps its address; a local vector would leave
        // that pointer dangling once SetUp returns.
        options = par->allOptions();
        command = {"anything", nullptr, &options, 0, "", nullptr, "", "", 0, {}};
    }
    // Parses in the test's own process, unlike the EXPECT_EXIT cases, so the results stay readable
    // in par. A malformed argument here would end the whole test program.
    void run(std::vector<const char *> args, int mode = ParseMode::AcceptNoArguments) {
        parse(*par, command, args, mode);
    }
    std::vector<QuelmoParameter *> options;
    Command command;
};

TEST_F(NoArgumentsCommand, ValuesOfEveryTypeAreStored) {
    // The prefix b64: marks an encoded value, which lets a text with a blank travel as one word.
    // The string must live until run returns, since only its character pointer is passed.
    const std::string coded = "b64:" + base64_encode("a b.c", 5);
    run({"--threads", "3", "-e", "1e-5", "--min-seq-id", "0.75", "--max-seqs", "5000000000", "--split-memory-limit",
         "4294967295B", "--disk-space-limit", "100", "--prefix", coded.c_str(), "--gap-open", "nucl:4,aa:9",
         "--column-to-take", "-1"});
    EXPECT_EQ(par->threads, 3);
    EXPECT_DOUBLE_EQ(par->evalThr, 1e-5);
    EXPECT_FLOAT_EQ(par->minSeqId, 0.75f);
    // Five billion does not fit in 32 bits, so this fails if the value passes through an int on
    // its way.
    EXPECT_EQ(par->maxSeqs, 5000000000UL);
    EXPECT_EQ(par->splitMemoryLimit, 4294967295UL);
    // A size without a unit counts in units of 1048576 bytes: 100 * 1048576 = 104857600. The B
    // suffix above asks for plain bytes.
    EXPECT_EQ(par->diskSpaceLimit, 104857600UL);
    EXPECT_EQ(par->prefix, "a b.c");
    // The labels decide the place, not the order in the text: aa goes to first and nucl to second,
    // although nucl was written first.
    EXPECT_EQ(par->gapOpen.values.first, 9);
    EXPECT_EQ(par->gapOpen.values.second, 4);
    // A value may begin with a dash; -1 is taken as the number and not as an option.
    EXPECT_EQ(par->columnToTake, -1);
    // Only options present on the command line are marked as set, and createParameterString relies
    // on that mark.
    EXPECT_TRUE(par->PARAM_THREADS.wasSet);
    EXPECT_FALSE(par->PARAM_S.wasSet);
}

TEST_F(NoArgumentsCommand, BooleansFlipOrTakeAValue) {
    // A boolean followed by another option or by the end of the line flips its default; a
    // following word that is not an option is read as its value. That is why "--remove-tmp-files
    // db" is an error above.
    run({"--add-self-matches", "--diag-score", "--shuffle", "0", "--wg", "TRUE", "--realign"});
    EXPECT_TRUE(par->addSelfMatches);
    // The default is true, so the bare option switches it off.
    EXPECT_FALSE(par->diagScore);
    EXPECT_FALSE(par->shuffle);
    EXPECT_TRUE(par->wg);
    EXPECT_TRUE(par->realign);
}

TEST_F(NoArgumentsCommand, TextValues) {
    // An encoded value may be empty, and b64: counts only at the very start, so "xb64:abc" stays
    // as typed.
    run({"--gff-type", "b64:", "--weights", "xb64:abc", "--sub-mat", "aa:PAM30.out,nucl:nucleotide.out"});
    EXPECT_EQ(par->gffType, "");
    EXPECT_EQ(par->weights, "xb64:abc");
    // A known matrix name is replaced by the name, a colon and the matrix text, so only the
    // beginning is compared.
    EXPECT_EQ(par->subMat.values.first.compare(0, 10, "PAM30.out:"), 0);
    EXPECT_EQ(par->subMat.values.second.compare(0, 15, "nucleotide.out:"), 0);
    // The seed matrix was not given, which shows that defaults are expanded as well.
    EXPECT_EQ(par->seedSubMat.values.first.compare(0, 11, "VTML80.out:"), 0);
}

TEST_F(NoArgumentsCommand, UnknownMatrixNamesStayFileNames) {
    // "blosum62" lacks the ending of the embedded "blosum62.out", so it is no match and is kept
    // unexpanded. Neither value has a label; the checks read the first part of one and the second
    // part of the other.
    run({"--sub-mat", "blosum62", "--seed-sub-mat", "/data/my.out"});
    EXPECT_EQ(par->subMat.values.first, "blosum62");
    EXPECT_EQ(par->seedSubMat.values.second, "/data/my.out");
}

TEST_F(NoArgumentsCommand, PassThroughArgumentsAfterDoubleDash) {
    // The pass-through arguments point into the caller's argument vector.
    std::vector<const char *> args = {"-v", "2", "--", "wc", "-l"};
    par->parseParameters(static_cast<int>(args.size()), args.data(), command, false,
                         ParseMode::PassThroughArgs | ParseMode::AcceptNoArguments, 0);
    // The double dash itself is not counted, and the options before it are still parsed: -v 2 also
    // reaches the global debug level.
    ASSERT_EQ(par->passThroughCount, 2);
    EXPECT_STREQ(par->passThroughArgs[0], "wc");
    EXPECT_STREQ(par->passThroughArgs[1], "-l");
    EXPECT_EQ(Debug::debugLevel, 2);
}

TEST_F(RegistryTest, PositionalNamesOfTheFirstSixArguments) {
    std::vector<QuelmoParameter *> options;
    // One database argument is declared, yet all seven paths are expected to be kept.
    Command command = {"names", nullptr, &options, 0, "", nullptr, "", "", 0, {{"db", DbAccess::Input, 0, nullptr}}};
    parse(*par, command, {"a", "b", "c", "d", "e", "f", "g"});
    ASSERT_EQ(par->positionalArgs.size(), 7u);
    EXPECT_EQ(par->db1.path, "a");
    EXPECT_EQ(par->db1.indexPath, "a.index");
    EXPECT_EQ(par->db1.dbtypePath, "a.dbtype");
    EXPECT_EQ(par->db2.headerPath, "b_h");
    EXPECT_EQ(par->db2.headerIndexPath, "b_h.index");
    EXPECT_EQ(par->db6.headerDbtypePath, "f_h.dbtype");
    // Named slots end at db6, so a seventh path is found only in positionalArgs.
    EXPECT_EQ(par->positionalArgs[6], "g");
}
} // namespace
