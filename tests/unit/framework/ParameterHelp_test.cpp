// The module help screen and the parameter table, checked on their text.
#include <cstdlib>

#include "Application.h"
#include "RegistryFixture.h"

namespace {
// Runs print with standard output redirected and returns what it wrote, so that the tests can
// compare whole screens as strings.
std::string captured(const std::function<void()> &print) {
    ::testing::internal::CaptureStdout();
    print();
    // Text may sit in the buffer of cout or in that of stdio. Both are emptied before the capture
    // ends, or the rest would be missing here and turn up in later output.
    std::cout.flush();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

TEST_F(RegistryTest, FullHelpScreenOfCreatedb) {
    const Command &createdb = commandNamed("createdb");
    std::string screen = captured([&] { par->printUsageMessage(createdb, Parameters::ALL_CATEGORIES); });
    // The expected start is built from the command's own usage and author, so rewording either
    // does not break the test.
    const std::string usage = std::string("usage: quelmo createdb ") + createdb.usage + " [options]\n By " +
                              createdb.author + "\noptions: misc:                \n";
    // Only the beginning is compared, since the option lines behind it are checked singly. The
    // whole screen is printed on failure.
    EXPECT_EQ(screen.compare(0, usage.size(), usage), 0) << screen;
    EXPECT_NE(screen.find(" --dbtype INT          Database type 0: auto, 1: amino acid 2: nucleotides [0]\n"),
              std::string::npos);
    EXPECT_NE(screen.find(" --shuffle BOOL        "), std::string::npos);
    // The heading and the option are matched as one text, which proves that --write-lookup is the
    // first entry under expert.
    EXPECT_NE(screen.find("expert:              \n --write-lookup INT"), std::string::npos);
    EXPECT_NE(screen.find("\nexamples:\n # Create a sequence database from multiple FASTA files\n "
                          "quelmo createdb file1.fa file2.fa.gz file3.fa sequenceDB\n \n"),
              std::string::npos);
    EXPECT_NE(screen.find("\nreferences:\n - "), std::string::npos);
    // The hint about the longer list would make no sense on the screen that already shows every
    // category.
    EXPECT_EQ(screen.find("Show an extended list"), std::string::npos);
}

TEST_F(RegistryTest, ShortHelpScreenHidesExpertOptions) {
    const Command &createdb = commandNamed("createdb");
    std::string screen = captured([&] { par->printUsageMessage(createdb, 0); });
    EXPECT_EQ(screen.find("By "), std::string::npos);
    EXPECT_EQ(screen.find("--write-lookup"), std::string::npos);
    // Without ALL_CATEGORIES the category name "misc:" is left out of the heading, and the author
    // line is missing as well.
    EXPECT_NE(screen.find("options:                      \n --dbtype INT"), std::string::npos) << screen;
    const std::string hint = "\nShow an extended list of options by calling 'quelmo createdb -h'.\n";
    // Comparing the tail shows that nothing is printed after the hint.
    EXPECT_EQ(screen.substr(screen.size() - hint.size()), hint);
}

TEST_F(RegistryTest, HelpOfCommandWithoutOptions) {
    const Command &version = commandNamed("version");
    std::string screen = captured([&] { par->printUsageMessage(version, 0); });
    // The compared length is that of the literal: 23 characters for the usage line, 10 for the
    // options line and 10 for "references".
    EXPECT_EQ(screen.compare(0, 43, "usage: quelmo version \noptions: \nreferences"), 0) << screen;
}

TEST_F(RegistryTest, MultiLineDescriptionsAreIndented) {
    const Command &align = commandNamed("align");
    std::string screen = captured([&] { par->printUsageMessage(align, Parameters::ALL_CATEGORIES); });
    // Longest name --alignment-output-mode (23): column 29, continuation 31.
    const std::string indent(31, ' ');
    // Each line break inside a description must be followed by the indentation, so that the
    // choices line up below the text and not below the option names.
    EXPECT_NE(screen.find("How to compute the alignment:\n" + indent + "0: automatic\n" + indent + "1: only"),
              std::string::npos);
    // The default value follows the last line of a description of several lines, not the first.
    EXPECT_NE(screen.find("4: only ungapped alignment [0]\n"), std::string::npos);
    EXPECT_NE(screen.find(" -e DOUBLE "), std::string::npos);
    EXPECT_NE(screen.find("[1.000E-03]"), std::string::npos);
    EXPECT_NE(screen.find("--sub-mat TWIN"), std::string::npos);
    // Options with prefilter and align bits go under prefilter only once.
    size_t first = screen.find(" --comp-bias-corr INT");
    EXPECT_NE(first, std::string::npos);
    // The search resumes one character behind the first hit, so it finds a second listing if there
    // is one.
    EXPECT_EQ(screen.find(" --comp-bias-corr INT", first + 1), std::string::npos);
}

TEST_F(RegistryTest, ParameterTableAtTopLevelOnly) {
    // An inherited variable would make this process count as a nested call and suppress the table,
    // so it is removed first.
    unsetenv("QUELMO_CALL_DEPTH");
    // The table prints this value as "1e-05", not in the "1.000E-05" form that SSTR gives.
    par->scoreBias = 0.00001f;
    // PARAM_H is in the list on purpose: the expected table has no row for it.
    std::vector<QuelmoParameter *> list = {&par->PARAM_SCORE_BIAS, &par->PARAM_ADD_SELF_MATCHES, &par->PARAM_H,
                                           &par->PARAM_SUB_MAT};
    par->initMatrices();
    // An argument with the prefix "b64:" is printed decoded, and quoted because of its blank; 8 is
    // the length of "my db.fa". The string must outlive argv, which stores only its pointer.
    const std::string path = "b64:" + base64_encode("my db.fa", 8);
    const char *argv[] = {path.c_str(), "x"};
    std::string table = captured([&] { par->printParameters("mod", 2, argv, list); });
    EXPECT_EQ(table, "mod 'my db.fa' x \n\n"
                     "Quelmo Version:           \t" +
                         std::string(version) +
                         "\n"
                         "Score bias                \t1e-05\n"
                         "Include identical seq. id.\tfalse\n"
                         "Substitution matrix       \taa:blosum62.out,nucl:nucleotide.out\n\n");

    // Even the value "0" marks a nested call, where the command line is still printed but the
    // table is not.
    setenv("QUELMO_CALL_DEPTH", "0", 1);
    EXPECT_EQ(captured([&] { par->printParameters("mod", 2, argv, list); }), "mod 'my db.fa' x \n\n");
    // Removed again so that the empty output below is due to the debug level alone.
    unsetenv("QUELMO_CALL_DEPTH");
    Debug::setDebugLevel(Debug::WARNING);
    EXPECT_EQ(captured([&] { par->printParameters("mod", 2, argv, list); }), "");
}
} // namespace
