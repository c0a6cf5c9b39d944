// Composition-bias corrections: window bounds, the expected-score term, in-place
// updates and saturation instead of wrapping.
#include "MatrixTestUtil.h"
#include "SubstitutionMatrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class CompositionBiasTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { matrix = new SubstitutionMatrix(testutil::blosum62().c_str(), 2.0f, 0.0f); }
    static void TearDownTestSuite() { delete matrix; }
    static SubstitutionMatrix *matrix;

    // Straightforward double-precision reference of the local correction.
    static double reference(const std::vector<unsigned char> &codes, int j, float scale) {
        const int length = static_cast<int>(codes.size());
        const int start = std::max(0, j - 20), end = std::min(length, j + 20);
        double sum = 0;
        for (int k = start; k < end; ++k) {
            if (k != j) sum += matrix->scoreMatrix[codes[j]][codes[k]];
        }
        double expected = 0;
        for (int b = 0; b < matrix->alphabetSize; ++b) {
            expected += matrix->scoreMatrix[codes[j]][b] * matrix->backgroundProbabilities[b];
        }
        return scale * (expected - sum / (end - start));
    }
};
SubstitutionMatrix *CompositionBiasTest::matrix = nullptr;

TEST_F(CompositionBiasTest, LocalCorrectionMatchesReference) {
    for (int length : {1, 2, 21, 40, 41, 100}) {
        SCOPED_TRACE(length);
        std::vector<unsigned char> codes(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i)
            codes[i] = static_cast<unsigned char>((i * 7 + 3) % 20);
        std::vector<float> corr(static_cast<size_t>(length));
        SubstitutionMatrix::calcLocalAaBiasCorrection(matrix, codes.data(), length, corr.data(), 0.75f);
        for (int j = 0; j < length; ++j) {
            EXPECT_NEAR(reference(codes, j, 0.75f), corr[j], 1e-4) << j;
        }
        SubstitutionMatrix::calcLocalAaBiasCorrection(matrix, codes.data(), length, corr.data(), 0.0f);
        for (int j = 0; j < length; ++j)
            EXPECT_EQ(0.0f, corr[j]);
    }
    // Codes beyond the alphabet are read as X instead of indexing past the rows.
    std::vector<unsigned char> bad = {0, 255, 1};
    std::vector<unsigned char> asX = {0, 20, 1};
    std::vector<float> a(3), b(3);
    SubstitutionMatrix::calcLocalAaBiasCorrection(matrix, bad.data(), 3, a.data(), 1.0f);
    SubstitutionMatrix::calcLocalAaBiasCorrection(matrix, asX.data(), 3, b.data(), 1.0f);
    EXPECT_EQ(a, b);
}

TEST_F(CompositionBiasTest, GlobalCorrectionInPlaceAndSaturating) {
    const int length = 3;
    // A column equal to its null score everywhere is left unchanged.
    std::vector<char> flat(20 * length, 2);
    std::vector<float> nullScores(length);
    SubstitutionMatrix::calcGlobalAaBiasCorrection(matrix, flat.data(), nullScores.data(), 20, length);
    double expectedNull = 0;
    for (int a = 0; a < 20; ++a)
        expectedNull += 2 * matrix->backgroundProbabilities[a];
    EXPECT_NEAR(expectedNull, nullScores[0], 1e-5);

    // Neighbours whose letter 0 lies far below their own null score push letter 0 of
    // the middle row past 127: it saturates instead of wrapping to a small value.
    std::vector<char> profile(20 * length, 127);
    profile[0] = -128;
    profile[40] = -128;
    profile[20] = 120;
    SubstitutionMatrix::calcGlobalAaBiasCorrection(matrix, profile.data(), nullScores.data(), 20, length);
    EXPECT_EQ(127, static_cast<signed char>(profile[20]));

    std::vector<char> low(20 * length, -128);
    low[0] = 127;
    low[40] = 127;
    low[20] = -120;
    SubstitutionMatrix::calcGlobalAaBiasCorrection(matrix, low.data(), nullScores.data(), 20, length);
    EXPECT_EQ(-128, static_cast<signed char>(low[20]));
}

TEST_F(CompositionBiasTest, ProfileRowCorrection) {
    const int length = 2;
    const size_t stride = 32;
    std::vector<int16_t> rows(stride * length, 0);
    rows[0] = 10;
    rows[stride] = 30;
    // mean 20; row 0: corr = 30 - 20 = 10, w = 2 -> 10 - 5 = 5; row 1 sees the new row 0:
    // corr = 5 - 20 = -15 -> 30 + 7.5 = 37 (truncated).
    SubstitutionMatrix::calcProfileProfileLocalAaBiasCorrection(rows.data(), stride, length, 20);
    EXPECT_EQ(5, rows[0]);
    EXPECT_EQ(37, rows[stride]);
    std::vector<int16_t> big(stride * length, 0);
    big[0] = -32768;
    big[stride] = 32767;
    SubstitutionMatrix::calcProfileProfileLocalAaBiasCorrection(big.data(), stride, length, 1);
    EXPECT_EQ(32767, big[stride]);
}

} // namespace
