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
    // The depth is the inherited number plus one. Leading blanks and trailing characters are
    // accepted, so " 4x" is read as 4 and gives 5.
    const Case cases[] = {{"0", 1}, {"2", 3}, {" 4x", 5}, {"-1", 0}, {"+3", 4}};
    for (const Case &c : cases) {
        setenv("QUELMO_CALL_DEPTH", c.value, 1);
        EXPECT_EQ(CommandCaller::getCallDepth(), c.depth) << c.value;
    }
    // The environment belongs to the whole process, so each test removes the variable for the
    // tests after it.
    unsetenv("QUELMO_CALL_DEPTH");
    EXPECT_EQ(CommandCaller::getCallDepth(), 0);
}

TEST(CommandCaller, NonNumericDepthIsFatal) {
    // No digits, no text at all, and a number beyond the 64-bit range.
    for (const char *value : {"abc", "", "99999999999999999999"}) {
        setenv("QUELMO_CALL_DEPTH", value, 1);
        // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run.
        EXPECT_EXIT(CommandCaller::getCallDepth(), ::testing::ExitedWithCode(1),
                    "Invalid non-numeric value for environment variable QUELMO_CALL_DEPTH!");
    }
    unsetenv("QUELMO_CALL_DEPTH");
}
TEST(CommandCaller, ExportsTheDepthOfThisProcess) {
    struct Case {
        const char *inherited;
        const char *exported;
    };
    const Case cases[] = {{nullptr, "0"}, {"4", "5"}, {" 7", "8"}};
    for (const Case &c : cases) {
        if (c.inherited == nullptr) {
            unsetenv("QUELMO_CALL_DEPTH");
        } else {
            setenv("QUELMO_CALL_DEPTH", c.inherited, 1);
        }
        // Constructing the caller is what exports the depth.
        CommandCaller caller;
        EXPECT_STREQ(getenv("QUELMO_CALL_DEPTH"), c.exported) << (c.inherited ? c.inherited : "unset");
    }
    unsetenv("QUELMO_CALL_DEPTH");
}

TEST(CommandCaller, SwitchesAreTrueOrRemoved) {
    CommandCaller caller;
    caller.addSwitch("QUELMO_TEST_SWITCH", true);
    EXPECT_STREQ(getenv("QUELMO_TEST_SWITCH"), "TRUE");
    // Switching off removes the variable instead of setting another value.
    caller.addSwitch("QUELMO_TEST_SWITCH", false);
    EXPECT_EQ(getenv("QUELMO_TEST_SWITCH"), nullptr);
    unsetenv("QUELMO_CALL_DEPTH");
}
} // namespace
