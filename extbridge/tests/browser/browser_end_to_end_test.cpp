// Capturing from a real browser: Chromium under a virtual display with our extension, a page of
// the shared corpus served on loopback, the context-menu entry chosen with the mouse and keys,
// the native host and PghFFExt started by the browser, and the import-article dialog at the end:
// first a stand-in that records what arrives, then the real dialog, accepted, storing the page
// and its files in a library.
#include <QCoreApplication>

#include "downloader/download_center.h"
#include "downloader/tests/fixtures/loopback_server.h"
#include "extbridge/tests/bridge_fixture.h"
#include "extbridge/tests/browser/browser_session.h"
#include "impexp/tests/capture_fixture.h"
#include "platform/com/content_variants.h"
#include "platform/combus/bus_transport.h"

namespace pgh::testing {
namespace {

const char* const kPageTitle = "The XSLT C library for GNOME";

std::string CorpusSites() {
    const char* corpus = std::getenv("PAGEHOARD_CORPUS_DIR");
    return std::string(corpus ? corpus : "/work/shared/corpus") + "/sites";
}

class BrowserEndToEndTest : public BridgeTest {
  protected:
    void SetUp() override {
        if (const std::string why = BrowserTestsUnavailable(); !why.empty())
            GTEST_SKIP() << "no browser test: " << why;
        BridgeTest::SetUp();
        ASSERT_FALSE(site_.Base().empty());
        page_ = site_.Base() + "/site/libxslt-docs/xslt.html";
        browser_.emplace();
        ASSERT_TRUE(browser_->Ready());
    }

    // Chooses the capture entry until the browser has handed the page over (a page file or the
    // hand-over file appears, or done() holds); each try waits for the one before to finish.
    bool CaptureUntil(const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            browser_->ChooseCaptureWholePage();
            if (WaitUntil([&] { return done() || HandedOver(); }, 20000)) return true;
        }
        return false;
    }
    bool HandedOver() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
            if (e.path().extension() == ".html" || e.path().extension() == ".Pcf") return true;
        return false;
    }

    TLoopbackServer site_{CorpusSites()};
    std::string page_;
    std::optional<TBrowserSession> browser_;
};

TEST_F(BrowserEndToEndTest, TheRenderedPageReachesTheImportDialog) {
    ASSERT_TRUE(browser_->Open(page_, kPageTitle));
    ASSERT_TRUE(CaptureUntil([&] { return !Calls().empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return !Calls().empty(); }, 30000));
    const std::vector<TImportCall> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].Doc);
    EXPECT_FALSE(calls[0].Range);
    EXPECT_EQ(calls[0].Url, page_);
    EXPECT_EQ(calls[0].Title, kPageTitle);
    // The document as the browser holds it, its lines joined with CR LF.
    const std::string& html = calls[0].Src;
    EXPECT_EQ(html.rfind("<!DOCTYPE", 0), 0u) << html.substr(0, 200);
    EXPECT_NE(html.find("<img src=\"processing.gif\""), std::string::npos);
    EXPECT_EQ(html.substr(html.size() - 9), "</html>\r\n");
    for (std::size_t at = html.find('\n'); at != std::string::npos; at = html.find('\n', at + 1))
        ASSERT_EQ(html[at - 1], '\r') << "a line break without CR at " << at;
    EXPECT_FALSE(HandedOver());
}

TEST_F(BrowserEndToEndTest, TheAcceptedDialogStoresThePageWithItsFiles) {
    // The real import server in PghFFExt, on this display, with the data service and the
    // download service on a private bus.
    TestBus bus;
    ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ASSERT_EQ(UnregisterModule(PGH_FAKE_IMPORT_SERVER), S_OK);
    ASSERT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK);
    ASSERT_EQ(RegisterModule(PGH_IMPEXP_MODULE), S_OK);
    ASSERT_EQ(downloader::EnsureDownloadCenterRegistered(PGH_DOWNLOADER_PROGRAM),
              PGH_DOWNLOADER_PROGRAM);
    TempDir libraries;
    CaptureLibrary lib(libraries.path());

    ASSERT_TRUE(browser_->Open(page_, kPageTitle));
    ASSERT_TRUE(CaptureUntil([&] { return !browser_->Windows("--class", "PghFFExt").empty(); }));
    // The import-article dialog of PghFFExt comes up; OK is its default button.
    ASSERT_TRUE(
        WaitUntil([&] { return !browser_->Windows("--class", "PghFFExt").empty(); }, 60000));
    const QString dialog =
        QString::fromStdString(browser_->Windows("--class", "PghFFExt")).split('\n').first();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    browser_->Xdo({"windowfocus", "--sync", dialog});
    browser_->Xdo({"key", "Return"});

    // The article arrives in the category the dialog offers, and the download service files its
    // pictures (".gif" is fetched, ".png" is not).
    const std::vector<std::string> files = {"contexts.gif",   "node.gif",       "object.gif",
                                            "processing.gif", "stylesheet.gif", "templates.gif"};
    std::int32_t filed = -1;
    const bool stored = WaitUntil(
        [&] {
            ComPtr<IPghLibrary> library = lib.Open();
            TPghResPtr news = library->GetResByID(kResTypeCategory, lib.NewsID());
            TPghResPtr article =
                news ? news->GetSubResourceByName(kResTypeArticle, Utf8ToUtf16(kPageTitle))
                     : nullptr;
            filed = article ? article->GetResCount(kResTypeAttachment) : -1;
            article = nullptr;
            news = nullptr;
            library->CloseDatabase();
            return filed == static_cast<std::int32_t>(files.size());
        },
        90000, 1000);
    ASSERT_TRUE(stored) << "attachments filed: " << filed;

    ComPtr<IPghLibrary> library = lib.Open();
    TPghResPtr news = library->GetResByID(kResTypeCategory, lib.NewsID());
    TPghResPtr article = news->GetSubResourceByName(kResTypeArticle, Utf8ToUtf16(kPageTitle));
    ComPtr<IPghArticle> typed = article.Query<IPghArticle>();
    ASSERT_TRUE(typed);
    EXPECT_EQ(Utf16ToUtf8(typed->GetOriginalUrl()), page_);
    EXPECT_NE(typed->GetContent().ToWide().find(u"processing.gif"), std::u16string::npos);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        TPghResPtr file = article->GetSubResourceByName(kResTypeAttachment, Utf8ToUtf16(name));
        ASSERT_TRUE(file);
        EXPECT_EQ(VariantToBytes(file->GetContent()).value_or(""),
                  ReadFile(CorpusSites() + "/libxslt-docs/" + name));
    }
    typed = nullptr;
    article = nullptr;
    news = nullptr;
    library->CloseDatabase();
    EXPECT_FALSE(HandedOver());
}

}  // namespace
}  // namespace pgh::testing
