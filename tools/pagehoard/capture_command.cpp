// pagehoard capture: a web page and its files into a category; pagehoard downloads: the
// download service's tasks.
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <optional>
#include <ostream>

#include "downloader/download_center.h"
#include "downloader/download_queue.h"
#include "platform/com/error_info.h"
#include "platform/combus/bus_transport.h"
#include "platform/datetime/date_time.h"
#include "platform/files/paths.h"
#include "platform/text/code_page.h"
#include "runtime/services/settings_tree.h"
#include "tools/pagehoard/capture.h"
#include "tools/pagehoard/cli_commands.h"
#include "tools/pagehoard/network_commands.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/cli_library.h"
#include "tools/pagehoard/cli_text.h"
#include "tools/pagehoard/page_import.h"

namespace pgh::cli {

namespace {

// The bus for the calls to the download service: an application object when the program has
// none, and the transport, for the life of the command.
class TBusSession {
  public:
    TBusSession() {
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        combus::InstallBusTransport();
    }
    ~TBusSession() {
        combus::UninstallBusTransport();
        app_.reset();
    }
    TBusSession(const TBusSession&) = delete;
    TBusSession& operator=(const TBusSession&) = delete;

  private:
    int argc_ = 1;
    char name_[10] = "pagehoard";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

// "[#####.....] 3/10 files" redrawn in place on a terminal; nothing elsewhere. The total grows
// as pages arrive.
class TFileProgress {
  public:
    TFileProgress(std::ostream& Err, bool Terminal) : err_(Err), terminal_(Terminal) {}
    void More(std::size_t Files) {
        total_ += Files;
        Draw();
    }
    void Step() {
        ++done_;
        Draw();
    }
    void Finish() {
        if (terminal_ && total_ > 0) err_ << "\n" << std::flush;
    }

  private:
    void Draw() {
        if (!terminal_ || total_ == 0) return;
        constexpr std::size_t kWidth = 30;
        const std::size_t filled = done_ * kWidth / total_;
        err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] "
             << done_ << "/" << total_ << " files" << std::flush;
    }

    std::ostream& err_;
    bool terminal_;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
};

// A private folder of this command for the fetched files, removed with what it holds.
class TWorkFolder {
  public:
    TWorkFolder() {
        const std::string temp = PrivateTempDir();
        if (temp.empty()) throw TCliError("no private temporary folder");
        std::string path = temp + "/.pghcapture-XXXXXX";
        if (!::mkdtemp(path.data())) throw TCliError("cannot make a folder in " + temp);
        path_ = path;
    }
    ~TWorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

std::string AddedComment() {
    return "Added by Pagehoard at " + DateTimeText(Now());
}

// Hands the files to the running download service (started when none runs). Returns how many
// it did not take.
int HandOver(const TCliLibrary& Lib, std::int32_t ArticleID, const std::vector<TPageFile>& Files,
             TCliIo& Io) {
    namespace fs = std::filesystem;
    const std::string library = fs::absolute(Lib.Path()).lexically_normal().string();
    // The service files into the library of this setting at the time of each call.
    SavePghRegistryInformation("Settings\\General", "CurrentLibrary",
                               Variant(Utf8ToUtf16(library)));
    TBusSession bus;
    ComPtr<IDispatch> center;
    try {
        center = downloader::TakeDownloadCenter();
    } catch (const std::exception& e) {
        SetErrorInfo(0, nullptr);
        throw TCliError(std::string("the download service cannot be reached (") + e.what() +
                        "); the article is stored without its files");
    }
    const std::string temp = PrivateTempDir();
    const std::string comment = AddedComment();
    int refused = 0;
    for (const TPageFile& f : Files) {
        Variant result;
        const HRESULT hr = TryInvokeByName(
            center.Get(), "AddTask",
            {Variant(f.Url), Variant(temp + "/" + SystemToUtf8(f.Local)), Variant(comment),
             Variant(true), Variant(true), Variant(true), Variant(ArticleID)},
            &result);
        if (FAILED(hr)) {
            SetErrorInfo(0, nullptr);
            Io.Err << "pagehoard capture: " << downloader::RedactedUrl(f.Url)
                   << ": the download service did not take it\n";
            ++refused;
        }
    }
    return refused;
}

constexpr std::size_t kPagesPerBatch = 32;

// The article IDs in the order of the addresses, each printed once every page before it ended.
class TOrderedIds {
  public:
    TOrderedIds(std::ostream& Out, std::size_t Pages) : out_(Out), ids_(Pages, kRunning) {}
    // Page Index ended: stored as an article (its ID) or not (0).
    void Ended(std::size_t Index, std::int32_t ArticleID) {
        ids_[Index] = ArticleID;
        for (; next_ < ids_.size() && ids_[next_] != kRunning; ++next_)
            if (ids_[next_]) out_ << ids_[next_] << std::endl;
    }

