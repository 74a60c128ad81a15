// The registry store: the three hives on disk, the per-process cache of each, and the write
// protocol that lets several processes share them.
//
// Files, for a hive "<home>/registry/current_user.reg":
//   current_user.reg            the hive (text format: see hive.cpp)
//   current_user.reg.lock       empty; writers hold an exclusive flock on it. The hive itself
//                               cannot carry the lock because every write replaces it.
//   current_user.reg.tmp-XXXXXX a write in progress; one left by a crash is removed by the next
//                               writer
//   current_user.reg.corrupt-<UTC time>-<pid>  a damaged hive kept aside before a new one was
//   written
//
// Reading: every operation stat()s the hive and re-parses it only when its identity changed
// (device, inode, size, modification time in nanoseconds). The cache keeps the parsed file open,
// so its inode cannot be freed and handed to a later file while we still compare against it.
// Readers take no lock: a hive is only ever replaced whole by rename(), which is atomic.
//
// Writing: take the flock, re-read the hive under it, apply the change, write the whole hive to a
// temporary file in the same folder, fsync it, rename it over the hive, fsync the folder. A write
// that changes nothing writes nothing.
//
// Damage: a hive that does not parse is reported (LastError and one line on stderr, once per
// damaged file), and its content is taken to be empty, so readers get their defaults. The damaged
// file is never overwritten: the next write first links it aside under a ".corrupt-" name and
// refuses to write when that fails. A hive that cannot be read at all (permissions, I/O error) is
// reported the same way, but no write replaces it.

#include "platform/registry/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>

#include "platform/files/paths.h"
#include "platform/registry/hive.h"

namespace pgh {

RegValue RegValue::DWord(std::uint32_t v) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return {RegType::DWord, std::move(bytes)};
}

std::optional<std::uint32_t> RegValue::AsDWord() const {
    if ((type != RegType::DWord && type != RegType::Binary) || data.size() != 4)
        return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[i]);
    return v;
}

namespace registry {

namespace {

using registry_internal::Hive;
using registry_internal::HiveKey;

const char* HiveBaseName(HKEY root) {
    switch (root) {
        case HKEY::ClassesRoot:
            return "classes_root.reg";
        case HKEY::CurrentUser:
            return "current_user.reg";
        case HKEY::LocalMachine:
            return "local_machine.reg";
    }
    return nullptr;
}

int RootIndex(HKEY root) {
    switch (root) {
        case HKEY::ClassesRoot:
            return 0;
        case HKEY::CurrentUser:
            return 1;
        case HKEY::LocalMachine:
            return 2;
    }
    return -1;
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// A file descriptor closed on destruction.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.Release();
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long mtime_sec = 0;
    long mtime_nsec = 0;

    static FileIdentity Of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, static_cast<long>(st.st_mtim.tv_sec),
                static_cast<long>(st.st_mtim.tv_nsec)};
    }
    bool operator==(const FileIdentity&) const = default;
};

enum class HiveState {
    Unknown,     // nothing loaded yet (or the cache was dropped after a failed write)
    Missing,     // no file: an empty hive
    Ok,          // parsed
    Damaged,     // the file does not parse: taken as empty, kept aside before the next write
    Unreadable,  // the file cannot be read: taken as empty, never replaced
};

struct HiveCache {
    std::string path;  // the file this cache describes
    HiveState state = HiveState::Unknown;
    FileIdentity identity;  // of the file when state is Ok or Damaged
    Fd pinned;              // that file, held open so its inode stays unique
    Hive hive;
    std::string problem;  // last problem reported for this file (an unreadable one is told once)
};

std::mutex g_mutex;  // guards everything below
HiveCache g_caches[3];
std::string g_last_error;

// Sets LastError and writes the message as one line on stderr.
void Report(HiveCache& cache, const std::string& message) {
    g_last_error = message;
    cache.problem = message;
    std::fprintf(stderr, "pagehoard: %s\n", message.c_str());
}

// The same for a state that every operation meets again (an unreadable file): written once.
void ReportOnce(HiveCache& cache, const std::string& message) {
    g_last_error = message;
    if (cache.problem != message) Report(cache, message);
}

void ResetHive(HiveCache& cache) {
    cache.hive.Clear();
}

void DropCache(HiveCache& cache) {
    cache.state = HiveState::Unknown;
    cache.pinned.Reset();
    ResetHive(cache);
}

