// Batched exact k-mer lookup against the per-position reference: the ranks of
// every position, and the whole matcher result with the batches on and off.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Dbtype.h"
#include "ExactKmerBatch.h"
#include "IndexTable.h"
#include "Indexer.h"
#include "NucleotideMatrix.h"
#include "QueryMatcher.h"
#include "Sequence.h"
#include "SequenceLookup.h"
#include "SubstitutionMatrix.h"
#include "embedded_data.h"

namespace {
std::string matrixText(const char *name, const unsigned char *text, unsigned int len) {
    // The length is given because the embedded text is a plain byte array that need not end in a
    // zero.
    return std::string(name) + ":" + std::string(reinterpret_cast<const char *>(text), len);
}

const BaseMatrix &nucleotides() {
    // Built on the first call and kept until the program ends, so the tests can hold references
    // and pointers to it. The temporary string behind c_str() lives until the constructor has
    // returned.
    static std::unique_ptr<NucleotideMatrix> m(
        new NucleotideMatrix(matrixText("nucleotide.out", nucleotide_out, nucleotide_out_len).c_str(), 1.0f, 0.0f));
    return *m;
}

const BaseMatrix &aminoAcids() {
    static std::unique_ptr<SubstitutionMatrix> m(
        new SubstitutionMatrix(matrixText("blosum62.out", blosum62_out, blosum62_out_len).c_str(), 2.0f, 0.0f));
    return *m;
}

// Random text over `letters`, with runs of `x` (N or X) of 1 to 12 letters
// starting at about every `xEvery`-th position (0: none).
std::string randomText(std::mt19937 &rng, const std::string &letters, size_t length, char x, size_t xEvery) {
    std::string text(length, ' ');
    for (char &c : text) {
        c = letters[rng() % letters.size()];
    }
    // With xEvery 0 the test stops before the modulo and draws nothing from rng. The scan moves on
    // by one letter even inside a run, so runs can overlap and join into stretches longer than 12;
    // a run at the end of the text is cut off there.
    for (size_t p = 0; xEvery > 0 && p < length; p++) {
        if (rng() % xEvery == 0) {
            const size_t run = 1 + rng() % 12;
            for (size_t i = p; i < std::min(length, p + run); i++) {
                text[i] = x;
            }
        }
    }
    return text;
}

// The per-position reference for one k-mer window: NO_LOOKUP, NO_LIST or rank.
uint32_t referenceRank(const IndexTable &table, Indexer &indexer, Sequence &query, const unsigned char *kmer) {
    // The mask belongs to the window that nextKmer returned last, so this has to be called before
    // the query moves on. A window with an X is turned away before its index is computed.
    if (query.kmerXMask != 0) {
        return ExactKmerBatch::NO_LOOKUP;
    }
    const size_t index = indexer.int2index(kmer, 0, static_cast<int>(query.kmerSize));
    return table.isOccupied(index) ? table.occupiedBefore(index) : ExactKmerBatch::NO_LIST;
}

// An index of the k-mers of the targets (one entry per k-mer and target, at
// its first window), with its occupancy side table.
struct TargetIndex {
    IndexTable table;
    std::vector<std::string> targets;

    // Collects all entries first and then goes over them twice: the table needs the count of every
    // list before it can lay out its memory, and only then can the entries go in.
    TargetIndex(const BaseMatrix &matrix, int seqType, int alphabet, unsigned int k, bool spaced,
                const std::vector<std::string> &texts)
        : table(alphabet, static_cast<int>(k), false), targets(texts) {
        Indexer indexer(static_cast<size_t>(alphabet), static_cast<int>(k));
        std::vector<std::pair<size_t, IndexEntryLocal>> added;
        for (size_t t = 0; t < texts.size(); t++) {
            Sequence seq(texts[t].size() + 1, seqType, &matrix, k, spaced, false);
            seq.mapSequence(t, static_cast<unsigned int>(t), texts[t].c_str(),
                            static_cast<unsigned int>(texts[t].size()));
            // One set per target: a k-mer that comes back in the same target adds no second entry,
            // while another target gets its own.
            std::set<size_t> seen;
            while (const unsigned char *kmer = seq.nextKmer()) {
                if (seq.kmerXMask != 0) continue;
                const size_t index = indexer.int2index(kmer, 0, static_cast<int>(k));
                if (seen.insert(index).second) {
                    // The position is cut to 16 bits, which holds for the texts of at most 3000
                    // letters used here; a target past 65535 letters would wrap.
                    added.emplace_back(index, IndexEntryLocal(static_cast<unsigned int>(t),
                                                              static_cast<unsigned short>(seq.getCurrentPosition())));
                }
            }
        }
        for (const auto &a : added)
            table.incrementKmerCount(a.first);
        table.initMemory(texts.size());
        for (const auto &a : added)
            table.addEntry(a.first, a.second);
        table.restoreListStarts();
        table.sortDBSeqLists();
        // Comes last, since the side table describes the finished lists; the tests assert
        // hasOccupancy() before they rely on it.
        table.buildOccupancy();
    }
};
} // namespace

