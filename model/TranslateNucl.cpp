// Genetic-code tables and the codon state machine.
#include "TranslateNucl.h"

#include "Debug.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Translates codons, ambiguous bases included, by table lookup. The constructor patches the
// standard code with the chosen code's differences, then expands the 64 residues to every triple
// of base sets; translation afterwards just walks nextState and reads aminoAcid. A base is a set
// of bits equal to its position in this string: A 1, C 2, G 4, T 8, so M at 3 is A or C and N at
// 15 is any base. Both table builders must use the same state numbering.
const char *TranslateNucl::charToBase = "-ACMGRSVTWYHKDBN";

namespace {

// Codon index 16*b1 + 4*b2 + b3 with T 0, C 1, A 2, G 3.
const char STANDARD[] = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

// ATG gives 16*2 + 4*0 + 3 = 35, the M in STANDARD. Anything other than T, C or A counts as G, so
// pass plain upper-case codons.
int codonIndex(const char *codon) {
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        int digit = 0;
        switch (codon[i]) {
        case 'T':
            digit = 0;
            break;
        case 'C':
            digit = 1;
            break;
        case 'A':
            digit = 2;
            break;
        default:
            digit = 3;
            break;
        }
        n = n * 4 + digit;
    }
    return n;
}

struct CodeDefinition {
    int code;
    const char *changes; // "TGA=W ATA=M ..."
    const char *starts;  // start codons
};

// Differences from the standard code and the start codons of every supported code.
const CodeDefinition CODES[] = {
    {1, "", "TTG CTG ATG"},
    {2, "TGA=W ATA=M AGA=* AGG=*", "ATT ATC ATA ATG GTG"},
    {3, "TGA=W CTT=T CTC=T CTA=T CTG=T ATA=M", "ATA ATG"},
    {4, "TGA=W", "TTA TTG CTG ATT ATC ATA ATG GTG"},
    {5, "TGA=W ATA=M AGA=S AGG=S", "TTG ATT ATC ATA ATG GTG"},
    {6, "TAA=Q TAG=Q", "ATG"},
    {9, "TGA=W AAA=N AGA=S AGG=S", "ATG GTG"},
    {10, "TGA=C", "ATG"},
    {11, "", "TTG CTG ATT ATC ATA ATG GTG"},
    {12, "CTG=S", "CTG ATG"},
    {13, "TGA=W ATA=M AGA=G AGG=G", "TTG ATA ATG GTG"},
    {14, "TAA=Y TGA=W AAA=N AGA=S AGG=S", "ATG"},
    {15, "TAG=Q", "ATG"},
    {16, "TAG=L", "ATG"},
    {21, "TGA=W ATA=M AAA=N AGA=S AGG=S", "ATG GTG"},
    {22, "TCA=* TAG=L", "ATG"},
    {23, "TTA=*", "ATT ATG GTG"},
    {24, "TGA=W AGA=S AGG=K", "TTG CTG ATG GTG"},
    {25, "TGA=G", "TTG ATG GTG"},
    {26, "CTG=A", "CTG ATG"},
    {27, "TAA=Q TAG=Q TGA=W CTG=A", "ATG"},
    {28, "TAA=Q TAG=Q TGA=W CTG=A", "ATG"},
    {29, "TAA=Y TAG=Y CTG=A", "ATG"},
    {30, "TAA=E TAG=E CTG=A", "ATG"},
    {31, "TAA=E TAG=E TGA=W", "ATG"},
};

// Digit of a single-base bit (A 1, C 2, G 4, T 8) in the codon index.
int bitDigit(int bit) {
    switch (bit) {
    case 1:
        return 2; // A
    case 2:
        return 1; // C
    case 4:
        return 3; // G
    default:
        return 0; // T
    }
}

// Gives the exact set of two residues, for comparison with readings; both letters must be upper
// case.
constexpr unsigned int letterBits(char a, char b) {
    return (1u << (a - 'A')) | (1u << (b - 'A'));
}

} // namespace

TranslateNucl::TranslateNucl(GenCode code) {
    const CodeDefinition *definition = nullptr;
    for (const CodeDefinition &d : CODES) {
        if (d.code == static_cast<int>(code)) {
            definition = &d;
        }
    }
    if (definition == nullptr) {
        Debug(Debug::ERROR) << "Invalid translation table selected!\n";
        EXIT(EXIT_FAILURE);
    }
    char residues[65];
    memcpy(residues, STANDARD, 65);
    // An entry is five characters, with the residue at offset 4: "TGA=W" overwrites index 14, a
    // stop in the standard code, with W.
    for (const char *p = definition->changes; *p != '\0';) {
        residues[codonIndex(p)] = p[4];
        p += 5;
        while (*p == ' ')
            ++p;
    }
    char starts[65];
    memset(starts, '-', 64);
    starts[64] = '\0';
    for (const char *p = definition->starts; *p != '\0';) {
        starts[codonIndex(p)] = 'M';
        p += 3;
        while (*p == ' ')
            ++p;
    }
    initTranslationTable(residues, starts);
    initConversionTable();
}