  private:
    static constexpr std::int32_t kRunning = -1;  // article IDs are positive
    std::ostream& out_;
    std::vector<std::int32_t> ids_;  // by page: its article, 0 when it failed, or kRunning
    std::size_t next_ = 0;
};

// Captures the pages and waits for their files. The pages are fetched at once, and the files
// of a page are queued as soon as its article is stored, so fetching overlaps filing; the
// articles of the pages that arrived together are stored in one batch of the library, and the
// queue files the fetched files in batches of its own. Returns the exit status.
int CaptureAndWait(TCliLibrary& Lib, IPghBaseResource* Category,
                   const std::vector<std::string>& Urls, const std::optional<std::u16string>& Title,
                   const std::vector<std::string>& Masks, const downloader::TFetchOptions& Options,
                   TCliIo& Io) {
    TWorkFolder work;
    TPageFetcher pages(Options, work.Path());
    for (std::size_t i = 0; i < Urls.size(); ++i) pages.Add(i, Urls[i]);
    downloader::TDownloadQueue queue(
        Options, nullptr, [&](const std::string&) { return ComPtr<IPghLibrary>(Lib.Library()); },
        work.Path());
    const std::string temp = PrivateTempDir();
    const std::string comment = AddedComment();
    TOrderedIds ids(Io.Out, Urls.size());
    std::size_t pages_failed = 0, files_total = 0;
    std::vector<downloader::TDownloadTask> failed;
    TFileProgress progress(Io.Err, Io.ErrIsTerminal);

    // Stores the pages that arrived, in one batch when the service has batches.
    const auto store = [&](std::vector<TPageFetcher::TFetched>& arrived) {
        IPghDataProviderServer* service = Lib.Service();
        VARIANT_BOOL begun = VARIANT_FALSE;
        const bool batch =
            arrived.size() > 1 && SUCCEEDED(service->BeginBatch(&begun)) && begun != VARIANT_FALSE;
        SetErrorInfo(0, nullptr);
        std::vector<std::pair<std::size_t, TCapturedArticle>> stored;
        for (TPageFetcher::TFetched& page : arrived) {
            try {
                if (!page.Error.empty()) throw TCliError(page.Error);
                stored.emplace_back(page.Index, StorePage(Lib, Category, Urls[page.Index], Title,
                                                          page.Bytes, page.ContentType));
            } catch (const TCliError& e) {
                Io.Err << "pagehoard capture: " << e.what() << "\n";
                ++pages_failed;
                ids.Ended(page.Index, 0);
            }
        }
        VARIANT_BOOL committed = VARIANT_TRUE;
        if (batch && (FAILED(service->EndBatch(VARIANT_TRUE, &committed)) || !committed)) {
            SetErrorInfo(0, nullptr);
            for (const auto& [index, article] : stored) {
                Io.Err << "pagehoard capture: " << downloader::RedactedUrl(Urls[index])
                       << ": the library did not store the article (its commit failed)\n";
                ++pages_failed;
                ids.Ended(index, 0);
            }
            return;
        }
        for (const auto& [index, article] : stored) {
            if (!article.Warning.empty())
                Io.Err << "pagehoard capture: warning: " << article.Warning << "\n";
            ids.Ended(index, article.ArticleID);
            const std::vector<TPageFile> files = FilesMatching(article.Files, Masks);
            for (const TPageFile& f : files)
                queue.AddTask(f.Url, temp + "/" + SystemToUtf8(f.Local), comment, article.ArticleID,
                              Lib.Path());
            files_total += files.size();
            progress.More(files.size());
        }
    };

    // The pages fetched and not yet stored: they are stored together once every page arrived,
    // when the queue has nothing to do, or when kPagesPerBatch waited.
    std::vector<TPageFetcher::TFetched> arrived;
    while (!pages.Idle() || !arrived.empty() || !queue.Idle()) {
        if (!pages.Idle())
            for (TPageFetcher::TFetched& page :
                 pages.Run(queue.Idle() && arrived.empty() ? 200 : 0))
                arrived.push_back(std::move(page));
        if (!arrived.empty() &&
            (pages.Idle() || queue.Idle() || arrived.size() >= kPagesPerBatch)) {
            store(arrived);
            arrived.clear();
        }
        if (queue.Idle()) continue;
        for (downloader::TDownloadTask& t : queue.Run(pages.Idle() ? 100 : 10)) {
            progress.Step();
            if (t.State == downloader::TTaskState::kFailed) failed.push_back(std::move(t));
        }
    }
    progress.Finish();
    for (const downloader::TDownloadTask& t : failed)
        Io.Err << "pagehoard capture: " << downloader::RedactedUrl(t.Url) << ": " << t.Error
               << "\n";
    if (!failed.empty())
        Io.Err << "pagehoard capture: " << failed.size() << " of " << files_total
               << " files were not filed\n";
    if (Urls.size() > 1 && pages_failed)
        Io.Err << "pagehoard capture: " << pages_failed << " of " << Urls.size()
               << " pages were not captured\n";
    return failed.empty() && pages_failed == 0 ? 0 : kExitFailure;
}

}  // namespace

int NetCapture(const TCliArgs& A, TCliIo& Io) {
    const std::vector<std::string> urls(A.Positional.begin() + 2, A.Positional.end());
    for (const std::string& url : urls)
        if (!downloader::IsFetchableUrl(url))
            throw TCliError(url + ": not an http, https or file address");
    std::optional<std::u16string> title;
    if (auto t = A.Value("--title")) {
        if (urls.size() > 1) throw UsageError("--title names one page, not several");
        title = CheckedName(*t, kMaxResourceName, "title");
    }
    std::vector<std::string> masks;
    if (auto m = A.Value("--masks")) SplitStringToArray(*m, ";", masks);

    TCliLibrary lib(A.Positional[0], TAccess::kWrite);
    TPghResPtr category = lib.ResolveCategory(A.Positional[1]);
    CheckArticleCategory(category.Get());
    const downloader::TFetchOptions options = downloader::ReadFetchSettings();

    if (A.Has("--detach")) {
        int failed = 0;
        for (const std::string& url : urls) {
            TCapturedArticle article;
            try {
                article = CapturePage(lib, category.Get(), url, title, options);
            } catch (const TCliError& e) {
                if (urls.size() == 1) throw;
                Io.Err << "pagehoard capture: " << e.what() << "\n";
                ++failed;
                continue;
            }
            if (!article.Warning.empty())
                Io.Err << "pagehoard capture: warning: " << article.Warning << "\n";
            Io.Out << article.ArticleID << std::endl;
            const std::vector<TPageFile> files = FilesMatching(article.Files, masks);
            if (!files.empty()) failed += HandOver(lib, article.ArticleID, files, Io);
        }
        return failed == 0 ? 0 : kExitFailure;
    }
    return CaptureAndWait(lib, category.Get(), urls, title, masks, options, Io);
}

int NetDownloads(const TCliArgs&, TCliIo& Io) {
    std::string status;
    bool asked = false;
    {
        TBusSession bus;
        if (ComPtr<IDispatch> center = downloader::RunningDownloadCenter()) {
            Variant result;
            if (SUCCEEDED(TryInvokeByName(center.Get(), "GetStatus", {}, &result))) {
                status = result.ToUtf8();
                asked = true;
            }
            SetErrorInfo(0, nullptr);
        }
    }
    if (!asked)
        for (const downloader::TDownloadTask& t :
             downloader::TTaskJournal::Read(downloader::DefaultJournalPath()))
            status += downloader::StatusLine(t) + "\n";
    Io.Out << status;
    return 0;
}

}  // namespace pgh::cli