TEST(ExactKmerBatch, RanksEqualThePerPositionLookup) {
    // Nucleotides and amino acids, contiguous and spaced patterns, X runs,
    // queries shorter than, at and around the batch size, batches started
    // anywhere and cut short.
    struct Case {
        bool nucleotide;
        unsigned int k;
        bool spaced;
        size_t queryLength;
        size_t xEvery;
    };
    // A contiguous pattern gives length - k + 1 windows: with k = 11, length 11 gives a single
    // window, 74 gives 64, 75 gives 65 and 76 gives 66. A spaced pattern covers more letters than
    // k and gives fewer.
    const Case cases[] = {
        {true, 11, false, 2000, 0}, {true, 11, false, 2000, 40}, {true, 5, false, 700, 9},  {true, 11, true, 1500, 60},
        {true, 9, false, 300, 30},  {true, 11, false, 11, 0},    {true, 11, false, 74, 0},  {true, 11, false, 75, 5},
        {true, 11, false, 76, 0},   {false, 3, false, 900, 25},  {false, 5, true, 600, 50}, {false, 4, false, 64, 7},
    };
    // One generator runs through all cases, so adding or moving a case changes the texts of those
    // after it.
    std::mt19937 rng(11);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.k) + (c.nucleotide ? " nucleotide" : " amino acid") +
                     (c.spaced ? " spaced" : "") + " length " + std::to_string(c.queryLength));
        const BaseMatrix &matrix = c.nucleotide ? nucleotides() : aminoAcids();
        const int seqType = c.nucleotide ? Dbtype::Nucleotide : Dbtype::Aminoacid;
        // One letter fewer than the matrix has: windows with an X never reach the indexer, so that
        // letter needs no place in the index.
        const int alphabet = matrix.alphabetSize - 1;
        const std::string letters = c.nucleotide ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY";
        const char x = c.nucleotide ? 'N' : 'X';
        std::vector<std::string> texts;
        for (int t = 0; t < 6; t++)
            texts.push_back(randomText(rng, letters, 400, x, 50));
        std::string query = randomText(rng, letters, c.queryLength, x, c.xEvery);
        // Stretches of a target, so that many lists are found.
        if (query.size() > 200) query.replace(50, 150, texts[2].substr(100, 150));
        TargetIndex index(matrix, seqType, alphabet, c.k, c.spaced, texts);
        ASSERT_TRUE(index.table.hasOccupancy());

        Sequence seq(query.size() + 1, seqType, &matrix, c.k, c.spaced, false);
        seq.mapSequence(0, 0, query.c_str(), static_cast<unsigned int>(query.size()));
        ASSERT_TRUE(ExactKmerBatch::applies(seq));
        Indexer indexer(static_cast<size_t>(alphabet), static_cast<int>(c.k));
        std::vector<uint32_t> expected;
        // Every window adds one value, those with an X included, so the index in expected is also
        // the window's position in the query, which is what lookUp takes as its start.
        while (const unsigned char *kmer = seq.nextKmer())
            expected.push_back(referenceRank(index.table, indexer, seq, kmer));
        // Without any window the loops below would pass without comparing anything.
        ASSERT_FALSE(expected.empty());

        // One batch object serves all steps, so rank may still hold values of an earlier call past
        // the current count; only the first count values are compared.
        ExactKmerBatch batch(&index.table);
        for (const size_t step : {ExactKmerBatch::SIZE, size_t(1), size_t(7), size_t(63)}) {
            for (size_t from = 0; from < expected.size(); from += step) {
                // The last batch takes what is left: 65 windows in steps of 7 make nine full
                // batches and one of 2.
                const size_t count = std::min(step, expected.size() - from);
                batch.lookUp(seq, from, count);
                for (size_t i = 0; i < count; i++)
                    ASSERT_EQ(batch.rank[i], expected[from + i]) << "position " << from + i << " step " << step;
            }
        }
    }
}