bool ReadAll(int fd, std::string& out) {
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Brings the cache up to date with the file on disk.
void Refresh(HiveCache& cache, const std::string& path) {
    if (cache.path != path) {
        DropCache(cache);
        cache.problem.clear();
        cache.path = path;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        int err = errno;
        if (err == ENOENT) {
            if (cache.state != HiveState::Missing) {
                DropCache(cache);
                cache.state = HiveState::Missing;
            }
            return;
        }
        DropCache(cache);
        cache.state = HiveState::Unreadable;
        ReportOnce(cache, "registry hive " + path + " cannot be read: " + ErrnoText(err));
        return;
    }
    if ((cache.state == HiveState::Ok || cache.state == HiveState::Damaged) &&
        cache.identity == FileIdentity::Of(st))
        return;

    DropCache(cache);
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid() && errno == ENOENT) {
        cache.state = HiveState::Missing;
        return;
    }
    // The identity is taken before reading: a change during the read shows at the next check.
    int err = 0;
    std::string text;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EISDIR;
    else if (!ReadAll(fd.get(), text))
        err = errno;
    if (err != 0) {
        cache.state = HiveState::Unreadable;
        ReportOnce(cache, "registry hive " + path + " cannot be read: " + ErrnoText(err));
        return;
    }
    cache.identity = FileIdentity::Of(st);
    cache.pinned = std::move(fd);
    if (auto error = registry_internal::ParseHive(text, cache.hive)) {
        ResetHive(cache);
        cache.state = HiveState::Damaged;
        std::string where = error->line ? " at line " + std::to_string(error->line) + ": " : ": ";
        Report(cache, "registry hive " + path + " is damaged" + where + error->reason +
                          "; its values are ignored and it will be kept aside");
        return;
    }
    cache.state = HiveState::Ok;
    cache.problem.clear();
}

std::string HivePath(HKEY root) {
    const char* base = HiveBaseName(root);
    if (!base) return {};
    return PagehoardHome() + "/registry/" + base;
}

// The cache of a root, brought up to date; null for an unknown root.
HiveCache* Current(HKEY root) {
    int index = RootIndex(root);
    if (index < 0) return nullptr;
    HiveCache& cache = g_caches[index];
    Refresh(cache, HivePath(root));
    return &cache;
}

// Creates dir and, on a fresh account, the folders above it (~/.config itself may be missing).
bool EnsureFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT) return false;
    const std::size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos || slash == 0 || !EnsureFolder(dir.substr(0, slash)))
        return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool SyncFolder(const std::string& dir) {
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

// Gives the damaged hive at `path` a second name, so that replacing it loses nothing.
bool KeepAside(HiveCache& cache, const std::string& path) {
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm tm{};
    gmtime_r(&now.tv_sec, &tm);
    char stamp[48];
    std::size_t len = std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    std::snprintf(stamp + len, sizeof stamp - len, ".%09ld", static_cast<long>(now.tv_nsec));
    std::string base = path + ".corrupt-" + stamp + "-" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string aside = attempt ? base + "-" + std::to_string(attempt) : base;
        if (::link(path.c_str(), aside.c_str()) == 0) {
            Report(cache, "registry hive " + path + " was damaged; kept it as " + aside +
                              " and wrote a new hive");
            return true;
        }
        if (errno != EEXIST) {
            Report(cache, "registry hive " + path + " is damaged and cannot be kept aside (" +
                              ErrnoText(errno) + "); not writing");
            return false;
        }
    }
    Report(cache, "registry hive " + path + " is damaged and cannot be kept aside; not writing");
    return false;
}

// Removes temporary files of writes that never finished. Only a writer holding the hive's lock
// makes them, so while we hold it any that exist were left by a crash.
void RemoveLeftoverTemporaries(const std::string& dir, const std::string& path) {
    std::string prefix = path.substr(dir.size() + 1) + ".tmp-";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* entry = ::readdir(d)) {
        std::string_view name = entry->d_name;
        if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix)
            ::unlinkat(::dirfd(d), entry->d_name, 0);
    }
    ::closedir(d);
}

// Writes the cached hive to `path` through a temporary file.
bool Store(HiveCache& cache, const std::string& path, const std::string& dir) {
    std::string text = registry_internal::SerializeHive(cache.hive);
    std::string temp = path + ".tmp-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid()) {
        Report(cache, "cannot write registry hive " + path + ": " + ErrnoText(errno));
        return false;
    }
    struct stat st;
    if (!WriteAll(fd.get(), text) || ::fsync(fd.get()) != 0 || ::fstat(fd.get(), &st) != 0 ||
        ::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        Report(cache, "cannot write registry hive " + path + ": " + ErrnoText(err));
        return false;
    }
    SyncFolder(dir);
    cache.identity = FileIdentity::Of(st);
    cache.pinned = std::move(fd);
    cache.state = HiveState::Ok;
    cache.problem.clear();
    return true;
}

// What a change did to the hive.
enum class Change { None, Made, Refused };

// Runs one read-modify-write under the hive's lock. `apply` changes cache.hive in place and
// says what it did: a refused change fails, no change succeeds without writing.
bool Modify(HKEY root, const std::function<Change(Hive&)>& apply) {
    int index = RootIndex(root);
    if (index < 0) return false;
    HiveCache& cache = g_caches[index];
    std::string path = HivePath(root);
    std::string home = PagehoardHome();
    std::string dir = home + "/registry";
    if (!EnsureFolder(home) || !EnsureFolder(dir)) {
        g_last_error = "cannot create the registry folder " + dir + ": " + ErrnoText(errno);
        return false;
    }
    Fd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid()) {
        g_last_error = "cannot open the lock of registry hive " + path + ": " + ErrnoText(errno);
        return false;
    }
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            g_last_error = "cannot lock registry hive " + path + ": " + ErrnoText(errno);
            return false;
        }
    }
    Refresh(cache, path);
    if (cache.state == HiveState::Unreadable) return false;
    RemoveLeftoverTemporaries(dir, path);
    bool was_damaged = cache.state == HiveState::Damaged;

    try {
        Change change = apply(cache.hive);
        if (change == Change::Refused) return false;
        if (change == Change::None) return true;
        // From here the cache no longer matches the file until the write succeeds.
        if ((was_damaged && !KeepAside(cache, path)) || !Store(cache, path, dir)) {
            DropCache(cache);
            return false;
        }
        return true;
    } catch (...) {
        // A change cut short (out of memory) may have left the cache half changed.
        DropCache(cache);
        throw;
    }
}

