// Files that are not sound libraries, and one library written by two processes at once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dataservice/tests/library_helpers.h"
#include "dataservice/tests/service_fixture.h"
#include "engine/components/database_check.h"
#include "engine/components/udb_database.h"

namespace pgh::testing {
namespace {

using I4 = std::int32_t;

// Every read a caller makes first: a clear failure or an initial result, never a crash.
void ReadEverything(IPghDataProviderServer* s) {
    TInfo<TPghLibraryInfo> lib;
    s->GetLibraryInfo(lib.Out());
    Variant ids;
    s->GetCategoryResources(0, 1, ids.Out());
    s->GetCategoryResources(0, 0, ids.Out());
    TInfo<TPghArticleInfo> art;
    s->GetArticleInfo(1, art.Out());
    BSTR content = nullptr;
    if (SUCCEEDED(s->GetArticleContent(1, &content))) SysFreeString(content);
}

TEST(DamagedFileTest, ForeignAndDamagedFilesGiveFalseOrClearErrors) {
    RegisterDataProvider();
    TempDir dir;
    const std::string good = dir.file("good.pgl");
    CreateLibraryFile(good);
    {
        ComPtr<IPghDataProviderServer> s = NewService();
        ASSERT_TRUE(Connect(s.Get(), good));
        I4 art = AddArticle(s.Get(), "an article", 0, std::string(5000, 'z'));
        AddAttachment(s.Get(), art, "a.bin", std::string(3000, 'q'));
        s->DisConnect();
    }
    const std::string bytes = ReadFile(good);

    std::mt19937 random(7);
    std::string noise(bytes.size(), '\0');
    for (char& c : noise) c = char(random());
    std::string flipped = bytes;
    for (std::size_t at = 4096; at < flipped.size(); at += 997) flipped[at] ^= 0x5A;

    struct Case {
        const char* what;
        std::string content;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"truncated to a page", bytes.substr(0, 4096)},
        {"truncated in the middle", bytes.substr(0, bytes.size() / 2)},
        {"random bytes", noise},
        {"bytes flipped through the file", flipped},
        {"a text file", "<html>not a library</html>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string(c.what) + ".pgl");
        WriteFile(path, c.content);
        ComPtr<IPghDataProviderServer> s = NewService();
        if (Connect(s.Get(), path)) ReadEverything(s.Get());
        s->DisConnect();
        // The object is still usable for another file.
        EXPECT_TRUE(Connect(s.Get(), good));
        TInfo<TPghLibraryInfo> lib;
        EXPECT_EQ(s->GetLibraryInfo(lib.Out()), S_OK);
        EXPECT_EQ(BstrToUtf8(lib->Name), "good");
        s->DisConnect();
    }

    // An engine database without the library's tables: it opens, and reads fail clearly.
    const std::string bare = dir.file("bare.pgl");
    {
        TUdbDataBase db;
        db.SetDataBaseName(bare);
        db.CreateDatabase();
    }
    ComPtr<IPghDataProviderServer> s = NewService();
    ASSERT_TRUE(Connect(s.Get(), bare));
    TInfo<TPghLibraryInfo> lib;
    HRESULT hr = s->GetLibraryInfo(lib.Out());
    ASSERT_TRUE(FAILED(hr));
    try {
        ComCheck(hr);
    } catch (const ComError& e) {
        EXPECT_NE(std::string(e.what()).find("PghLib"), std::string::npos) << e.what();
    }
    Bstr missing = Bstr::FromUtf8(dir.file("no such file.pgl"));
    VARIANT_BOOL ok = VARIANT_TRUE;
    ASSERT_EQ(s->Connect(missing.Get(), VARIANT_FALSE, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
}

// Adds `count` articles and writes the IDs the service reported, one a line.
int AddArticlesInChild(const std::string& path, int count, const std::string& ids_file) {
    ComPtr<IPghDataProviderServer> s = NewService();
    if (!Connect(s.Get(), path)) return 2;
    std::ofstream out(ids_file);
    for (int i = 0; i < count; ++i) {
        I4 id = AddArticle(s.Get(), "article " + std::to_string(getpid()) + "/" + std::to_string(i),
                           0, "<p>" + std::to_string(i) + "</p>");
        if (id <= 0) return 3;
        out << id << '\n';
    }
    s->DisConnect();
    return out.good() ? 0 : 4;
}

TEST(SharedFileTest, TwoProcessesAddingAtOnceGetDistinctReadableIds) {
    RegisterDataProvider();
    TempDir dir;
    const std::string path = dir.file("shared.pgl");
    CreateLibraryFile(path);
    constexpr int kEach = 500;
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const std::string ids_file = dir.file("ids" + std::to_string(child));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int status = 99;
            try {
                status = AddArticlesInChild(path, kEach, ids_file);
            } catch (...) {
            }
            _exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    std::set<I4> reported;
    for (int child = 0; child < 2; ++child) {
        std::istringstream lines(ReadFile(dir.file("ids" + std::to_string(child))));
        for (I4 id; lines >> id;) EXPECT_TRUE(reported.insert(id).second) << "ID " << id << " twice";
    }
    EXPECT_EQ(reported.size(), std::size_t(2 * kEach));

    ComPtr<IPghDataProviderServer> s = NewService();
    ASSERT_TRUE(Connect(s.Get(), path));
    std::vector<I4> top = CategoryChildren(s.Get(), 0, 0);
    EXPECT_EQ(std::set<I4>(top.begin(), top.end()), reported);
    for (I4 id : reported) {
        TInfo<TPghArticleInfo> info;
        ASSERT_EQ(s->GetArticleInfo(id, info.Out()), S_OK);
        ASSERT_EQ(BstrToUtf8(info->Name).rfind("article ", 0), 0u) << id;
    }
    s->DisConnect();
    EXPECT_EQ(CheckDatabaseFile(path), std::vector<std::string>{});
}

}  // namespace
}  // namespace pgh::testing
