#include "downloader/task_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/files/paths.h"

namespace pgh::downloader {

namespace {

constexpr std::size_t kEndedKept = 200;  // ended tasks kept for the status after a compaction

std::string Escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(Unescape(line.substr(start, tab - start)));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

std::string QueuedRecord(const TDownloadTask& t) {
    return "Q\t" + std::to_string(t.Id) + "\t" + std::to_string(t.ArticleID) + "\t" +
           Escape(t.Url) + "\t" + Escape(t.FileName) + "\t" + Escape(t.Comment) + "\t" +
           Escape(t.Library) + "\n";
}

std::string EndedRecord(const TDownloadTask& t) {
    return std::string("E\t") + std::to_string(t.Id) + "\t" +
           (t.State == TTaskState::kDone ? "done" : "failed") + "\t" +
           Escape(t.State == TTaskState::kDone ? t.Filed : t.Error) + "\n";
}

bool ParseNumber(const std::string& s, long long& out) {
    if (s.empty()) return false;
    try {
        std::size_t used = 0;
        out = std::stoll(s, &used);
        return used == s.size();
    } catch (const std::exception&) {
        return false;
    }
}

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(path + ": cannot write: " + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
    if (::fdatasync(fd) != 0)
        throw std::runtime_error(path + ": cannot sync: " + std::strerror(errno));
}

}  // namespace

const char* StateName(TTaskState State) {
    switch (State) {
        case TTaskState::kQueued:
            return "queued";
        case TTaskState::kRunning:
            return "running";
        case TTaskState::kDone:
            return "done";
        case TTaskState::kFailed:
            return "failed";
    }
    return "?";
}

std::string RedactedUrl(const std::string& Url) {
    const std::size_t scheme = Url.find("://");
    if (scheme == std::string::npos) return Url;
    const std::size_t host = scheme + 3;
    const std::size_t end = Url.find_first_of("/?#", host);
    const std::size_t at = Url.rfind('@', end == std::string::npos ? Url.size() : end);
    if (at == std::string::npos || at < host) return Url;
    const std::size_t colon = Url.find(':', host);
    if (colon == std::string::npos || colon > at) return Url;
    return Url.substr(0, colon + 1) + "***" + Url.substr(at);
}

std::string StatusLine(const TDownloadTask& Task) {
    std::string last = Task.State == TTaskState::kDone ? Task.Filed : Task.Error;
    for (char& c : last)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return std::to_string(Task.Id) + "\t" + StateName(Task.State) + "\t" +
           std::to_string(Task.ArticleID) + "\t" + RedactedUrl(Task.Url) + "\t" + last;
}

std::string DefaultJournalPath() {
    return PagehoardHome() + "/downloader/tasks.journal";
}

std::vector<TDownloadTask> TTaskJournal::Read(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<TDownloadTask> tasks;
    std::map<std::uint64_t, std::size_t> index;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a torn last record
        const std::vector<std::string> f = Fields(text.substr(start, end - start));
        start = end + 1;
        long long id = 0, article = 0;
        if (f.size() == 7 && f[0] == "Q" && ParseNumber(f[1], id) && id > 0 &&
            ParseNumber(f[2], article)) {
            TDownloadTask t;
            t.Id = static_cast<std::uint64_t>(id);
            t.ArticleID = static_cast<std::int32_t>(article);
            t.Url = f[3];
            t.FileName = f[4];
            t.Comment = f[5];
            t.Library = f[6];
            if (index.count(t.Id)) continue;
            index[t.Id] = tasks.size();
            tasks.push_back(std::move(t));
        } else if (f.size() == 4 && f[0] == "E" && ParseNumber(f[1], id)) {
            auto it = index.find(static_cast<std::uint64_t>(id));
            if (it == index.end()) continue;
            TDownloadTask& t = tasks[it->second];
            if (f[2] == "done") {
                t.State = TTaskState::kDone;
                t.Filed = f[3];
            } else {
                t.State = TTaskState::kFailed;
                t.Error = f[3];
            }
        }
    }
    return tasks;
}

TTaskJournal::TTaskJournal(std::string Path) : path_(std::move(Path)) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(path_).parent_path(), ec);
    const std::string lock = path_ + ".lock";
    lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) throw std::runtime_error(lock + ": " + std::strerror(errno));
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
        throw std::runtime_error(path_ + ": another download service holds the queue");
    }
    std::vector<TDownloadTask> all = Read(path_);
    std::size_t ended = 0;
    for (const TDownloadTask& t : all)
        if (t.State != TTaskState::kQueued) ++ended;
    std::string records;
    for (const TDownloadTask& t : all) {
        if (t.State != TTaskState::kQueued) {
            if (ended-- > kEndedKept) continue;
            records += QueuedRecord(t) + EndedRecord(t);
        } else {
            records += QueuedRecord(t);
        }
        loaded_.push_back(t);
    }
    const std::string temp = path_ + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error(temp + ": " + std::strerror(errno));
    try {
        WriteAll(fd, records, temp);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (::rename(temp.c_str(), path_.c_str()) != 0)
        throw std::runtime_error(path_ + ": " + std::strerror(errno));
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(path_ + ": " + std::strerror(errno));
}

TTaskJournal::~TTaskJournal() {
    if (fd_ >= 0) ::close(fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

void TTaskJournal::Append(const std::string& Record) {
    WriteAll(fd_, Record, path_);
}
void TTaskJournal::Queued(const TDownloadTask& Task) {
    Append(QueuedRecord(Task));
}
void TTaskJournal::Ended(const TDownloadTask& Task) {
    Append(EndedRecord(Task));
}

}  // namespace pgh::downloader