template <typename F>
auto Guarded(F&& body, decltype(body()) on_failure) noexcept -> decltype(body()) {
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        try {
            return body();
        } catch (const std::exception& e) {
            g_last_error = std::string("registry: ") + e.what();
        }
    } catch (...) {
    }
    return on_failure;
}

// The key at `path` in the current hive of `root`, or null.
const HiveKey* FindKey(HKEY root, std::string_view path) {
    auto parts = registry_internal::SplitKeyPath(path);
    if (!parts) return nullptr;
    HiveCache* cache = Current(root);
    return cache ? cache->hive.Find(*parts) : nullptr;
}

bool ValidValue(const RegValue& value) {
    switch (value.type) {
        case RegType::String:
        case RegType::Binary:
            return true;
        case RegType::DWord:
            return value.data.size() == 4;
    }
    return false;
}

}  // namespace

std::string HiveFile(HKEY root) {
    try {
        return HivePath(root);
    } catch (...) {
        return {};
    }
}

bool KeyExists(HKEY root, std::string_view path) {
    return Guarded([&] { return FindKey(root, path) != nullptr; }, false);
}

bool CreateKey(HKEY root, std::string_view path) {
    return Guarded(
        [&] {
            auto parts = registry_internal::SplitKeyPath(path);
            if (!parts) return false;
            return Modify(root, [&](Hive& hive) {
                bool created = false;
                hive.Create(*parts, &created);
                return created ? Change::Made : Change::None;
            });
        },
        false);
}

bool DeleteKey(HKEY root, std::string_view path) {
    return Guarded(
        [&] {
            auto parts = registry_internal::SplitKeyPath(path);
            if (!parts || parts->empty()) return false;
            return Modify(root, [&](Hive& hive) {
                return hive.Remove(*parts) ? Change::Made : Change::Refused;
            });
        },
        false);
}

std::optional<RegValue> GetValue(HKEY root, std::string_view path, std::string_view name) {
    return Guarded(
        [&]() -> std::optional<RegValue> {
            const HiveKey* key = FindKey(root, path);
            const RegValue* value = key ? key->FindValue(name) : nullptr;
            if (!value) return std::nullopt;
            return *value;
        },
        std::nullopt);
}

bool SetValue(HKEY root, std::string_view path, std::string_view name, const RegValue& value) {
    return Guarded(
        [&] {
            auto parts = registry_internal::SplitKeyPath(path);
            if (!parts || !ValidValue(value)) return false;
            return Modify(root, [&](Hive& hive) {
                bool created = false;
                HiveKey* key = hive.Create(*parts, &created);
                bool changed = key->PutValue(name, value);
                return created || changed ? Change::Made : Change::None;
            });
        },
        false);
}

bool DeleteValue(HKEY root, std::string_view path, std::string_view name) {
    return Guarded(
        [&] {
            auto parts = registry_internal::SplitKeyPath(path);
            if (!parts) return false;
            return Modify(root, [&](Hive& hive) {
                HiveKey* key = hive.Find(*parts);
                return key && key->RemoveValue(name) ? Change::Made : Change::Refused;
            });
        },
        false);
}

std::optional<std::vector<std::string>> ValueNames(HKEY root, std::string_view path) {
    return Guarded(
        [&]() -> std::optional<std::vector<std::string>> {
            const HiveKey* key = FindKey(root, path);
            if (!key) return std::nullopt;
            std::vector<std::string> names;
            names.reserve(key->values().size());
            for (const auto& [name, value] : key->values()) names.push_back(name);
            return names;
        },
        std::nullopt);
}

std::optional<std::vector<std::string>> SubkeyNames(HKEY root, std::string_view path) {
    return Guarded(
        [&]() -> std::optional<std::vector<std::string>> {
            const HiveKey* key = FindKey(root, path);
            if (!key) return std::nullopt;
            return key->SubkeyNames();
        },
        std::nullopt);
}

std::optional<std::string> GetString(HKEY root, std::string_view path, std::string_view name) {
    std::optional<RegValue> value = GetValue(root, path, name);
    if (!value || value->type != RegType::String) return std::nullopt;
    return std::move(value->data);
}

std::optional<std::uint32_t> GetDWord(HKEY root, std::string_view path, std::string_view name) {
    std::optional<RegValue> value = GetValue(root, path, name);
    return value ? value->AsDWord() : std::nullopt;
}

std::string LastError() {
    return Guarded([] { return g_last_error; }, std::string());
}

}  // namespace registry
}  // namespace pgh
