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

// The slow reference: packs each window from scratch instead of rolling the code along. It runs
// the iterator of seq to its end, so the caller must hand over a freshly mapped or reset sequence.
std::vector<SequencePosition> byIterator(Sequence &seq, int k, const BaseMatrix &matrix, uint64_t seed) {
    Indexer indexer(static_cast<size_t>(matrix.alphabetSize - 1), k);
    std::vector<SequencePosition> out;
    while (seq.hasNextKmer()) {
        const unsigned char *window = seq.nextKmer();
        // The mask belongs to the window just fetched, so it can only be read after nextKmer.
        // Skipping masked windows is also what lets the indexer do with a base of alphabetSize -
        // 1.
        if (seq.kmerXMask != 0) {
            continue;
        }
        const uint64_t code = indexer.int2index(window, 0, k);
        // The score is the low 16 bits of the seeded hash, while the k-mer keeps its full code;
        // the position is that of the window last fetched.
        out.push_back({static_cast<unsigned short>(hashUInt64(code, seed) & 0xFFFF), code,
                       static_cast<unsigned int>(seq.getCurrentPosition())});
    }
    return out;
}

// Repeatable test text of n letters from the 45 above, lower case included but never X, so an X
// stands only where a test puts one. Salt moves the starting letter: with salt 1 the indices run
// 11, 18, 25, 33, which spells "NWgq".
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
    // The texts cover no window at all, exactly one (14 residues at k 14), an X at either end, and
    // stretches too short between X's: at k 10 the two pieces of 9 residues give nothing and only
    // the last 30 can.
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
        // At k 22 a code outgrows 64 bits once the base is 8 or more (8^22 is 2^66), so both ways
        // of computing it must also wrap alike.
        for (int k : {1, 2, 5, 10, 14, 22}) {
            for (const std::string &text : texts) {
                SCOPED_TRACE("alphabet " + std::to_string(matrix->alphabetSize) + " k " + std::to_string(k) +
                             " length " + std::to_string(text.size()));
                Sequence seq(1000, 0, matrix, static_cast<unsigned int>(k), false, false, true);
                seq.mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
                // This uses up the iterator, and no reset follows before contiguousCandidates,
                // which must therefore start from the mapped codes and not from the iterator's
                // position.
                const std::vector<SequencePosition> want = byIterator(seq, k, *matrix, 67);
                std::vector<SequencePosition> got;
                contiguousCandidates(seq, k, static_cast<uint64_t>(matrix->alphabetSize - 1), 67, got);
                // Has to abort on a mismatch, since the loop below indexes got by the size of
                // want.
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
            // Codes 1, 2, 3 build up as 1, 6, 27. At k 32 the 64 bits are exactly full and nothing
            // has been shifted out.
            f = (f << 2) | (window[i] & 3u);
        }
        const uint64_t r = Util::revComplement(f, k);
        // A window equal to its own reverse complement, such as ACGT, has no strand to choose and
        // is dropped. This can only happen at even k, because at odd k the middle base would have
        // to pair with itself.
        if (f == r) {
            continue;
        }
        // Hashing the smaller of the two codes gives a k-mer the same score whichever strand it is
        // read from. The strand bit is added later and does not enter the hash.
        const unsigned short score = static_cast<unsigned short>(hashUInt64(std::min(f, r), seed));
        const unsigned int start = static_cast<unsigned int>(seq.getCurrentPosition());
        // A reverse k-mer carries no strand bit, and its position counts from the other end of the
        // sequence: with length 100, start 10 and k 15 it is 75. A forward one keeps its start and
        // gets the bit.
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
    // Odd and even k differ in whether palindromes can occur, and 32 is the largest k that 2 bits
    // a base allow in 64 bits.
    for (int k : {1, 2, 7, 12, 15, 17, 24, 31, 32}) {
        for (const std::string &text : texts) {
            SCOPED_TRACE("k " + std::to_string(k) + " text " + text.substr(0, 20));
            Sequence seq(1000, 1, &matrix, static_cast<unsigned int>(k), false, false, true);
            seq.mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
            // the entry's residue count may run past the codes mapped
            for (unsigned int length :
                 {static_cast<unsigned int>(seq.length), static_cast<unsigned int>(seq.length) + 3}) {
                // The pass for the first length leaves the iterator at its end; without the reset
                // the second reference would come out empty. The 3 extra residues move
                // reverse-strand positions by 3 and leave forward ones alone.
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

// A failed ASSERT returns from this helper only, so the calling test carries on with its next
// case.
void expectSameCandidates(const std::vector<SequencePosition> &want, const std::vector<SequencePosition> &got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(want[i].kmer, got[i].kmer) << i;
        ASSERT_EQ(want[i].pos, got[i].pos) << i;
        ASSERT_EQ(want[i].score, got[i].score) << i;
    }
}

// Pieces of the window starts, joined in order, must give the one-roll
// candidates: borders inside and just beside N runs, at the first and last
// window, and pieces shorter than k.
TEST(KmerExtraction, nucleotideRangesJoinToTheWholeRoll) {
    NucleotideMatrix matrix(testutil::nucleotide().c_str(), 2.0f, 0.0f);
    std::string text;
    for (size_t i = 0; i < 300; ++i) {
        text += "ACGT"[(i * 2654435761u >> 11) % 4];
    }
    text.replace(100, 6, "NNNNNN"); // an N run the borders below cut through
    text[180] = 'N';
    Sequence seq(1000, 1, &matrix, 32, false, false, true);
    seq.mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
    const unsigned int length = static_cast<unsigned int>(seq.length);
    // Each border closes one piece and opens the next, so a start belongs to exactly one of them.
    // With 300 letters the last start at k 32 is 268: the set {268} leaves one window to the final
    // piece, and {288, 290} makes pieces that lie wholly past the end.
    const std::vector<std::vector<int>> borderSets = {
        {1}, {95, 100, 103, 106}, {150, 151, 152, 153}, {179, 180, 181}, {30, 262}, {268}, {288, 290},
    };
    for (int k : {1, 2, 11, 31, 32}) {
        std::vector<SequencePosition> want;
        contiguousNucleotideCandidates(seq, k, length, 67, want);
        // Two empty lists would compare equal and prove nothing.
        ASSERT_FALSE(want.empty());
        for (const std::vector<int> &borders : borderSets) {
            SCOPED_TRACE("k " + std::to_string(k) + " first border " + std::to_string(borders[0]));
            std::vector<SequencePosition> got;
            int from = 0;
            for (int border : borders) {
                nucleotideCandidatesOfRange(seq, k, length, 67, from, border, got);
                from = border;
            }
            // The end given is the sequence length, not the number of windows, so for k above 1
            // the callee has to stop at the last full window by itself.
            nucleotideCandidatesOfRange(seq, k, length, 67, from, seq.length, got);
            expectSameCandidates(want, got);
        }
    }
}

// The threaded roll on a sequence long enough to be split, with N runs over
// the piece borders of two and four threads and a repeat, appends to what the
// vector held; seven threads find it too short to split.
TEST(KmerExtraction, parallelNucleotideCandidatesEqualOneThread) {
    NucleotideMatrix matrix(testutil::nucleotide().c_str(), 2.0f, 0.0f);
    // For k from 1 to 32 this gives between 5 * MIN_PIECE_WINDOWS + 46 and + 77 window starts,
    // enough for four full pieces but not for seven.
    const size_t n = 5 * MIN_PIECE_WINDOWS + 77;
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += "ACGT"[(i * 2654435761u >> 13) % 4];
    }
    // the borders lie at (n - k + 1) * i / threads
    for (size_t border : {n / 4, n / 2, 3 * n / 4}) {
        // The run reaches from 30 before the border to 9 after it. At k 32 the true border lies up
        // to 24 starts lower than the one computed here and so still falls inside the run.
        text.replace(border - 30, 40, std::string(40, 'N'));
    }
    // Serves the first border of three threads: that is n / 3 at k 1, and 10 or 11 lower at k 32,
    // where the window still covers this N.
    text[n / 3] = 'N';
    text.replace(3 * MIN_PIECE_WINDOWS, 200, std::string(200, 'A'));
    Sequence seq(n + 1, 1, &matrix, 32, false, false, true);
    seq.mapSequence(0, 0, text.c_str(), static_cast<unsigned int>(text.size()));
    for (int k : {1, 15, 32}) {
        for (int threads : {1, 2, 3, 4, 7}) {
            for (unsigned int length :
                 {static_cast<unsigned int>(seq.length), static_cast<unsigned int>(seq.length) + 3}) {
                SCOPED_TRACE("k " + std::to_string(k) + " threads " + std::to_string(threads));
                std::vector<SequencePosition> want(1, SequencePosition{9, 9, 9});
                contiguousNucleotideCandidates(seq, k, length, 5, want);
                std::vector<SequencePosition> got(1, SequencePosition{9, 9, 9});
                parallelNucleotideCandidates(seq, k, length, 5, threads, got);
                expectSameCandidates(want, got);
            }
        }
    }
}

} // namespace
