/*
 * Takes an exclusive lock on the first byte of a ".lock" file whose path comes from a hash of the
 * name. The taker listens on a ".sock" Unix socket beside it; a process that finds the lock taken
 * connects and sends the name followed by a newline. HandleInstanceRequests accepts waiting
 * connections without blocking, reads one line from each and runs the hook SetInstanceWindow
 * registered under that caption. The caption-to-hook table is shared between those two functions.
 * DestroyMutex closes the listener and removes the socket file before freeing the guard.
 */
#include "runtime/services/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/files/file_lock.h"
#include "platform/files/paths.h"

namespace pgh {

// The lock stays taken for as long as `lock` is open. `listener` stays empty when Listen failed,
// and the lock is still held then.
struct TPghMutex {
    std::string name;
    FileHandle lock;
    FileHandle listener;
    std::string socket_path;
};

TPghMutex* Global_ApplicationMutex = nullptr;

namespace {

// Limits both the name taken from CreatePghMutex and how much ReadRequest reads before giving up
// on a line.
constexpr std::size_t kMaxName = 99;
// Each poll waits up to this long for more bytes, and reading stops at the first wait that gets
// none.
constexpr int kReadWaitMs = 200;

std::map<std::string, std::function<void()>>& Windows() {
    static std::map<std::string, std::function<void()>> windows;
    return windows;
}

// The files of a lock: "<temp>/instance-<FNV-1a of the name>", short enough for a socket path.
std::string BasePath(const std::string& name) {
    // No temporary folder gives an empty path, and CreatePghMutex then returns null.
    const std::string dir = PrivateTempDir();
    if (dir.empty()) return {};
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    // Always 16 hex digits, so the path length does not depend on how long the name is.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return dir + "/instance-" + hex;
}

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, which the memset supplies, so a path exactly
    // as long as sun_path is rejected.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

FileHandle Listen(const std::string& path) {
    sockaddr_un addr;
    if (!SocketAddress(path, addr)) return {};
    // Non-blocking, so accept4 in HandleInstanceRequests returns at once when no client waits and
    // the serving loop ends.
    FileHandle s(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s) return {};
    unlink(path.c_str());  // a socket left by a holder that died; we hold the lock now
    if (bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
    if (listen(s.fd(), 8) != 0) {
        // Removes the socket file that bind just created.
        unlink(path.c_str());
        return {};
    }
    return s;
}

void AskHolder(const std::string& path, const std::string& name) {
    sockaddr_un addr;
    if (!SocketAddress(path, addr)) return;
    FileHandle s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A failed connect is dropped silently; MSG_NOSIGNAL keeps a holder that has already closed
    // the connection from raising SIGPIPE here.
    if (!s || connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    const std::string message = name + "\n";
    (void)!send(s.fd(), message.data(), message.size(), MSG_NOSIGNAL);
}

// The caption a connection asks for: its first line, read with a short wait.
std::string ReadRequest(int fd) {
    std::string text;
    char buffer[128];
    // Reads in chunks of up to 128 bytes until a newline arrives or more than 100 bytes have come;
    // text without a newline gives an empty caption.
    while (text.size() <= kMaxName + 1 && text.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kReadWaitMs) <= 0) break;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

}  // namespace

TPghMutex* CreatePghMutex(const std::string& Name) {
    // Truncated before hashing and before sending, so names that agree in their first 99 bytes
    // share one lock.
    const std::string name = Name.substr(0, kMaxName);
    const std::string base = BasePath(name);
    if (base.empty()) return nullptr;
    FileHandle lock = FileHandle::Open(base + ".lock", O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (!lock) return nullptr;
    // A failure to lock for any reason, not only a live holder, also sends the request.
    if (lock.TryLock(0, 1, LockKind::kExclusive) != LockStatus::kLocked) {
        AskHolder(base + ".sock", name);
        return nullptr;
    }
    auto* mutex = new TPghMutex{name, std::move(lock), {}, base + ".sock"};
    // Started after the lock is taken, so Listen can remove a stale socket file; when it fails the
    // guard is still returned.
    mutex->listener = Listen(mutex->socket_path);
    return mutex;
}

void DestroyMutex(TPghMutex* Handle) {
    if (Handle == nullptr) return;
    // The socket file is removed only when this guard was listening on it.
    if (Handle->listener) {
        Handle->listener.Close();
        unlink(Handle->socket_path.c_str());
    }
    delete Handle;  // closing the lock file releases the lock
}

int InstanceRequestDescriptor(const TPghMutex* Handle) {
    return Handle != nullptr && Handle->listener ? Handle->listener.fd() : -1;
}

int HandleInstanceRequests(TPghMutex* Handle) {
    if (InstanceRequestDescriptor(Handle) < 0) return 0;
    int brought = 0;
    for (;;) {
        // Each accepted connection is closed at the end of its iteration, including one whose
        // caption matches no window; the loop ends when accept4 finds none waiting.
        FileHandle client(accept4(Handle->listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) break;
        const std::string caption = ReadRequest(client.fd());
        auto it = Windows().find(caption);
        if (it == Windows().end()) continue;
        std::function<void()> bring = it->second;  // the hook may change the registrations
        bring();
        ++brought;
    }
    return brought;
}

void SetInstanceWindow(const std::string& Caption, std::function<void()> BringForward) {
    // Registering the same caption again replaces the earlier hook.
    if (BringForward)
        Windows()[Caption] = std::move(BringForward);
    else
        Windows().erase(Caption);
}

}  // namespace pgh
