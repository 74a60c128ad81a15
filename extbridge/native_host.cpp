/*
 * Implements a browser native-messaging host. Each message is a 4-byte length in host byte order
 * followed by that many bytes of JSON. RunNativeHost first checks that the launch arguments name
 * the known extension, then loops: it reads a message, parses a capture request, writes the page
 * to a new file and the hand-over file under a lock, and starts the bridge program detached. Every
 * message gets a compact JSON reply with "ok", plus "error" on failure. The loop ends at end of
 * input, on a broken or oversized message, or when a reply cannot be written.
 */
#include "extbridge/native_host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "extbridge/hand_over.h"
#include "extbridge/native_host_manifest.h"
#include "platform/text/code_page.h"

// Needed so that posix_spawn passes the host's own environment to the bridge.
extern char** environ;

namespace pgh::extbridge {
namespace {

// Done reports how far the read got, so the caller can tell a clean end (0 bytes) from a cut
// message; EINTR is retried, and end of file returns false.
bool ReadFull(int Fd, char* Data, std::size_t Size, std::size_t& Done) {
    Done = 0;
    while (Done < Size) {
        const ssize_t n = ::read(Fd, Data + Done, Size - Done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Done += static_cast<std::size_t>(n);
    }
    return true;
}

// Loops over partial writes and retries interrupted ones, so the message is never cut short
// silently.
bool WriteFull(int Fd, const char* Data, std::size_t Size) {
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, Size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Data += n;
        Size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Gives {"ok":true} or {"ok":false,"error":"..."}.
std::string Reply(bool Ok, const std::string& Error = {}) {
    QJsonObject r;
    r["ok"] = Ok;
    if (!Ok) r["error"] = QString::fromStdString(Error);
    return QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString();
}

bool WriteNewFile(const std::string& Folder, const std::string& Bytes, std::string& Name) {
    std::string pattern = Folder + "/PghFFExt-XXXXXX.html";
    // The suffix length 5 keeps ".html" after the six replaced characters; O_CLOEXEC keeps the
    // descriptor out of the spawned bridge.
    const int fd = ::mkostemps(pattern.data(), 5, O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = WriteFull(fd, Bytes.data(), Bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(pattern.c_str());
        return false;
    }
    // Name is set only on success, so a failed write leaves the caller's string empty.
    Name = pattern;
    return true;
}

}  // namespace

bool IsOurExtension(const std::vector<std::string>& Args) {
    const std::string origin = std::string("chrome-extension://") + kChromiumExtensionId + "/";
    // A Chromium-style browser passes the caller's origin as the first argument, and Gecko passes
    // the extension id as the second; either one is accepted.
    if (!Args.empty() && Args[0] == origin) return true;
    return Args.size() >= 2 && Args[1] == kGeckoExtensionId;
}

TReadResult ReadNativeMessage(int Fd, std::string& Message, std::size_t MaxBytes) {
    char header[4];
    std::size_t done = 0;
    if (!ReadFull(Fd, header, sizeof header, done))
        return done == 0 ? TReadResult::End : TReadResult::Broken;
    std::uint32_t length = 0;
    std::memcpy(&length, header, sizeof length);
    // The length is checked before resize, so an oversized header never allocates memory.
    if (length > MaxBytes) return TReadResult::TooLarge;
    Message.resize(length);
    return ReadFull(Fd, Message.data(), length, done) ? TReadResult::Message : TReadResult::Broken;
}

bool WriteNativeMessage(int Fd, const std::string& Message) {
    const std::uint32_t length = static_cast<std::uint32_t>(Message.size());
    char header[4];
    std::memcpy(header, &length, sizeof header);
    return WriteFull(Fd, header, sizeof header) && WriteFull(Fd, Message.data(), Message.size());
}

std::optional<TCapturedPage> ParseCaptureRequest(const std::string& Json, std::string& Error) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(Json.data(), qsizetype(Json.size())), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        Error = "the message is not a JSON object";
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    // A missing "action" reads as an empty string and so falls under unknown action.
    if (o.value("action").toString() != "capture") {
        Error = "unknown action";
        return std::nullopt;
    }
    // Title and html may be empty strings; only their type is checked here, and only the url must
    // be non-empty.
    for (const char* key : {"url", "title", "html"})
        if (!o.value(key).isString()) {
            Error = std::string("\"") + key + "\" is missing or not a text";
            return std::nullopt;
        }
    TCapturedPage page{o.value("url").toString().toStdU16String(),
                       o.value("title").toString().toStdU16String(),
                       o.value("html").toString().toStdU16String()};
    if (page.Url.empty()) {
        Error = "the page has no address";
        return std::nullopt;
    }
    return page;
}

std::string HandOverPage(const TCapturedPage& Page, const std::string& Folder, int WaitMs,
                         std::string& Error) {
    if (Folder.empty()) {
        Error = "no private temporary folder";
        return {};
    }
    const std::string hand_over = Folder + "/" + kHandOverFileName;
    // One host at a time between "the last hand-over was taken" and writing the next.
    const std::string lock_name = Folder + "/PghFFExt.lock";
    // O_NOFOLLOW refuses a symbolic link at the lock's name; flock then blocks until any other
    // host releases the lock.
    const int lock = ::open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        if (lock >= 0) ::close(lock);
        Error = "cannot lock the hand-over";
        return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    // Waits for the bridge to delete the previous hand-over, polling every 50 ms; with 10000 ms
    // that is about 200 polls. After the deadline the new hand-over replaces the old one anyway.
    while (::access(hand_over.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::string page_file;
    if (!WriteNewFile(Folder, Utf16ToSystem(Page.Html), page_file)) {
        Error = "cannot write the page file";
    } else if (!WriteHandOver(hand_over,
                              {Utf16ToSystem(Page.Url), page_file, Utf16ToSystem(Page.Title)})) {
        ::unlink(page_file.c_str());
        page_file.clear();
        Error = "cannot write the hand-over file";
    }
    ::close(lock);
    return page_file;
}

bool StartDetached(const std::string& Program) {
    // The child starts a session of its own and exits at once, so the program is reparented
    // away from the host and survives the browser ending the host's process group.
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // The bridge's standard streams go to /dev/null, so it can neither read nor write the
        // message pipes that the host may use.
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                             0);
        char* argv[] = {const_cast<char*>(Program.c_str()), nullptr};
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, Program.c_str(), &files, nullptr, argv, environ);
        ::_exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // True means the intermediate child spawned the program, not that the program finished or
    // succeeded.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int RunNativeHost(const std::vector<std::string>& Args, int InFd, int OutFd,
                  const std::string& Folder, const std::string& BridgeProgram) {
    if (!IsOurExtension(Args)) {
        // Any other caller gets one refusal reply and exit status 1.
        WriteNativeMessage(OutFd, Reply(false, "this host serves only the Pagehoard extension"));
        return 1;
    }
    std::string message;
    for (;;) {
        switch (ReadNativeMessage(InFd, message, kMaxNativeMessageBytes)) {
            case TReadResult::End:
                return 0;
            case TReadResult::Broken:
                return 1;
            case TReadResult::TooLarge:
                // The rest of the stream cannot be trusted: answer and end.
                WriteNativeMessage(OutFd, Reply(false, "the page is too large"));
                // Once a length is refused, the stream's following bytes cannot be framed
                // reliably, so the host stops after replying.
                return 1;
            case TReadResult::Message:
                break;
        }
        std::string error;
        std::optional<TCapturedPage> page = ParseCaptureRequest(message, error);
        // Frees the possibly large message buffer before the page is handed over.
        message.clear();
        if (page) {
            const std::string page_file = HandOverPage(*page, Folder, 10000, error);
            if (page_file.empty()) {
                page.reset();
            } else if (!StartDetached(BridgeProgram)) {
                ::unlink((Folder + "/" + kHandOverFileName).c_str());
                ::unlink(page_file.c_str());
                error = "cannot start PghFFExt";
                page.reset();
            }
        }
        // A failed reply means the browser side is gone, so the host ends.
        if (!WriteNativeMessage(OutFd, page ? Reply(true) : Reply(false, error))) return 1;
    }
}

}  // namespace pgh::extbridge
