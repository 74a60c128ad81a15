#pragma once
// One file to fetch and file as an attachment of an article, and the state it is in.

#include <cstdint>
#include <string>

namespace pgh::downloader {

enum class TTaskState { kQueued, kRunning, kDone, kFailed };

struct TDownloadTask {
    std::uint64_t Id = 0;
    std::string Url;       // UTF-8
    std::string FileName;  // UTF-8, as the caller gave it; its file name names the attachment
    std::string Comment;   // UTF-8; becomes the attachment's comment
    std::int32_t ArticleID = 0;
    std::string Library;  // UTF-8 path of the library file the article is in
    TTaskState State = TTaskState::kQueued;
    std::string Error;  // UTF-8; why it failed
    std::string Filed;  // UTF-8; the attachment name it was filed under (done tasks)
};

// "queued", "running", "done", "failed".
const char* StateName(TTaskState State);
// One line "ID<TAB>state<TAB>article<TAB>url<TAB>filed name or error", the address's password
// (if it carries one) shown as "***".
std::string StatusLine(const TDownloadTask& Task);
// Url with the password of its user information ("http://user:secret@host/") replaced by "***",
// for what is shown or logged.
std::string RedactedUrl(const std::string& Url);

}  // namespace pgh::downloader
