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
    // Every HRESULT here is ignored, because on a damaged file any answer will do; only a crash or
    // a hang fails the test.
    TInfo<TPghLibraryInfo> lib;
    s->GetLibraryInfo(lib.Out());
    Variant ids;
    // Type 1 asks for the categories at category 0, and type 0 asks for the articles there.
    s->GetCategoryResources(0, 1, ids.Out());
    s->GetCategoryResources(0, 0, ids.Out());
    TInfo<TPghArticleInfo> art;
    s->GetArticleInfo(1, art.Out());
    BSTR content = nullptr;
    // The string is freed only on success, since a failed call need not have written the out
    // value.
    if (SUCCEEDED(s->GetArticleContent(1, &content))) SysFreeString(content);
}

TEST(DamagedFileTest, ForeignAndDamagedFilesGiveFalseOrClearErrors) {
    RegisterDataProvider();
    TempDir dir;
    const std::string good = dir.file("good.pgl");
    // A 5000-byte article and a 3000-byte attachment make the file span several pages, which gives
    // the truncation and flipping cases below something to cut into.
    CreateLibraryDatabase(good, "");
    {
        ComPtr<IPghDataProviderServer> s = NewService();
        ASSERT_TRUE(Connect(s.Get(), good));
        I4 art = AddArticle(s.Get(), "an article", 0, std::string(5000, 'z'));
        AddAttachment(s.Get(), art, "a.bin", std::string(3000, 'q'));
        s->DisConnect();
    }
    const std::string bytes = ReadFile(good);

    // A fixed seed makes the noise the same on every run, so a failure can be replayed.
    std::mt19937 random(7);
    std::string noise(bytes.size(), '\0');
    for (char& c : noise) c = char(random());
    std::string flipped = bytes;
    // The first 4096 bytes stay intact so the file may still open; after that, one byte in every
    // 997 is XORed with 0x5A, at offsets 4096, 5093, 6090 and so on.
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
        // Connect may accept or refuse the file, and either is fine; the reads are tried only when
        // it accepts.
        if (Connect(s.Get(), path)) ReadEverything(s.Get());
        s->DisConnect();
        // The object is still usable for another file.
        EXPECT_TRUE(Connect(s.Get(), good));
        TInfo<TPghLibraryInfo> lib;
        EXPECT_EQ(s->GetLibraryInfo(lib.Out()), S_OK);
        // The name "good", the base of the sound file's name, shows that nothing from the damaged
        // file lingered in the object.
        EXPECT_EQ(BstrToUtf8(lib->Name), "good");
        s->DisConnect();
    }

    // An engine database without the library's tables: it opens, and reads fail clearly.
    const std::string bare = dir.file("bare.pgl");
    {
        // Creating the database straight through the engine gives a valid file with none of the
        // library's tables.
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
        // ComCheck turns the failed HRESULT into a ComError, whose message must name the missing
        // PghLib table.
        ComCheck(hr);
    } catch (const ComError& e) {
        EXPECT_NE(std::string(e.what()).find("PghLib"), std::string::npos) << e.what();
    }
    Bstr missing = Bstr::FromUtf8(dir.file("no such file.pgl"));
    VARIANT_BOOL ok = VARIANT_TRUE;
    // A missing file is not an error of the call: it answers S_OK and reports the failure through
    // the out flag. The flag starts as VARIANT_TRUE, so a write of VARIANT_FALSE can be seen.
    ASSERT_EQ(s->Connect(missing.Get(), VARIANT_FALSE, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
}

// Runs body(0) and body(1) in two child processes at once and expects both to exit with 0.
template <class F>
void RunTwoChildren(F&& body) {
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        // Both children are forked before either is waited for, so their bodies run at the same
        // time on the one file.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // 99 is the status when body throws, kept apart from the small codes the bodies
            // return.
            int status = 99;
            try {
                status = body(child);
            } catch (...) {
            }
            // _exit ends the child without running exit handlers or static destructors copied from
            // the parent, so the child never runs the test framework's teardown; its exit status
            // is all the parent sees.
            _exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        // Each child is reaped by its own pid. A child that was killed fails WIFEXITED, and a
        // nonzero code names the step of the body that failed.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Adds `count` articles and writes the IDs the service reported, one a line.
int AddArticlesInChild(const std::string& path, int count, const std::string& ids_file) {
    ComPtr<IPghDataProviderServer> s = NewService();
    // Codes 2, 3 and 4 tell apart a failed connect, a refused add and a failed write of the ID
    // file when the parent checks the status.
    if (!Connect(s.Get(), path)) return 2;
    std::ofstream out(ids_file);
    for (int i = 0; i < count; ++i) {
        // The process id in the name keeps the two children's names apart, and every name starts
        // with "article ", which the parent checks later.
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
    CreateLibraryDatabase(path, "");
    constexpr int kEach = 500;
    RunTwoChildren([&](int child) {
        return AddArticlesInChild(path, kEach, dir.file("ids" + std::to_string(child)));
    });
    // The set catches an ID reported by both children, since insert answers false for a repeat.
    std::set<I4> reported;
    for (int child = 0; child < 2; ++child) {
        std::istringstream lines(ReadFile(dir.file("ids" + std::to_string(child))));
        for (I4 id; lines >> id;)
            EXPECT_TRUE(reported.insert(id).second) << "ID " << id << " twice";
    }
    // 2 * 500 = 1000 distinct IDs, so no child lost a line and no ID was handed out twice.
    EXPECT_EQ(reported.size(), std::size_t(2 * kEach));

    ComPtr<IPghDataProviderServer> s = NewService();
    ASSERT_TRUE(Connect(s.Get(), path));
    std::vector<I4> top = CategoryChildren(s.Get(), 0, 0);
    // Every reported ID must be a top-level article, and no other article may be there.
    EXPECT_EQ(std::set<I4>(top.begin(), top.end()), reported);
    for (I4 id : reported) {
        TInfo<TPghArticleInfo> info;
        ASSERT_EQ(s->GetArticleInfo(id, info.Out()), S_OK);
        // rfind from position 0 matches only at the start, so this checks the "article " prefix.
        ASSERT_EQ(BstrToUtf8(info->Name).rfind("article ", 0), 0u) << id;
    }
    s->DisConnect();
    // An empty list of findings means the writes made at the same time left the file consistent.
    EXPECT_EQ(CheckDatabaseFile(path), std::vector<std::string>{});
}

// The bytes of attachment k of article i added by child `tag`: their length varies from under a
// page to several pages, so records and blob chains of both processes interleave in the file.
std::string AttachmentBytes(int tag, int i, int k) {
    // For example, tag 0, i 0 and k 2 give 300 + 2026 = 2326 bytes; lengths range from 300 to
    // 9299.
    const std::size_t length = 300 + std::size_t((i * 7 + k * 1013) % 9000);
    // The fill letter depends on tag, i and k, so neighbouring attachments hold different bytes.
    std::string bytes(length, char('a' + (tag * 5 + i + k) % 26));
    bytes.replace(0, 0, std::to_string(tag) + "/" + std::to_string(i) + "/" + std::to_string(k));
    // The "tag/i/k" key is inserted at the front and the string is cut back to length, so each
    // attachment starts with its own key and keeps its computed size; at least 300 bytes leave
    // room for the key.
    return bytes.substr(0, length);
}

// An add that the other process's lock made the service cancel (it answers 0) is tried again.
template <class F>
I4 AddWithRetries(F&& add) {
    // At most 50 attempts, with waits cycling from 1 to 7 ms; if every attempt answers 0, the
    // waits add up to 197 ms.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (I4 id = add(); id > 0) return id;
        usleep(useconds_t(1000 * (1 + attempt % 7)));
    }
    return 0;
}

// Adds `count` articles with three attachments each; writes "article attachment..." lines.
int AddArticlesWithAttachmentsInChild(const std::string& path, int tag, int count,
                                      const std::string& ids_file) {
    ComPtr<IPghDataProviderServer> s = NewService();
    if (!Connect(s.Get(), path)) return 2;
    std::ofstream out(ids_file);
    for (int i = 0; i < count; ++i) {
        const std::string name = "page " + std::to_string(tag) + "/" + std::to_string(i);
        // By operator precedence this is 100 + (i * 37 % 3000) letters: i = 99 gives 3663 % 3000 =
        // 663, so 763 letters.
        const std::string html = "<p>" + std::string(std::size_t(100 + i * 37 % 3000), 'p');
        I4 article = AddWithRetries([&] { return AddArticle(s.Get(), name, 0, html); });
        if (article <= 0) return 3;
        // Each line holds the article ID and then its three attachment IDs, the layout the parent
        // reads back.
        out << article;
        for (int k = 0; k < 3; ++k) {
            I4 id = AddWithRetries([&] {
                // The names file0 to file2 differ within an article, so an answer of 0 here is not
                // a duplicate-name refusal.
                return AddAttachment(s.Get(), article, "file" + std::to_string(k),
                                     AttachmentBytes(tag, i, k));
            });
            if (id <= 0) return 4;
            out << ' ' << id;
        }
        out << '\n';
    }
    s->DisConnect();
    return out.good() ? 0 : 5;
}

TEST(SharedFileTest, TwoProcessesAddingArticlesWithAttachmentsLoseNone) {
    RegisterDataProvider();
    TempDir dir;
    const std::string path = dir.file("shared.pgl");
    CreateLibraryDatabase(path, "");
    constexpr int kEach = 100;
    RunTwoChildren([&](int child) {
        return AddArticlesWithAttachmentsInChild(path, child, kEach,
                                                 dir.file("ids" + std::to_string(child)));
    });

    ComPtr<IPghDataProviderServer> s = NewService();
    ASSERT_TRUE(Connect(s.Get(), path));
    Variant all;
    // Type 2 lists every attachment in the file: 2 * 3 * 100 = 600.
    ComCheck(s->GetAllResources(2, all.Out()));
    EXPECT_EQ(VariantToIdList(all).value_or(std::vector<I4>{}).size(), std::size_t(2 * 3 * kEach));
    for (int child = 0; child < 2; ++child) {
        std::istringstream lines(ReadFile(dir.file("ids" + std::to_string(child))));
        int i = 0;
        // i counts lines, so AttachmentBytes(child, i, k) rebuilds the bytes this child wrote for
        // that article; the child index was passed as the tag.
        for (I4 article, a0, a1, a2; lines >> article >> a0 >> a1 >> a2; ++i) {
            const I4 attachments[] = {a0, a1, a2};
            Variant listed;
            ComCheck(s->GetArticleResources(article, 2, listed.Out()));
            std::vector<I4> held = VariantToIdList(listed).value_or(std::vector<I4>{});
            // After sorting, the comparison with the IDs in the line's order holds because each
            // attachment of an article got a larger ID than the one before.
            std::sort(held.begin(), held.end());
            EXPECT_EQ(held, (std::vector<I4>{a0, a1, a2})) << "article " << article;
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE("child " + std::to_string(child) + ", article " +
                             std::to_string(article) + ", attachment " +
                             std::to_string(attachments[k]));
                TInfo<TPghAttachmentInfo> info;
                ASSERT_EQ(s->GetAttachmentInfo(attachments[k], info.Out()), S_OK);
                // Each attachment must name the article of its own line as its parent.
                EXPECT_EQ(I4(info->ParentID), article);
                Variant content;
                ASSERT_EQ(s->GetAttachmentContent(attachments[k], content.Out()), S_OK);
                EXPECT_EQ(VariantToBytes(content), AttachmentBytes(child, i, k));
            }
        }
        // An ID file cut short, for example by a failed child, shows as fewer than 100 lines.
        EXPECT_EQ(i, kEach);
    }
    s->DisConnect();
    EXPECT_EQ(CheckDatabaseFile(path), std::vector<std::string>{});
}

}  // namespace
}  // namespace pgh::testing
