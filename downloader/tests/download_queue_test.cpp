// The download queue against a loopback web server: files arrive as attachments byte for byte,
// and every fault ends as a clear failed task without a hang.
#include "downloader/download_queue.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "downloader/attachment_filing.h"
#include "downloader/tests/fixtures/loopback_server.h"
#include "platform/com/activation.h"
#include "platform/com/content_variants.h"
#include "platform/files/paths.h"
#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"
#include "runtime/model/library_file.h"
#include "runtime/model/library_file_check.h"
#include "runtime/model/res_mgr_actions.h"

namespace pgh::testing {
namespace {

namespace fs = std::filesystem;
using downloader::TDownloadQueue;
using downloader::TDownloadTask;
using downloader::TFetchOptions;
using downloader::TTaskJournal;
using downloader::TTaskState;
using ::testing::HasSubstr;

// Short limits, so that the faults end quickly.
TFetchOptions TestOptions() {
    TFetchOptions o;
    o.ConnectTimeoutMs = 2000;
    o.StallTimeoutS = 1;
    o.MaxFileSize = 100000;
    o.MaxRedirects = 5;
    o.MaxAttempts = 2;
    o.RetryPauseMs = 100;
    return o;
}

class DownloadQueueTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK); }
    void SetUp() override {
        ASSERT_FALSE(server_.Base().empty()) << "the loopback server did not start";
        path_ = dir_.file("Work.pgl");
        CreateLibraryFile(path_);
        library_ = downloader::OpenLibraryForFiling(path_);
        ComPtr<IPghResMgrActions> actions = MakeComObject<TPghResMgrActions>(library_.Get());
        TPghResPtr category = actions->AddNewCategory(library_->GetRootCategory().Get(), u"News");
        ASSERT_TRUE(category);
        article_ = actions->AddNewArticle(category.Get(), u"Page", u"<html></html>");
        ASSERT_TRUE(article_);
    }
    void TearDown() override {
        article_ = nullptr;
        if (library_) library_->CloseDatabase();
        library_ = nullptr;
    }

    std::unique_ptr<TDownloadQueue> NewQueue(std::unique_ptr<TTaskJournal> journal = nullptr,
                                             TFetchOptions options = TestOptions()) {
        return std::make_unique<TDownloadQueue>(
            options, std::move(journal),
            [this](const std::string& path) -> ComPtr<IPghLibrary> {
                EXPECT_EQ(path, path_);
                return library_;
            },
            work_.path());
    }

    // Runs the queue until it is idle (at most 30 seconds); the ended tasks by id.
    static std::map<std::uint64_t, TDownloadTask> RunToEnd(TDownloadQueue& queue) {
        std::map<std::uint64_t, TDownloadTask> ended;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!queue.Idle() && std::chrono::steady_clock::now() < deadline)
            for (TDownloadTask& t : queue.Run(100)) ended[t.Id] = t;
        EXPECT_TRUE(queue.Idle()) << "the queue did not end";
        return ended;
    }

    std::string Attachment(const std::u16string& name) {
        article_->Reload();
        TPghResPtr a = article_->GetSubResourceByName(kResTypeAttachment, name);
        if (!a) return "<none>";
        return VariantToBytes(a->GetContent()).value_or("<no bytes>");
    }

    static std::string Temp(const std::string& name) { return PrivateTempDir() + "/" + name; }

    TempDir dir_;
    TempDir work_;
    TempDir site_;
    TLoopbackServer server_{site_.path()};
    std::string path_;
    ComPtr<IPghLibrary> library_;
    TPghResPtr article_;
};

