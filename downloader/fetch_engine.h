#pragma once
// TFetchEngine: fetches files with libcurl, several at once. A body is kept in memory while it is
// small; one that grows past kInMemoryBytes goes on in a new file of the caller's folder instead,
// so that many transfers at once never hold much memory.
//
// Addresses may be http, https or file (a file this user can read); redirects are followed up to
// a bound and only to http or https. A transfer fails when it cannot connect in time, when no
// byte arrives for the stall time, when the file grows past the size limit, or on an HTTP error
// status. Temporary failures (no connection, time-outs, a broken transfer, 5xx, 408, 429) are
// tried again after a pause that doubles each time; others (4xx, a redirect loop, an address of
// another scheme, the size limit) are final at once.
//
// The engine has no thread of its own: Run() drives the transfers for a while and hands back the
// ones that ended. Owned by one caller; one thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pgh::downloader {

struct TFetchOptions {
    int MaxTransfers = 16;                  // transfers at once
    int MaxPerHost = 6;                     // transfers at once to one host
    long ConnectTimeoutMs = 15000;          // to connect (and resolve)
    long StallTimeoutS = 30;                // no byte for this long ends the attempt
    std::int64_t MaxFileSize = 64LL << 20;  // bytes; 0 for no limit
    int MaxRedirects = 10;
    int MaxAttempts = 4;     // attempts for temporary failures, the first included
    int RetryPauseMs = 500;  // the pause before the second attempt; doubles after
};

struct TFetchResult {
    std::uint64_t Id = 0;
    bool Ok = false;
    std::string Error;        // why it failed (empty when Ok)
    long HttpStatus = 0;      // the last response's status (0 for file addresses or none)
    std::string ContentType;  // the Content-Type header of the last response
    std::int64_t Bytes = 0;   // bytes of the body
    std::string Body;         // the body, when it stayed in memory
    std::string File;         // else the file holding it, which the caller removes
    int Attempts = 0;
};

inline constexpr std::int64_t kInMemoryBytes = 4 << 20;

// The body of a fetch that succeeded: from memory, or read from its file (which is removed).
// Throws std::runtime_error when that file cannot be read.
std::string TakeBody(TFetchResult& Result);

class TFetchEngine {
  public:
    explicit TFetchEngine(TFetchOptions Options);
    ~TFetchEngine();
    TFetchEngine(const TFetchEngine&) = delete;
    TFetchEngine& operator=(const TFetchEngine&) = delete;

    // Queues a fetch of Url; a large body goes to a new private file of Folder (an existing
    // folder). The id names the transfer in its result. A Url that is not http, https or file
    // ends at the next Run() as failed without any attempt.
    std::uint64_t Add(const std::string& Url, const std::string& Folder);
    // Drives the transfers for at most WaitMs and returns those that ended meanwhile (returns as
    // soon as some ended). Returns at once, with nothing, when nothing is queued.
    std::vector<TFetchResult> Run(int WaitMs);
    // Drives the transfers without waiting: a caller busy with other work calls it now and then
    // so that the transfers go on meanwhile. The ones that end are handed back by the next Run().
    void Pump();
    // Transfers queued, running or waiting for another attempt.
    std::size_t Pending() const;
    // Whether the transfer is under way (not waiting for its turn or its next attempt).
    bool IsRunning(std::uint64_t Id) const;

  private:
    struct TTransfer;
    using Clock = std::chrono::steady_clock;

    // Starts what may start, drives the transfers and collects the ones that ended.
    void Drive(std::vector<TFetchResult>& Done);
    void StartReady(std::vector<TFetchResult>& Done);
    void StartAttempt(TTransfer& T);
    void Finish(TTransfer& T, int CurlCode, std::vector<TFetchResult>& Done);
    int WaitBudgetMs(Clock::time_point Deadline) const;

    TFetchOptions options_;
    void* multi_;  // CURLM*
    std::uint64_t next_id_ = 1;
    std::deque<std::unique_ptr<TTransfer>> waiting_;       // in order of their next attempt
    std::map<void*, std::unique_ptr<TTransfer>> running_;  // by CURL* handle
    std::map<std::string, int> per_host_;                  // running transfers per host
    std::vector<TFetchResult> pumped_;                     // ended during Pump()
};

// Whether Url's scheme is one the engine fetches (http, https, file; any case).
bool IsFetchableUrl(const std::string& Url);

}  // namespace pgh::downloader
