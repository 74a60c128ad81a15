#include "downloader/fetch_engine.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pgh::downloader {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string HostOf(const std::string& url) {
    std::string host;
    CURLU* u = curl_url();
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) host = Lower(part);
        curl_free(part);
    }
    curl_url_cleanup(u);
    return host;
}

struct TCurlGlobal {
    TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

bool IsFetchableUrl(const std::string& Url) {
    const std::size_t colon = Url.find("://");
    if (colon == std::string::npos) return false;
    const std::string scheme = Lower(Url.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "file";
}

struct TFetchEngine::TTransfer {
    std::uint64_t Id = 0;
    std::string Url;
    std::string Folder;
    std::string Host;
    int Attempts = 0;
    Clock::time_point NextAt{};
    // The attempt under way.
    CURL* Easy = nullptr;
    std::string Body;           // while the body is small
    std::string Path;           // the file it moved to once it grew
    std::FILE* File = nullptr;  // open while the attempt writes to Path
    std::int64_t Bytes = 0;
    std::int64_t Limit = 0;
    bool OverLimit = false;
    bool WriteFailed = false;
    bool Stalled = false;
    long StallMs = 0;
    std::int64_t SeenBytes = 0;  // bytes received when progress was last seen
    Clock::time_point SeenAt{};
    char ErrorText[CURL_ERROR_SIZE] = {};

    static size_t Write(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<TTransfer*>(self);
        const size_t length = size * count;
        if (t->Limit > 0 && t->Bytes + static_cast<std::int64_t>(length) > t->Limit) {
            t->OverLimit = true;
            return 0;
        }
        if (!t->File && t->Bytes + static_cast<std::int64_t>(length) > kInMemoryBytes &&
            !t->Spill()) {
            t->WriteFailed = true;
            return 0;
        }
        if (!t->File) {
            if (t->Body.empty()) t->ReserveForAnnouncedLength();
            t->Body.append(data, length);
        } else if (std::fwrite(data, 1, length, t->File) != length) {
            t->WriteFailed = true;
            return 0;
        }
        t->Bytes += static_cast<std::int64_t>(length);
        return length;
    }

    // Room for the whole body when the response announced its length and it stays in memory.
    void ReserveForAnnouncedLength() {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0 && announced <= kInMemoryBytes)
            Body.reserve(static_cast<std::size_t>(announced));
    }

    // Moves the body received so far to a new file of the folder, where the rest goes.
    bool Spill() {
        std::string path = Folder + "/.pghfetch-XXXXXX";
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return false;
        Path = path;
        File = ::fdopen(fd, "wb");
        if (!File) {
            ::close(fd);
            return false;
        }
        const bool written = std::fwrite(Body.data(), 1, Body.size(), File) == Body.size();
        std::string().swap(Body);
        return written;
    }

    // Removes the file of a transfer that ended without handing it over.
    void RemoveFile() {
        if (!Path.empty()) std::remove(Path.c_str());
        Path.clear();
    }

    // Ends the attempt when no byte arrived for StallMs (curl's own low-speed check averages
    // over several seconds and reacts late).
    static int Progress(void* self, curl_off_t, curl_off_t now_down, curl_off_t,
                        curl_off_t now_up) {
        auto* t = static_cast<TTransfer*>(self);
        const std::int64_t seen = static_cast<std::int64_t>(now_down + now_up);
        const Clock::time_point now = Clock::now();
        if (seen != t->SeenBytes) {
            t->SeenBytes = seen;
            t->SeenAt = now;
            return 0;
        }
        if (now - t->SeenAt > std::chrono::milliseconds(t->StallMs)) {
            t->Stalled = true;
            return 1;
        }
        return 0;
    }

    void EndAttempt(void* multi) {
        if (Easy) {
            curl_multi_remove_handle(static_cast<CURLM*>(multi), Easy);
            curl_easy_cleanup(Easy);
            Easy = nullptr;
        }
        if (File) {
            std::fclose(File);
            File = nullptr;
        }
    }
};

TFetchEngine::TFetchEngine(TFetchOptions Options) : options_(Options) {
    static TCurlGlobal global;
    multi_ = curl_multi_init();
}

TFetchEngine::~TFetchEngine() {
    for (auto& [easy, t] : running_) {
        t->EndAttempt(multi_);
        t->RemoveFile();
    }
    for (auto& t : waiting_) t->RemoveFile();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::string TakeBody(TFetchResult& Result) {
    if (Result.File.empty()) return std::move(Result.Body);
    std::ifstream in(Result.File, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const bool read = in.good() || in.eof();
    std::remove(Result.File.c_str());
    Result.File.clear();
    if (!read) throw std::runtime_error("cannot read the fetched file");
    return bytes.str();
}

std::uint64_t TFetchEngine::Add(const std::string& Url, const std::string& Folder) {
    auto t = std::make_unique<TTransfer>();
    t->Id = next_id_++;
    t->Url = Url;
    t->Folder = Folder;
    t->Host = IsFetchableUrl(Url) ? HostOf(Url) : std::string();
    t->NextAt = Clock::now();
    waiting_.push_back(std::move(t));
    return waiting_.back()->Id;
}

std::size_t TFetchEngine::Pending() const {
    return waiting_.size() + running_.size();
}

bool TFetchEngine::IsRunning(std::uint64_t Id) const {
    return std::any_of(running_.begin(), running_.end(),
                       [&](const auto& r) { return r.second->Id == Id; });
}

void TFetchEngine::StartAttempt(TTransfer& T) {
    T.Body.clear();
    T.RemoveFile();  // what an attempt before this one wrote
    T.Bytes = 0;
    T.Limit = options_.MaxFileSize;
    T.OverLimit = T.WriteFailed = T.Stalled = false;
    T.StallMs = options_.StallTimeoutS * 1000;
    T.SeenBytes = 0;
    T.SeenAt = Clock::now();
    T.ErrorText[0] = 0;
    ++T.Attempts;
    CURL* e = curl_easy_init();
    T.Easy = e;
    curl_easy_setopt(e, CURLOPT_URL, T.Url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &T);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &TTransfer::Write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &T);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, T.ErrorText);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(options_.MaxRedirects));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, options_.ConnectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &TTransfer::Progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &T);
    if (options_.MaxFileSize > 0)
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options_.MaxFileSize));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Pagehoard/2.0");
    curl_multi_add_handle(static_cast<CURLM*>(multi_), e);
}

