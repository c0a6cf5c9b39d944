// IUPAC folding and the complement table of the nucleotide matrix.
#include "NucleotideMatrix.h"

#include <cctype>

// Builds the letter and complement tables that nucleotide runs need on top of the substitution
// matrix. The base class has to fill letterToCode first, because the folding reads the codes of A,
// C, G, T and X from it before it rewrites the other letters. The complements are then stated
// between those same codes, so both tables agree.
NucleotideMatrix::NucleotideMatrix(const char *matrix, float bitFactor, float scoreBias)
    : SubstitutionMatrix(matrix, bitFactor, scoreBias), complementCodes(nullptr) {
    NucleotideMatrix::setupLetterMapping();
    complementCodes = new int[alphabetSize];
    // Identity is the default, so a code without a partner is its own complement and no entry
    // stays uninitialised.
    for (int i = 0; i < alphabetSize; ++i) {
        complementCodes[i] = i;
    }
    const unsigned char a = letterToCode[static_cast<unsigned char>('A')];
    const unsigned char c = letterToCode[static_cast<unsigned char>('C')];
    const unsigned char g = letterToCode[static_cast<unsigned char>('G')];
    const unsigned char t = letterToCode[static_cast<unsigned char>('T')];
    const unsigned char x = letterToCode[static_cast<unsigned char>('X')];
    auto set = [&](unsigned char from, unsigned char to) {
        // Skips a pair with a code outside the table, which would write past the array. With the
        // codes A=0, C=1, T=2, G=3, X=4 the table becomes 2, 3, 0, 1, 4.
        if (from < alphabetSize && to < alphabetSize) {
            complementCodes[from] = to;
        }
    };
    set(a, t);
    set(t, a);
    set(c, g);
    set(g, c);
    set(x, x);
}

NucleotideMatrix::~NucleotideMatrix() {
    delete[] complementCodes;
}

// Ambiguity letters go to one base they may stand for (B D K R S V -> G, H M Y -> C,
// U W -> T); N, X and everything else to X.
void NucleotideMatrix::setupLetterMapping() {
    const unsigned char a = letterToCode[static_cast<unsigned char>('A')];
    const unsigned char c = letterToCode[static_cast<unsigned char>('C')];
    const unsigned char g = letterToCode[static_cast<unsigned char>('G')];
    const unsigned char t = letterToCode[static_cast<unsigned char>('T')];
    const unsigned char x = letterToCode[static_cast<unsigned char>('X')];
    for (int ch = 0; ch < 255; ++ch) {
        // toupper folds both cases together: 'r' and 'R' both get the code of G.
        switch (toupper(ch)) {
        case 'A':
            letterToCode[ch] = a;
            break;
        case 'C':
            letterToCode[ch] = c;
            break;
        case 'G':
            letterToCode[ch] = g;
            break;
        case 'T':
            letterToCode[ch] = t;
            break;
        case 'B':
        case 'D':
        case 'K':
        case 'R':
        case 'S':
        case 'V':
            letterToCode[ch] = g;
            break;
        case 'H':
        case 'M':
        case 'Y':
            letterToCode[ch] = c;
            break;
        case 'U':
        case 'W':
            letterToCode[ch] = t;
            break;
        default:
            letterToCode[ch] = x;
            break;
        }
    }
}
