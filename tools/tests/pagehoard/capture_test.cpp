// pagehoard capture and downloads through the built program, against a loopback web server
// that serves the shared corpus's sites and pages made by the tests.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "downloader/tests/fixtures/loopback_server.h"
#include "platform/testing/test_bus.h"
#include "platform/text/code_page.h"
#include "tools/tests/pagehoard/pagehoard_run.h"

namespace pgh::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The corpus comes from PAGEHOARD_CORPUS_DIR when that is set. Otherwise it is taken relative to
// the source folder.
std::string CorpusDir() {
    const char* env = std::getenv("PAGEHOARD_CORPUS_DIR");
    return env ? env : SourceDir() + "/../shared/corpus";
}

// The values of the src and href attributes of the article's img, link and script tags.
std::vector<std::string> References(const std::string& html) {
    // The search works in two passes. First it finds whole img, link and script tags; then it
    // finds src and href only inside each tag, so hrefs of other tags are not counted. Matching
    // ignores case, only quoted values match, and group 2 is the value without quotes: for
    // example, <img src="a/logo.png"> gives a/logo.png.
    static const std::regex tag(R"(<(img|link|script)\b[^>]*>)", std::regex::icase);
    static const std::regex attribute(R"(\b(src|href)=["']([^"']*)["'])", std::regex::icase);
    std::vector<std::string> refs;
    for (std::sregex_iterator t(html.begin(), html.end(), tag), end; t != end; ++t) {
        const std::string text = t->str();
        for (std::sregex_iterator a(text.begin(), text.end(), attribute); a != end; ++a)
            refs.push_back((*a)[2]);
    }
    return refs;
}

// Each test gets a library with category /News, an empty temporary site folder, and a loopback
// server rooted at the parent of the corpus folder.
class CaptureTest : public PagehoardTest {
  protected:
    void SetUp() override {
        PagehoardTest::SetUp();
        // An empty base address means the server did not start. Stopping here keeps that failure
        // from looking like a capture error.
        ASSERT_FALSE(server_.Base().empty()) << "the loopback server did not start";
        Ok({"mkdir", lib_, "/News"});
    }

    // Every reference of the article resolves through its address to an attachment holding
    // the bytes of the file Expected names for it.
    void ExpectReferencesResolve(const std::string& article_id,
                                 const std::map<std::string, std::string>& expected) {
        // Only references that are keys of expected are checked, and the others are skipped. Each
        // one is added to the article's address, so the attachment is found by the same relative
        // name the page uses.
        const std::string html = Ok({"cat", lib_, "pagehoard://Work.pgl/Article=" + article_id});
        std::set<std::string> seen;
        for (const std::string& ref : References(html)) {
            auto file = expected.find(ref);
            if (file == expected.end()) continue;
            seen.insert(ref);
            EXPECT_EQ(Ok({"cat", lib_, "pagehoard://Work.pgl/Article=" + article_id + "/" + ref}),
                      ReadFile(file->second))
                << ref;
        }
        // seen is a set, so a name referenced twice counts once. A mismatch means some expected
        // file was never referenced by the stored page.
        EXPECT_EQ(seen.size(), expected.size()) << html.substr(0, 2000);
    }

    TempDir site_;
    // Paths under /site/ in the tests' addresses map onto this root. That is why corpus pages are
    // addressed as /site/corpus/sites/....
    TLoopbackServer server_{fs::path(CorpusDir()).parent_path().string()};
};

TEST_F(CaptureTest, EveryReferencedFileOfACorpusPageArrivesByteForByteAndResolves) {
    const std::string sites = CorpusDir() + "/sites/";
    // Without a corpus checkout the test is skipped instead of failing.
    if (!fs::is_directory(sites)) GTEST_SKIP() << "no corpus at " << sites;
    const struct {
        const char* page;
        // The case expects "*.JS" to pick up .js files, so masks must match regardless of case.
        // The patterns are separated by semicolons.
        const char* masks;
        std::vector<std::string> files;  // relative to the page's folder
    } cases[] = {
        {"python-policy/python-policy.html",
         "*.css;*.JS",
         {"_static/pygments.css", "_static/nature.css", "_static/documentation_options.js",
          "_static/jquery.js", "_static/underscore.js",
          "_static/_sphinx_javascript_frameworks_compat.js", "_static/doctools.js",
          "_static/sphinx_highlight.js"}},
        {"libxslt-docs/internals.html",
         "*.gif",
         {"redhat.gif", "Libxslt-Logo-180x168.gif", "processing.gif", "node.gif", "stylesheet.gif",
          "templates.gif", "contexts.gif", "object.gif"}},
    };
    for (const auto& c : cases) {
        const std::string url = server_.Base() + "/site/corpus/sites/" + c.page;
        TRun run = Pagehoard({"capture", lib_, "/News", url, "--masks", c.masks});
        ASSERT_EQ(run.status, 0) << c.page << "\n" << run.err;
        // capture prints the new article's ID as the first line of its output.
        const std::string id = Lines(run.out).at(0);
        std::map<std::string, std::string> expected;
        // Keys are bare file names, because the stored page refers to its attachments by file name
        // alone. Values are the source files, resolved against the page's folder.
        for (const std::string& f : c.files)
            expected[fs::path(f).filename().string()] =
                (fs::path(sites + c.page).parent_path() / f).string();
        ExpectReferencesResolve(id, expected);
        // Only the files the masks name became attachments.
        EXPECT_EQ(Lines(Ok({"ls", lib_, "pagehoard://Work.pgl/Article=" + id})).size(),
                  c.files.size());
        const std::string show = Ok({"show", lib_, "pagehoard://Work.pgl/Article=" + id});
        // OriginalUrl keeps the exact address that was fetched.
        EXPECT_THAT(show, HasSubstr("OriginalUrl\t" + url + "\n"));
    }
    ExpectClean();
}

