// The rolling window candidates of unspaced amino-acid and nucleotide
// sequences against the window iterator (with the indexer, or packing each
// window and its reverse complement), their scalar reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Indexer.h"
#include "KmerExtraction.h"
#include "LinearFilter.h"
#include "NucleotideMatrix.h"
#include "ReducedMatrix.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"
#include "Util.h"
#include "model/MatrixTestUtil.h"

namespace {

std::vector<SequencePosition> byIterator(Sequence &seq, int k, const BaseMatrix &matrix, uint64_t seed) {
    Indexer indexer(static_cast<size_t>(matrix.alphabetSize - 1), k);
    std::vector<SequencePosition> out;
    while (seq.hasNextKmer()) {
        const unsigned char *window = seq.nextKmer();
        if (seq.kmerXMask != 0) {
            continue;
        }
        const uint64_t code = indexer.int2index(window, 0, k);
        out.push_back({static_cast<unsigned short>(hashUInt64(code, seed) & 0xFFFF), code,
                       static_cast<unsigned int>(seq.getCurrentPosition())});
    }
    return out;
}

std::string residues(size_t n, size_t salt) {
    const char *aa = "ACDEFGHIKLMNPQRSTVWYacdefghiklmnpqrstvwyBZJUO";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += aa[(i * 7 + i / 3 + salt * 11) % 45];
    }
    return s;
}

TEST(KmerExtraction, contiguousCandidatesEqualTheWindowIterator) {
    const std::string blosum = testutil::blosum62();
    SubstitutionMatrix full(blosum.c_str(), 2.0f, 0.0f);
    SubstitutionMatrix loaded(blosum.c_str(), 8.0f, -0.2f);
    ReducedMatrix reduced(loaded.pairProbabilities, loaded.conditionalProbabilities, loaded.letterToCode,
                          loaded.codeToLetter, loaded.alphabetSize, 13, 2.0f);
    const std::string long300 = residues(300, 1);
    const std::vector<std::string> texts = {
        "",
        "MKV",
        residues(14, 2),
        "X" + residues(40, 3),
        residues(40, 4) + "X",
        residues(20, 5) + "XX" + residues(25, 6),
        residues(9, 7) + "X" + residues(9, 8) + "X" + residues(30, 9),
        "XXXXXXXXXXXXXXXXXXXX",
        long300,
    };
    for (BaseMatrix *matrix : {static_cast<BaseMatrix *>(&full), static_cast<BaseMatrix *>(&reduced)}) {
        for (int k : {1, 2, 5, 10, 14, 22}) {
            for (const std::string &text : texts) {
                SCOPED_TRACE("alphabet " + std::to_string(matrix->alphabetSize) + " k " + std::to_string(k) +
                             " length " + std::to_string(text.size()));
                Sequence seq(1000, 0, matrix, static_cast<unsigned int>(k), false, false, true);
                seq.mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
                const std::vector<SequencePosition> want = byIterator(seq, k, *matrix, 67);
                std::vector<SequencePosition> got;
                contiguousCandidates(seq, k, static_cast<uint64_t>(matrix->alphabetSize - 1), 67, got);
                ASSERT_EQ(want.size(), got.size());
                for (size_t i = 0; i < want.size(); ++i) {
                    ASSERT_EQ(want[i].kmer, got[i].kmer) << i;
                    ASSERT_EQ(want[i].pos, got[i].pos) << i;
                    ASSERT_EQ(want[i].score, got[i].score) << i;
                }
            }
        }
    }
}

// The nucleotide windows as the iterator gives them, each packed (2 bits a
// code, the first highest) and reverse-complemented on its own.
std::vector<SequencePosition> nucleotidesByIterator(Sequence &seq, int k, unsigned int length, uint64_t seed) {
    std::vector<SequencePosition> out;
    while (seq.hasNextKmer()) {
        const unsigned char *window = seq.nextKmer();
        if (seq.kmerXMask != 0) {
            continue;
        }
        uint64_t f = 0;
        for (int i = 0; i < k; ++i) {
            f = (f << 2) | (window[i] & 3u);
        }
        const uint64_t r = Util::revComplement(f, k);
        if (f == r) {
            continue;
        }
        const unsigned short score = static_cast<unsigned short>(hashUInt64(std::min(f, r), seed));
        const unsigned int start = static_cast<unsigned int>(seq.getCurrentPosition());
        out.push_back(r < f ? SequencePosition{score, r, length - start - static_cast<unsigned int>(k)}
                            : SequencePosition{score, f | KMER_STRAND_BIT, start});
    }
    return out;
}

TEST(KmerExtraction, contiguousNucleotideCandidatesEqualTheWindowIterator) {
    NucleotideMatrix matrix(testutil::nucleotide().c_str(), 2.0f, 0.0f);
    std::string random;
    for (size_t i = 0; i < 700; ++i) {
        random += "ACGT"[(i * 2654435761u >> 13) % 4];
    }
    const std::vector<std::string> texts = {
        "",
        "ACG",
        "ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT", // palindromes at even k
        "N" + random.substr(0, 60),
        random.substr(60, 50) + "N",
        random.substr(0, 30) + "NN" + random.substr(100, 40) + "N" + random.substr(200, 9) + "N",
        "acgtnACGTRYKM" + random.substr(300, 40), // lower case and ambiguity letters
        "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN",
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
        random,
    };
    for (int k : {1, 2, 7, 12, 15, 17, 24, 31, 32}) {
        for (const std::string &text : texts) {
            SCOPED_TRACE("k " + std::to_string(k) + " text " + text.substr(0, 20));
            Sequence seq(1000, 1, &matrix, static_cast<unsigned int>(k), false, false, true);
            seq.mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
            // the entry's residue count may run past the codes mapped
            for (unsigned int length :
                 {static_cast<unsigned int>(seq.length), static_cast<unsigned int>(seq.length) + 3}) {
                seq.resetCurrPos();
                const std::vector<SequencePosition> want = nucleotidesByIterator(seq, k, length, 67);
                std::vector<SequencePosition> got;
                contiguousNucleotideCandidates(seq, k, length, 67, got);
                ASSERT_EQ(want.size(), got.size());
                for (size_t i = 0; i < want.size(); ++i) {
                    ASSERT_EQ(want[i].kmer, got[i].kmer) << i;
                    ASSERT_EQ(want[i].pos, got[i].pos) << i;
                    ASSERT_EQ(want[i].score, got[i].score) << i;
                }
            }
        }
    }
}

} // namespace
