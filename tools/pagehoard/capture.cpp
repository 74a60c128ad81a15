/*
 * Captures a web page into the library for the command-line tool. CapturePage fetches one address
 * through TPageFetcher and hands the body to StorePage. StorePage decodes it, rewrites its
 * references to local attachment names chosen by TLocalNames and stores it as a new article. The
 * addresses the page refers to come back in TCapturedArticle::Files, and FilesMatching narrows
 * such a list to names matching user masks.
 */
#include "tools/pagehoard/capture.h"

#include <fnmatch.h>

#include <algorithm>
#include <stdexcept>

#include "downloader/attachment_filing.h"
#include "downloader/download_task.h"
#include "downloader/page_charset.h"
#include "platform/com/bstr.h"
#include "platform/datetime/date_time.h"
#include "platform/files/paths.h"
#include "platform/text/code_page.h"
#include "runtime/model/store_retry.h"
#include "runtime/services/parse_html.h"
#include "runtime/services/url_names.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/cli_library.h"
#include "tools/pagehoard/cli_settings.h"
#include "tools/pagehoard/cli_text.h"
#include "tools/pagehoard/page_import.h"

namespace pgh::cli {

namespace {

constexpr std::int32_t kCapturedArticleIcon = 10;

// Lowers byte by byte with std::tolower, so only characters the current C locale maps change; used
// for case-insensitive keys.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The last path segment of an address, without query or fragment.
std::string UrlFileName(const std::string& url) {
    // Everything from the first ? or # on is dropped before GetUrlFileName takes the last segment.
    std::string path = url.substr(0, url.find_first_of("?#"));
    return GetUrlFileName(path);
}

}  // namespace

TPageFetcher::TPageFetcher(const downloader::TFetchOptions& Options, std::string Folder)
    : engine_(Options), folder_(std::move(Folder)) {}

// The engine's id of each download keys the page, so Run can map finished downloads back to the
// caller's index.
void TPageFetcher::Add(std::size_t Index, const std::string& Url) {
    pages_.emplace(engine_.Add(Url, folder_), TPage{Index, Url});
}

std::vector<TPageFetcher::TFetched> TPageFetcher::Run(int WaitMs) {
    std::vector<TFetched> ended;
    for (downloader::TFetchResult& r : engine_.Run(WaitMs)) {
        auto page = pages_.find(r.Id);
        // Results whose id this fetcher did not add are ignored.
        if (page == pages_.end()) continue;
        TFetched fetched;
        fetched.Index = page->second.Index;
        try {
            // A failed download and a runtime_error from TakeBody both end in Error, prefixed with
            // the address as RedactedUrl gives it; Bytes stays empty then.
            if (!r.Ok) throw std::runtime_error(r.Error);
            fetched.Bytes = downloader::TakeBody(r);
            fetched.ContentType = r.ContentType;
        } catch (const std::runtime_error& e) {
            fetched.Error = downloader::RedactedUrl(page->second.Url) + ": " + e.what();
        }
        // Each page is reported once and then forgotten, so a later Run never repeats it.
        pages_.erase(page);
        ended.push_back(std::move(fetched));
    }
    return ended;
}

std::string TLocalNames::NameFor(const std::string& Url, const std::string& Local) {
    // Keys are lowered addresses, so the same address in any letter case gets the name chosen
    // first.
    const std::string key = Lower(Url);
    if (auto known = by_url_.find(key); known != by_url_.end()) return known->second;
    std::u16string name = SystemToUtf16(Local.empty() ? std::string("file") : Local);
    // Too long for an attachment: the base is cut, the extension kept.
    const std::size_t dot = name.rfind(u'.');
    // Only a dot within the last ten characters counts as an extension: "photo.jpeg" keeps
    // ".jpeg", while a name whose last dot is further back is cut as a whole.
    const std::u16string ext =
        dot != std::u16string::npos && name.size() - dot <= 10 ? name.substr(dot) : u"";
    std::u16string base = name.substr(0, name.size() - ext.size());
    // Five bytes stay free for the numbered form of the name; the base loses one UTF-16 unit at a
    // time, measured in system code page bytes.
    const auto fits = [](const std::u16string& n) {
        return Utf16ToSystem(n).size() + 5 <= downloader::kMaxAttachmentNameBytes;  // room for [nn]
    };
    while (!base.empty() && !fits(base + ext)) base.pop_back();
    // Dropping a lone high surrogate keeps a pair from being split at the cut.
    if (!base.empty() && base.back() >= 0xD800 && base.back() <= 0xDBFF) base.pop_back();
    name = base + ext;
    std::u16string candidate = name;
    // Counting from 1, NumberedName variants are tried until one is unused in any letter case.
    for (int n = 1; used_.count(Lower(Utf16ToSystem(candidate))); ++n)
        candidate = downloader::NumberedName(name, n);
    std::string chosen = Utf16ToSystem(candidate);
    used_.insert(Lower(chosen));
    by_url_.emplace(key, chosen);
    return chosen;
}

std::vector<TPageFile> FilesMatching(const std::vector<TPageFile>& Files,
                                     const std::vector<std::string>& Masks) {
    // No masks keeps every file; an empty mask never matches.
    if (Masks.empty()) return Files;
    std::vector<TPageFile> kept;
    for (const TPageFile& f : Files) {
        const std::string name = UrlFileName(f.Url);
        if (std::any_of(Masks.begin(), Masks.end(), [&](const std::string& m) {
                // Matched against the last path segment, ignoring case, so "*.jpg" keeps an
                // address ending in /B.JPG?v=2.
                return !m.empty() && fnmatch(m.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
            }))
            kept.push_back(f);
    }
    return kept;
}

TCapturedArticle CapturePage(TCliLibrary& Library, IPghBaseResource* Category,
                             const std::string& Url, const std::optional<std::u16string>& Title,
                             const downloader::TFetchOptions& Options) {
    TPageFetcher fetcher(Options, PrivateTempDir());
    fetcher.Add(0, Url);
    // Polls in 200 ms waits until the single page ends, then returns from inside the loop; a
    // download error becomes a TCliError.
    for (;;)
        for (TPageFetcher::TFetched& page : fetcher.Run(200)) {
            if (!page.Error.empty()) throw TCliError(page.Error);
            return StorePage(Library, Category, Url, Title, page.Bytes, page.ContentType);
        }
}

TCapturedArticle StorePage(TCliLibrary& Library, IPghBaseResource* Category, const std::string& Url,
                           const std::optional<std::u16string>& Title, const std::string& Bytes,
                           const std::string& ContentType) {
    TCapturedArticle captured;
    const downloader::TDecodedPage page = downloader::DecodePage(Bytes, ContentType);
    // An unknown charset label does not stop the capture; the page is still decoded and a warning
    // is returned with the article.
    if (!page.UnknownLabel.empty())
        captured.Warning = "the page's charset \"" + page.UnknownLabel +
                           "\" is not known; it was read as " + page.Charset;

    const std::string html = downloader::ToSystemWithReferences(page.Text);
    const std::string url_system = Utf8ToSystem(Url);
    TLocalNames names;
    std::vector<std::string> urls, locals;
    // The callback is asked for each reference's local name; TLocalNames keeps a repeated address
    // on one name and different addresses apart.
    const std::string content =
        RewriteHtmlReferences(url_system, html, HtmlTagsSetting(), &urls, &locals,
                              [&](const std::string& full, const std::string& local) {
                                  return names.NameFor(full, local);
                              });
    std::set<std::string> listed;
    // The two lists are paired by position up to the shorter one, and an address already listed in
    // any letter case is not listed again.
    for (std::size_t i = 0; i < urls.size() && i < locals.size(); ++i)
        if (listed.insert(Lower(urls[i])).second)
            captured.Files.push_back({SystemToUtf8(urls[i]), locals[i]});

    std::u16string name;
    if (Title)
        name = *Title;
    else
        name = PageTitle(page.Text);
    // A given or found title passes through FitName, ToTerminal and CheckedName against
    // kMaxResourceName; only an empty result falls back to the address's file name and then to the
    // whole address.
    if (!name.empty()) name = CheckedName(ToTerminal(FitName(name)), kMaxResourceName, "title");
    if (name.empty()) {
        std::string fallback = UrlFileName(Url);
        if (fallback.empty()) fallback = Url;
        name = FitName(Utf8ToUtf16(fallback));
    }

    TPghResPtr article = StoreNewArticle(Library.Library(), Category, name, Utf8ToUtf16(Url),
                                         kCapturedArticleIcon, SystemToUtf16(content));
    // A null result from StoreNewArticle is turned into an error naming the address.
    if (!article) throw TCliError(Url + ": the library did not store the article");
    captured.ArticleID = article->GetID();
    return captured;
}

}  // namespace pgh::cli
