#pragma once
// The files a page on disk refers to, stored with its article: the one rule that the library
// tool's import and the import wizard share. A reference counts when it is a relative address of
// a regular file inside the page's folder ("img/a.gif", "page_files/b.css?v=2"); such a file
// becomes an attachment under the local name the page's rewritten reference uses, with
// FromArticle set. Other references (other hosts, absolute paths, "../" out of the folder,
// links that lead out) are left alone.
//
// Thread: the user-interface thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/model/resource_interfaces.h"

namespace pgh {

inline constexpr std::size_t kMaxPageFileName = 100;  // bytes of an attachment's name

// Stores a new article record named Name in Category, created and modified now, with its
// original address, icon and content, trying again while other processes hold the library's
// locks; null when it was not stored.
TPghResPtr StoreNewArticle(IPghLibrary* Library, IPghBaseResource* Category,
                           std::u16string_view Name, std::u16string_view OriginalUrl,
                           std::int32_t IconID, const std::u16string& Content);

// The text of a page file's bytes: UTF-8 when they are valid UTF-8, else the system code page.
std::u16string DecodePageText(const std::string& Bytes);

// The file a reference of a page in PageDir names; none for other addresses.
std::optional<std::filesystem::path> FileBesidePage(const std::filesystem::path& PageDir,
                                                    const std::string& Reference);

// Adds the files of the page's references as attachments of Article. Sources and Locals are the
// parallel lists ParseHtmlText gave for the page (the references as written, in the system code
// page, and the local names written instead). A local name already added for another file is
// skipped with a warning to Warn. Throws std::runtime_error, naming the file, when a file cannot
// be read, its name is too long, or the library does not store it; attachments stored before
// stay.
void AddPageFilesAsAttachments(IPghLibrary* Library, IPghBaseResource* Article,
                               const std::filesystem::path& PageDir,
                               const std::vector<std::string>& Sources,
                               const std::vector<std::string>& Locals,
                               const std::function<void(const std::string&)>& Warn);

}  // namespace pgh
