// Positional database checks on a small scratch directory of databases:
// existence, header, lookup and taxonomy companions, accepted types, outputs.
#include <cstdint>
#include <fstream>
#include <sys/stat.h>

#include "RegistryFixture.h"
#include "ScratchDir.h"

namespace {
// Each test builds small files in its own scratch directory and passes their paths through
// check(). A refused argument ends the process, so refusals are tested with EXPECT_EXIT in a child
// process, which leaves the registry of the parent untouched.
class DatabaseChecks : public RegistryTest {
  protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // An empty path would turn `dir` into "/", and the helpers would write to the file system
        // root.
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path() + "/";
    }
    testscratch::ScratchDir scratch{"quelmo-checks"};

    // Writes the data file and its type file, but no index and no lookup. With `header` set it
    // adds the companion ending in "_h". The returned path has no suffix, as on a command line.
    std::string db(const std::string &name, uint32_t type, bool header = false) {
        std::ofstream(dir + name) << "MK\n";
        writeType(name, type);
        if (header) {
            std::ofstream(dir + name + "_h") << "h\n";
            writeType(name + "_h", 12);
        }
        return dir + name;
    }
    void writeType(const std::string &name, uint32_t type) {
        // The type is stored with its lowest byte first, whatever the byte order of the host. Type
        // 5 becomes the bytes 5, 0, 0, 0.
        unsigned char bytes[4] = {static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8),
                                  static_cast<unsigned char>(type >> 16), static_cast<unsigned char>(type >> 24)};
        std::ofstream(dir + name + ".dbtype", std::ios::binary).write(reinterpret_cast<char *>(bytes), 4);
    }
    std::string file(const std::string &name) {
        std::ofstream(dir + name) << "x\n";
        return dir + name;
    }
    void check(const Command &command, const std::vector<std::string> &args) {
        // argv points into the strings of `args`, which stay alive until the call returns.
        std::vector<const char *> argv;
        for (const std::string &a : args) {
            argv.push_back(a.c_str());
        }
        par->parseParameters(static_cast<int>(argv.size()), argv.data(), command, false, 0, 0);
    }
    std::string dir;
    // Commands built by hand in the tests need an option list to point to, and this one stays
    // empty.
    std::vector<QuelmoParameter *> noOptions;
};

TEST_F(DatabaseChecks, InputsMustExistAndHaveAnAcceptedType) {
    const Command &prefilter = commandNamed("prefilter");
    std::string aa = db("aa", 0);
    std::string aln = db("aln", 5);
    std::string out = dir + "out";
    EXPECT_EXIT(check(prefilter, {dir + "missing", aa, out}), ::testing::ExitedWithCode(1),
                "Input .*missing does not exist");
    EXPECT_EXIT(check(prefilter, {aln, aa, out}), ::testing::ExitedWithCode(1),
                "has the wrong type \\(Alignment\\)\nAllowed input:\n- Index\n- Nucleotide\n- Profile\n- Aminoacid\n");
    // The word stdin is not refused as missing here but for its type, which is reported as
    // Generic.
    EXPECT_EXIT(check(prefilter, {"stdin", aa, out}), ::testing::ExitedWithCode(1), "has the wrong type \\(Generic\\)");
    check(prefilter, {aa, aa, out});
    // Compressed entries and extended flags do not change the base type.
    std::string compressed = db("nucl", 0x80000000u | (4u << 16) | 1u);
    // The check above ran in this process and filled the registry, so a fresh one is needed before
    // parsing again. The type just written is 0x80040001, and its low 16 bits are 1.
    freshRegistry();
    check(prefilter, {compressed, aa, out});
}

TEST_F(DatabaseChecks, CompanionFiles) {
    const Command &convertalis = commandNamed("convertalis");
    std::string q = db("q", 0);
    std::string qh = db("qh", 0, true);
    std::string index = db("idx", 9);
    std::string aln = db("aln", 5);
    EXPECT_EXIT(check(convertalis, {q, qh, aln, dir + "res"}), ::testing::ExitedWithCode(1),
                "Database .*q needs header information");
    // The database of type 9 has no "_h" companion either, yet it is accepted where q was refused.
    check(convertalis, {index, qh, aln, dir + "res"});

    // Asks for a lookup file and nothing else, so the result depends on that one companion. The
    // handler may be null because check() only parses.
    Command lookup = {"lookup", nullptr, &noOptions, 0, "",
                      nullptr,  "",      "",         0, {{"db", DbAccess::Input, DbNeed::Lookup, &DbValidator::allDb}}};
    freshRegistry();
    EXPECT_EXIT(check(lookup, {q}), ::testing::ExitedWithCode(1), "Database .*q needs a lookup file");
    file("q.lookup");
    check(lookup, {q});
}

