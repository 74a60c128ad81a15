#include "engine/locking/user_monitor.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/errors/io_messages.h"
#include "engine/errors/udb_error.h"
#include "engine/locking/lock_file_name.h"
#include "engine/locking/lock_regions.h"
#include "engine/locking/locking_messages.h"
#include "platform/files/shared_open.h"

namespace pgh {

namespace {

constexpr const char* kComponent = "TDBUserMonitor";
// How often Open starts over when the lock file vanished under it (a last connection deleted it
// between our opening it and our taking its guard).
constexpr int kOpenRounds = 20;

uint64_t MarkerAreaOf(uint32_t slot) {
    return kConnectionMarkerBase + uint64_t{slot} * kLockSlotSize;
}

bool NeedsQuoting(const std::string& text) {
    return text.find_first_of(", \"") != std::string::npos;
}

std::string QuoteField(const std::string& text) {
    if (!NeedsQuoting(text)) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string EntryText(const std::string& computer_name, const std::string& user_name) {
    std::string text = QuoteField(computer_name) + "," + QuoteField(user_name);
    if (text.size() >= kLockSlotSize) text.resize(kLockSlotSize - 1);
    return text;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

std::string ErrnoText() {
    return std::strerror(errno);
}

}  // namespace

std::string CurrentLoginName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    for (const char* name : {"LOGNAME", "USER"}) {
        if (const char* value = std::getenv(name); value && *value) return value;
    }
    return std::to_string(geteuid());
}

std::string CurrentComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return "localhost";
    return name;
}

TDBUserMonitor::~TDBUserMonitor() {
    CloseQuietly();
}

void TDBUserMonitor::SetGuardRetry(int tries, int interval_ms) {
    guard_tries_ = tries < 1 ? 1 : tries;
    guard_interval_ms_ = interval_ms < 0 ? 0 : interval_ms;
}

void TDBUserMonitor::Open() {
    Open(CurrentLoginName(), CurrentComputerName());
}

void TDBUserMonitor::Open(const std::string& user_name, const std::string& computer_name) {
    if (open_) Close();
    if (database_path_.empty())
        RaiseUdbError(kErrInternal, lockmsg::kNoDatabaseFile, kComponent, "TDBUserMonitor.Open");
    read_only_ = HasReadOnlyAttribute(database_path_);
    if (read_only_) {
        open_ = true;
        return;
    }
    lock_file_name_ = GetLockFileName(database_path_);

    database_file_ = FileHandle::Open(database_path_, O_RDWR);
    if (!database_file_) database_file_ = FileHandle::Open(database_path_, O_RDONLY);
    if (!database_file_)
        RaiseUdbError(kErrCannotOpenFile, iomsg::kOpenFailed + ErrnoText(), kComponent,
                      "TDBUserMonitor.Open");
    // Marks the database as in use for as long as this connection lives; nothing depends on
    // getting it.
    database_file_.TryLock(kOpenMarkerOffset, kOpenMarkerLength, LockKind::kShared);

    try {
        bool ready = false;
        for (int round = 0; round < kOpenRounds && !ready; ++round) {
            CreateLockFileIfMissing();
            OpenLockFile();
            if (!lock_file_) continue;  // deleted by a last connection in the meantime
            LockGuard();
            // The file we opened may have been deleted (and perhaps made anew) by a last
            // connection before we held its guard; then it is not the lock file any more.
            if (HoldsNamedLockFile()) {
                ready = true;
            } else {
                lock_file_.Close();
            }
        }
        if (!ready)
            RaiseUdbError(kErrInternal, lockmsg::kLockFileNotOpened, kComponent,
                          "TDBUserMonitor.Open");

        try {
            const std::string text = EntryText(computer_name, user_name);
            const uint32_t slots = SlotCount();
            uint32_t slot = 0, free_slot = 0;
            for (uint32_t i = 1; i < slots && slot == 0; ++i) {
                std::string entry = ReadSlotText(i);
                if (entry.empty()) {
                    if (free_slot == 0) free_slot = i;
                } else if (EqualIgnoringCase(entry, text)) {
                    slot = i;
                }
            }
            if (slot == 0) {
                slot = free_slot != 0 ? free_slot : (slots < 1 ? 1 : slots);
                if ((uint64_t{slot} + 1) * kLockSlotSize > kLockFileMaxSize)
                    RaiseUdbError(kErrTooManyClients, lockmsg::kLockFileTooLarge, kComponent,
                                  "TDBUserMonitor.Open");
                WriteSlot(slot, text);
            }
            slot_ = slot;
            marker_offset_ = 0;
            for (uint32_t i = 0; i < kLockSlotSize; ++i) {
                const uint64_t byte = MarkerAreaOf(slot) + i;
                if (lock_file_.TryLock(byte, 1, LockKind::kExclusive) == LockStatus::kLocked) {
                    marker_offset_ = byte;
                    break;
                }
            }
        } catch (...) {
            UnlockGuard();
            throw;
        }
        UnlockGuard();
    } catch (...) {
        lock_file_.Close();
        database_file_.Close();
        slot_ = 0;
        marker_offset_ = 0;
        throw;
    }
    open_ = true;
}

void TDBUserMonitor::Close() {
    if (!open_) return;
    open_ = false;
    if (read_only_ || !lock_file_) {
        read_only_ = false;
        database_file_.Close();
        return;
    }
    if (marker_offset_ != 0) lock_file_.Unlock(marker_offset_, 1);
    marker_offset_ = 0;

    try {
        LockGuard();
        bool delete_file = false;
        try {
            // With our marker gone, a marker area that is all free means no other connection of
            // our user is alive. The sweep below clears that slot together with those of
            // connections that ended without closing. While this connection waited for the
            // guard, the last other one may have deleted our file and a new lock file may have
            // been made under its name for connections that opened since: that one is theirs
            // and is never deleted here.
            delete_file = HoldsNamedLockFile() && SweepSlots() == 0;
            if (delete_file) {
                LockCreationGuard();
                unlink(lock_file_name_.c_str());
                lock_file_.Close();  // drops the lock file guard
                UnlockCreationGuard();
            }
        } catch (...) {
            if (lock_file_) UnlockGuard();
            throw;
        }
        if (!delete_file) UnlockGuard();
    } catch (...) {
        lock_file_.Close();
        database_file_.Close();
        slot_ = 0;
        throw;
    }
    lock_file_.Close();
    database_file_.Close();
    slot_ = 0;
}

void TDBUserMonitor::CloseQuietly() noexcept {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the operating system drops our locks with the descriptors
        // and the slot is swept by the next connection that closes.
    }
}

