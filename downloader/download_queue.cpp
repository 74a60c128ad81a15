#include "downloader/download_queue.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "dataservice/interface/data_provider_server.h"
#include "downloader/attachment_filing.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/services/settings_tree.h"

namespace pgh::downloader {

namespace {

constexpr std::size_t kEndedInMemory = 500;

std::string FileNamePart(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TFetchOptions ReadFetchSettings() {
    TFetchOptions o;
    const auto read = [](const char* name, auto& field) {
        const std::int32_t v =
            GetPghRegistryInformation(kDownloaderSettingsKey, name, Variant(std::int32_t{0}))
                .ToInt();
        if (v > 0) field = v;
    };
    read("Transfers", o.MaxTransfers);
    read("TransfersPerHost", o.MaxPerHost);
    std::int32_t connect_s = 0;
    read("ConnectTimeout", connect_s);
    if (connect_s > 0) o.ConnectTimeoutMs = 1000L * connect_s;
    read("StallTimeout", o.StallTimeoutS);
    read("MaxFileSize", o.MaxFileSize);
    read("Redirects", o.MaxRedirects);
    read("Attempts", o.MaxAttempts);
    read("RetryPause", o.RetryPauseMs);
    return o;
}

TDownloadQueue::TDownloadQueue(TFetchOptions Options, std::unique_ptr<TTaskJournal> Journal,
                               TLibraryOpener Opener, std::string WorkDir)
    : engine_(Options),
      journal_(std::move(Journal)),
      opener_(std::move(Opener)),
      work_dir_(std::move(WorkDir)) {
    if (!journal_) return;
    for (const TDownloadTask& t : journal_->Loaded()) {
        next_id_ = std::max(next_id_, t.Id + 1);
        if (t.State == TTaskState::kQueued)
            Start(t);
        else
            ended_.push_back(t);
    }
}

TDownloadQueue::~TDownloadQueue() {
    for (const TFetched& fetched : fetched_)
        if (!fetched.Result.File.empty()) ::unlink(fetched.Result.File.c_str());
    for (auto& [path, library] : libraries_) library->CloseDatabase();
}

std::uint64_t TDownloadQueue::AddTask(const std::string& Url, const std::string& FileName,
                                      const std::string& Comment, std::int32_t ArticleID,
                                      const std::string& Library) {
    if (Url.empty()) throw std::invalid_argument("no address to fetch");
    if (FileNamePart(FileName).empty()) throw std::invalid_argument("no file name");
    if (Library.empty()) throw std::invalid_argument("no library to file into");
    TDownloadTask task;
    task.Id = next_id_;
    task.Url = Url;
    task.FileName = FileName;
    task.Comment = Comment;
    task.ArticleID = ArticleID;
    task.Library = Library;
    if (journal_) journal_->Queued(task);
    ++next_id_;
    Start(std::move(task));
    return next_id_ - 1;
}

void TDownloadQueue::Start(TDownloadTask Task) {
    const std::uint64_t id = Task.Id;
    fetches_[engine_.Add(Task.Url, work_dir_)] = id;
    active_.emplace(id, std::move(Task));
}

std::vector<TDownloadTask> TDownloadQueue::Run(int WaitMs) {
    std::vector<TDownloadTask> ended;
    if (active_.empty()) return ended;
    for (TFetchResult& r : engine_.Run(WaitMs)) {
        auto f = fetches_.find(r.Id);
        if (f == fetches_.end()) continue;
        TDownloadTask& task = active_.at(f->second);
        fetches_.erase(f);
        if (r.Ok) {
            if (fetched_.empty()) first_fetched_ = std::chrono::steady_clock::now();
            TFetched& fetched = fetched_.emplace_back();
            fetched.Task = task.Id;
            fetched.Result = std::move(r);
            if (fetched.Result.File.empty()) {
                fetched_bytes_ += static_cast<std::int64_t>(fetched.Result.Body.size());
                fetched.Body = std::make_shared<const std::string>(std::move(fetched.Result.Body));
                fetched.Ahead.emplace(fetched.Body);
            }
            continue;
        }
        task.State = TTaskState::kFailed;
        task.Error = r.Error;
        End(task, ended);
    }
    if (!fetched_.empty() &&
        (fetches_.empty() || fetched_.size() >= kBatchFiles || fetched_bytes_ >= kBatchBytes ||
         std::chrono::steady_clock::now() - first_fetched_ >= kBatchWindow))
        FileFetched(ended);
    return ended;
}

void TDownloadQueue::FileFetched(std::vector<TDownloadTask>& Ended) {
    std::map<std::string, std::vector<TFetched>> by_library;
    for (TFetched& fetched : fetched_)
        by_library[active_.at(fetched.Task).Library].push_back(std::move(fetched));
    fetched_.clear();
    fetched_bytes_ = 0;
    for (auto& [path, files] : by_library) {
        ComPtr<IPghLibrary> library;
        ComPtr<IPghDataProviderServer> service;
        bool batch = false;
        try {
            library = Library(path);
            // The library object hands out its data service; a service without batches
            // commits every file by itself.
            if ((service = library.Query<IPghDataProviderServer>())) {
                VARIANT_BOOL begun = VARIANT_FALSE;
                batch = SUCCEEDED(service->BeginBatch(&begun)) && begun != VARIANT_FALSE;
            }
            SetErrorInfo(0, nullptr);
        } catch (const std::exception& e) {
            for (const TFetched& fetched : files) {
                active_.at(fetched.Task).State = TTaskState::kFailed;
                active_.at(fetched.Task).Error = e.what();
            }
        }
        for (TFetched& fetched : files) {
            if (library) File(active_.at(fetched.Task), fetched, library.Get());
            engine_.Pump();  // the other transfers go on while the batch is filed
        }
        if (batch) {
            VARIANT_BOOL committed = VARIANT_FALSE;
            if (FAILED(service->EndBatch(VARIANT_TRUE, &committed)) || committed == VARIANT_FALSE) {
                SetErrorInfo(0, nullptr);
                for (const TFetched& fetched : files) {
                    TDownloadTask& task = active_.at(fetched.Task);
                    if (task.State != TTaskState::kDone) continue;
                    task.State = TTaskState::kFailed;
                    task.Filed.clear();
                    task.Error = "the library did not store the file (its commit failed)";
                }
                // Its objects may stand for rows the failed commit dropped.
                library->CloseDatabase();
                libraries_.erase(path);
            }
        }
        for (const TFetched& fetched : files) {
            if (!fetched.Result.File.empty()) ::unlink(fetched.Result.File.c_str());
            End(active_.at(fetched.Task), Ended);
        }
    }
}

ComPtr<IPghLibrary> TDownloadQueue::Library(const std::string& Path) {
    auto lib = libraries_.find(Path);
    if (lib == libraries_.end()) lib = libraries_.emplace(Path, opener_(Path)).first;
    return lib->second;
}

void TDownloadQueue::File(TDownloadTask& Task, TFetched& Fetched, IPghLibrary* Library) {
    try {
        std::string from_file;
        const std::string& bytes =
            Fetched.Body ? *Fetched.Body : (from_file = TakeBody(Fetched.Result));
        const std::u16string name = FileAttachment(
            Library, Task.ArticleID, SystemToUtf16(Utf8ToSystem(FileNamePart(Task.FileName))),
            bytes, Utf8ToUtf16(Task.Comment));
        Task.State = TTaskState::kDone;
        Task.Filed = Utf16ToUtf8(name);
    } catch (const std::exception& e) {
        SetErrorInfo(0, nullptr);
        Task.State = TTaskState::kFailed;
        Task.Error = e.what();
    }
}

void TDownloadQueue::End(TDownloadTask& Task, std::vector<TDownloadTask>& Ended) {
    if (Task.State == TTaskState::kFailed)
        std::clog << "PghDownloader: task " << Task.Id << " (" << RedactedUrl(Task.Url)
                  << ") failed: " << Task.Error << std::endl;
    if (journal_) {
        try {
            journal_->Ended(Task);
        } catch (const std::exception& e) {
            // The task is then done again after a restart, which files nothing twice.
            std::clog << "PghDownloader: " << e.what() << std::endl;
        }
    }
    const std::uint64_t id = Task.Id;
    Ended.push_back(Task);
    ended_.push_back(Task);
    if (ended_.size() > kEndedInMemory) ended_.pop_front();
    active_.erase(id);  // Task goes with it
    if (active_.empty()) {
        for (auto& [path, library] : libraries_) library->CloseDatabase();
        libraries_.clear();
    }
}

std::vector<TDownloadTask> TDownloadQueue::Tasks() const {
    std::vector<TDownloadTask> tasks;
    for (const auto& [fetch, id] : fetches_) {
        TDownloadTask t = active_.at(id);
        if (engine_.IsRunning(fetch)) t.State = TTaskState::kRunning;
        tasks.push_back(std::move(t));
    }
    for (const TFetched& fetched : fetched_) {
        TDownloadTask t = active_.at(fetched.Task);
        t.State = TTaskState::kRunning;  // fetched, being filed
        tasks.push_back(std::move(t));
    }
    std::sort(tasks.begin(), tasks.end(),
              [](const TDownloadTask& a, const TDownloadTask& b) { return a.Id < b.Id; });
    tasks.insert(tasks.end(), ended_.begin(), ended_.end());
    return tasks;
}

}  // namespace pgh::downloader
