// HHM import: the one-byte probability form and the Neff byte for the score
// words HHM files hold, and the 25-byte records of a small profile text.
#include "io/HhmProfile.h"

#include "SubstitutionMatrix.h"
#include "embedded_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Checks the import of HHM profiles from single score words up to whole texts. readEmission and
// neffByte are tested on words alone, then convert turns a text into a master sequence, a header
// and one fixed-size record per state. The conversion tests need a SubstitutionMatrix, because its
// letter codes set the order of the scores in a record. This helper builds the argument for it: a
// matrix name, a colon and the embedded matrix text.
std::string blosum() {
    return std::string("blosum62.out:") + std::string(reinterpret_cast<const char *>(blosum62_out), blosum62_out_len);
}

} // namespace

// A word holds -1000 * log2(p), so 0 is p = 1, 1000 is p = 0.5 and "*" is p = 0. Bytes grow with p
// and do not fall below 1: 20000 and 125000 give the same byte as "*". Negative words mean p above
// 1; -500 (p about 1.41) still has a byte, while -999 (p just under 2) is already too large. A
// lone "-" reads like 0.
TEST(HhmProfile, emission_words) {
    struct {
        const char *word;
        int encoded;
    } rows[] = {
        {"*", 1},
        {"0", 225},
        {"1000", 192},
        {"2000", 161},
        {"3000", 128},
        {"5000", 64},
        {"10000", 3},
        {"20000", 1},
        {"500", 206},
        {"-500", 238},
        {"-999", HhmProfile::TOO_LARGE},
        {"-1000", HhmProfile::TOO_LARGE},
        {"-128000", HhmProfile::TOO_LARGE},
        {"-", 225},
        {"125000", 1},
    };
    for (const auto &r : rows) {
        HhmProfile::Emission e = HhmProfile::readEmission(r.word, strlen(r.word));
        EXPECT_EQ(e.encoded, r.encoded) << r.word;
    }
    EXPECT_FLOAT_EQ(HhmProfile::readEmission("*", 1).probability, 0.0f);
    EXPECT_FLOAT_EQ(HhmProfile::readEmission("0", 1).probability, 1.0f);
    EXPECT_NEAR(HhmProfile::readEmission("1000", 4).probability, 0.5f, 1e-4);
}

// The bytes fit 1 + 64 * log2(word / 1000), rounded: 2000 gives 65 and 3000 gives 102. The result
// is held between 1 and 255, so 20000, which would give 278, becomes 255, and 500 becomes 1 like
// the words that are zero, negative or "*".
TEST(HhmProfile, neff_words) {
    struct {
        const char *word;
        int byte;
    } rows[] = {
        {"1000", 1},    {"1500", 38}, {"2000", 65}, {"3000", 102}, {"10000", 214}, {"20000", 255},
        {"90000", 255}, {"0", 1},     {"*", 1},     {"500", 1},    {"-2000", 1},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(HhmProfile::neffByte(r.word, strlen(r.word)), r.byte) << r.word;
    }
}

TEST(HhmProfile, converts_fixture_profile_into_25_byte_records) {
    std::ifstream in(std::string(QUELMO_TEST_FIXTURES) + "/import/profiles.ffdata", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Entries in the data file end with a null byte; only the text before the first one is
    // converted.
    const std::string first = data.substr(0, data.find('\0'));
    SubstitutionMatrix matrix(blosum().c_str(), 2.0f, 0.0f);
    std::string master, header, records;
    HhmProfile::Result res = HhmProfile::convert(first.data(), first.size(), matrix, master, header, records);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_EQ(header, "prof1 three states\n");
    EXPECT_EQ(master, "MKV");
    // This has to stop the test on failure, since the checks below read 75 bytes through a raw
    // pointer.
    ASSERT_EQ(records.size(), 3 * HhmProfile::RECORD_SIZE);
    // Unsigned, because a Neff byte such as 214 would turn negative as a signed char. The 20
    // scores are signed and are cast back where they are read.
    const unsigned char *r = reinterpret_cast<const unsigned char *>(records.data());
    const int codeM = matrix.letterToCode['M'], codeK = matrix.letterToCode['K'], codeV = matrix.letterToCode['V'];
    // residue, consensus and Neff bytes, then the two zero bytes
    const int want[3][3] = {{codeM, codeM, 1}, {codeK, codeK, 65}, {codeV, codeV, 214}};
    for (int s = 0; s < 3; s++) {
        // Records lie back to back, so state 2 of the zero-based loop starts at byte 50.
        const unsigned char *rec = r + s * HhmProfile::RECORD_SIZE;
        EXPECT_EQ(rec[20], want[s][0]) << s;
        EXPECT_EQ(rec[21], want[s][1]) << s;
        EXPECT_EQ(rec[22], want[s][2]) << s;
        EXPECT_EQ(rec[23], 0) << s;
        EXPECT_EQ(rec[24], 0) << s;
    }
    // State 1: only M has probability 1, all others 0 and so the lowest score.
    for (int a = 0; a < 20; a++) {
        signed char score = static_cast<signed char>(r[a]);
        if (a == codeM) {
            EXPECT_GT(score, 30);
        } else {
            EXPECT_EQ(score, -128) << a;
        }
    }
    // State 2: K (p = 0.5) scores above the others (p = 1/32).
    const signed char *s2 = reinterpret_cast<const signed char *>(r + HhmProfile::RECORD_SIZE);
    for (int a = 0; a < 20; a++) {
        if (a != codeK) {
            EXPECT_LT(s2[a], s2[codeK]) << a;
        }
    }
}

TEST(HhmProfile, malformed_texts_are_rejected) {
    SubstitutionMatrix matrix(blosum().c_str(), 2.0f, 0.0f);
    std::string master, header, records;
    // Each text breaks off or leaves out one required part, and convert has to report that through
    // ok. The last one has its name, consensus and first HMM lines but no closing line.
    struct {
        const char *what;
        std::string text;
    } rows[] = {
        {"no NAME", "HHsearch 1.5\n>Consensus\nA\n>x\nA\n#\n"},
        {"no consensus", "NAME  x\n>x\nA\n#\n"},
        {"no terminator", "NAME  x\n>Consensus\na\n>x\nA\n#\nNULL\nHMM\nM->M\n0\n"},
    };
    for (const auto &r : rows) {
        EXPECT_FALSE(HhmProfile::convert(r.text.data(), r.text.size(), matrix, master, header, records).ok) << r.what;
    }
}
