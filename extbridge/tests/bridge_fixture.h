#pragma once
// What the bridge's tests share: a private temporary folder of the test's own, the stand-in
// import server registered under the real server's name, and the calls it recorded.

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/files/paths.h"
#include "platform/testing/test_env.h"

namespace pgh::testing {

struct TImportCall {
    bool Doc = false, Range = false;
    std::string Src, Url, Title;
};

class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegisterModule(PGH_FAKE_IMPORT_SERVER), S_OK);
        folder_ = PrivateTempDir();
        ASSERT_FALSE(folder_.empty());
    }

    // The calls the stand-in import server received, in order.
    std::vector<TImportCall> Calls() const {
        std::vector<TImportCall> calls;
        std::error_code ec;
        if (!std::filesystem::exists(log_, ec)) return calls;
        std::istringstream in(ReadFile(log_));
        std::string line;
        while (std::getline(in, line)) {
            TImportCall c;
            c.Doc = line.find("doc=1") != std::string::npos;
            c.Range = line.find("range=1") != std::string::npos;
            for (std::string* field : {&c.Src, &c.Url, &c.Title}) {
                std::size_t size = 0;
                in >> size;
                in.get();
                field->resize(size);
                in.read(field->data(), static_cast<std::streamsize>(size));
                in.get();
            }
            calls.push_back(c);
        }
        return calls;
    }

    static bool Exists(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    TempDir runtime_;
    ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
    std::string log_ = runtime_.file("import-calls");
    ScopedEnv log_env_{"PGH_FAKE_IMPORT_LOG", log_.c_str()};
    ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    std::string folder_;  // the private temporary folder
};

}  // namespace pgh::testing