TEST_F(CaptureTest, FailedFilesAreListedAndTwoAddressesOfOneNameGetTwoLocalNames) {
    // Served as GB18030 by its header; the page itself says nothing of its charset.
    const std::string page =
        "<html><head><title>夜行列车</title><link rel=stylesheet href=\"style.css\"></head>"
        "<body><img src=\"a/logo.png\"><img src='b/logo.png'><img src=\"a/logo.png\">"
        "<img src=\"missing.gif\"><p>夜行 \xF0\x9F\x98\x80</p></body></html>";
    fs::create_directories(site_.file("a"));
    fs::create_directories(site_.file("b"));
    // The page is stored on disk in GB18030 and named as such only in the header. The title can
    // only come back right if capture decodes the page by the header's charset.
    WriteFile(site_.file("page.html"), Utf16ToCodePage(kCodePageGb18030, Utf8ToUtf16(page)));
    WriteFile(site_.file("style.css"), "p { color: red }");
    WriteFile(site_.file("a/logo.png"), "first logo");
    WriteFile(site_.file("b/logo.png"), "second logo");
    const std::string root = fs::path(site_.path()).filename().string();
    TLoopbackServer server(fs::path(site_.path()).parent_path().string());
    const std::string url = server.Base() + "/charset/GB18030/" + root + "/page.html";

    TRun run = Pagehoard({"capture", lib_, "/News", url});
    // The status is 1 because one file failed, yet the article is stored and its ID is still
    // printed.
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
    const std::string id = Lines(run.out)[0];
    EXPECT_THAT(run.err, HasSubstr(server.Base() + "/charset/GB18030/" + root +
                                   "/missing.gif: HTTP status 404"));
    // Four files: style.css, a/logo.png, b/logo.png and missing.gif. The repeated a/logo.png
    // counts only once.
    EXPECT_THAT(run.err, HasSubstr("1 of 4 files were not filed"));

    const std::string html = Ok({"cat", lib_, "/News/夜行列车"});
    // Both addresses end in logo.png. The first keeps the name, the second becomes logo[1].png,
    // and the repeated first address reuses logo.png.
    EXPECT_THAT(html, HasSubstr("<img src=\"logo.png\"><img src='logo[1].png'>"
                                "<img src=\"logo.png\">"));
    // GB18030 can encode every Unicode character, so the emoji must survive the round trip
    // unchanged.
    EXPECT_THAT(html, HasSubstr("<p>夜行 \xF0\x9F\x98\x80</p>"));
    ExpectReferencesResolve(id, {{"style.css", site_.file("style.css")},
                                 {"logo.png", site_.file("a/logo.png")},
                                 {"logo[1].png", site_.file("b/logo.png")}});
    // A file that failed to download is not an attachment.
    EXPECT_EQ(Pagehoard({"cat", lib_, "/News/夜行列车/missing.gif"}).status, 1);

    // A charset nobody knows: the page is kept, read as UTF-8 (it is valid UTF-8), with a warning.
    WriteFile(site_.file("bogus.html"), "<title>Bogus</title><p>caf\xC3\xA9</p>");
    TRun bogus = Pagehoard(
        {"capture", lib_, "/News", server.Base() + "/charset/x-bogus/" + root + "/bogus.html"});
    // An unknown charset is a warning, not a failure, so the status is 0.
    EXPECT_EQ(bogus.status, 0) << bogus.err;
    EXPECT_THAT(bogus.err, HasSubstr("the page's charset \"x-bogus\" is not known; it was read as "
                                     "UTF-8"));
    EXPECT_EQ(Ok({"cat", lib_, "/News/Bogus"}), "<title>Bogus</title><p>caf\xC3\xA9</p>");

    // Pages that cannot be fetched store nothing.
    for (const std::string& bad :
         {server.Base() + "/fault/status/404", server.Base() + "/fault/loop",
          std::string("ftp://127.0.0.1/page.html")}) {
        // Three cases are tried: a 404, an address the server answers with a loop, and a scheme
        // capture does not fetch. Each must report its address and print no ID.
        TRun failed = Pagehoard({"capture", lib_, "/News", bad});
        EXPECT_EQ(failed.status, 1) << bad;
        EXPECT_THAT(failed.err, HasSubstr(bad)) << failed.err;
        EXPECT_EQ(failed.out, "") << bad;
    }
    // Only the GB18030 page and Bogus remain under /News.
    EXPECT_EQ(Lines(Ok({"ls", lib_, "/News"})).size(), 2u);
    ExpectClean();
}

