#pragma once
// Filing a fetched file as an attachment of an article, and opening the libraries the download
// service files into.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/com/com_ptr.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh::downloader {

// Why a file could not be filed; the message names the cause.
class TFilingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxAttachmentNameBytes = 100;  // in the system code page

// Files Bytes as the attachment Name (FromArticle set, Comment as given) of article ArticleID in
// Library, and returns the name it was filed under. An attachment of that name that already
// holds the same bytes counts as this one (a task done again after a crash files nothing
// twice); one that holds other bytes keeps its name and the new file gets the first free name
// "base[n].ext". Throws TFilingError when the article no longer exists, the name does not fit,
// or the library does not store it.
std::u16string FileAttachment(IPghLibrary* Library, std::int32_t ArticleID,
                              const std::u16string& Name, const std::string& Bytes,
                              const std::u16string& Comment);

// Opens the library file Path (UTF-8) for writing through the data service. Throws TFilingError.
ComPtr<IPghLibrary> OpenLibraryForFiling(const std::string& Path);

// "base[n].ext" for Name ("a.gif", 2 -> "a[2].gif"), as the suite makes names unique.
std::u16string NumberedName(const std::u16string& Name, int N);

}  // namespace pgh::downloader
