// The rolling window candidates of unspaced amino-acid sequences against the
// window iterator with the indexer, their scalar reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Indexer.h"
#include "KmerExtraction.h"
#include "LinearFilter.h"
#include "ReducedMatrix.h"
#include "Sequence.h"
#include "SubstitutionMatrix.h"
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

} // namespace
