/*
 * Passes whenever it builds, links and runs; it asserts nothing itself.
 */
#include <gtest/gtest.h>
#include <embedded_data.h>

TEST(Build, LinksEmbeddedData) { SUCCEED(); }