void TDBUserMonitor::CreateLockFileIfMissing() {
    if (access(lock_file_name_.c_str(), F_OK) == 0) return;
    LockCreationGuard();
    // The file is made whole (its zero slot 0) without a name, or where the file system cannot
    // do that under a name of this process, and only then linked under the lock file name, which
    // fails when one is there already. Made in place, it would be seen empty between its
    // creation and its sizing: a connection opening it then would write its slot 1, and the
    // sizing would cut that slot away again while that connection lives. Other creators wait
    // for the creation guard, so the private name is ours alone.
    const std::string folder = std::filesystem::path(lock_file_name_).parent_path().string();
    std::string making;  // the private name, when one is used
    FileHandle created = FileHandle::Open(folder.empty() ? "." : folder, O_RDWR | O_TMPFILE, 0666);
    if (!created && errno != ENAMETOOLONG) {
        making = lock_file_name_ + "." + std::to_string(getpid()) + ".new";
        created = FileHandle::Open(making, O_RDWR | O_CREAT | O_TRUNC, 0666);
    }
    if (!created) {
        UnlockCreationGuard();
        RaiseUdbError(kErrInternal, lockmsg::kLockFileNotCreated + lock_file_name_, kComponent,
                      "TDBUserMonitor.Open");
    }
    if (ftruncate(created.fd(), kLockSlotSize) != 0) {
        if (!making.empty()) unlink(making.c_str());
        UnlockCreationGuard();
        RaiseUdbError(kErrInternal, lockmsg::kLockFileCreationIncomplete, kComponent,
                      "TDBUserMonitor.Open");
    }
    int linked;
    if (making.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(created.fd());
        linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, lock_file_name_.c_str(),
                        AT_SYMLINK_FOLLOW);
    } else {
        linked = link(making.c_str(), lock_file_name_.c_str());
    }
    const bool made = linked == 0 || errno == EEXIST;
    if (!making.empty()) unlink(making.c_str());
    UnlockCreationGuard();
    if (!made)
        RaiseUdbError(kErrInternal, lockmsg::kLockFileNotCreated + lock_file_name_, kComponent,
                      "TDBUserMonitor.Open");
}

bool TDBUserMonitor::HoldsNamedLockFile() const {
    struct stat ours, named;
    return fstat(lock_file_.fd(), &ours) == 0 && stat(lock_file_name_.c_str(), &named) == 0 &&
           ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
}

