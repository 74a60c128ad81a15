/*
 * Checks how the home folder is chosen: first the program's own home variable, then a subfolder of
 * XDG_CONFIG_HOME, then .config under HOME. It also checks that the private temporary folder is
 * created with mode 0700 under XDG_RUNTIME_DIR and is refused once others may write to it.
 */
#include "platform/files/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/testing/test_env.h"

namespace pgh {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(PathsTest, HomeFollowsEnvironmentInOrder) {
    ScopedEnv home("HOME", "/home/u");
    {
        ScopedEnv ph("PAGEHOARD_HOME", "/x/ph");
        EXPECT_EQ(PagehoardHome(), "/x/ph");
    }
    // ScopedEnv with nullptr is used here to remove the variable for the rest of the test, so the
    // next level of the order is reached.
    ScopedEnv ph("PAGEHOARD_HOME", nullptr);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/x/cfg");
        EXPECT_EQ(PagehoardHome(), "/x/cfg/pagehoard");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(PagehoardHome(), "/home/u/.config/pagehoard");
}

TEST(PathsTest, PrivateTempDirIsCreatedClosedAndRefusedWhenOpen) {
    TempDir root;
    ScopedEnv runtime("XDG_RUNTIME_DIR", root.path().c_str());
    std::string dir = PrivateTempDir();
    ASSERT_EQ(dir, root.path() + "/pagehoard");
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder that others may write to is not ours to use.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    // An empty string is the refusal; the folder is not repaired.
    EXPECT_EQ(PrivateTempDir(), "");
}

}  // namespace
}  // namespace pgh
