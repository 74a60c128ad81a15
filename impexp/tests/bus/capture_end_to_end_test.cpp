// Capturing pages end to end on a private message bus: the import-article dialog with the real
// data service, views and download service, pages of the shared corpus served on loopback, and
// stand-ins for the main application and the data server that record the notices they get.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

#include <chrono>

#include <gtest/gtest.h>

#include "downloader/download_center.h"
#include "downloader/tests/fixtures/loopback_server.h"
#include "impexp/import_article_form.h"
#include "impexp/tests/capture_fixture.h"
#include "platform/com/activation.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/com/server_registration.h"
#include "platform/combus/bus_transport.h"
#include "platform/testing/test_bus.h"
#include "runtime/services/main_app_calls.h"
#include "runtime/tests/fixtures/fake_main_app.h"

namespace pgh::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The stand-in main application plays the data server under this class.
constexpr CLSID kFakeDataServer = MakeGuid("{3E9A1B70-2C4D-4E8F-9A0B-1C2D3E4F5A6C}");

// The corpus root comes from PAGEHOARD_CORPUS_DIR when it is set; its "sites" folder is what the
// loopback server serves and what the expected file bytes are read from.
std::string CorpusSites() {
    const char* corpus = std::getenv("PAGEHOARD_CORPUS_DIR");
    return std::string(corpus ? corpus : "/work/shared/corpus") + "/sites";
}

// A corpus page's text (the pages are ASCII or Latin-1).
std::u16string CorpusPage(const std::string& name) {
    // Latin-1 decoding maps each byte to one UTF-16 code unit, so no byte of an ASCII or Latin-1
    // page is lost or rejected.
    return QString::fromLatin1(ReadFile(CorpusSites() + "/libxslt-docs/" + name)).toStdU16String();
}

// The fatal assertion here only leaves this helper, so SetUp goes on after a failed registration
// and the failure shows up in later steps.
void RegisterStandIn(const CLSID& clsid, const char* prog_id, const std::string& command) {
    ClassRegistration r;
    r.clsid = clsid;
    r.prog_id = prog_id;
    r.description = prog_id;
    r.local_server = command;
    ASSERT_EQ(RegisterClassServer(r), S_OK);
}

class CaptureEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The downloader call returns the program it registered, so the comparison checks that the
        // download service is registered to the program under test.
        ASSERT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK);
        ASSERT_EQ(RegisterModule(PGH_IMPEXP_MODULE), S_OK);
        ASSERT_EQ(downloader::EnsureDownloadCenterRegistered(PGH_DOWNLOADER_PROGRAM),
                  PGH_DOWNLOADER_PROGRAM);
        RegisterStandIn(CLSID_FakeMainApp, kPghMainAppProgId, PGH_FAKE_MAIN_APP);
        RegisterStandIn(
            kFakeDataServer, kPghDataServerProgId,
            std::string(PGH_FAKE_MAIN_APP) + " --clsid " + GuidToString(kFakeDataServer));
        ASSERT_FALSE(bus_.address().empty());
        ASSERT_FALSE(site_.Base().empty());
        // Installed before the library is built, so every object call that follows goes over the
        // private bus set up by the members.
        combus::InstallBusTransport();
        lib_.emplace(dir_.path());
        // Ends with "/", so a page name appended to it gives that page's address on the loopback
        // server.
        base_ = site_.Base() + "/site/libxslt-docs/";
    }
    void TearDown() override {
        for (const char* prog_id : {kPghMainAppProgId, kPghDataServerProgId})
            if (ComPtr<IDispatch> fake = GetRunningObjectOf(prog_id)) Log(fake.Get(), "Quit");
        for (pid_t pid : started_) EXPECT_EQ(WaitForExit(pid, 5000), 0);
        combus::UninstallBusTransport();
    }

    // Starts both stand-ins as running programs.
    void StartStandIns() {
        started_.push_back(SpawnProgram({PGH_FAKE_MAIN_APP, "--running"}));
        started_.push_back(SpawnProgram(
            {PGH_FAKE_MAIN_APP, "--running", "--clsid", GuidToString(kFakeDataServer)}));
        // Both names must be reachable as running objects within 10000 ms before any capture
        // starts.
        ASSERT_TRUE(WaitFor(
            [] {
                return GetRunningObjectOf(kPghMainAppProgId) &&
                       GetRunningObjectOf(kPghDataServerProgId);
            },
            10000));
    }
    static std::string Log(IDispatch* fake, const char* cmd = "CallLog") {
        return InvokeByName(fake, "InvokeCmd", {Variant(0), Variant(0), Variant(cmd)}).ToUtf8();
    }
    static std::string LogOf(const char* prog_id) {
        ComPtr<IDispatch> fake = GetRunningObjectOf(prog_id);
        // "(not running)" stands in for the log, so a failure message still says why the expected
        // call is missing.
        return fake ? Log(fake.Get()) : std::string("(not running)");
    }

    // Drives the dialog: prepared, shown, OK pressed. The stored article's ID, 0 when none.
    std::int32_t Capture(IPghHtmlDocument* doc, bool range, const std::u16string& src,
                         const std::string& url, std::vector<TImportFile>* checked = nullptr) {
        TForm_ImportArticle d(doc, range, src, Utf8ToUtf16(url), u"Captured");
        d.Prepare();
        d.show();
        if (checked) {
            // Row i of the list is taken as the file at Files()[i], so only files whose row is
            // checked when the dialog opens are collected.
            auto* list = d.findChild<QListWidget*>("FileList");
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->checkState() == Qt::Checked) checked->push_back(d.Files()[i]);
        }
        // Pressing OK stores the article; StoredArticle stays null when nothing was stored, which
        // gives 0.
        d.findChild<QPushButton*>("OkButton")->click();
        return d.StoredArticle() ? d.StoredArticle()->GetID() : 0;
    }

    // Waits until the download service has nothing queued or running; its status lines.
    static std::string WaitForDownloads() {
        std::string status;
        // Polls every 50 ms for up to 30 seconds; while the download service is not running yet,
        // it keeps waiting rather than returning.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            if (ComPtr<IDispatch> center = downloader::RunningDownloadCenter()) {
                status = InvokeByName(center.Get(), "GetStatus").ToUtf8();
                // The status has tab-separated fields, so a download still queued or running shows
                // up as its state word between tabs.
                if (status.find("\tqueued\t") == std::string::npos &&
                    status.find("\trunning\t") == std::string::npos)
                    return status;
            }
            QThread::msleep(50);
        }
        ADD_FAILURE() << "the downloads did not end: " << status;
        return status;
    }

    // Every name is an attachment of the article holding the corpus file's bytes, resolvable
    // through the article's "pagehoard://" address; there are no others.
    void ExpectFiled(std::int32_t article_id, const std::vector<std::string>& names) {
        ComPtr<IPghLibrary> library = lib_->Open();
        TPghResPtr article = library->GetResByID(kResTypeArticle, article_id);
        ASSERT_TRUE(article);
        // The count must equal the names given, so any extra attachment fails even when every
        // named one is present.
        EXPECT_EQ(article->GetResCount(kResTypeAttachment), static_cast<int>(names.size()));
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            TPghResPtr file = article->GetSubResourceByName(kResTypeAttachment, Utf8ToUtf16(name));
            ASSERT_TRUE(file);
            // A content that cannot be read as bytes compares as an empty string and fails against
            // the corpus file.
            EXPECT_EQ(VariantToBytes(file->GetContent()).value_or(""),
                      ReadFile(CorpusSites() + "/libxslt-docs/" + name));
            const std::string address = Utf16ToSystem(article->GetResUrl()) + name;
            ASSERT_EQ(address.rfind("pagehoard://", 0), 0u);
            // Resolving the address must give back the same attachment, checked by type and by ID.
            ComPtr<IPghRootResource> found = library->GetResByUrl(address);
            ASSERT_TRUE(found) << address;
            ComPtr<IPghBaseResource> resource = found.Query<IPghBaseResource>();
            ASSERT_TRUE(resource);
            EXPECT_EQ(resource->GetResType(), kResTypeAttachment);
            EXPECT_EQ(resource->GetID(), file->GetID());
        }
        library->CloseDatabase();
    }

    // Members are built in declaration order, so the offscreen platform and the bus address are in
    // the environment before app_ creates the QApplication, and bus_ exists before bus_env_ reads
    // its address.
    ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    TestBus bus_;
    ScopedEnv bus_env_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
    TempDir dir_;
    TLoopbackServer site_{CorpusSites()};
    // Optional, so the library is created in SetUp only after the bus transport is installed.
    std::optional<CaptureLibrary> lib_;
    std::string base_;
    std::vector<pid_t> started_;
};