// Visits each triple of base sets and collects the residues of its concrete codons. State 0 and
// triples with an empty set keep the 'X' written first.
void TranslateNucl::initTranslationTable(const char *residues, const char *starts) {
    memset(aminoAcid, 'X', sizeof(aminoAcid));
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            for (int k = 0; k < 16; ++k) {
                // Residues of all concrete codons: bit r-'A' for letters, bit 26 for '*'.
                unsigned int readings = 0;
                bool first = true;
                for (int bi = 1; bi <= 8; bi <<= 1) {
                    if ((i & bi) == 0) continue;
                    for (int bj = 1; bj <= 8; bj <<= 1) {
                        if ((j & bj) == 0) continue;
                        for (int bk = 1; bk <= 8; bk <<= 1) {
                            if ((k & bk) == 0) continue;
                            const int n = 16 * bitDigit(bi) + 4 * bitDigit(bj) + bitDigit(bk);
                            const char r = residues[n];
                            // Testing just the first concrete codon is enough, because every plain
                            // codon is also visited as a triple of its own.
                            if (first && r == '*') {
                                stopCodons.insert(n);
                            }
                            if (starts[n] == 'M') {
                                startCodons.insert(n);
                            }
                            readings |= 1u << ((r == '*') ? 26 : (r - 'A'));
                            first = false;
                        }
                    }
                }
                if (first) {
                    continue; // a base index 0 has no concrete codon
                }
                char residue = 'X';
                // A single bit means that all readings agree: AAY covers AAC and AAT, both N in
                // the standard code. RAY adds GAC and GAT, so the set is D and N and the result B.
                if ((readings & (readings - 1)) == 0) {
                    residue = (readings == (1u << 26)) ? '*' : static_cast<char>('A' + __builtin_ctz(readings));
                } else if (readings == letterBits('D', 'N')) {
                    residue = 'B';
                } else if (readings == letterBits('E', 'Q')) {
                    residue = 'Z';
                } else if (readings == letterBits('I', 'L')) {
                    residue = 'J';
                }
                // The + 1 keeps index 0 for the start state, so the highest index is 4096.
                aminoAcid[256 * i + 16 * j + k + 1] = residue;
            }
        }
    }
}

void TranslateNucl::initConversionTable() {
    for (int c = 0; c < 256; ++c) {
        // Unknown characters become the empty set, which makes their codon 'X'.
        baseToIdx[c] = 0;
    }
    for (int idx = 0; idx < 16; ++idx) {
        const unsigned char letter = static_cast<unsigned char>(charToBase[idx]);
        baseToIdx[letter] = idx;
        baseToIdx[tolower(letter)] = idx;
        // Values 0 to 15 map to themselves, so already encoded bases are accepted too.
        baseToIdx[idx] = idx;
    }
    baseToIdx[static_cast<unsigned char>('U')] = 8;
    baseToIdx[static_cast<unsigned char>('u')] = 8;
    baseToIdx[static_cast<unsigned char>('X')] = 15;
    baseToIdx[static_cast<unsigned char>('x')] = 15;
    // 256*15 + 16*15 + 1: the start state acts as if two N had been read.
    nextState[0] = 4081;
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            for (int k = 0; k < 16; ++k) {
                // Drops the oldest base and leaves room to add the next. For ATG the states run 0,
                // 4081+1 = 4082, 3857+8 = 3865, 385+4 = 389, which is 256*1 + 16*8 + 4 + 1.
                nextState[256 * i + 16 * j + k + 1] = 256 * j + 16 * k + 1;
            }
        }
    }
}

// The state is not reset between codons, since three steps push out all earlier bases. One or two
// leftover bases are ignored: length 8 writes two residues. No terminator is written, and one
// lower-case base makes the residue lower case.
void TranslateNucl::translate(char *aa, const char *nucleotides, int length) const {
    int state = 0;
    for (int p = 0; p + 2 < length; p += 3) {
        const unsigned char a = static_cast<unsigned char>(nucleotides[p]);
        const unsigned char b = static_cast<unsigned char>(nucleotides[p + 1]);
        const unsigned char c = static_cast<unsigned char>(nucleotides[p + 2]);
        state = nextState[state] + baseToIdx[a];
        state = nextState[state] + baseToIdx[b];
        state = nextState[state] + baseToIdx[c];
        char residue = aminoAcid[state];
        if (islower(a) || islower(b) || islower(c)) {
            residue = static_cast<char>(tolower(static_cast<unsigned char>(residue)));
        }
        aa[p / 3] = residue;
    }
}

// Reads exactly three characters and, unlike translate, ignores their case: "atg" gives the same
// residue as "ATG".
char TranslateNucl::translateSingleCodon(const char *codon) const {
    int state = 0;
    for (int i = 0; i < 3; ++i) {
        state = nextState[state] + baseToIdx[static_cast<unsigned char>(codon[i])];
    }
    return aminoAcid[state];
}
