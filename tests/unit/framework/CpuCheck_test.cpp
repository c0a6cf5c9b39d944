/*
 * Checks that CpuCheck::firstMissingFeature returns null when the probe accepts every feature, and
 * otherwise returns the name of the one that the probe refuses through the shared variable
 * `denied`.
 */
#include "CpuCheck.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {
const char *denied = nullptr;
bool hasAllBut(const char *feature) {
    return denied == nullptr || strcmp(feature, denied) != 0;
}
} // namespace

TEST(CpuCheckTest, cpuWithEveryFeaturePasses) {
    denied = nullptr;
    EXPECT_EQ(CpuCheck::firstMissingFeature(hasAllBut), nullptr);
}

TEST(CpuCheckTest, cpuWithoutOneFeatureNamesIt) {
    for (const char *feature : {"avx2", "fma", "bmi2", "avx"}) {
        denied = feature;
        const char *missing = CpuCheck::firstMissingFeature(hasAllBut);
        ASSERT_NE(missing, nullptr) << feature;
        EXPECT_STREQ(missing, feature);
    }
}
