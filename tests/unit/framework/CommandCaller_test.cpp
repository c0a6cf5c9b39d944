// Nesting depth of workflow processes from QUELMO_CALL_DEPTH.
#include <cstdlib>
#include <gtest/gtest.h>

#include "CommandCaller.h"

namespace {
TEST(CommandCaller, CallDepthFromEnvironment) {
    struct Case {
        const char *value;
        int depth;
    };
    const Case cases[] = {{"0", 1}, {"2", 3}, {" 4x", 5}, {"-1", 0}, {"+3", 4}};
    for (const Case &c : cases) {
        setenv("QUELMO_CALL_DEPTH", c.value, 1);
        EXPECT_EQ(CommandCaller::getCallDepth(), c.depth) << c.value;
    }
    unsetenv("QUELMO_CALL_DEPTH");
    EXPECT_EQ(CommandCaller::getCallDepth(), 0);
}

TEST(CommandCaller, NonNumericDepthIsFatal) {
    for (const char *value : {"abc", "", "99999999999999999999"}) {
        setenv("QUELMO_CALL_DEPTH", value, 1);
        EXPECT_EXIT(CommandCaller::getCallDepth(), ::testing::ExitedWithCode(1),
                    "Invalid non-numeric value for environment variable QUELMO_CALL_DEPTH!");
    }
    unsetenv("QUELMO_CALL_DEPTH");
}
} // namespace
