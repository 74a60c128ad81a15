// Capturing from a real browser down to the library: the page chosen in Chromium's context menu
// reaches the real import-article dialog in PghFFExt, which the test accepts; the article and
// the files the download service fetched for it are then in the library.
#include <QCoreApplication>

#include "downloader/download_center.h"
#include "extbridge/tests/browser/browser_session.h"
#include "impexp/tests/capture_fixture.h"
#include "platform/com/content_variants.h"
#include "platform/combus/bus_transport.h"

namespace pgh::testing {
namespace {

TEST_F(BrowserEndToEndTest, TheAcceptedDialogStoresThePageWithItsFiles) {
    // The real import server in PghFFExt, on this display, with the data service and the
    // download service on a private bus.
    bus_.emplace();
    bus_env_.emplace("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str());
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
        150000, 2000);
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
