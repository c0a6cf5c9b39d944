// Weights file reading and key lookup.
#include "SequenceWeights.h"

#include "ProfileFixtures.h"

#include <gtest/gtest.h>

namespace {

// This is the smallest positive normal float, and the lookups compare it with exact equality. A
// key missing from the table therefore stays distinct from a stored weight of 0, which the
// no_weight rows expect.
const float ABSENT = 1.17549435e-38f;

struct Lookup {
    unsigned int key;
    float weight;
};

struct Case {
    const char *name;
    const char *content;
    std::vector<Lookup> lookups;
};

TEST(SequenceWeights, LooksUpKeys) {
    // 4294967301 is 2^32 + 5, so that key wraps to 5. A blank line is an entry with key 0 and
    // weight 0, while an empty file has no entries, which is why key 0 is ABSENT there.
    const Case cases[] = {
        {"tabs", "3\t0.5\n7\t2\n9\t1e-3\n", {{3, 0.5f}, {7, 2.0f}, {9, 0.001f}, {8, ABSENT}, {0, ABSENT}}},
        {"blanks", "3    0.5\n7 2", {{3, 0.5f}, {7, 2.0f}}},
        {"no_weight", "3\n4 x\n", {{3, 0.0f}, {4, 0.0f}}},
        {"empty_line", "\n5\t1.5\n", {{0, 0.0f}, {5, 1.5f}}},
        {"empty_file", "", {{0, ABSENT}, {1, ABSENT}}},
        {"key_modulo_2_32", "4294967301\t3\n", {{5, 3.0f}}},
        // Keys out of order are still found: the table is sorted after reading.
        {"unsorted", "9\t1\n3\t2\n7\t3\n1\t4\n", {{9, 1.0f}, {3, 2.0f}, {7, 3.0f}, {1, 4.0f}, {2, ABSENT}}},
        {"trailing_blank_line", "3\t1\n7\t2\n\n", {{3, 1.0f}, {7, 2.0f}}},
    };
    for (const Case &c : cases) {
        profile_test::TempFile file(c.content);
        SequenceWeights weights(file.path.c_str());
        for (const Lookup &l : c.lookups) {
            EXPECT_EQ(weights.getWeightById(l.key), l.weight) << c.name << " key " << l.key;
        }
    }
}

TEST(SequenceWeights, CountsEveryLine) {
    profile_test::TempFile file("1\t1\n\n2\t2\n");
    SequenceWeights weights(file.path.c_str());
    // The blank line in the middle takes an entry too, giving 3 and not 2.
    EXPECT_EQ(weights.weightIndexSize, 3u);
}

TEST(SequenceWeights, LongKeyDoesNotOverflow) {
    // A thousand digits cannot fit an unsigned int. Only the entry count is checked, not the key
    // that results.
    profile_test::TempFile file(std::string(1000, '7') + "\t2\n");
    SequenceWeights weights(file.path.c_str());
    EXPECT_EQ(weights.weightIndexSize, 1u);
}

TEST(SequenceWeightsDeathTest, MissingFile) {
    EXPECT_EXIT(SequenceWeights("/nonexistent/weights.tsv"), testing::ExitedWithCode(1),
                "File /nonexistent/weights.tsv not found!");
}

} // namespace
