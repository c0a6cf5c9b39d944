// Score lists and similar-k-mer generation, checked against brute-force
// enumeration of all k-mers of the alphabet.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "ExtendedSubstitutionMatrix.h"
#include "Indexer.h"
#include "KmerGenerator.h"
#include "TestMatrix.h"

namespace {
// Scores k-mer x against the k-mer with index y by peeling off base-alphabet digits, lowest first,
// which matches the residue order of Indexer. With 4 letters and two residues, y = 6 gives codes 2
// and 1, so x[0] is scored against 2 and x[1] against 1.
int bruteScore(const BaseMatrix &m, const std::vector<unsigned char> &x, size_t y, size_t alphabet) {
    int s = 0;
    for (size_t i = 0; i < x.size(); i++) {
        s += m.scoreMatrix[x[i]][y % alphabet];
        y /= alphabet;
    }
    return s;
}

// Position of a k-mer index in the lexicographic enumeration (first residue
// most significant), the order that ties keep.
size_t enumerationRank(size_t index, int alphabet, size_t k) {
    // Reverses the base-alphabet digits of the index. With 4 letters and k = 2, index 4 has the
    // codes (0,1) and gets rank 1, while index 1 has the codes (1,0) and gets rank 4.
    size_t rank = 0;
    for (size_t i = 0; i < k; i++) {
        rank = rank * alphabet + index % alphabet;
        index /= alphabet;
    }
    return rank;
}
} // namespace

TEST(ExtendedSubstitutionMatrix, RowsAreSortedPermutationsWithFiller) {
    struct Row {
        int alphabet;
        size_t k;
        size_t elementSize, rowSize;
    };
    // In these cases the row size is the next multiple of 64 strictly above the element count: 64
    // elements take 128 slots, so there is filler to check even when the count already fits.
    for (const Row &r : std::vector<Row>{{20, 2, 400, 448}, {4, 3, 64, 128}, {4, 2, 16, 64}}) {
        BaseMatrix m;
        fillTestMatrix(m, r.alphabet, 7);
        ScoreMatrix sm = ExtendedSubstitutionMatrix::calcScoreMatrix(m, r.k);
        EXPECT_EQ(sm.elementSize, r.elementSize);
        EXPECT_EQ(sm.rowSize, r.rowSize);
        Indexer indexer(static_cast<size_t>(r.alphabet), static_cast<int>(r.k));
        for (size_t row = 0; row < sm.elementSize; row++) {
            // Rows lie rowSize apart, not elementSize, because the filler is part of the stride.
            const short *s = sm.score + row * sm.rowSize;
            const unsigned int *idx = sm.index + row * sm.rowSize;
            EXPECT_EQ(idx[0], row) << "strict diagonal maximum puts the k-mer itself first";
            // An index in range that never repeats over elementSize slots makes the row a full
            // permutation, so no separate check for missing k-mers is needed.
            std::vector<bool> seen(sm.elementSize, false);
            // Codes of an index, first residue least significant.
            auto decode = [&](size_t index) {
                std::vector<unsigned char> c(r.k);
                for (size_t d = 0; d < r.k; d++, index /= static_cast<size_t>(r.alphabet))
                    c[d] = static_cast<unsigned char>(index % static_cast<size_t>(r.alphabet));
                return c;
            };
            const std::vector<unsigned char> rowCodes = decode(row);
            for (size_t j = 0; j < sm.elementSize; j++) {
                // Fatal, because the value is used below to address the seen vector.
                ASSERT_LT(idx[j], sm.elementSize);
                EXPECT_EQ(s[j], ExtendedSubstitutionMatrix::calcScore(rowCodes.data(), decode(idx[j]).data(), r.k,
                                                                      m.scoreMatrix))
                    << row << " " << idx[j];
                EXPECT_FALSE(seen[idx[j]]);
                seen[idx[j]] = true;
                if (j > 0) {
                    EXPECT_GE(s[j - 1], s[j]);
                    if (s[j - 1] == s[j]) {
                        EXPECT_LT(enumerationRank(idx[j - 1], r.alphabet, r.k),
                                  enumerationRank(idx[j], r.alphabet, r.k))
                            << "ties keep the enumeration order";
                    }
                }
            }
            // Filler carries index 0, which is also a real k-mer, so the index alone does not tell
            // the two apart.
            for (size_t j = sm.elementSize; j < sm.rowSize; j++) {
                EXPECT_EQ(s[j], -255);
                EXPECT_EQ(idx[j], 0u);
            }
        }
        ExtendedSubstitutionMatrix::freeScoreMatrix(sm);
    }
}