TEST_F(DownloadQueueTest, EveryFaultEndsAsAClearTaskAndTheLibraryChecksClean) {
    WriteFile(site_.file("pic.gif"), std::string("GIF89a\0\x01\x02", 9));
    const std::string base = server_.Base();
    const struct {
        const char* name;  // the file name, also the attachment's
        std::string url;
        std::int32_t article;  // 0: the test's article
        const char* error;     // null: done
    } cases[] = {
        {"pic.gif", base + "/site/pic.gif", 0, nullptr},
        {"missing.gif", base + "/fault/status/404", 0, "HTTP status 404"},
        {"forbidden.gif", base + "/fault/status/403", 0, "HTTP status 403"},
        {"flaky.css", base + "/fault/flaky/a", 0, nullptr},
        {"always500.css", base + "/fault/status/503", 0, "HTTP status 503 (after 2 attempts)"},
        {"loop.js", base + "/fault/loop", 0, "too many redirects"},
        {"tofile.js", base + "/fault/to-file", 0, "not http or https"},
        {"stall.png", base + "/fault/stall", 0, "stalled: no data for 1 s (after 2 attempts)"},
        {"big.png", base + "/fault/big/200000", 0, "larger than the size limit"},
        {"stream.png", base + "/fault/bigstream/200000", 0, "larger than the size limit"},
        {"ftp.png", "ftp://127.0.0.1/x.png", 0, "not an http, https or file address"},
        {"refused.png", "http://127.0.0.1:1/x.png", 0, "(after 2 attempts)"},
        {"orphan.gif", base + "/site/pic.gif", 9999, "the article 9999 no longer exists"},
    };
    std::unique_ptr<TDownloadQueue> queue = NewQueue();
    std::map<std::uint64_t, std::size_t> case_of;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        case_of[queue->AddTask(c.url, Temp(c.name), "Added by Pagehoard at now",
                               c.article ? c.article : article_->GetID(), path_)] = i;
    }
    const auto started = std::chrono::steady_clock::now();
    std::map<std::uint64_t, TDownloadTask> ended = RunToEnd(*queue);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_EQ(ended.size(), std::size(cases));
    for (const auto& [id, task] : ended) {
        const auto& c = cases[case_of.at(id)];
        if (c.error) {
            EXPECT_EQ(task.State, TTaskState::kFailed) << c.name;
            EXPECT_THAT(task.Error, HasSubstr(c.error)) << c.name;
            EXPECT_EQ(Attachment(Utf8ToUtf16(c.name)), "<none>") << c.name;
        } else {
            EXPECT_EQ(task.State, TTaskState::kDone) << c.name << ": " << task.Error;
            EXPECT_EQ(task.Filed, c.name);
        }
    }
    EXPECT_EQ(Attachment(u"pic.gif"), ReadFile(site_.file("pic.gif")));
    EXPECT_EQ(Attachment(u"flaky.css"), "flaky a");
    EXPECT_EQ(article_->GetResCount(kResTypeAttachment), 2);
    // No fetched file stays behind.
    EXPECT_TRUE(fs::is_empty(work_.path()));
    library_->CloseDatabase();
    EXPECT_THAT(CheckLibraryFile(path_), ::testing::IsEmpty());
}

// Files too large to be kept in memory while they arrive go on in the work folder, and nothing
// stays there however they end.
TEST_F(DownloadQueueTest, LargeFilesArriveWholeThroughTheWorkFolder) {
    constexpr std::int64_t kLarge = downloader::kInMemoryBytes + (1 << 20);
    std::string large(static_cast<std::size_t>(kLarge), '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131) >> 7);
    WriteFile(site_.file("large.bin"), large);
    WriteFile(site_.file("small.bin"), "small");
    TFetchOptions options = TestOptions();
    options.MaxFileSize = 2 * kLarge;
    std::unique_ptr<TDownloadQueue> queue = NewQueue(nullptr, options);
    const std::int32_t id = article_->GetID();
    const std::string base = server_.Base();
    const std::uint64_t large_task =
        queue->AddTask(base + "/site/large.bin", Temp("large.bin"), "", id, path_);
    queue->AddTask(base + "/site/small.bin", Temp("small.bin"), "", id, path_);
    const std::uint64_t over_task =
        queue->AddTask(base + "/fault/bigstream/" + std::to_string(2 * kLarge + 1),
                       Temp("over.bin"), "", id, path_);
    // Cut short after more than stays in memory, then whole and small on the next attempt.
    queue->AddTask(base + "/fault/cut/again/" + std::to_string(2 * kLarge), Temp("again.bin"), "",
                   id, path_);
    std::map<std::uint64_t, TDownloadTask> ended = RunToEnd(*queue);
    ASSERT_EQ(ended.size(), 4u);
    EXPECT_EQ(ended.at(large_task).State, TTaskState::kDone) << ended.at(large_task).Error;
    EXPECT_THAT(ended.at(over_task).Error, HasSubstr("larger than the size limit"));
    EXPECT_TRUE(Attachment(u"large.bin") == large) << "the large file differs";
    EXPECT_EQ(Attachment(u"small.bin"), "small");
    const std::string again = Attachment(u"again.bin");
    EXPECT_TRUE(again == "whole again") << again.size() << " bytes, not the second answer";
    EXPECT_TRUE(fs::is_empty(work_.path()));
}

TEST_F(DownloadQueueTest, ASecondFileOfTheSameNameIsKeptUnderANumberedNameAndARepeatFilesNothing) {
    fs::create_directories(site_.file("a"));
    fs::create_directories(site_.file("b"));
    WriteFile(site_.file("a/logo.png"), "first logo");
    WriteFile(site_.file("b/logo.png"), "second logo");
    std::unique_ptr<TDownloadQueue> queue = NewQueue();
    const std::int32_t id = article_->GetID();
    queue->AddTask(server_.Base() + "/site/a/logo.png", Temp("logo.png"), "", id, path_);
    RunToEnd(*queue);
    queue->AddTask(server_.Base() + "/site/b/logo.png", Temp("logo.png"), "", id, path_);
    // The same file again, as after a crash between filing it and journalling its end.
    queue->AddTask(server_.Base() + "/site/a/logo.png", Temp("logo.png"), "", id, path_);
    std::map<std::uint64_t, TDownloadTask> ended = RunToEnd(*queue);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended.begin()->second.Filed, "logo[1].png");
    EXPECT_EQ(ended.rbegin()->second.Filed, "logo.png");
    EXPECT_EQ(Attachment(u"logo.png"), "first logo");
    EXPECT_EQ(Attachment(u"logo[1].png"), "second logo");
    EXPECT_EQ(article_->GetResCount(kResTypeAttachment), 2);
}

