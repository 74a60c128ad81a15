#pragma once
// TPageCapture: stores a web page fetched from its address as an article, with the files its
// page references fetched and filed as the article's attachments.
//
// The page's charset comes from the HTTP header, else its meta tag (else UTF-8 when the bytes
// are valid UTF-8, else ISO-8859-1); characters the system code page cannot hold are kept as
// numeric character references. References in the listed tags ("HtmlTags") are rewritten to
// bare local names as the import-article dialog rewrites them, except that two different
// addresses never share a local name: the later one gets "name[n].ext". The article's
// OriginalUrl is the page's address.
//
// Used on the main thread, for one command.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "downloader/fetch_engine.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh::cli {

class TCliLibrary;

// One file the page references: its absolute address and the local name the page now uses.
struct TPageFile {
    std::string Url;    // UTF-8
    std::string Local;  // in the system code page
};

struct TCapturedArticle {
    std::int32_t ArticleID = 0;
    std::vector<TPageFile> Files;  // one per address, in page order
    std::string Warning;           // UTF-8; empty unless something was read doubtfully
};

// Fetches pages, several at once; a page too large to be kept in memory while it arrives goes
// to a file of Folder (an existing private folder), read and removed once it arrived. One
// thread.
class TPageFetcher {
  public:
    struct TFetched {
        std::size_t Index = 0;  // as given to Add
        std::string Error;      // UTF-8, with the address; empty once fetched
        std::string Bytes;
        std::string ContentType;
    };

    TPageFetcher(const downloader::TFetchOptions& Options, std::string Folder);
    TPageFetcher(const TPageFetcher&) = delete;
    TPageFetcher& operator=(const TPageFetcher&) = delete;

    void Add(std::size_t Index, const std::string& Url);
    // Drives the fetches for at most WaitMs; returns the pages that ended meanwhile.
    std::vector<TFetched> Run(int WaitMs);
    bool Idle() const { return pages_.empty(); }

  private:
    struct TPage {
        std::size_t Index;
        std::string Url;
    };
    downloader::TFetchEngine engine_;
    std::string folder_;
    std::map<std::uint64_t, TPage> pages_;  // by fetch id
};

// Fetches Url and stores the article in Category. Throws TCliError when the page cannot be
// fetched or the article not stored.
TCapturedArticle CapturePage(TCliLibrary& Library, IPghBaseResource* Category,
                             const std::string& Url, const std::optional<std::u16string>& Title,
                             const downloader::TFetchOptions& Options);
// Stores the page fetched from Url (its bytes and Content-Type header) as an article in
// Category. Throws TCliError when the article is not stored.
TCapturedArticle StorePage(TCliLibrary& Library, IPghBaseResource* Category, const std::string& Url,
                           const std::optional<std::u16string>& Title, const std::string& Bytes,
                           const std::string& ContentType);

// Keeps the files whose file name (without query or fragment) matches one of the masks ("*.jpg"
// style, without regard to case); all when Masks is empty.
std::vector<TPageFile> FilesMatching(const std::vector<TPageFile>& Files,
                                     const std::vector<std::string>& Masks);

// The local names of a page's references: the name ParseHtmlText gives, unless an earlier
// address took it (then "name[n].ext"), cut to fit an attachment name; one name per address
// (compared without regard to case).
class TLocalNames {
  public:
    std::string NameFor(const std::string& Url, const std::string& Local);

  private:
    std::map<std::string, std::string> by_url_;  // lower-case address -> name
    std::set<std::string> used_;                 // lower-case names
};

}  // namespace pgh::cli