TEST_F(CaptureEndToEndTest, AWholePageAndASelectionArriveWithTheirCheckedFiles) {
    StartStandIns();

    // The whole page of a browser view: its pictures are ".gif" (fetched) and ".png" (not
    // checked, and not on the site either).
    ComPtr<FakeHtmlDocument> page = MakeComObject<FakeHtmlDocument>();
    page->HtmlElement = CorpusPage("index.html");
    page->Title = u"The XSLT C library for GNOME";
    page->Url = Utf8ToUtf16(base_ + "index.html");
    std::vector<TImportFile> checked;
    // With range false and empty source and address, the dialog reads the whole page from the
    // document.
    const std::int32_t whole = Capture(page.Get(), false, u"", "", &checked);
    ASSERT_GT(whole, 0);
    std::vector<std::string> names;
    for (const TImportFile& f : checked) names.push_back(f.LocalName);
    // The ".png" picture is not in the fetched list ("*.gif;*.css"), so only the two ".gif" files
    // are checked, in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"redhat.gif", "Libxslt-Logo-180x168.gif"}));

    // Only the selection of another page.
    ComPtr<FakeHtmlDocument> selected = MakeComObject<FakeHtmlDocument>();
    selected->HtmlElement = CorpusPage("xslt.html");
    // Of the selection's three pictures, "duck.png" is not a fetched type and should stay out of
    // the download queue.
    selected->Selection =
        u"<p><img src=\"node.gif\"> and <img src=\"object.gif\"><img "
        u"src=\"duck.png\"></p>";
    selected->Url = Utf8ToUtf16(base_ + "xslt.html");
    selected->Title = u"XSLT";
    const std::int32_t part = Capture(selected.Get(), true, u"", "");
    ASSERT_GT(part, 0);

    const std::string status = WaitForDownloads();
    // An unchecked ".png" must never reach the download service, and no queued download may fail.
    EXPECT_EQ(status.find(".png"), std::string::npos) << "an unchecked file was queued";
    EXPECT_EQ(status.find("\tfailed\t"), std::string::npos) << status;
    ExpectFiled(whole, {"Libxslt-Logo-180x168.gif", "redhat.gif"});
    ExpectFiled(part, {"node.gif", "object.gif"});

    // The stored pages and what the outside programs were told, with their numbers.
    ComPtr<IPghLibrary> library = lib_->Open();
    ComPtr<IPghArticle> article = library->GetResByID(kResTypeArticle, part).Query<IPghArticle>();
    ASSERT_TRUE(article);
    // With range true, the stored content is exactly the selection's HTML, not the whole
    // "xslt.html" page.
    EXPECT_EQ(article->GetContent().ToWide(),
              u"<p><img src=\"node.gif\"> and <img src=\"object.gif\"><img src=\"duck.png\"></p>");
    EXPECT_EQ(article->GetName(), u"XSLT");
    EXPECT_EQ(Utf16ToUtf8(article->GetOriginalUrl()), base_ + "xslt.html");
    library->CloseDatabase();
    const std::string news = std::to_string(lib_->NewsID());
    for (std::int32_t id : {whole, part}) {
        const std::string n = std::to_string(id);
        // The data server must have logged a ReloadRes call carrying the article's ID, and the
        // main application an ExtLibAddRes call carrying the News category's ID and the article's
        // ID, for each of the two captures.
        EXPECT_NE(
            LogOf(kPghDataServerProgId).find("21,20,ReloadRes|3:0|3:" + n + "|3:0|3:0|3:0|3:0\n"),
            std::string::npos)
            << LogOf(kPghDataServerProgId);
        EXPECT_NE(LogOf(kPghMainAppProgId)
                      .find("21,0,ExtLibAddRes|3:1|3:" + news + "|3:0|3:" + n + "|3:0|3:0\n"),
                  std::string::npos)
            << LogOf(kPghMainAppProgId);
    }
}

TEST_F(CaptureEndToEndTest, AnotherProcessCallsTheServerByNameWithTextAndNothingElseRuns) {
    // As the capture assistant and the extension bridge call it: HTML, address and title, from
    // a process of their own, with no main application or data server running.
    const std::string html_file = dir_.file("xslt.html");
    // The page is written as UTF-8 for the client program, which gets the file, the page address
    // and a non-ASCII title on its command line.
    WriteFile(html_file, QString::fromStdU16String(CorpusPage("xslt.html")).toUtf8().toStdString());
    const pid_t client =
        SpawnProgram({PGH_CAPTURE_CLIENT, html_file, base_ + "xslt.html", "XSLT 页面"});
    ASSERT_GT(client, 0);
    // The client has up to 60 seconds to store the page and must exit with status 0.
    ASSERT_EQ(WaitForExit(client, 60000), 0);

    ComPtr<IPghLibrary> library = lib_->Open();
    TPghResPtr news = library->GetResByID(kResTypeCategory, lib_->NewsID());
    // Nothing named a category, so the article lands in News, the one set as DefaultResID, under
    // the title passed to the client.
    TPghResPtr stored = news->GetSubResourceByName(kResTypeArticle, u"XSLT 页面");
    ASSERT_TRUE(stored);
    const std::int32_t id = stored->GetID();
    EXPECT_NE(stored->GetContent().ToWide().find(u"<img src=\"contexts.gif\""),
              std::u16string::npos);
    // The resource references are dropped before CloseDatabase, so no object of this library is
    // still held when it closes.
    stored = nullptr;
    news = nullptr;
    library->CloseDatabase();
    const std::string status = WaitForDownloads();
    EXPECT_EQ(status.find("duck.png"), std::string::npos);
    // All six ".gif" pictures of the stored page are filed as attachments, and the ".png" one
    // never entered the queue.
    ExpectFiled(id, {"contexts.gif", "node.gif", "object.gif", "processing.gif", "stylesheet.gif",
                     "templates.gif"});
    EXPECT_FALSE(GetRunningObjectOf(kPghMainAppProgId));
    EXPECT_FALSE(GetRunningObjectOf(kPghDataServerProgId));
}

}  // namespace
}  // namespace pgh::testing
