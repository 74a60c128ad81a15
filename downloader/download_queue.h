#pragma once
// TDownloadQueue: the download service's work: tasks added with AddTask are fetched by a
// TFetchEngine (a large file into the private temporary folder, removed afterwards) and filed as
// attachments of their articles. With a journal the queue survives a crash: a task is journalled
// before AddTask returns and marked ended once filed or failed, and the tasks a journal still
// holds are resumed when the queue is made.
//
// Owned by the service's main object (or by a command that captures in process) and used from
// one thread. Libraries are opened through the opener given and kept open until the queue is
// idle.
//
// A fetched file's bytes are compressed on worker threads as soon as it arrived (the library
// stores attachments compressed, and takes the stream made ahead), so that compressing overlaps
// fetching. Fetched files are filed in batches, each in one transaction of its library (one
// durable commit instead of one per file), and the transfers are driven between the files of a
// batch: a batch is filed when no other fetch is under way, when it holds kBatchFiles files or
// kBatchBytes of them, or when its first file has waited kBatchWindow. A task is marked ended
// only after its batch was committed, so a crash before that fetches and files it again.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "downloader/download_task.h"
#include "downloader/fetch_engine.h"
#include "downloader/task_journal.h"
#include "platform/com/com_ptr.h"
#include "platform/compress/deflate_ahead.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh::downloader {

// Opens a library by its path (UTF-8); throws TFilingError.
using TLibraryOpener = std::function<ComPtr<IPghLibrary>(const std::string& Path)>;

class TDownloadQueue {
  public:
    // Journal may be null (nothing survives the process). Resumes the journal's pending tasks.
    // Large files are fetched into WorkDir (an existing private folder that only this queue
    // uses), each removed once filed or failed.
    TDownloadQueue(TFetchOptions Options, std::unique_ptr<TTaskJournal> Journal,
                   TLibraryOpener Opener, std::string WorkDir);
    ~TDownloadQueue();
    TDownloadQueue(const TDownloadQueue&) = delete;
    TDownloadQueue& operator=(const TDownloadQueue&) = delete;

    // Queues one file; returns the task's id. Throws std::invalid_argument for an empty address,
    // a file name without a name part or an empty library, and std::runtime_error when the
    // journal cannot record it (then nothing is queued).
    std::uint64_t AddTask(const std::string& Url, const std::string& FileName,
                          const std::string& Comment, std::int32_t ArticleID,
                          const std::string& Library);
    // Fetches and files for at most WaitMs; returns the tasks that ended meanwhile.
    std::vector<TDownloadTask> Run(int WaitMs);
    // True when no task is queued or running.
    bool Idle() const { return active_.empty(); }
    // Queued and running tasks, then the ended ones kept for the status (the latest last).
    std::vector<TDownloadTask> Tasks() const;

  private:
    void Start(TDownloadTask Task);
    void End(TDownloadTask& Task, std::vector<TDownloadTask>& Ended);
    // Files the fetched tasks, a batch per library, and ends them.
    void FileFetched(std::vector<TDownloadTask>& Ended);
    // A task fetched and not yet filed, with what was fetched.
    struct TFetched {
        std::uint64_t Task = 0;
        TFetchResult Result;                      // its body moved to Body when in memory
        std::shared_ptr<const std::string> Body;  // else the body is in Result.File
        std::optional<TDeflateAhead> Ahead;       // the body being compressed ahead
    };
    void File(TDownloadTask& Task, TFetched& Fetched, IPghLibrary* Library);
    // The library of that path, opened through the opener once. Throws TFilingError.
    ComPtr<IPghLibrary> Library(const std::string& Path);

    TFetchEngine engine_;
    std::unique_ptr<TTaskJournal> journal_;
    TLibraryOpener opener_;
    std::string work_dir_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, TDownloadTask> active_;   // by task id
    std::map<std::uint64_t, std::uint64_t> fetches_;  // fetch id -> task id
    std::vector<TFetched> fetched_;
    std::int64_t fetched_bytes_ = 0;  // of their bodies in memory
    std::chrono::steady_clock::time_point first_fetched_;
    std::deque<TDownloadTask> ended_;                       // the latest kEndedInMemory
    std::map<std::string, ComPtr<IPghLibrary>> libraries_;  // opened, by path
};

inline constexpr std::size_t kBatchFiles = 128;
inline constexpr std::int64_t kBatchBytes = 64 << 20;  // of the files kept in memory
inline constexpr std::chrono::milliseconds kBatchWindow{200};

// The fetch options of the service's settings (HKEY_LOCAL_MACHINE, below the settings root,
// Settings\Downloader): "Transfers", "TransfersPerHost", "ConnectTimeout" and "StallTimeout"
// (seconds), "MaxFileSize" (bytes), "Redirects", "Attempts", "RetryPause" (milliseconds). A
// missing or non-positive value keeps the default of TFetchOptions.
TFetchOptions ReadFetchSettings();
inline constexpr const char* kDownloaderSettingsKey = "Settings\\Downloader";

}  // namespace pgh::downloader