// A sequence with a k-mer length of 11 qualifies; a profile does not, nor does a sequence whose
// k-mer length is 0.
TEST(ExactKmerBatch, AppliesOnlyWhereTheCodesAreTheKmers) {
    const BaseMatrix &matrix = nucleotides();
    Sequence sequence(100, Dbtype::Nucleotide, &matrix, 11, false, false);
    EXPECT_TRUE(ExactKmerBatch::applies(sequence));
    Sequence profile(100, Dbtype::Profile, &aminoAcids(), 6, false, false);
    EXPECT_FALSE(ExactKmerBatch::applies(profile));
    Sequence noPattern(100, Dbtype::Nucleotide, &matrix, 0, false, false);
    EXPECT_FALSE(ExactKmerBatch::applies(noPattern));
}

namespace {
// Besides the hits this keeps the statistics and the state in which the query was left, so a
// batched run that finds the same hits but counts or stops differently is noticed too.
struct MatchResult {
    std::vector<std::tuple<unsigned int, int, short>> hits;
    double kmersPerPosition;
    size_t indexMatches;
    size_t overflow;
    size_t droppedRecords;
    int lastPosition;
    unsigned int lastXMask;
};

MatchResult matchOnce(TargetIndex &index, SequenceLookup *lookup, const BaseMatrix &matrix, unsigned int k,
                      bool diagonalScoring, bool batched, const std::string &query) {
    // A new matcher for each run, so nothing carries over from the run before. The casts are there
    // because the constructor takes non-const matrices.
    QueryMatcher matcher(&index.table, lookup, const_cast<BaseMatrix *>(&matrix), const_cast<BaseMatrix *>(&matrix), 0,
                         static_cast<int>(k), index.targets.size(), 20000, 300, false, 1.0f, diagonalScoring, 0, true);
    // The one setting in which the two compared runs differ; it has to be set before the query is
    // matched.
    matcher.setBatchedLookup(batched);
    Sequence seq(query.size() + 1, Dbtype::Nucleotide, &matrix, k, false, false);
    seq.mapSequence(0, 0, query.c_str(), static_cast<unsigned int>(query.size()));
    const std::pair<hit_t *, size_t> hits = matcher.matchQuery(&seq, QueryMatcher::NO_IDENTITY, true);
    MatchResult r;
    // Hits and statistics are reached through pointers got from the matcher, so they are copied
    // out before it goes out of scope.
    for (size_t i = 0; i < hits.second; i++)
        r.hits.emplace_back(hits.first[i].targetId, hits.first[i].score, hits.first[i].diagonal);
    const statistics_t *s = matcher.getStatistics();
    r.kmersPerPosition = s->kmersPerPosition;
    r.indexMatches = s->indexMatches;
    r.overflow = s->overflow;
    r.droppedRecords = s->droppedRecords;
    // Read after matching: the position and mask of the window at which the matcher left the
    // query.
    r.lastPosition = seq.getCurrentPosition();
    r.lastXMask = seq.kmerXMask;
    return r;
}
} // namespace

