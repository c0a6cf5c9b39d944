// The join's statistics over the whole target database, fitted when first
// used.
#include "result/JoinSettings.h"
#include "PieceJoinFixture.h"

#include <gtest/gtest.h>

using namespace piecejointest;

// The statistics fitted on first use are those fitted at once, and copies
// share one fit.
TEST(JoinEvaluer, LazyStatisticsAreTheEagerOnes) {
    Fixture f;
    const JoinEvaluer lazy(3000, &f.matrix, 5, 2);
    const JoinEvaluer copy = lazy;
    EXPECT_EQ(copy.get(), lazy.get());
    EXPECT_DOUBLE_EQ(lazy->getLambda(), f.evaluer.getLambda());
    EXPECT_DOUBLE_EQ(lazy->computeEvalue(300, 597), f.evaluer.computeEvalue(300, 597));
    const JoinEvaluer ready(&f.evaluer);
    EXPECT_EQ(ready.get(), &f.evaluer);
}
