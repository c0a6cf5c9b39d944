// Shared inputs of the alignment tests: the default protein matrix as the
// engines see it, random sequences from its background, SCOPe domains,
// mutated copies (homologous pairs of known identity) and a genome-like
// nucleotide target with repeats.
#ifndef QUELMO_ALIGNMENT_TEST_DATA_H
#define QUELMO_ALIGNMENT_TEST_DATA_H
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "NucleotideMatrix.h"
#include "SubstitutionMatrix.h"
#include "embedded_data.h"

namespace aligntest {

// Built-in matrices travel as "name.out:text".
inline std::string serializedMatrix(const char *name, const unsigned char *text, unsigned int len) {
    return std::string(name) + ":" + std::string((const char *)text, len);
}

inline SubstitutionMatrix &blosum62() {
    static std::unique_ptr<SubstitutionMatrix> m(
        new SubstitutionMatrix(serializedMatrix("blosum62.out", blosum62_out, blosum62_out_len).c_str(), 2.0f, 0.0f));
    return *m;
}

// The nucleotide matrix: A, C, T, G and X.
inline NucleotideMatrix &nucleotides() {
    static std::unique_ptr<NucleotideMatrix> m(new NucleotideMatrix(
        serializedMatrix("nucleotide.out", nucleotide_out, nucleotide_out_len).c_str(), 1.0f, 0.0f));
    return *m;
}

// Codes 0 to 3 as the letters A, C, G, T.
inline std::string letters(const std::vector<uint8_t> &c) {
    std::string s;
    for (auto x : c)
        s.push_back("ACGT"[x]);
    return s;
}

// The reverse complement of A, C, G, T (anything else as N).
inline std::string revComp(const std::string &s) {
    std::string r(s.rbegin(), s.rend());
    for (auto &c : r)
        c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'N';
    return r;
}

// Low 8 bits of the 16-bit scores, row-major: [i * A + j].
inline std::vector<int8_t> byteMatrix(const BaseMatrix &m) {
    std::vector<int8_t> b((size_t)m.alphabetSize * m.alphabetSize);
    for (int i = 0; i < m.alphabetSize; ++i)
        for (int j = 0; j < m.alphabetSize; ++j)
            b[(size_t)i * m.alphabetSize + j] = (int8_t)m.scoreMatrix[i][j];
    return b;
}

inline std::vector<uint8_t> randomCodes(std::mt19937 &rng, int len, int letters = 20) {
    std::vector<uint8_t> s((size_t)len);
    std::uniform_int_distribution<int> d(0, letters - 1);
    for (auto &c : s)
        c = (uint8_t)d(rng);
    return s;
}

// Copy with a given substitution rate and a few indels.
inline std::vector<uint8_t> mutate(std::mt19937 &rng, const std::vector<uint8_t> &in, double subst, double indel,
                                   int letters = 20) {
    std::vector<uint8_t> out;
    std::uniform_real_distribution<double> u(0, 1);
    std::uniform_int_distribution<int> d(0, letters - 1);
    for (size_t i = 0; i < in.size(); ++i) {
        double x = u(rng);
        if (x < indel / 2) continue;
        if (x < indel) {
            int n = 1 + d(rng) % 4;
            for (int k = 0; k < n; ++k)
                out.push_back((uint8_t)d(rng));
        }
        out.push_back(u(rng) < subst ? (uint8_t)d(rng) : in[i]);
    }
    if (out.empty()) out.push_back(0);
    return out;
}

inline std::vector<std::string> readFasta(const std::string &path, size_t maxCount) {
    std::vector<std::string> seqs;
    std::ifstream in(path);
    std::string line, cur;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '>') {
            if (!cur.empty()) seqs.push_back(cur);
            cur.clear();
            if (seqs.size() >= maxCount) break;
        } else {
            cur += line;
        }
    }
    if (!cur.empty() && seqs.size() < maxCount) seqs.push_back(cur);
    return seqs;
}

inline std::vector<uint8_t> encode(const BaseMatrix &m, const std::string &s) {
    std::vector<uint8_t> c(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        c[i] = m.letterToCode[(unsigned char)s[i]];
    return c;
}

inline void appendCodes(std::vector<uint8_t> &to, const std::vector<uint8_t> &from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Codes 0 to 3 reversed and complemented (as letters() reads them); N kept.
inline std::vector<uint8_t> reverseComplementCodes(const std::vector<uint8_t> &c) {
    std::vector<uint8_t> r(c.rbegin(), c.rend());
    for (auto &x : r) {
        x = x <= 3 ? (uint8_t)(3 - x) : x;
    }
    return r;
}

// A genome-like nucleotide target (codes 0 to 3, 4 for N): random letters
// with a segment in six copies (two reversed), a tandem repeat of unit, runs
// of N of lengths about the k-mer sampling stride and a long run of A.
inline std::vector<uint8_t> repeatTarget(std::mt19937 &rng, const std::vector<uint8_t> &segment,
                                         const std::vector<uint8_t> &unit) {
    std::vector<uint8_t> t;
    for (int block = 0; block < 6; ++block) {
        appendCodes(t, randomCodes(rng, 9000 + 997 * block, 4));
        appendCodes(t, block % 3 == 2 ? reverseComplementCodes(segment) : mutate(rng, segment, 0.01, 0.0, 4));
        appendCodes(t, std::vector<uint8_t>((size_t)(1 + block * 3), 4));
    }
    for (int copy = 0; copy < 300; ++copy) {
        appendCodes(t, unit);
    }
    appendCodes(t, std::vector<uint8_t>(500, 0));
    appendCodes(t, randomCodes(rng, 5000, 4));
    return t;
}

inline const char *scopePath() {
    return "/work/shared/data/bench/scope40/astral-40-2.07.fa";
}

} // namespace aligntest
#endif
