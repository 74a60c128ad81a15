// pagehoard capture: a web page and its files into a category; pagehoard downloads: the
// download service's tasks.
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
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

// "[#####.....] 3/10 files" redrawn in place on a terminal; nothing elsewhere.
class TFileProgress {
  public:
    TFileProgress(std::ostream& Err, bool Terminal, std::size_t Total)
        : err_(Err), terminal_(Terminal && Total > 0), total_(Total) {
        Draw();
    }
    void Step() {
        ++done_;
        Draw();
    }
    void Finish() {
        if (terminal_) err_ << "\n" << std::flush;
    }

  private:
    void Draw() {
        if (!terminal_) return;
        constexpr std::size_t kWidth = 30;
        const std::size_t filled = done_ * kWidth / total_;
        err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] "
             << done_ << "/" << total_ << " files" << std::flush;
    }

    std::ostream& err_;
    bool terminal_;
    std::size_t total_;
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

}  // namespace

int CmdCapture(const TCliArgs& A, TCliIo& Io) {
    const std::string url = A.Positional[2];
    if (!downloader::IsFetchableUrl(url))
        throw TCliError(url + ": not an http, https or file address");
    std::optional<std::u16string> title;
    if (auto t = A.Value("--title")) title = CheckedName(*t, kMaxResourceName, "title");
    std::vector<std::string> masks;
    if (auto m = A.Value("--masks")) SplitStringToArray(*m, ";", masks);

    TCliLibrary lib(A.Positional[0], TAccess::kWrite);
    TPghResPtr category = lib.ResolveCategory(A.Positional[1]);
    CheckArticleCategory(category.Get());
    const downloader::TFetchOptions options = downloader::ReadFetchSettings();
    const TCapturedArticle article = CapturePage(lib, category.Get(), url, title, options);
    if (!article.Warning.empty())
        Io.Err << "pagehoard capture: warning: " << article.Warning << "\n";
    Io.Out << article.ArticleID << std::endl;
    const std::vector<TPageFile> files = FilesMatching(article.Files, masks);
    if (files.empty()) return 0;

    if (A.Has("--detach"))
        return HandOver(lib, article.ArticleID, files, Io) == 0 ? 0 : kExitFailure;

    TWorkFolder work;
    downloader::TDownloadQueue queue(
        options, nullptr, [&](const std::string&) { return ComPtr<IPghLibrary>(lib.Library()); },
        work.Path());
    const std::string temp = PrivateTempDir();
    const std::string comment = AddedComment();
    for (const TPageFile& f : files)
        queue.AddTask(f.Url, temp + "/" + SystemToUtf8(f.Local), comment, article.ArticleID,
                      lib.Path());
    TFileProgress progress(Io.Err, Io.ErrIsTerminal, files.size());
    std::vector<downloader::TDownloadTask> failed;
    while (!queue.Idle()) {
        for (downloader::TDownloadTask& t : queue.Run(100)) {
            progress.Step();
            if (t.State == downloader::TTaskState::kFailed) failed.push_back(std::move(t));
        }
    }
    progress.Finish();
    for (const downloader::TDownloadTask& t : failed)
        Io.Err << "pagehoard capture: " << downloader::RedactedUrl(t.Url) << ": " << t.Error
               << "\n";
    if (!failed.empty())
        Io.Err << "pagehoard capture: " << failed.size() << " of " << files.size()
               << " files were not filed\n";
    return failed.empty() ? 0 : kExitFailure;
}

int CmdDownloads(const TCliArgs&, TCliIo& Io) {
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
