#include "platform/compress/deflate_ahead.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pgh {

namespace {

constexpr int kWorkerNice = 10;

// A deflate state kept by each thread and reset for each content: making one allocates and
// clears some 270 KB, which costs more than compressing a small picture.
class TDeflater {
  public:
    TDeflater() {
        if (deflateInit(&z_, Z_BEST_COMPRESSION) != Z_OK)
            throw std::runtime_error("The content cannot be compressed");
    }
    ~TDeflater() { deflateEnd(&z_); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    std::string Compress(std::string_view content) {
        if (deflateReset(&z_) != Z_OK) throw std::runtime_error("The content cannot be compressed");
        std::string stream(deflateBound(&z_, uLong(content.size())), '\0');
        if (stream.size() > std::numeric_limits<uInt>::max())
            throw std::runtime_error("The content is too large to be compressed");
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
        z_.avail_in = uInt(content.size());
        z_.next_out = reinterpret_cast<Bytef*>(stream.data());
        z_.avail_out = uInt(stream.size());
        if (deflate(&z_, Z_FINISH) != Z_STREAM_END)
            throw std::runtime_error("The content cannot be compressed");
        stream.resize(stream.size() - z_.avail_out);
        return stream;
    }

  private:
    z_stream z_{};
};

std::string Compress(std::string_view content) {
    thread_local TDeflater deflater;
    return deflater.Compress(content);
}

// Where content is looked up: its length and its first and last eight bytes. Contents with the
// same key are told apart by their bytes.
std::uint64_t KeyOf(std::string_view content) {
    std::uint64_t head = 0, tail = 0;
    const std::size_t n = std::min<std::size_t>(8, content.size());
    if (n > 0) {
        std::memcpy(&head, content.data(), n);
        std::memcpy(&tail, content.data() + content.size() - n, n);
    }
    return content.size() * 0x9E3779B97F4A7C15ull ^ head ^ (tail * 0xC2B2AE3D27D4EB4Full);
}

}  // namespace

struct TDeflateAhead::TJob {
    enum class TState { kQueued, kRunning, kDone, kGone };
    std::shared_ptr<const std::string> Content;
    std::uint64_t Key = 0;
    TState State = TState::kQueued;
    std::string Stream;
    bool Failed = false;
};

namespace {

using TJob = TDeflateAhead::TJob;
using TState = TJob::TState;

// The jobs and the workers that compress them, started with the first job and stopped at exit.
class TAheadTable {
  public:
    static TAheadTable& Instance() {
        static TAheadTable table;
        return table;
    }

    TAheadTable() {
        // A child of fork() has none of the workers: it starts afresh, holding nothing ahead.
        pthread_atfork([] { Instance().mutex_.lock(); }, [] { Instance().mutex_.unlock(); },
                       [] { Instance().ForgetAfterFork(); });
    }

    ~TAheadTable() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    void Queue(const std::shared_ptr<TJob>& Job) {
        {
            std::lock_guard lock(mutex_);
            if (workers_.empty()) {
                const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
                try {
                    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { Work(); });
                } catch (const std::system_error&) {
                    // Without workers the jobs wait in the queue, and whoever wants a stream
                    // makes it itself.
                }
            }
            by_key_.emplace(Job->Key, Job);
            queue_.push_back(Job);
            ++jobs_;
        }
        work_.notify_one();
    }

    std::size_t Held() const { return jobs_.load(); }

    void ForgetAfterFork() {
        // The workers' handles name threads of the parent: kept aside, never joined.
        static auto* const orphans = new std::vector<std::thread>();
        for (std::thread& t : workers_) orphans->push_back(std::move(t));
        workers_.clear();
        queue_.clear();
        by_key_.clear();
        jobs_ = 0;
        mutex_.unlock();
    }

    // The job's stream is no longer wanted.
    void Drop(const std::shared_ptr<TJob>& Job) {
        std::lock_guard lock(mutex_);
        Forget(Job);
        Job->State = TState::kGone;  // a worker skips it, or drops what it made
        std::string().swap(Job->Stream);
    }

    // The stream made or being made ahead for Content; nothing when no job holds these bytes or
    // none was started (then the caller compresses, and the queued job is not done).
    std::optional<std::string> Take(std::string_view Content) {
        if (jobs_.load(std::memory_order_relaxed) == 0) return std::nullopt;
        std::unique_lock lock(mutex_);
        const auto [first, last] = by_key_.equal_range(KeyOf(Content));
        std::shared_ptr<TJob> job;
        for (auto it = first; it != last && !job; ++it)
            if (*it->second->Content == Content) job = it->second;
        if (!job) return std::nullopt;
        Forget(job);
        if (job->State == TState::kQueued) {
            job->State = TState::kGone;
            return std::nullopt;
        }
        // Waiting for a worker, this thread compresses what is queued behind it meanwhile.
        while (job->State == TState::kRunning)
            if (!RunNext(lock)) done_.wait(lock, [&] { return job->State != TState::kRunning; });
        const bool made = job->State == TState::kDone && !job->Failed;
        job->State = TState::kGone;
        if (!made) return std::nullopt;
        return std::move(job->Stream);
    }

  private:
    void Forget(const std::shared_ptr<TJob>& Job) {
        const auto [first, last] = by_key_.equal_range(Job->Key);
        for (auto it = first; it != last; ++it)
            if (it->second == Job) {
                by_key_.erase(it);
                --jobs_;
                return;
            }
    }

    void Work() {
        // Behind the threads that feed the workers (a nice value above theirs).
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            RunNext(lock);
        }
    }

    // Compresses the first job still queued, unlocking meanwhile; false when none is.
    bool RunNext(std::unique_lock<std::mutex>& lock) {
        std::shared_ptr<TJob> job;
        while (!job && !queue_.empty()) {
            if (queue_.front()->State == TState::kQueued) job = queue_.front();
            queue_.pop_front();
        }
        if (!job) return false;
        job->State = TState::kRunning;
        lock.unlock();
        std::string stream;
        bool failed = false;
        try {
            stream = Compress(*job->Content);
        } catch (const std::exception&) {
            failed = true;
        }
        lock.lock();
        if (job->State == TState::kRunning) {
            job->Stream = std::move(stream);
            job->Failed = failed;
            job->State = TState::kDone;
        }
        done_.notify_all();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<TJob>> queue_;
    std::unordered_multimap<std::uint64_t, std::shared_ptr<TJob>> by_key_;
    std::atomic<std::size_t> jobs_ = 0;  // in by_key_
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

}  // namespace

std::string DeflateBest(std::string_view Content) {
    if (std::optional<std::string> made = TAheadTable::Instance().Take(Content))
        return std::move(*made);
    return Compress(Content);
}

std::size_t DeflateAheadHeld() {
    return TAheadTable::Instance().Held();
}

TDeflateAhead::TDeflateAhead(std::shared_ptr<const std::string> Content)
    : job_(std::make_shared<TJob>()) {
    job_->Key = KeyOf(*Content);
    job_->Content = std::move(Content);
    TAheadTable::Instance().Queue(job_);
}

TDeflateAhead::~TDeflateAhead() {
    if (job_) TAheadTable::Instance().Drop(job_);
}

TDeflateAhead& TDeflateAhead::operator=(TDeflateAhead&& Other) noexcept {
    if (this != &Other) {
        if (job_) TAheadTable::Instance().Drop(job_);
        job_ = std::move(Other.job_);
    }
    return *this;
}

}  // namespace pgh
