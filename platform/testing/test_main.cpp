// The main of every test executable: each test process gets a fresh PAGEHOARD_HOME, so no test
// reads or writes the user's settings, and no two test processes share a registry.
#include <gtest/gtest.h>

#include "platform/testing/test_env.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pgh::testing::TempDir home;
    pgh::testing::ScopedEnv env("PAGEHOARD_HOME", home.path().c_str());
    return RUN_ALL_TESTS();
}
