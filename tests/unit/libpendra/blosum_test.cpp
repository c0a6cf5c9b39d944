// Host copy of the program-wide substitution matrix.
#include "blosum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace trelvik;

namespace {
const std::string symbols25 = "ARNDCQEGHILKMFPSTWYVBJZX*";

int score(char a, char b) {
    const int dim = hostBlosumDim;
    size_t i = dim == 21 && a == '*' ? 20 : symbols25.find(a);
    size_t j = dim == 21 && b == '*' ? 20 : symbols25.find(b);
    return hostBlosum[i * dim + j];
}
} // namespace

TEST(Blosum, EntriesOfEveryType) {
    struct Case {
        BlosumType type;
        int dim;
        char a, b;
        int expected;
    };
    const Case cases[] = {
        {BlosumType::BLOSUM45, 25, 'C', 'C', 12},    {BlosumType::BLOSUM45, 25, 'B', 'D', 6},
        {BlosumType::BLOSUM45, 25, '*', 'A', -5},    {BlosumType::BLOSUM50, 25, 'W', 'W', 15},
        {BlosumType::BLOSUM50, 25, 'B', 'B', 6},     {BlosumType::BLOSUM62, 25, 'B', 'N', 4},
        {BlosumType::BLOSUM62, 25, 'J', 'L', 3},     {BlosumType::BLOSUM62, 25, 'X', '*', -4},
        {BlosumType::BLOSUM62, 25, '*', '*', 1},     {BlosumType::BLOSUM62, 25, 'X', 'X', -1},
        {BlosumType::BLOSUM80, 25, 'C', 'C', 9},     {BlosumType::BLOSUM80, 25, 'J', 'D', -5},
        {BlosumType::BLOSUM45_20, 21, '*', 'A', -5}, {BlosumType::BLOSUM50_20, 21, 'V', '*', -5},
        {BlosumType::BLOSUM62_20, 21, 'A', 'A', 4},  {BlosumType::BLOSUM62_20, 21, 'W', 'W', 11},
        {BlosumType::BLOSUM62_20, 21, 'A', '*', -4}, {BlosumType::BLOSUM62_20, 21, '*', '*', -4},
        {BlosumType::BLOSUM80_20, 21, '*', '*', -6}, {BlosumType::BLOSUM80_20, 21, 'Y', 'W', 2},
    };
    for (const Case &c : cases) {
        setHostBlosum(c.type);
        std::string name = std::to_string(static_cast<int>(c.type)) + " " + c.a + c.b;
        EXPECT_EQ(c.dim, hostBlosumDim) << name;
        EXPECT_EQ(c.dim * c.dim, hostBlosumDimSquared) << name;
        EXPECT_EQ(c.expected, score(c.a, c.b)) << name;
        for (int i = 0; i < c.dim; i++) {
            for (int j = 0; j < c.dim; j++) {
                ASSERT_EQ(hostBlosum[i * c.dim + j], hostBlosum[j * c.dim + i]) << name << " not symmetric";
            }
        }
    }
}

TEST(Blosum, SwitchingTo21KeepsTheTailAndBadValuesChangeNothing) {
    setHostBlosum(BlosumType::BLOSUM62);
    signed char before[625];
    std::memcpy(before, hostBlosum, 625);
    setHostBlosum(BlosumType::BLOSUM62_20);
    EXPECT_EQ(0, std::memcmp(before + 441, hostBlosum + 441, 625 - 441));
    std::memcpy(before, hostBlosum, 625);
    setHostBlosum(static_cast<BlosumType>(8));
    setHostBlosum(static_cast<BlosumType>(-1));
    EXPECT_EQ(0, std::memcmp(before, hostBlosum, 625));
    EXPECT_EQ(21, hostBlosumDim);
}
