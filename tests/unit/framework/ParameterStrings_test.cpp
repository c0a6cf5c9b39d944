// Parameter strings and the run hash: byte-size and base64 texts, the value
// text of every option type, the round trip of every option list through a
// parameter string and the parser, and what the run hash covers.
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Application.h"
#include "RegistryFixture.h"

namespace {
// One formatting case. Unit 'a' lets format pick the unit, while a letter fixes it; with 'a',
// accuracy 'h' keeps the size exact and 'l' allows rounding down.
struct ByteCase {
    size_t bytes;
    char unit;
    char accuracy;
    const char *text;
};

TEST(ByteParser, FormatExactLossyAndGivenUnit) {
    const size_t K = 1024, M = K * K, G = M * K, T = G * K;
    // In exact mode the largest unit that divides the size wins: T + G becomes 1025G, and 1536
    // stays 1536B because it is one and a half K. Lossy mode cuts 1536 to 1K. A fixed unit cuts
    // even with 'h', so 1000 in K is 0, and a zero is written without its unit.
    const ByteCase cases[] = {
        {0, 'a', 'h', "0"},
        {1, 'a', 'h', "1B"},
        {1023, 'a', 'h', "1023B"},
        {1024, 'a', 'h', "1K"},
        {1536, 'a', 'h', "1536B"},
        {3 * G, 'a', 'h', "3G"},
        {T, 'a', 'h', "1T"},
        {T + G, 'a', 'h', "1025G"},
        {1536, 'a', 'l', "1K"},
        {3 * G / 2, 'a', 'l', "1G"},
        {500, 'a', 'l', "500B"},
        {3 * M + K + 1, 'M', 'h', "3M"},
        {3 * M + K + 1, 'm', 'h', "3m"},
        {1000, 'K', 'h', "0"},
        {0, 'B', 'h', "0"},
    };
    for (const ByteCase &c : cases) {
        EXPECT_EQ(ByteParser::format(c.bytes, c.unit, c.accuracy), c.text) << c.bytes << c.unit << c.accuracy;
    }
}

TEST(ByteParser, ParseSizes) {
    struct Case {
        const char *text;
        bool ok;
        size_t bytes;
    };
    // The upper limit is 64 bits: 16777215T is (2^24 - 1) * 2^40 and fits, while 16777216T is
    // exactly 2^64 and must be refused, as must the same number written in bytes. Fractions,
    // unknown units and empty text fail too.
    const Case cases[] = {
        {"100", true, 104857600},
        {"100B", true, 100},
        {"2G", true, 2147483648UL},
        {"1T", true, 1099511627776UL},
        {"0", true, 0},
        // A plain size like any other.
        {"4294967295B", true, 4294967295UL},
        {"4095M", true, 4095UL * 1048576},
        {"16777215T", true, 16777215UL * 1099511627776UL},
        {"16777216T", false, 0},
        {"18446744073709551616B", false, 0},
        {"12X", false, 0},
        {"1.5G", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        size_t bytes = 0;
        EXPECT_EQ(ByteParser::parse(c.text, bytes), c.ok) << c.text;
        // The output value is checked only after success; what a failed parse leaves in it is not
        // part of the contract tested here.
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

TEST(Base64, EncodeDecode) {
    EXPECT_EQ(base64_encode("A", 1), "QQ==");
    EXPECT_EQ(base64_encode("AB", 2), "QUI=");
    EXPECT_EQ(base64_encode("ABC", 3), "QUJD");
    EXPECT_EQ(base64_encode("", 0), "");
    EXPECT_EQ(base64_decode("QUI=", 4), "AB");
    EXPECT_EQ(base64_decode("QQ==", 4), "A");
    // One base64 character carries six bits, less than a byte, so nothing can be decoded from it.
    EXPECT_EQ(base64_decode("Q", 1), "");
    EXPECT_EQ(base64_decode("", 0), "");
    // Covers all byte values, including zero, so the coder must work from the given length and not
    // stop at a terminator. The 256 bytes leave one over after 85 groups of three, which exercises
    // the padding as well.
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    std::string coded = base64_encode(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(base64_decode(coded.c_str(), static_cast<int>(coded.size())), bytes);
}

TEST_F(RegistryTest, ValueTextsOfParameterStrings) {
    // The fields are assigned directly, which leaves wasSet false on their options; the second
    // half of the test depends on that.
    par->evalThr = 0.001;
    par->sensitivity = 4.0f;
    par->scoreBias = 0.00001f;
    par->corrScoreWeight = 100000000.0f;
    par->addBacktrace = false;
    par->prefix = "";
    par->summaryPrefix = "a b";
    par->splitMemoryLimit = 3UL << 30;
    std::vector<QuelmoParameter *> list = {
        &par->PARAM_E,          &par->PARAM_S,       &par->PARAM_SCORE_BIAS,     &par->PARAM_CORR_SCORE_WEIGHT,
        &par->PARAM_A,          &par->PARAM_PREFIX,  &par->PARAM_SUMMARY_PREFIX, &par->PARAM_SPLIT_MEMORY_LIMIT,
        &par->PARAM_MPI_RUNNER, &par->PARAM_GAP_OPEN};
    // Booleans are written with an explicit 0 or 1, since a bare option would flip the default on
    // parsing. The text "a b" is encoded because its blank would split the item in two. The empty
    // prefix and runner produce no item.
    EXPECT_EQ(par->createParameterString(list),
              "-e 0.001 -s 4 --score-bias 1e-05 --corr-score-weight 1e+08 -a 0 --summary-prefix b64:YSBi "
              "--split-memory-limit 3G --gap-open aa:11,nucl:5 ");
    // With true as second argument only options marked as set are rendered, so the result is empty
    // until one is marked.
    EXPECT_EQ(par->createParameterString(list, true), "");
    par->PARAM_S.wasSet = true;
    EXPECT_EQ(par->createParameterString(list, true), "-s 4 ");
}

TEST_F(RegistryTest, MatrixOptionsCarryNamesOnly) {
    // Loading puts the matrix text behind each name, which makes the value thousands of characters
    // long. The rendered string must cut it back to the names, from which the parser can load the
    // matrices again.
    par->initMatrices();
    EXPECT_GT(par->subMat.values.first.size(), 4000u);
    std::string text = par->createParameterString({&par->PARAM_SUB_MAT});
    std::string names = "aa:blosum62.out,nucl:nucleotide.out";
    EXPECT_EQ(text, "--sub-mat b64:" + base64_encode(names.data(), static_cast<int>(names.size())) + " ");
}

TEST_F(RegistryTest, ExplicitlyEmptyTextSurvives) {
    par->forwardFrames = "";
    par->spacedKmerPattern = "";
    std::vector<QuelmoParameter *> list = {&par->PARAM_FORWARD_FRAMES, &par->PARAM_SPACED_KMER_PATTERN};
    // The empty default needs no item; an empty value over a non-empty default does.
    EXPECT_EQ(par->createParameterString(list), "--forward-frames b64: ");
    // Marking the option as set forces an item even though its value equals the empty default, so
    // an explicit choice is not lost.
    par->PARAM_SPACED_KMER_PATTERN.wasSet = true;
    EXPECT_EQ(par->createParameterString(list), "--forward-frames b64: --spaced-kmer-pattern b64: ");
}

// Splits at any whitespace and drops the trailing blank that each item leaves. It knows no
// quoting, so it works only because values with blanks are rendered in encoded form.
std::vector<std::string> splitAtBlanks(const std::string &text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Renders the list, parses the string back into fresh defaults, renders again.
std::string roundTrip(Parameters &par, std::vector<QuelmoParameter *> &list, const std::string &rendered) {
    std::vector<std::string> words = splitAtBlanks(rendered);
    // The pointers refer to the strings in words, which is complete by now and must not change
    // before parsing ends.
    std::vector<const char *> argv;
    for (const std::string &w : words) {
        argv.push_back(w.c_str());
    }
    // Wipes the values behind the first rendering, so the second one can only come from the parsed
    // text.
    freshRegistry();
    Command command = {"roundtrip", nullptr, &list, 0, "", nullptr, "", "", 0, {}};
    par.parseParameters(static_cast<int>(argv.size()), argv.data(), command, false, ParseMode::AcceptNoArguments, 0);
    return par.createParameterString(list);
}

// Picks values that are easily damaged on the way through text: sizes that no larger unit divides,
// numbers beyond 32 bits, blanks and pattern characters, an empty text over a non-empty default,
// and negative or tiny numbers.
void setUnusualValues(Parameters &par) {
    // One byte more than 5G, so the exact form has to be 5368709121B; rounding to a unit would
    // lose that byte.
    par.splitMemoryLimit = (5UL << 30) + 1;
    par.diskSpaceLimit = 4294967295UL;
    par.prefix = "pre fix.";
    par.forwardFrames = "";
    par.filterRegex = "^[A-Z]+$";
    par.evalThr = 1e-30;
    par.maxSeqs = 5000000000UL;
    par.gapOpen = NuclAA<int>(7, 3);
    par.pca = PseudoCounts(0.5f, 2.25f);
    par.subMat = NuclAA<std::string>("PAM30.out", "nucleotide.out");
    par.addBacktrace = true;
    par.columnToTake = -1;
    par.threads = 3;
}

TEST_F(RegistryTest, EveryListRoundTripsThroughAParameterString) {
    std::vector<std::vector<QuelmoParameter *> *> lists;
    for (const Command &command : baseCommands) {
        lists.push_back(command.options);
    }
    // These lists are added by hand to those of the base commands.
    for (std::vector<QuelmoParameter *> *list :
         {&par->clusterUpdateSearch, &par->clusterUpdateClust, &par->verbosityAndCompression}) {
        lists.push_back(list);
    }
    for (bool unusual : {false, true}) {
        for (std::vector<QuelmoParameter *> *list : lists) {
            // The previous round trip left its parsed values in the registry, so it is reset
            // before the next list is rendered.
            freshRegistry();
            if (unusual) {
                setUnusualValues(*par);
            }
            std::string rendered = par->createParameterString(*list);
            // Compares texts, not fields: an option that is dropped, rounded or reformatted shows
            // up as a difference between the two renderings.
            EXPECT_EQ(roundTrip(*par, *list, rendered), rendered);
        }
    }
}

// Owns a temporary directory for one test and deletes it with its contents on destruction.
class ScratchFiles {
  public:
    ScratchFiles() {
        // Must be a writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/quelmo-hash.XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~ScratchFiles() { (void)system(("rm -rf '" + dir + "'").c_str()); }
    std::string write(const std::string &name, const std::string &content) {
        std::string path = dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the content is written
        // out before the path is returned. An existing file is overwritten.
        std::ofstream(path) << content;
        return path;
    }
    std::string dir;
};

TEST_F(RegistryTest, RunHashCoversEveryInputFile) {
    ScratchFiles files;
    const Command &easySearch = commandNamed("easy-search");
    std::string q1 = files.write("q1.fa", ">a\nMK\n");
    std::string q2 = files.write("q2.fa", ">b\nMK\n");
    std::string target = files.write("t.fa", ">c\nMK\n");
    // Two query files precede the target, so the hash has to treat both as inputs and not just the
    // first path.
    std::vector<std::string> args = {q1, q2, target, files.dir + "/res.m8", files.dir + "/tmp"};
    std::vector<QuelmoParameter *> none;
    size_t base = par->hashParameter(easySearch.dbArguments, args, none);
    EXPECT_EQ(par->hashParameter(easySearch.dbArguments, args, none), base);

    files.write("q2.fa", ">b\nMKVL\n");
    size_t changedSecondQuery = par->hashParameter(easySearch.dbArguments, args, none);
    EXPECT_NE(changedSecondQuery, base);
    files.write("t.fa", ">c\nMKVLA\n");
    // Compared with the hash taken after the second query changed, not with base, so that only the
    // new target content can explain the difference.
    EXPECT_NE(par->hashParameter(easySearch.dbArguments, args, none), changedSecondQuery);

    // Outputs contribute their names only.
    size_t beforeOutput = par->hashParameter(easySearch.dbArguments, args, none);
    files.write("res.m8", "x");
    EXPECT_EQ(par->hashParameter(easySearch.dbArguments, args, none), beforeOutput);
}

TEST_F(RegistryTest, RunHashUsesIndexOfSplitDatabaseAndSkipsStdin) {
    ScratchFiles files;
    const Command &search = commandNamed("search");
    // No file named plain "db" is created, only its index, so a change can be noticed only through
    // the index.
    files.write("db.index", "0\t0\t3\n");
    std::vector<std::string> args = {files.dir + "/db", "stdin", files.dir + "/out", files.dir + "/tmp"};
    std::vector<QuelmoParameter *> none;
    size_t base = par->hashParameter(search.dbArguments, args, none);
    files.write("db.index", "0\t0\t3\n1\t3\t3\n");
    EXPECT_NE(par->hashParameter(search.dbArguments, args, none), base);

    // The hash follows h = 31 h + byte over names, parameters, version.
    std::vector<DbType> noTypes;
    std::vector<std::string> plain = {"x"};
    std::string buffer = std::string("x") + version;
    uint64_t expected = 0;
    for (char c : buffer) {
        // Bytes are sign-extended before they are added, and the sum wraps modulo 2^64. After "x"
        // (120) the next byte c gives 120 * 31 + c = 3720 + c.
        expected = expected * 31 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
    }
    EXPECT_EQ(par->hashParameter(noTypes, plain, none), expected);
}
} // namespace
