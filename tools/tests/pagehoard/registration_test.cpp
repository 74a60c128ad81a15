// The program finds the library data service on a machine where it is not registered, or where
// its registration names a module that is gone.
#include <gtest/gtest.h>

#include <filesystem>

#include "dataservice/interface/data_provider_server.h"
#include "platform/com/server_registration.h"
#include "tools/tests/pagehoard/pagehoard_run.h"

namespace pgh::testing {
namespace {

TEST(PagehoardRegistrationTest, TheModuleBesideTheProgramReplacesAMissingOrStaleRegistration) {
    TempDir dir;
    ScopedEnv home("PAGEHOARD_HOME", dir.file("home").c_str());
    const std::string beside = (std::filesystem::path(PAGEHOARD_PROGRAM).parent_path() / ".." /
                                "lib" / "PghDataProvider.so")
                                   .lexically_normal()
                                   .string();
    ASSERT_FALSE(InprocServerPath(CLASS_PghDataProviderServer));
    TRun run = Pagehoard({"new", dir.file("a.pgl")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(InprocServerPath(CLASS_PghDataProviderServer), beside);

    ASSERT_EQ(RegisterClassServer({CLASS_PghDataProviderServer, kPghDataProviderProgId, "gone",
                                   dir.file("gone/PghDataProvider.so"), ""}),
              S_OK);
    run = Pagehoard({"info", dir.file("a.pgl")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(InprocServerPath(CLASS_PghDataProviderServer), beside);
}

}  // namespace
}  // namespace pgh::testing