TEST(ExtendedSubstitutionMatrix, TiesKeepLexicographicEnumerationOrder) {
    BaseMatrix m;
    m.initMatrixMemory(4);
    for (int a = 0; a < 4; a++) {
        for (int b = 0; b < 4; b++) {
            m.scoreMatrix[a][b] = 0;
        }
    }
    // With a zero matrix the sort has nothing to go by except the tie rule, so row 0 shows the
    // bare enumeration order.
    ScoreMatrix sm = ExtendedSubstitutionMatrix::calcScoreMatrix(m, 2);
    // All scores tie: codes (0,0),(0,1),(0,2),(0,3),(1,0)... i.e. indexes 0,4,8,12,1,...
    const unsigned int expected[6] = {0, 4, 8, 12, 1, 5};
    for (int j = 0; j < 6; j++) {
        EXPECT_EQ(sm.index[j], expected[j]);
    }
    ExtendedSubstitutionMatrix::freeScoreMatrix(sm);
}

TEST(KmerGenerator, ListsExactlyTheKmersReachingThreshold) {
    struct Row {
        int alphabet;
        size_t k;
        std::vector<short> thresholds;
    };
    const std::vector<Row> rows = {
        {20, 2, {-100, 5, 12}}, {20, 3, {10, 18}},    {20, 4, {14, 20, 26}},
        {20, 5, {20, 28}},      {4, 7, {10, 25, 40}}, {4, 6, {-100, 20}},
    };
    // Seeded once for all rows, so adding or reordering rows changes the k-mers drawn for the rows
    // after them.
    std::mt19937 rng(11);
    for (const Row &r : rows) {
        BaseMatrix m;
        fillTestMatrix(m, r.alphabet, 3);
        ScoreMatrix two = ExtendedSubstitutionMatrix::calcScoreMatrix(m, 2);
        ScoreMatrix three = ExtendedSubstitutionMatrix::calcScoreMatrix(m, 3);
        // The threshold 0 given here is replaced by setThreshold before any list is generated.
        KmerGenerator generator(r.k, static_cast<size_t>(r.alphabet), 0);
        // The generator receives pointers to both tables, the three-residue one first. They are
        // freed only after its last list has been generated.
        generator.setDivideStrategy(&three, &two);
        // Number of k-mers to enumerate, alphabet^k. At 20^5 that is 3.2 million scores for each
        // trial and threshold, which limits how far k can be raised here.
        size_t total = 1;
        for (size_t i = 0; i < r.k; i++)
            total *= static_cast<size_t>(r.alphabet);
        for (int trial = 0; trial < 3; trial++) {
            std::vector<unsigned char> kmer(r.k);
            for (auto &c : kmer)
                c = static_cast<unsigned char>(rng() % r.alphabet);
            for (short t : r.thresholds) {
                generator.setThreshold(t);
                const std::pair<size_t *, size_t> list = generator.generateKmerList(kmer.data());
                // The set drops repeats, so a size below list.second reveals a k-mer listed twice.
                // It also removes the list's order, which this test leaves unchecked.
                std::set<size_t> got(list.first, list.first + list.second);
                EXPECT_EQ(got.size(), list.second) << "no duplicates";
                std::set<size_t> want;
                for (size_t y = 0; y < total; y++) {
                    // The threshold is inclusive: a k-mer scoring exactly t belongs in the list.
                    if (bruteScore(m, kmer, y, static_cast<size_t>(r.alphabet)) >= t) want.insert(y);
                }
                EXPECT_EQ(got, want) << "k=" << r.k << " t=" << t;
            }
        }
        ExtendedSubstitutionMatrix::freeScoreMatrix(two);
        ExtendedSubstitutionMatrix::freeScoreMatrix(three);
    }
}

TEST(KmerGenerator, UnreachableThresholdGivesEmptyOrIdentity) {
    BaseMatrix m;
    fillTestMatrix(m, 20, 3);
    ScoreMatrix two = ExtendedSubstitutionMatrix::calcScoreMatrix(m, 2);
    ScoreMatrix three = ExtendedSubstitutionMatrix::calcScoreMatrix(m, 3);
    // The threshold of 1000 comes from the constructor and stays in force for both calls below.
    KmerGenerator generator(5, 20, 1000);
    generator.setDivideStrategy(&three, &two);
    const unsigned char kmer[5] = {1, 4, 9, 2, 0};
    EXPECT_EQ(generator.generateKmerList(kmer).second, 0u);
    // With the second argument true, the same k-mer and threshold yield one entry, the k-mer
    // itself, instead of an empty list.
    const std::pair<size_t *, size_t> identity = generator.generateKmerList(kmer, true);
    // Fatal, so first[0] is read only when an entry exists.
    ASSERT_EQ(identity.second, 1u);
    Indexer indexer(20, 5);
    // The expected index is 1 + 4*20 + 9*400 + 2*8000 + 0 = 19681, so list entries use the same
    // encoding as Indexer.
    EXPECT_EQ(identity.first[0], indexer.int2index(kmer, 0, 5));
    ExtendedSubstitutionMatrix::freeScoreMatrix(two);
    ExtendedSubstitutionMatrix::freeScoreMatrix(three);
}
