// Shared by the registry tests: puts the one option registry back to its
// defaults, with no option marked as given, before every test.
#ifndef QUELMO_TEST_REGISTRY_FIXTURE_H
#define QUELMO_TEST_REGISTRY_FIXTURE_H

#include <gtest/gtest.h>

#include "Command.h"
#include "Debug.h"
#include "Parameters.h"

inline Parameters &freshRegistry() {
    Parameters &par = Parameters::getInstance();
    par.setDefaults();
    for (QuelmoParameter *option : par.allOptions()) {
        option->wasSet = false;
    }
    par.positionalArgs.clear();
    Debug::setDebugLevel(Debug::INFO);
    return par;
}

inline const Command &commandNamed(const char *name) {
    if (commands.empty()) {
        registerCommands(&baseCommands);
    }
    const Command *command = getCommandByName(name);
    EXPECT_NE(command, nullptr) << name;
    return *command;
}

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        par = &freshRegistry();
    }
    Parameters *par = nullptr;
};

#endif