TEST_F(DatabaseChecks, TaxonomyFiles) {
    Command tax = {
        "tax",   nullptr, &noOptions, 0, "",
        nullptr, "",      "",         0, {{"db", DbAccess::Input, DbNeed::Taxonomy, &DbValidator::taxSequenceDb}}};
    std::string t = db("t", 0);
    // Only t_taxonomy is in place. The message still names the three dump files next to the
    // missing mapping.
    file("t_taxonomy");
    EXPECT_EXIT(check(tax, {t}), ::testing::ExitedWithCode(1),
                "Input taxonomy database \".*t\" is missing files:\n- .*t_mapping\n- .*t_nodes\\.dmp\n"
                "- .*t_names\\.dmp\n- .*t_merged\\.dmp\n");
    file("t_mapping");
    check(tax, {t});
    // The mapping and t_taxonomy together are a full set, even without the dump files.
    EXPECT_EQ(Parameters::findMissingTaxDbFiles(t).size(), 0u);
    (void)remove((t + "_taxonomy").c_str());
    // Without t_taxonomy the three dump files are needed in its place, and the mapping alone
    // leaves 3 missing.
    EXPECT_EQ(Parameters::findMissingTaxDbFiles(t).size(), 3u);
    for (const char *dump : {"t_nodes.dmp", "t_names.dmp", "t_merged.dmp"}) {
        file(dump);
    }
    EXPECT_EQ(Parameters::findMissingTaxDbFiles(t).size(), 0u);
    // A mark on any of the set (also on the copy of delnodes.dmp, which no
    // reader takes) refuses all of it, before a file that is not in place
    // yet is reported missing.
    (void)remove((t + "_merged.dmp").c_str());
    for (const char *suffix : {"_mapping", "_taxonomy", "_names.dmp", "_merged.dmp", "_delnodes.dmp"}) {
        // One mark exists at a time, as each pass removes its own at the end. markedTaxDbFile must
        // return the path of the marked file without the suffix of the mark.
        const std::string mark = file(std::string("t") + suffix + ".unfinished.replacing");
        EXPECT_EQ(Parameters::markedTaxDbFile(t), t + suffix);
        freshRegistry();
        EXPECT_EXIT(check(tax, {t}), ::testing::ExitedWithCode(1),
                    std::string("Database .*t") + suffix + " is only partly replaced");
        (void)remove(mark.c_str());
    }
    EXPECT_EQ(Parameters::markedTaxDbFile(t), "");
}

TEST_F(DatabaseChecks, FlatFilesDirectoriesAndOutputs) {
    const Command &easySearch = commandNamed("easy-search");
    std::string fa = file("q.fa");
    std::string fa2 = file("q2.fa");
    std::string tmp = dir + "tmp";
    // A directory as the target is refused by type, since it counts as Generic and only flat files
    // are allowed there.
    EXPECT_EXIT(check(easySearch, {fa, dir, dir + "res", tmp}), ::testing::ExitedWithCode(1),
                "has the wrong type \\(Generic\\)\nAllowed input:\n- Flatfile\n");
    // Several query files and stdin, then exactly three more.
    check(easySearch, {fa, "stdin", fa2, fa, dir + "res", tmp});
    struct stat st;
    // The temporary directory did not exist before the check. Parsing the arguments has created
    // it.
    EXPECT_EQ(stat(tmp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A plain file already has this name, so no directory can be created there.
    std::string blocked = file("blocked");
    freshRegistry();
    EXPECT_EXIT(check(easySearch, {fa, fa2, dir + "res", blocked}), ::testing::ExitedWithCode(1),
                "Cannot create temporary directory .*blocked");
}

TEST_F(DatabaseChecks, VariadicInTheMiddleChecksEveryArgument) {
    const Command &report = commandNamed("taxonomyreport");
    std::string t = db("t", 0);
    file("t_mapping");
    file("t_taxonomy");
    std::string r1 = db("r1", 8);
    std::string r2 = db("r2", 5);
    std::string bad = db("bad", 11);
    // Four words for three entries: the first is t, the last is the report, and the two between
    // them belong to the variadic entry.
    check(report, {t, r1, r2, dir + "report"});
    freshRegistry();
    // The wrong database is the second of the variadic ones, so a check of the first alone would
    // not find it.
    EXPECT_EXIT(check(report, {t, r1, bad, dir + "report"}), ::testing::ExitedWithCode(1),
                "Input database \".*bad\" has the wrong type \\(MSA\\)");
}

TEST_F(DatabaseChecks, SplitDatabaseWithoutPlainDataFileExists) {
    Command generic = {"generic", nullptr, &noOptions, 0, "",
                       nullptr,   "",      "",         0, {{"db", DbAccess::Input, 0, &DbValidator::allDb}}};
    // There is no file named "split" itself, only numbered parts. Each part holds two bytes, which
    // is why the second index line starts at offset 2.
    file("split.0");
    file("split.1");
    std::ofstream(dir + "split.index") << "0\t0\t2\n1\t2\t2\n";
    check(generic, {dir + "split"});
}

TEST_F(DatabaseChecks, EmptyListRefusesEverything) {
    Command none = {"none",  nullptr, &noOptions, 0, "",
                    nullptr, "",      "",         0, {{"db", DbAccess::Input, 0, &DbValidator::empty}}};
    std::string aa = db("aa", 0);
    // The $ right after the heading makes sure that no allowed type is listed.
    EXPECT_EXIT(check(none, {aa}), ::testing::ExitedWithCode(1),
                "has the wrong type \\(Aminoacid\\)\nAllowed input:\n$");
}
} // namespace
