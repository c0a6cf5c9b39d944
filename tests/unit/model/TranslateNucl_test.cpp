// Genetic codes: every supported code's stops, starts and residues, ambiguity letters,
// case rule and the refusal of unknown codes.
#include "TranslateNucl.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Reads the index as three base-4 digits in the order T, C, A, G: 35 is 2 * 16 + 0 * 4 + 3, which
// gives ATG.
std::string letters(int index) {
    const char *b = "TCAG";
    return {b[index / 16], b[(index / 4) % 4], b[index % 4]};
}

// The inverse of letters(), so ATG gives 35 again. It expects upper-case T, C, A and G only, since
// the position of any other letter would not be a valid digit.
int indexOf(const std::string &codon) {
    const std::string b = "TCAG";
    return static_cast<int>(16 * b.find(codon[0]) + 4 * b.find(codon[1]) + b.find(codon[2]));
}

// Each codon takes four characters with its blank, and the last one has no blank after it. An
// empty list gives an empty set, as needed for the codes without stops.
std::set<int> codonSet(const std::string &list) {
    std::set<int> out;
    for (size_t p = 0; p + 3 <= list.size(); p += 4)
        out.insert(indexOf(list.substr(p, 3)));
    return out;
}

struct CodeRow {
    int code;
    // Differences from STANDARD only; an empty string means that all 64 residues are the standard
    // ones.
    const char *changes; // "TGA=W ATA=M"
    const char *stops;
    const char *starts;
};

// A stop appears in two places that must agree: code 2 sets AGA and AGG to * among the changes and
// names both again among the stops.
const CodeRow CODES[] = {
    {1, "", "TAA TAG TGA", "TTG CTG ATG"},
    {2, "TGA=W ATA=M AGA=* AGG=*", "TAA TAG AGA AGG", "ATT ATC ATA ATG GTG"},
    {3, "TGA=W CTT=T CTC=T CTA=T CTG=T ATA=M", "TAA TAG", "ATA ATG"},
    {4, "TGA=W", "TAA TAG", "TTA TTG CTG ATT ATC ATA ATG GTG"},
    {5, "TGA=W ATA=M AGA=S AGG=S", "TAA TAG", "TTG ATT ATC ATA ATG GTG"},
    {6, "TAA=Q TAG=Q", "TGA", "ATG"},
    {9, "TGA=W AAA=N AGA=S AGG=S", "TAA TAG", "ATG GTG"},
    {10, "TGA=C", "TAA TAG", "ATG"},
    {11, "", "TAA TAG TGA", "TTG CTG ATT ATC ATA ATG GTG"},
    {12, "CTG=S", "TAA TAG TGA", "CTG ATG"},
    {13, "TGA=W ATA=M AGA=G AGG=G", "TAA TAG", "TTG ATA ATG GTG"},
    {14, "TAA=Y TGA=W AAA=N AGA=S AGG=S", "TAG", "ATG"},
    {15, "TAG=Q", "TAA TGA", "ATG"},
    {16, "TAG=L", "TAA TGA", "ATG"},
    {21, "TGA=W ATA=M AAA=N AGA=S AGG=S", "TAA TAG", "ATG GTG"},
    {22, "TCA=* TAG=L", "TCA TAA TGA", "ATG"},
    {23, "TTA=*", "TTA TAA TAG TGA", "ATT ATG GTG"},
    {24, "TGA=W AGA=S AGG=K", "TAA TAG", "TTG CTG ATG GTG"},
    {25, "TGA=G", "TAA TAG", "TTG ATG GTG"},
    {26, "CTG=A", "TAA TAG TGA", "CTG ATG"},
    {27, "TAA=Q TAG=Q TGA=W CTG=A", "", "ATG"},
    {28, "TAA=Q TAG=Q TGA=W CTG=A", "", "ATG"},
    {29, "TAA=Y TAG=Y CTG=A", "TGA", "ATG"},
    {30, "TAA=E TAG=E CTG=A", "TGA", "ATG"},
    {31, "TAA=E TAG=E TGA=W", "", "ATG"},
};

// One residue per codon in the order of indexOf(), so index 0 is TTT with F and index 35 is ATG
// with M.
const char STANDARD[] = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

