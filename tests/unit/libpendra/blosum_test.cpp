// Host copy of the program-wide substitution matrix.
#include "blosum.h"

#include "GpuTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace trelvik;

namespace {
// Checks the substitution matrix that is selected for the host and copied to each listed device,
// by looking up known scores and comparing raw bytes. The host matrix and its dimension are
// globals, so a type has to be selected before anything is read. A 21 x 21 matrix replaces only
// the first 441 of the 625 bytes, so the tail depends on which matrix was selected earlier, and
// the tests select a 25 x 25 one first.
const std::string symbols25 = "ARNDCQEGHILKMFPSTWYVBJZX*";

// The first 20 letters have the same index in both sizes, but '*' is 24 in the 25-wide matrices
// and 20 in the 21-wide ones. With dimension 21, pass only those letters or '*': J, for example,
// would give 21 and leave its row.
int score(char a, char b) {
    const int dim = hostBlosumDim;
    size_t i = dim == 21 && a == '*' ? 20 : symbols25.find(a);
    size_t j = dim == 21 && b == '*' ? 20 : symbols25.find(b);
    return hostBlosum[i * dim + j];
}
} // namespace

TEST(GpuBlosumHost, EntriesOfEveryType) {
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
                // Fatal, so that one asymmetric matrix does not report hundreds of mismatches.
                ASSERT_EQ(hostBlosum[i * c.dim + j], hostBlosum[j * c.dim + i]) << name << " not symmetric";
            }
        }
    }
}

TEST(GpuBlosumHost, SwitchingTo21KeepsTheTailAndBadValuesChangeNothing) {
    setHostBlosum(BlosumType::BLOSUM62);
    signed char before[625];
    std::memcpy(before, hostBlosum, 625);
    setHostBlosum(BlosumType::BLOSUM62_20);
    EXPECT_EQ(0, std::memcmp(before + 441, hostBlosum + 441, 625 - 441));
    // Taken again because the switch has replaced the first 441 bytes; the calls below must leave
    // all 625 as they are now.
    std::memcpy(before, hostBlosum, 625);
    setHostBlosum(static_cast<BlosumType>(8));
    setHostBlosum(static_cast<BlosumType>(-1));
    EXPECT_EQ(0, std::memcmp(before, hostBlosum, 625));
    EXPECT_EQ(21, hostBlosumDim);
}

class GpuBlosum : public GpuTest {};

TEST_F(GpuBlosum, EveryDeviceGetsTheMatrixAndItsSizes) {
    useDevices(2);
    setHostBlosum(BlosumType::BLOSUM62);
    std::vector<int> devices{0, 1};
    // Puts a known 25 x 25 matrix on both devices, so that the tail left by the smaller one can be
    // compared later.
    setProgramWideBlosum(BlosumType::BLOSUM62, devices);
    expectKeepsCurrentDevice([&] { setProgramWideBlosum(BlosumType::BLOSUM62_20, devices); });
    signed char host21[441];
    std::memcpy(host21, hostBlosum, 441);
    for (int d : devices) {
        signed char matrix[625];
        int dim = 0, dimSquared = 0;
        readDeviceBlosum(d, matrix, &dim, &dimSquared);
        EXPECT_EQ(21, dim);
        EXPECT_EQ(441, dimSquared);
        EXPECT_EQ(0, std::memcmp(host21, matrix, 441)) << "device " << d;
        // Row 20, column 3 is '*' against D, at offset 423.
        EXPECT_EQ(-4, matrix[20 * 21 + 3]);
        // The tail of the earlier 25 x 25 matrix stays.
        EXPECT_EQ(0, std::memcmp(blosum62_25 + 441, matrix + 441, 625 - 441)) << "device " << d;
    }

    // No devices: only the host copy changes.
    setProgramWideBlosum(BlosumType::BLOSUM80, {});
    EXPECT_EQ(25, hostBlosumDim);
    signed char matrix[625];
    int dim = 0, dimSquared = 0;
    // The host has moved on to dimension 25, while device 1 must still report 21.
    readDeviceBlosum(1, matrix, &dim, &dimSquared);
    EXPECT_EQ(21, dim);
}