// Several pages in one command: the IDs come in the order of the addresses whatever order the
// pages arrive in, a page that cannot be fetched is reported and the others are kept whole.
TEST_F(CaptureTest, SeveralPagesInOneCommandKeepTheirOrderAndTheirOwnFiles) {
    const std::string root = fs::path(site_.path()).filename().string();
    TLoopbackServer server(fs::path(site_.path()).parent_path().string());
    const std::string base = server.Base() + "/site/" + root + "/";
    std::vector<std::string> command = {"capture", lib_, "/News"};
    std::map<std::string, std::string> pictures;  // page title -> its picture's bytes
    // Twelve pages are made, each with its own picture plus one shared picture. missing.html is
    // inserted after p5, so the failed address sits mid-list, 13 addresses in all.
    for (int p = 0; p < 12; ++p) {
        const std::string name = "p" + std::to_string(p);
        WriteFile(site_.file(name + ".html"), "<title>" + name + "</title><img src=\"" + name +
                                                  ".gif\"><img src=\"shared.gif\">");
        WriteFile(site_.file(name + ".gif"), "GIF89a " + name);
        pictures[name] = "GIF89a " + name;
        command.push_back(base + name + ".html");
        if (p == 5) command.push_back(base + "missing.html");
    }
    WriteFile(site_.file("shared.gif"), "GIF89a shared");

    TRun run = Pagehoard(command);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr(base + "missing.html: HTTP status 404"));
    // 13 is the twelve real pages plus missing.html.
    EXPECT_THAT(run.err, HasSubstr("1 of 13 pages were not captured"));
    const std::vector<std::string> ids = Lines(run.out);
    // The failed page prints no line, so ids[p] must belong to page p even though a failure came
    // in between.
    ASSERT_EQ(ids.size(), 12u) << run.out;
    for (int p = 0; p < 12; ++p) {
        const std::string name = "p" + std::to_string(p);
        const std::string article = "pagehoard://Work.pgl/Article=" + ids[std::size_t(p)];
        EXPECT_THAT(Ok({"show", lib_, article}), HasSubstr("OriginalUrl\t" + base + name))
            << "the IDs are in the order of the addresses";
        EXPECT_EQ(Ok({"cat", lib_, article + "/" + name + ".gif"}), pictures[name]);
        // shared.gif is filed separately inside every article that references it.
        EXPECT_EQ(Ok({"cat", lib_, article + "/shared.gif"}), "GIF89a shared");
    }
    // --title with more than one address is a usage error, so the status is 2.
    EXPECT_EQ(
        Pagehoard({"capture", lib_, "/News", base + "p0.html", base + "p1.html", "--title", "One"})
            .status,
        2);
    ExpectClean();
}

TEST_F(CaptureTest, DetachedFilesAreFiledByTheDownloadServiceAndListedByDownloads) {
    WriteFile(site_.file("page.html"),
              "<title>Detached</title><img src=\"pic.gif\">"
              "<link href=\"missing.css\" rel=stylesheet>");
    WriteFile(site_.file("pic.gif"), "GIF89a");
    const std::string root = fs::path(site_.path()).filename().string();
    TLoopbackServer server(fs::path(site_.path()).parent_path().string());
    // A private message bus is exported through DBUS_SESSION_BUS_ADDRESS, so both capture --detach
    // and downloads reach the download service through it.
    TestBus bus;
    ASSERT_FALSE(bus.address().empty());
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());

    const std::string url = server.Base() + "/site/" + root + "/page.html";
    // With --detach, capture prints the ID once the article is stored and leaves its files to the
    // service.
    const std::string id = Lines(Ok({"capture", lib_, "/News", url, "--detach"})).at(0);
    std::vector<std::string> status;
    // The loop polls every 100 ms for up to 20 seconds. It stops when downloads lists two entries
    // and none is still queued or running; a line with a single field does not hold the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        status = Lines(Ok({"downloads"}));
        if (status.size() == 2 &&
            std::none_of(status.begin(), status.end(), [](const std::string& line) {
                return Fields(line).size() > 1 &&
                       (Fields(line)[1] == "queued" || Fields(line)[1] == "running");
            }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(status.size(), 2u);
    // The listing order is not fixed, so the lines are sorted. They begin with the download
    // number, so 1 sorts first.
    std::sort(status.begin(), status.end());
    EXPECT_EQ(status[0],
              "1\tdone\t" + id + "\t" + server.Base() + "/site/" + root + "/pic.gif\tpic.gif");
    EXPECT_EQ(status[1], "2\tfailed\t" + id + "\t" + server.Base() + "/site/" + root +
                             "/missing.css\tHTTP status 404");
    // The file that finished was filed into the detached article.
    EXPECT_EQ(Ok({"cat", lib_, "/News/Detached/pic.gif"}), "GIF89a");
}

}  // namespace
}  // namespace pgh::testing