TEST_F(DownloadQueueTest, JournalledTasksResumeAfterTheQueueWentAwayAndEndedOnesStayListed) {
    WriteFile(site_.file("one.css"), "one");
    WriteFile(site_.file("two.css"), "two");
    const std::string journal = dir_.file("queue/tasks.journal");
    const std::int32_t id = article_->GetID();
    {
        std::unique_ptr<TDownloadQueue> queue = NewQueue(std::make_unique<TTaskJournal>(journal));
        queue->AddTask(server_.Base() + "/site/one.css", Temp("one.css"), "c\tomment\n", id, path_);
        queue->AddTask(server_.Base() + "/site/two.css", Temp("two.css"), "", id, path_);
        // Only one process writes a journal at a time.
        EXPECT_THROW(TTaskJournal second(journal), std::runtime_error);
        // Gone before anything was fetched, as a killed service is.
    }
    std::vector<TDownloadTask> read = TTaskJournal::Read(journal);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Comment, "c\tomment\n");
    EXPECT_EQ(read[0].State, TTaskState::kQueued);
    // A record torn by a crash is ignored.
    {
        std::ofstream torn(journal, std::ios::app | std::ios::binary);
        torn << "Q\t3\t" << id << "\thttp://torn";
    }
    {
        std::unique_ptr<TDownloadQueue> queue = NewQueue(std::make_unique<TTaskJournal>(journal));
        EXPECT_EQ(queue->Tasks().size(), 2u);
        std::map<std::uint64_t, TDownloadTask> ended = RunToEnd(*queue);
        ASSERT_EQ(ended.size(), 2u);
        for (const auto& [task_id, task] : ended) EXPECT_EQ(task.State, TTaskState::kDone);
        EXPECT_EQ(
            queue->AddTask(server_.Base() + "/fault/status/404", Temp("x.css"), "", id, path_), 3u);
        RunToEnd(*queue);
    }
    EXPECT_EQ(Attachment(u"one.css"), "one");
    EXPECT_EQ(Attachment(u"two.css"), "two");
    read = TTaskJournal::Read(journal);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(downloader::StatusLine(read[0]),
              "1\tdone\t" + std::to_string(id) + "\t" + server_.Base() + "/site/one.css\tone.css");
    EXPECT_EQ(read[2].State, TTaskState::kFailed);
    EXPECT_EQ(read[2].Error, "HTTP status 404");
    // Nothing is pending: a new queue has nothing to do.
    EXPECT_TRUE(NewQueue(std::make_unique<TTaskJournal>(journal))->Idle());
}

TEST_F(DownloadQueueTest, BadTasksAreRefusedBeforeTheyAreQueued) {
    std::unique_ptr<TDownloadQueue> queue = NewQueue();
    EXPECT_THROW(queue->AddTask("", Temp("a.gif"), "", 1, path_), std::invalid_argument);
    EXPECT_THROW(queue->AddTask(server_.Base() + "/site/a", PrivateTempDir() + "/", "", 1, path_),
                 std::invalid_argument);
    EXPECT_THROW(queue->AddTask(server_.Base() + "/site/a", Temp("a.gif"), "", 1, ""),
                 std::invalid_argument);
    EXPECT_TRUE(queue->Idle());
}

TEST(DownloadStatusTest, APasswordInAnAddressIsNeverShown) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://ann:secret@host/a.gif", "http://ann:***@host/a.gif"},
        {"https://ann@host/a.gif", "https://ann@host/a.gif"},
        {"http://host/a@b.gif", "http://host/a@b.gif"},
        {"http://host:8080/a.gif?x=a:b@c", "http://host:8080/a.gif?x=a:b@c"},
        {"http://a:b:c@host", "http://a:***@host"},
    };
    for (const auto& c : cases) EXPECT_EQ(downloader::RedactedUrl(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace pgh::testing