TEST(ExactKmerBatch, MatcherHitsEqualThePerPositionLoop) {
    // Targets of repeats and unique stretches; queries cut from them with
    // substitutions and N runs, ending with or without an N, as long as a
    // batch, one past it, and long. Counted and ungapped diagonal scores.
    std::mt19937 rng(65);
    const BaseMatrix &matrix = nucleotides();
    const unsigned int k = 11;
    const std::string repeat = randomText(rng, "ACGT", 300, 'N', 0);
    std::vector<std::string> texts;
    for (int t = 0; t < 40; t++) {
        std::string text = randomText(rng, "ACGT", 3000, 'N', 400);
        // The start is at most 2499, so the 300 letters of the repeat fit and each text stays 3000
        // long.
        text.replace(rng() % 2500, 300, repeat);
        texts.push_back(text);
    }
    TargetIndex index(matrix, Dbtype::Nucleotide, 4, k, false, texts);
    ASSERT_TRUE(index.table.hasOccupancy());
    std::vector<std::vector<unsigned char>> codes;
    size_t total = 0;
    for (const std::string &t : texts) {
        Sequence seq(t.size() + 1, Dbtype::Nucleotide, &matrix, k, false, false);
        seq.mapSequence(0, 0, t.c_str(), static_cast<unsigned int>(t.size()));
        // The codes are copied because the sequence that holds them ends with this pass of the
        // loop.
        codes.emplace_back(seq.codes, seq.codes + seq.length);
        total += t.size();
    }
    SequenceLookup lookup(texts.size(), total);
    // The offset grows by the length of text t before t moves on, so the texts lie end to end: 0,
    // 3000, 6000 and so on.
    for (size_t t = 0, offset = 0; t < texts.size(); offset += texts[t].size(), t++)
        lookup.addSequence(codes[t].data(), static_cast<int>(codes[t].size()), t, offset);

    std::vector<std::string> queries;
    for (const size_t length : {size_t(74), size_t(75), size_t(2000), size_t(9000)}) {
        std::string q;
        // A piece starts before 2000 and the texts have 3000 letters, so each piece is a full
        // 1000: one is enough for length 74, nine are joined for 9000.
        while (q.size() < length)
            q += texts[rng() % texts.size()].substr(rng() % 2000, 1000);
        q.resize(length);
        // One draw per 40 letters, 1 for length 74 and 225 for 9000; a draw can hit the letter
        // already there, so fewer may change.
        for (size_t i = 0; i < q.size() / 40; i++)
            q[rng() % q.size()] = "ACGT"[rng() % 4];
        queries.push_back(q);
        // The same query again with its end masked, so the last window has an N and the two paths
        // must still agree on the final position and mask.
        q.back() = 'N';
        queries.push_back(q);
    }
    // No window of this query can be looked up, which covers batches without a single list.
    queries.push_back(std::string(500, 'N'));
    // The same k-mers come twice, 304 letters apart, so a target with the repeat is hit on two
    // diagonals.
    queries.push_back(repeat + "NNNN" + repeat);
    for (const bool diagonalScoring : {false, true}) {
        for (size_t i = 0; i < queries.size(); i++) {
            SCOPED_TRACE("query " + std::to_string(i) + (diagonalScoring ? " ungapped" : " counted"));
            const MatchResult want = matchOnce(index, &lookup, matrix, k, diagonalScoring, false, queries[i]);
            const MatchResult got = matchOnce(index, &lookup, matrix, k, diagonalScoring, true, queries[i]);
            EXPECT_EQ(got.hits, want.hits);
            EXPECT_EQ(got.kmersPerPosition, want.kmersPerPosition);
            EXPECT_EQ(got.indexMatches, want.indexMatches);
            EXPECT_EQ(got.overflow, want.overflow);
            EXPECT_EQ(got.droppedRecords, want.droppedRecords);
            EXPECT_EQ(got.lastPosition, want.lastPosition);
            EXPECT_EQ(got.lastXMask, want.lastXMask);
            // Query 4 is the one of 2000 letters without the final N; it must have hits, or equal
            // results could just mean two empty lists.
            if (i == 4) {
                EXPECT_GT(want.hits.size(), 1u);
            }
        }
    }
}

