// The main of every test executable. No test reads or writes the user's settings, and no test
// sees what another test of the same process left in PAGEHOARD_HOME (the registry hives live
// there): each test suite gets a fresh home, where its SetUpTestSuite registers what all its
// tests share, and each test runs in a fresh copy of that home. So a test runs alike when CTest
// gives it a process of its own and when the whole executable runs as one process.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/testing/test_env.h"

namespace {

namespace fs = std::filesystem;
using pgh::testing::ScopedEnv;
using pgh::testing::TempDir;

class FreshHomes : public ::testing::EmptyTestEventListener {
  public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override {
        suite_home_ = std::make_unique<TempDir>();
        suite_env_ = std::make_unique<ScopedEnv>("PAGEHOARD_HOME", suite_home_->path().c_str());
    }
    void OnTestStart(const ::testing::TestInfo&) override {
        test_home_ = std::make_unique<TempDir>();
        std::error_code ec;
        fs::copy(suite_home_->path(), test_home_->path(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        test_env_ = std::make_unique<ScopedEnv>("PAGEHOARD_HOME", test_home_->path().c_str());
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        test_env_.reset();
        test_home_.reset();
    }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override {
        suite_env_.reset();
        suite_home_.reset();
    }

  private:
    std::unique_ptr<TempDir> suite_home_, test_home_;
    std::unique_ptr<ScopedEnv> suite_env_, test_env_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TempDir home;  // for what runs outside any test suite
    ScopedEnv env("PAGEHOARD_HOME", home.path().c_str());
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomes);
    return RUN_ALL_TESTS();
}
