// Group assignment and the single-pass result writer on hand-made record
// arrays: centre choice, diagonals, coverage and extendable tests, strand
// relations, weights, and the count/diagonal of member lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KmerGrouping.h"
#include "KmerPosition.h"
#include "SequenceWeights.h"
#include "ScratchDir.h"

namespace {

struct Rec {
    uint64_t kmer;
    unsigned int id;
    int len;
    int pos;
};

// Two records more than given, all preset to empty: the first spare closes the last group and is
// what the tests read at array[n] when no record was dropped. Callers pass size() - 1 as the
// capacity, which still includes that closing record.
template <typename T> std::vector<KmerPosition<T>> makeArray(const std::vector<Rec> &records) {
    std::vector<KmerPosition<T>> array(records.size() + 2);
    for (auto &r : array) {
        r.kmer = KMER_EMPTY;
        r.id = 0xFFFFFFFFu;
        r.seqLen = -1;
        r.pos = -1;
    }
    for (size_t i = 0; i < records.size(); i++) {
        array[i].kmer = records[i].kmer;
        array[i].id = records[i].id;
        array[i].seqLen = static_cast<T>(records[i].len);
        array[i].pos = static_cast<T>(records[i].pos);
    }
    return array;
}

// Prints the first n records as {centre, id, length, diagonal}, because after grouping kmer holds
// the centre's id and pos the diagonal. A leading "+" shows the strand bit, which is masked out of
// the number.
std::string show(const std::vector<KmerPosition<short>> &array, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
        char line[96];
        snprintf(line, sizeof(line), "{%s%u,%u,%d,%d}", (array[i].kmer & KMER_STRAND_BIT) ? "+" : "",
                 static_cast<unsigned int>(array[i].kmer & ~KMER_STRAND_BIT), array[i].id, array[i].seqLen,
                 array[i].pos);
        out += line;
    }
    return out;
}

struct GroupCase {
    const char *name;
    bool nucleotide;
    std::vector<Rec> records; // already in first-sort order
    bool extendable;
    float cov;
    std::string want;
};

} // namespace

TEST(KmerGrouping, assignGroupTable) {
    // In the input a key without F is a reverse-strand k-mer. With both reversed the positions are
    // mirrored, (100 - 10) - (90 - 30) = 30; with only one reversed the diagonal stays 10 - 30 =
    // -20 and the output loses its "+".
    const uint64_t F = KMER_STRAND_BIT;
    // A diagonal is centre position minus member position, 10 - 30 = -20, and 0 for the centre
    // itself. A length ratio of 80 / 100 passes coverage 0.8 and fails 0.9. In the extendable
    // cases on diagonal 5, a member of 90 ends at 95, inside the centre's 100, and is dropped; one
    // of 96 ends at 101 and stays.
    const std::vector<GroupCase> cases = {
        {"single record group vanishes", false, {{42, 1, 50, 3}}, false, 0.8f, ""},
        {"longer sequence is centre",
         false,
         {{42, 7, 100, 10}, {42, 3, 80, 30}},
         false,
         0.8f,
         "{7,7,100,0}{7,3,80,-20}"},
        {"member fails coverage", false, {{42, 7, 100, 10}, {42, 3, 80, 30}}, false, 0.9f, "{7,7,100,0}"},
        {"extendable drops the centre", false, {{42, 7, 100, 10}, {42, 3, 80, 30}}, true, 0.99f, "{7,3,80,-20}"},
        {"extendable drops a contained member", false, {{42, 7, 100, 10}, {42, 3, 90, 5}}, true, 0.0f, ""},
        {"extendable keeps a member past the end", false, {{42, 7, 100, 10}, {42, 3, 96, 5}}, true, 0.0f, "{7,3,96,5}"},
        {"two groups pack to the front",
         false,
         {{5, 1, 60, 0}, {9, 2, 70, 4}, {9, 4, 65, 1}, {11, 3, 20, 0}},
         false,
         0.8f,
         "{2,2,70,0}{2,4,65,3}"},
        // reverse-strand centre, reverse member: same strand, mirrored diagonal
        {"nucleotide both reverse", true, {{42, 7, 100, 10}, {42, 3, 90, 30}}, false, 0.8f, "{+7,7,100,0}{+7,3,90,30}"},
        // reverse centre, forward member: opposite strands, plain diagonal
        {"nucleotide opposite strands",
         true,
         {{42, 7, 100, 10}, {42 | F, 3, 90, 30}},
         false,
         0.8f,
         "{+7,7,100,0}{7,3,90,-20}"},
    };
    for (const GroupCase &c : cases) {
        std::vector<KmerPosition<short>> array = makeArray<short>(c.records);
        const size_t capacity = array.size() - 1;
        // The sequence type is a template argument, so the runtime flag has to pick between two
        // instantiations.
        const size_t n = c.nucleotide
                             ? assignGroup<1, short>(array.data(), capacity, c.extendable, 0, c.cov, nullptr, 0.9f)
                             : assignGroup<0, short>(array.data(), capacity, c.extendable, 0, c.cov, nullptr, 0.9f);
        EXPECT_EQ(show(array, n), c.want) << c.name;
        EXPECT_EQ(array[n].kmer, KMER_EMPTY) << c.name << ": the record behind the survivors is empty";
        for (size_t i = n; i < c.records.size(); i++) {
            EXPECT_EQ(array[i].kmer, KMER_EMPTY) << c.name << ": record " << i << " is cleared";
        }
    }
}

TEST(KmerGrouping, weightsPickTheCentreAndDropHeavyMembers) {
    const std::string file = testscratch::processDir().file("kmer_weights.tsv");
    FILE *out = fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("1 0.95\n2 0.99\n3 0.5\n4 0.4\n", out);
    // Closing flushes the buffered lines, which must be on disk before SequenceWeights opens the
    // file.
    fclose(out);
    SequenceWeights weights(file.c_str());
    // group of 1 (longest) and 2 (heaviest): 2 becomes centre, 1 weighs more
    // than the threshold and is left out, so nothing is left of the group
    std::vector<KmerPosition<short>> heavy = makeArray<short>({{42, 1, 100, 0}, {42, 2, 90, 0}});
    // Must run before assignGroup, which takes the first record of a group as its centre; the swap
    // puts the heaviest there in place of the longest.
    swapCenterSequence<0, short>(heavy.data(), heavy.size() - 1, weights);
    EXPECT_EQ(heavy[0].id, 2u);
    // Sequence 1 weighs 0.95, above the 0.9 limit, which leaves centre 2 alone, and a group of one
    // vanishes. The extra parentheses keep the template's comma from splitting the macro argument.
    EXPECT_EQ((assignGroup<0, short>(heavy.data(), heavy.size() - 1, false, 0, 0.8f, &weights, 0.9f)), 0u);
    // light members stay members of the heaviest
    std::vector<KmerPosition<short>> light = makeArray<short>({{42, 4, 100, 2}, {42, 3, 95, 1}});
    swapCenterSequence<0, short>(light.data(), light.size() - 1, weights);
    const size_t n = assignGroup<0, short>(light.data(), light.size() - 1, false, 0, 0.8f, &weights, 0.9f);
    // Sequence 3 (0.5) outweighs the longer 4 (0.4) and becomes centre; both are under the limit,
    // and the diagonal of 4 is 1 - 2 = -1.
    EXPECT_EQ(show(light, n), "{3,3,95,0}{3,4,100,-1}");
}
