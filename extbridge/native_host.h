#pragma once
// The native messaging host ("pagehoard-native-host") between our browser extension and
// PghFFExt. The browser starts it with the caller's identity as arguments and speaks to it on
// standard input and output: each message is a 32-bit length in native byte order followed by
// that many bytes of UTF-8 JSON.
//
// Request:  {"action": "capture", "url": "...", "title": "...", "html": "..."}
// Reply:    {"ok": true}  or  {"ok": false, "error": "..."}
//
// A capture writes the page into a new file of the private temporary folder and the hand-over
// file beside it (hand_over.h), then starts PghFFExt, which shows the import-article dialog.
//
// Thread: one; a process serves one browser connection.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pgh::extbridge {

// Messages from the browser are refused above this size (the browsers' own limit).
inline constexpr std::size_t kMaxNativeMessageBytes = 64u * 1024 * 1024;

// Whether the browser started the host for our extension: Chromium passes the caller's origin
// "chrome-extension://<id>/" as the first argument, Firefox the manifest's path and then the
// extension's identifier. Args excludes the program name.
bool IsOurExtension(const std::vector<std::string>& Args);

enum class TReadResult { Message, End, TooLarge, Broken };

// Reads one message from Fd into Message. End at a clean end of input before a message.
TReadResult ReadNativeMessage(int Fd, std::string& Message, std::size_t MaxBytes);
// Writes one message; false when the other side went away.
bool WriteNativeMessage(int Fd, const std::string& Message);

struct TCapturedPage {
    std::u16string Url, Title, Html;
};

// The page of a capture request; nullopt with Error set when the message is no such request.
std::optional<TCapturedPage> ParseCaptureRequest(const std::string& Json, std::string& Error);

// Writes the page file and the hand-over file into Folder (the private temporary folder),
// waiting up to WaitMs for a hand-over file that PghFFExt has not yet taken to go, so that two
// quick captures do not overwrite one another. Text goes to the system code page. Returns the
// page file's name; empty with Error set on failure.
std::string HandOverPage(const TCapturedPage& Page, const std::string& Folder, int WaitMs,
                         std::string& Error);

// Starts Program (PghFFExt) detached from the host, with no arguments and standard streams on
// /dev/null, so that it outlives the host and holds no pipe of the browser. False when it could
// not be started.
bool StartDetached(const std::string& Program);

// The whole host: refuses callers other than our extension, then answers messages on InFd and
// OutFd until the input ends. Returns the exit status.
int RunNativeHost(const std::vector<std::string>& Args, int InFd, int OutFd,
                  const std::string& Folder, const std::string& BridgeProgram);

}  // namespace pgh::extbridge