void TDBUserMonitor::OpenLockFile() {
    lock_file_ = FileHandle::Open(lock_file_name_, O_RDWR);
    if (!lock_file_) {
        if (errno == ENOENT) return;
        RaiseUdbError(kErrInternal, lockmsg::kLockFileNotOpened, kComponent, "TDBUserMonitor.Open");
    }
    struct stat st;
    if (fstat(lock_file_.fd(), &st) != 0) {
        lock_file_.Close();
        RaiseUdbError(kErrInternal, lockmsg::kLockFileNotOpened, kComponent, "TDBUserMonitor.Open");
    }
    if (static_cast<uint64_t>(st.st_size) > kLockFileMaxSize) {
        lock_file_.Close();
        RaiseUdbError(kErrTooManyClients, lockmsg::kLockFileTooLarge, kComponent,
                      "TDBUserMonitor.Open");
    }
}

void TDBUserMonitor::LockGuard() {
    LockRetryRule rule{guard_tries_, std::chrono::milliseconds(guard_interval_ms_), {}};
    LockStatus status = lock_file_.Lock(kLockFileGuardOffset, 1, LockKind::kExclusive, rule);
    if (status == LockStatus::kBusy)
        RaiseUdbError(kErrLockTimeout, lockmsg::kLockFileLockFailed, kComponent,
                      "TDBUserMonitor.Guard");
    if (status == LockStatus::kFailed)
        RaiseUdbError(kErrInternal, lockmsg::kLockRequestFailed + ErrnoText(), kComponent,
                      "TDBUserMonitor.Guard");
}

void TDBUserMonitor::UnlockGuard() {
    lock_file_.Unlock(kLockFileGuardOffset, 1);
}

void TDBUserMonitor::LockCreationGuard() {
    LockRetryRule rule{guard_tries_, std::chrono::milliseconds(guard_interval_ms_), {}};
    LockStatus status = database_file_.Lock(kCreationGuardOffset, 1, LockKind::kExclusive, rule);
    if (status == LockStatus::kFailed && errno == EBADF) {
        // The database is not writable by this user, so the descriptor cannot hold an exclusive
        // lock; a shared one still keeps out every writable connection's guard.
        status = database_file_.Lock(kCreationGuardOffset, 1, LockKind::kShared, rule);
    }
    if (status == LockStatus::kBusy)
        RaiseUdbError(kErrLockTimeout, lockmsg::kLockFileLockFailed, kComponent,
                      "TDBUserMonitor.CreationGuard");
    if (status == LockStatus::kFailed)
        RaiseUdbError(kErrInternal, lockmsg::kLockRequestFailed + ErrnoText(), kComponent,
                      "TDBUserMonitor.CreationGuard");
}

void TDBUserMonitor::UnlockCreationGuard() {
    database_file_.Unlock(kCreationGuardOffset, 1);
}

uint32_t TDBUserMonitor::SlotCount() const {
    struct stat st;
    if (fstat(lock_file_.fd(), &st) != 0)
        RaiseUdbError(kErrInternal, lockmsg::kLockFileNotOpened, kComponent, "TDBUserMonitor");
    if (static_cast<uint64_t>(st.st_size) > kLockFileMaxSize)
        RaiseUdbError(kErrTooManyClients, lockmsg::kLockFileTooLarge, kComponent, "TDBUserMonitor");
    // A trailing part slot (a damaged file) counts as a slot; its missing bytes read as zero.
    return static_cast<uint32_t>((st.st_size + kLockSlotSize - 1) / kLockSlotSize);
}