void TFetchEngine::StartReady(std::vector<TFetchResult>& Done) {
    const Clock::time_point now = Clock::now();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (static_cast<int>(running_.size()) >= options_.MaxTransfers) return;
        TTransfer& t = **it;
        if (t.NextAt > now || per_host_[t.Host] >= options_.MaxPerHost) {
            ++it;
            continue;
        }
        std::unique_ptr<TTransfer> owned = std::move(*it);
        it = waiting_.erase(it);
        if (!IsFetchableUrl(owned->Url)) {
            TFetchResult r;
            r.Id = owned->Id;
            r.Error = "not an http, https or file address";
            Done.push_back(std::move(r));
            continue;
        }
        StartAttempt(*owned);
        ++per_host_[owned->Host];
        running_.emplace(owned->Easy, std::move(owned));
    }
}

void TFetchEngine::Finish(TTransfer& T, int CurlCode, std::vector<TFetchResult>& Done) {
    TFetchResult r;
    r.Id = T.Id;
    r.Attempts = T.Attempts;
    r.Bytes = T.Bytes;
    curl_easy_getinfo(T.Easy, CURLINFO_RESPONSE_CODE, &r.HttpStatus);
    char* type = nullptr;
    if (curl_easy_getinfo(T.Easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        r.ContentType = type;
    char* scheme = nullptr;
    curl_easy_getinfo(T.Easy, CURLINFO_SCHEME, &scheme);
    const bool http = scheme && Lower(scheme).rfind("http", 0) == 0;
    const std::string detail = T.ErrorText[0] ? std::string(": ") + T.ErrorText : std::string();
    if (T.File && std::fflush(T.File) != 0) T.WriteFailed = true;
    T.EndAttempt(multi_);

    bool temporary = false;
    const auto code = static_cast<CURLcode>(CurlCode);
    if (code == CURLE_OK && http && r.HttpStatus >= 400) {
        r.Error = "HTTP status " + std::to_string(r.HttpStatus);
        temporary = r.HttpStatus >= 500 || r.HttpStatus == 408 || r.HttpStatus == 429;
    } else if (code == CURLE_OK) {
        r.Ok = true;
    } else if (T.OverLimit || code == CURLE_FILESIZE_EXCEEDED) {
        r.Error = "the file is larger than the size limit of " +
                  std::to_string(options_.MaxFileSize) + " bytes";
    } else if (T.Stalled) {
        r.Error = "stalled: no data for " + std::to_string(options_.StallTimeoutS) + " s";
        temporary = true;
    } else if (T.WriteFailed) {
        r.Error = "cannot write a temporary file in " + T.Folder;
    } else if (code == CURLE_TOO_MANY_REDIRECTS) {
        r.Error = "too many redirects (more than " + std::to_string(options_.MaxRedirects) + ")";
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        r.Error = "redirected to an address that is not http or https" + detail;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        r.Error = "timed out" + detail;
        temporary = true;
    } else {
        switch (code) {
            case CURLE_COULDNT_CONNECT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_RECV_ERROR:
            case CURLE_SEND_ERROR:
            case CURLE_GOT_NOTHING:
            case CURLE_PARTIAL_FILE:
            case CURLE_HTTP2:
            case CURLE_HTTP2_STREAM:
            case CURLE_SSL_CONNECT_ERROR:
                temporary = true;
                break;
            default:
                break;
        }
        r.Error = std::string(curl_easy_strerror(code)) + detail;
    }
    --per_host_[T.Host];
    if (!r.Ok && temporary && T.Attempts < options_.MaxAttempts) {
        const int pause = options_.RetryPauseMs << std::min(T.Attempts - 1, 10);
        T.NextAt = Clock::now() + std::chrono::milliseconds(pause);
        return;  // the caller puts it back in the queue
    }
    if (!r.Ok) {
        T.RemoveFile();
        if (T.Attempts > 1) r.Error += " (after " + std::to_string(T.Attempts) + " attempts)";
    } else {
        r.Body = std::move(T.Body);
        r.File = std::move(T.Path);
    }
    Done.push_back(std::move(r));
}

int TFetchEngine::WaitBudgetMs(Clock::time_point Deadline) const {
    // Transfers whose time has come but that wait for a free slot start when a running one ends,
    // which the poll sees; only pauses before another attempt bound the wait.
    const Clock::time_point now = Clock::now();
    Clock::time_point until = Deadline;
    for (const auto& t : waiting_)
        if (t->NextAt > now || running_.empty()) until = std::min(until, t->NextAt);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 1000));
}

void TFetchEngine::Drive(std::vector<TFetchResult>& Done) {
    auto* multi = static_cast<CURLM*>(multi_);
    StartReady(Done);
    int still = 0;
    curl_multi_perform(multi, &still);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        auto it = running_.find(m->easy_handle);
        if (it == running_.end()) continue;
        std::unique_ptr<TTransfer> t = std::move(it->second);
        running_.erase(it);
        const std::size_t before = Done.size();
        Finish(*t, m->data.result, Done);
        if (Done.size() == before) waiting_.push_back(std::move(t));
    }
    // A slot that ended starts the next transfer at once.
    StartReady(Done);
}

void TFetchEngine::Pump() {
    Drive(pumped_);
}

std::vector<TFetchResult> TFetchEngine::Run(int WaitMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(WaitMs);
    std::vector<TFetchResult> done = std::move(pumped_);
    pumped_.clear();
    for (;;) {
        Drive(done);
        if (!done.empty() || Pending() == 0 || Clock::now() >= deadline) return done;
        const int budget = WaitBudgetMs(deadline);
        if (running_.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(budget));
        else
            curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, budget, nullptr);
    }
}

}  // namespace pgh::downloader