TEST(TranslateNucl, EveryCodeStopsStartsAndResidues) {
    for (const CodeRow &row : CODES) {
        SCOPED_TRACE(row.code);
        TranslateNucl t(static_cast<TranslateNucl::GenCode>(row.code));
        EXPECT_EQ(codonSet(row.stops), t.stopCodons);
        EXPECT_EQ(codonSet(row.starts), t.startCodons);
        std::string expected = STANDARD;
        const std::string changes = row.changes;
        // An entry such as TGA=W takes five characters and a blank, so the step is 6 and the
        // residue stands at offset 4. TGA has index 14, where W then replaces the *.
        for (size_t p = 0; p + 5 <= changes.size(); p += 6)
            expected[indexOf(changes.substr(p, 3))] = changes[p + 4];
        for (int n = 0; n < 64; ++n) {
            const std::string codon = letters(n);
            EXPECT_EQ(expected[n], t.translateSingleCodon(codon.c_str())) << codon;
            // The same codon with U for T must give the same residue.
            std::string rna = codon;
            for (char &c : rna)
                if (c == 'T') c = 'U';
            EXPECT_EQ(expected[n], t.translateSingleCodon(rna.c_str())) << rna;
        }
    }
}

struct AmbiguityCase {
    int code;
    const char *codon;
    char residue;
};

TEST(TranslateNucl, AmbiguityLetters) {
    const AmbiguityCase cases[] = {
        {1, "TTN", 'X'},  {1, "CTN", 'L'},  {1, "GAY", 'D'},  {1, "RAY", 'B'},  {1, "SAR", 'Z'},  {1, "MTT", 'J'},
        {1, "TAR", '*'},  {1, "TRA", '*'},  {1, "YTR", 'L'},  {1, "ATH", 'I'},  {1, "ATR", 'X'},  {1, "NNN", 'X'},
        {1, "AXG", 'X'},  {1, "A-G", 'X'},  {1, "A1G", 'X'},  {1, "AJG", 'X'},  {1, "TAY", 'Y'},  {1, "TGR", 'X'},
        {2, "AGR", '*'},  {2, "ATR", 'M'},  {2, "TGR", 'W'},  {3, "CTN", 'T'},  {5, "AGN", 'S'},  {6, "TAR", 'Q'},
        {6, "YAR", 'Q'},  {9, "AAH", 'N'},  {12, "CTN", 'X'}, {13, "RGR", 'G'}, {14, "TAH", 'Y'}, {22, "TMA", '*'},
        {23, "TTR", 'X'}, {24, "AGR", 'X'}, {26, "CTS", 'X'}, {27, "TRR", 'X'}, {29, "TAR", 'Y'}, {30, "KAR", 'E'},
        {31, "TGR", 'W'}, {31, "TAR", 'E'},
    };
    for (const AmbiguityCase &c : cases) {
        TranslateNucl t(static_cast<TranslateNucl::GenCode>(c.code));
        EXPECT_EQ(c.residue, t.translateSingleCodon(c.codon)) << "code " << c.code << " " << c.codon;
    }
}

TEST(TranslateNucl, TranslateAndLowerCase) {
    TranslateNucl t(TranslateNucl::CANONICAL);
    // Seven codons. Atg, with only its last two letters in lower case, still gives a lower-case m,
    // and GCU shows U read as T.
    const char *dna = "ATGatgAtgTAAnnnGCUxyz";
    // One byte more than the seven residues, so a write past them would be seen.
    char aa[8] = {0};
    t.translate(aa, dna, 21);
    EXPECT_EQ('M', aa[0]);
    EXPECT_EQ('m', aa[1]);
    EXPECT_EQ('m', aa[2]);
    EXPECT_EQ('*', aa[3]);
    EXPECT_EQ('x', aa[4]);
    EXPECT_EQ('A', aa[5]);
    EXPECT_EQ('x', aa[6]);
    EXPECT_EQ(0, aa[7]); // no terminator written
    // Text already in base indices (A 1, C 2, G 4, T 8).
    const char indices[] = {1, 8, 4};
    // The values 1, 8, 4 spell A, T, G, so the same call accepts letters and base indices alike.
    EXPECT_EQ('M', t.translateSingleCodon(indices));
}

TEST(TranslateNuclDeath, UnknownCodes) {
    // 7 and 8 lie in the gap between codes 6 and 9, 17 and 20 in the one between 16 and 21, and 0
    // and 32 just beyond the ends. The cast lets any number through, so the constructor has to
    // refuse them.
    for (int code : {0, 7, 8, 17, 20, 32}) {
        EXPECT_EXIT(TranslateNucl t(static_cast<TranslateNucl::GenCode>(code)), ::testing::ExitedWithCode(1),
                    "Invalid translation table selected!")
            << code;
    }
}

} // namespace