TEST(ExactKmerBatch, MatcherHitsEqualThePerPositionLoopAcrossBufferFlushes) {
    // k = 5 over ACGT: five busy k-mers, at query positions 20, 58, 70, 100
    // and 140, each with a list of 600,000 targets that lie on one diagonal
    // of the query per target, so the 2,000,000-entry hit buffer is flushed
    // after every three of them, inside the first, second and third batch;
    // 100 other lists hold a few entries of rarer targets.
    std::mt19937 rng(7);
    const BaseMatrix &matrix = nucleotides();
    const unsigned int k = 5;
    const size_t busyTargets = 600000;
    const std::vector<std::pair<size_t, std::string>> busyKmers = {
        {20, "AAAAA"}, {58, "CGTAC"}, {70, "TTTTT"}, {100, "GGGGG"}, {140, "ACACA"}};
    // Maps each of the 4^5 = 1024 k-mers to its query position, with 0 for one that is not busy; a
    // busy k-mer can therefore not be placed at query position 0.
    std::vector<size_t> busyAt(1024, 0);
    Indexer indexer(4, static_cast<int>(k));
    for (const auto &b : busyKmers) {
        Sequence seq(10, Dbtype::Nucleotide, &matrix, k, false, false);
        seq.mapSequence(0, 0, b.second.c_str(), static_cast<unsigned int>(b.second.size()));
        // The index comes from the mapped sequence, so the test does not depend on the order of
        // the letter codes.
        busyAt[indexer.int2index(seq.nextKmer(), 0, static_cast<int>(k))] = b.first;
    }
    std::vector<IndexEntryLocal> entries;
    std::vector<size_t> offsets(1025, 0);
    for (size_t kmer = 0; kmer < 1024; kmer++) {
        // The lists are laid down in k-mer order, so list i runs from offsets[i] to offsets[i +
        // 1]; the extra last offset closes the final one.
        offsets[kmer] = entries.size();
        if (busyAt[kmer] != 0) {
            // The busy position cancels out in the diagonal: target 57 has 27 in the list of
            // position 20 and 65 in that of 58, and both give -7. All five lists thus hit a target
            // on the same diagonal and make repeats.
            for (size_t t = 0; t < busyTargets; t++)
                entries.push_back(
                    IndexEntryLocal(static_cast<unsigned int>(t), static_cast<unsigned short>(t % 50 + busyAt[kmer])));
        } else if (kmer % 10 == 3) {
            // One to four entries, on the 50 targets after the busy ones: k-mer 13 gets two, for
            // targets 600041 and 600042 at positions 0 and 1.
            for (size_t i = 0; i < 1 + kmer % 4; i++)
                entries.push_back(IndexEntryLocal(static_cast<unsigned int>(busyTargets + (kmer * 7 + i) % 50),
                                                  static_cast<unsigned short>(i)));
        }
    }
    offsets[1024] = entries.size();
    const size_t targets = busyTargets + 50;
    IndexTable table(4, static_cast<int>(k), true);
    table.attachExternalData(entries.size(), targets, entries.data(), offsets.data());
    table.buildOccupancy();
    ASSERT_TRUE(table.hasOccupancy());
    std::string query = randomText(rng, "ACGT", 180, 'N', 30);
    // Put in after the N runs, so that none of them can mask a busy k-mer. Each has exactly k
    // letters, so the query keeps its length and the other positions stay put.
    for (const auto &b : busyKmers)
        query.replace(b.first, k, b.second);
    // The reduced records before selection, in their order.
    std::vector<std::tuple<unsigned int, unsigned short, unsigned char>> results[2];
    // Indexed by the batched flag: 0 is the per-position run, 1 the batched one.
    size_t overflow[2];
    const std::vector<float> bias(query.size() + 1, 0.0f);
    for (const bool batched : {false, true}) {
        // Diagonal scoring is off here, and no sequence lookup is handed over.
        QueryMatcher matcher(&table, nullptr, const_cast<BaseMatrix *>(&matrix), const_cast<BaseMatrix *>(&matrix), 0,
                             static_cast<int>(k), targets, 300, 2000, false, 1.0f, false, 0, true);
        matcher.setBatchedLookup(batched);
        Sequence seq(300, Dbtype::Nucleotide, &matrix, k, false, false);
        seq.mapSequence(0, 0, query.c_str(), static_cast<unsigned int>(query.size()));
        const size_t n = matcher.match(&seq, const_cast<float *>(bias.data()));
        // The records are read while this matcher still exists; the next pass builds a new one.
        const CounterResult *records = matcher.getFoundDiagonals();
        for (size_t i = 0; i < n; i++)
            results[batched].emplace_back(records[i].targetId, records[i].diagonal, records[i].score);
        overflow[batched] = matcher.getStatistics()->overflow;
    }
    // Three busy lists make 1,800,000 entries and a fourth would bring 2,400,000, more than the
    // buffer takes; after that flush the last two add only 1,200,000. Hence one overflow, which
    // also shows that the flush was reached in both runs.
    EXPECT_EQ(overflow[0], 1u);
    EXPECT_EQ(overflow[1], 1u);
    // Guards against two empty results being equal: more than 300,000 records must have come
    // through.
    EXPECT_GT(results[0].size(), busyTargets / 2);
    EXPECT_EQ(results[1], results[0]);
}