std::string TDBUserMonitor::ReadSlotText(uint32_t slot) const {
    char buffer[kLockSlotSize] = {};
    ssize_t got;
    do {
        got = pread(lock_file_.fd(), buffer, kLockSlotSize - 1, off_t{slot} * kLockSlotSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) RaiseUdbError(kErrDiskIO, iomsg::kReadIncomplete, kComponent, "TDBUserMonitor");
    return std::string(buffer, strnlen(buffer, static_cast<std::size_t>(got)));
}

void TDBUserMonitor::WriteSlot(uint32_t slot, const std::string& text) {
    char buffer[kLockSlotSize] = {};
    std::memcpy(buffer, text.data(), text.size() < kLockSlotSize ? text.size() : kLockSlotSize - 1);
    std::size_t done = 0;
    while (done < kLockSlotSize) {
        ssize_t put = pwrite(lock_file_.fd(), buffer + done, kLockSlotSize - done,
                             off_t{slot} * kLockSlotSize + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0)
            RaiseUdbError(kErrDiskIO, iomsg::kWriteIncomplete, kComponent, "TDBUserMonitor");
        done += static_cast<std::size_t>(put);
    }
}

int TDBUserMonitor::CountLiveMarkers(uint32_t slot) const {
    // Another connection's marker shows as a conflicting lock; each test reports one of them,
    // and the parts of the area on either side are searched on. The cost follows the number of
    // live connections, not the 4096 bytes. Our own marker never conflicts with us.
    int live = slot == slot_ && marker_offset_ != 0 ? 1 : 0;
    struct Range {
        uint64_t lo, hi;
    };
    std::vector<Range> pending{{MarkerAreaOf(slot), MarkerAreaOf(slot) + kLockSlotSize}};
    while (!pending.empty()) {
        Range range = pending.back();
        pending.pop_back();
        if (range.lo >= range.hi) continue;
        LockConflict conflict;
        LockStatus status =
            lock_file_.TestLock(range.lo, range.hi - range.lo, LockKind::kExclusive, &conflict);
        if (status == LockStatus::kLocked) continue;
        if (status == LockStatus::kFailed)
            RaiseUdbError(kErrInternal, lockmsg::kLockRequestFailed + ErrnoText(), kComponent,
                          "TDBUserMonitor");
        uint64_t lo = conflict.offset < range.lo ? range.lo : conflict.offset;
        uint64_t hi = conflict.length == 0 || conflict.offset + conflict.length > range.hi
                          ? range.hi
                          : conflict.offset + conflict.length;
        if (hi <= lo) hi = lo + 1;  // never loop on a report outside the range
        live += static_cast<int>(hi - lo);
        pending.push_back({range.lo, lo});
        pending.push_back({hi, range.hi});
    }
    return live;
}

uint32_t TDBUserMonitor::SweepSlots() {
    const uint32_t slots = SlotCount();
    uint32_t in_use = 0;
    for (uint32_t i = 1; i < slots; ++i) {
        if (ReadSlotText(i).empty()) continue;
        if (CountLiveMarkers(i) == 0) {
            WriteSlot(i, {});
        } else {
            ++in_use;
        }
    }
    return in_use;
}

void TDBUserMonitor::GetCurrentUsers(std::vector<std::string>& list) {
    if (read_only_)
        RaiseUdbError(kErrReadOnly, lockmsg::kReadOnlyNoConnectionDetails, kComponent,
                      "TDBUserMonitor.GetCurrentUsers");
    if (!lock_file_)
        RaiseUdbError(kErrInternal, lockmsg::kLockFileNotOpened, kComponent,
                      "TDBUserMonitor.GetCurrentUsers");
    list.clear();
    LockGuard();
    try {
        const uint32_t slots = SlotCount();
        for (uint32_t i = 1; i < slots; ++i) {
            std::string text = ReadSlotText(i);
            if (!text.empty()) list.push_back(std::move(text));
        }
    } catch (...) {
        UnlockGuard();
        throw;
    }
    UnlockGuard();
}

int TDBUserMonitor::GetCurrentUserCount() {
    if (read_only_)
        RaiseUdbError(kErrReadOnly, lockmsg::kReadOnlyNoConnectionDetails, kComponent,
                      "TDBUserMonitor.GetCurrentUserCount");
    if (!lock_file_)
        RaiseUdbError(kErrInternal, lockmsg::kLockFileNotOpened, kComponent,
                      "TDBUserMonitor.GetCurrentUserCount");
    int users = 0;
    LockGuard();
    try {
        const uint32_t slots = SlotCount();
        for (uint32_t i = 1; i < slots; ++i) {
            if (!ReadSlotText(i).empty() && CountLiveMarkers(i) > 0) ++users;
        }
    } catch (...) {
        UnlockGuard();
        throw;
    }
    UnlockGuard();
    return users;
}

int TDBUserMonitor::GetCurrentConnectionCount() {
    if (read_only_)
        RaiseUdbError(kErrReadOnly, lockmsg::kReadOnlyNoConnectionDetails, kComponent,
                      "TDBUserMonitor.GetCurrentConnectionCount");
    if (!lock_file_)
        RaiseUdbError(kErrInternal, lockmsg::kLockFileNotOpened, kComponent,
                      "TDBUserMonitor.GetCurrentConnectionCount");
    int connections = 0;
    LockGuard();
    try {
        const uint32_t slots = SlotCount();
        for (uint32_t i = 1; i < slots; ++i) {
            if (!ReadSlotText(i).empty()) connections += CountLiveMarkers(i);
        }
    } catch (...) {
        UnlockGuard();
        throw;
    }
    UnlockGuard();
    return connections;
}

}  // namespace pgh
