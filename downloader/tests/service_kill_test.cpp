// The download service program on a private message bus: started on demand through its
// registration, and killed while tasks are queued.
#include <signal.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <set>

#include <gmock/gmock.h>

#include "downloader/attachment_filing.h"
#include "downloader/download_center.h"
#include "downloader/download_queue.h"
#include "downloader/task_journal.h"
#include "downloader/tests/fixtures/loopback_server.h"
#include "platform/com/activation.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/combus/bus_transport.h"
#include "platform/files/paths.h"
#include "platform/testing/test_bus.h"
#include "platform/text/code_page.h"
#include "runtime/model/library_file.h"
#include "runtime/model/library_file_check.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/services/settings_tree.h"

namespace pgh::testing {
namespace {

using namespace downloader;
using Clock = std::chrono::steady_clock;

constexpr int kTasks = 12;

HRESULT AddTask(IDispatch* center, const std::string& url, const std::string& name,
                std::int32_t article) {
    Variant result;
    const HRESULT hr = TryInvokeByName(
        center, "AddTask",
        {Variant(url), Variant(PrivateTempDir() + "/" + name), Variant("Added by Pagehoard at now"),
         Variant(true), Variant(true), Variant(true), Variant(article)},
        &result);
    SetErrorInfo(0, nullptr);
    return hr;
}

ComPtr<IDispatch> WaitForRunning() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (ComPtr<IDispatch> center = RunningDownloadCenter()) return center;
        QThread::msleep(50);
    }
    return nullptr;
}

TEST(DownloadServiceTest, KilledWithTasksQueuedTheRestartedServiceFilesEachTaskExactlyOnce) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ASSERT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK);
    ASSERT_EQ(EnsureDownloadCenterRegistered(PGH_DOWNLOADER_PROGRAM), PGH_DOWNLOADER_PROGRAM);
    TempDir dir, site;
    TLoopbackServer server(site.path());
    ASSERT_FALSE(server.Base().empty());
    TestBus bus;
    ASSERT_FALSE(bus.address().empty());
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
    combus::InstallBusTransport();

    const std::string path = dir.file("Work.pgl");
    CreateLibraryFile(path);
    std::int32_t article_id = 0;
    {
        ComPtr<IPghLibrary> library = OpenLibraryForFiling(path);
        ComPtr<IPghResMgrActions> actions = MakeComObject<TPghResMgrActions>(library.Get());
        TPghResPtr category = actions->AddNewCategory(library->GetRootCategory().Get(), u"News");
        article_id = actions->AddNewArticle(category.Get(), u"Page", u"<html></html>")->GetID();
        library->CloseDatabase();
    }
    SavePghRegistryInformation(kDownloaderSettingsKey, "TransfersPerHost", Variant(2));

    // The first service, started as a user's session would start it.
    const pid_t first = SpawnProgram({PGH_DOWNLOADER_PROGRAM});
    ComPtr<IDispatch> center = WaitForRunning();
    ASSERT_TRUE(center);
    // Without a current library there is nowhere to file: refused with the cause.
    EXPECT_TRUE(FAILED(AddTask(center.Get(), server.Base() + "/site/x", "x.txt", article_id)));
    SavePghRegistryInformation("Settings\\General", "CurrentLibrary", Variant(Utf8ToUtf16(path)));
    for (int i = 0; i < kTasks; ++i)
        ASSERT_EQ(
            AddTask(center.Get(), server.Base() + "/fault/slow/f" + std::to_string(i) + "?ms=400",
                    "f" + std::to_string(i) + ".txt", article_id),
            S_OK);
    QThread::msleep(700);
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    center.Reset();
    std::vector<TDownloadTask> journal = TTaskJournal::Read(DefaultJournalPath());
    ASSERT_EQ(journal.size(), static_cast<std::size_t>(kTasks));
    const auto pending = std::count_if(journal.begin(), journal.end(), [](const TDownloadTask& t) {
        return t.State == TTaskState::kQueued;
    });
    EXPECT_GT(pending, 0) << "the service was killed after it had done everything";

    // Started again on demand, it resumes what its journal holds.
    center = TakeDownloadCenter();
    ASSERT_TRUE(center);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::string status;
    while (Clock::now() < deadline) {
        status = InvokeByName(center.Get(), "GetStatus").ToUtf8();
        if (status.find("\tqueued\t") == std::string::npos &&
            status.find("\trunning\t") == std::string::npos)
            break;
        QThread::msleep(100);
    }
    journal = TTaskJournal::Read(DefaultJournalPath());
    std::set<std::string> filed;
    for (const TDownloadTask& t : journal) {
        EXPECT_EQ(t.State, TTaskState::kDone) << StatusLine(t);
        filed.insert(t.Filed);
    }
    EXPECT_EQ(filed.size(), static_cast<std::size_t>(kTasks)) << status;
    center.Reset();

    ComPtr<IPghLibrary> library = OpenLibraryForFiling(path);
    TPghResPtr article = library->GetResByID(kResTypeArticle, article_id);
    ASSERT_TRUE(article);
    EXPECT_EQ(article->GetResCount(kResTypeAttachment), kTasks);
    for (int i = 0; i < kTasks; ++i) {
        const std::string n = "f" + std::to_string(i);
        TPghResPtr a = article->GetSubResourceByName(kResTypeAttachment, Utf8ToUtf16(n + ".txt"));
        ASSERT_TRUE(a) << n;
        EXPECT_EQ(VariantToBytes(a->GetContent()), "slow " + n);
    }
    article = nullptr;
    library->CloseDatabase();
    library = nullptr;
    EXPECT_THAT(CheckLibraryFile(path), ::testing::IsEmpty());
    combus::UninstallBusTransport();
}

}  // namespace
}  // namespace pgh::testing
