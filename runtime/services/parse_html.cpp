/*
 * Rewrites captured HTML through an HTML tag parser. Both public entry points lead into one
 * Rewrite routine: ParseHtmlText passes the caller's prefix and unique-name choice, and
 * RewriteHtmlReferences passes a naming callback. The parser walks the tags in order and each
 * matching attribute is edited in place. The parser's text, updated as it goes, is what comes
 * back. Case-insensitive ASCII helpers match attribute prefixes and the "data:" scheme.
 */
#include "runtime/services/parse_html.h"

#include <algorithm>
#include <string_view>

#include "platform/system/event_pump.h"
#include "runtime/services/file_names.h"
#include "runtime/services/html_parser.h"
#include "runtime/services/url_names.h"

namespace pgh {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Only ASCII a-z are folded to upper case, so bytes from other code pages compare exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
               return up(x) == up(y);
           });
}

// Both sides are case-folded, so "srcset=..." matches the prefix "SRC".
bool StartsWithNoCase(std::string_view text, std::string_view upper_prefix) {
    return text.size() >= upper_prefix.size() &&
           EqualNoCase(text.substr(0, upper_prefix.size()), upper_prefix);
}

// Inline content ("data:image/png;base64,...") names no file to fetch; rewriting it would
// replace the picture by a reference to a file that never comes.
bool IsInlineData(std::string_view value) {
    // Leading spaces and control characters are skipped first, so " data:..." still counts as
    // inline.
    while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ')
        value.remove_prefix(1);
    return StartsWithNoCase(value, "DATA:");
}

}  // namespace

namespace {

std::string Rewrite(const std::string& Url, const std::string& Html, const std::string& LocalPrefix,
                    const std::vector<std::string>* Tags, std::vector<std::string>* SourceList,
                    std::vector<std::string>* UrlList, std::vector<std::string>* LocalList,
                    bool StripTags, bool UniqueNames, const TLocalNamer* Namer) {
    const std::string base_url = GetUrlBaseName(Url);
    const std::string host_url = GetUrlBaseHostName(Url);
    // Nothing to rewrite: the text comes back without being parsed.
    if (!StripTags && (!Tags || Tags->empty())) return Html;

    TVelmHtmlParser parser;
    parser.SetText(Html);

    if (StripTags) {
        // Each tag is removed as it is found, and pending events are dispatched between tags so
        // the interface keeps responding on long pages.
        while (parser.NextTag()) {
            parser.RemoveTag();
            ProcessPendingEvents();
        }
        return parser.GetText();
    }

    // UrlList is not cleared here, so its entries build up across calls.
    if (SourceList) SourceList->clear();
    if (LocalList) LocalList->clear();

    // The order sets precedence: once an SRC* attribute of a tag is rewritten, that tag's HREF and
    // BACKGROUND are left alone.
    static constexpr std::string_view kAttributes[] = {"SRC", "HREF", "BACKGROUND"};
    std::string name, value, quote;
    while (parser.NextTag()) {
        // Tags is non-null and non-empty here because the early return covered those cases; tags
        // not named in it are passed over.
        if (std::none_of(Tags->begin(), Tags->end(),
                         [&](const std::string& t) { return parser.TagNameIs(t); }))
            continue;
        TTag* tag = parser.GetTag();
        TParams& params = tag->Params();
        for (std::string_view attribute : kAttributes) {
            bool rewritten = false;
            for (std::size_t i = 0; i < params.Count(); ++i) {
                // This is a prefix match on the raw parameter, so SRC and SRCSET are both taken,
                // and every matching parameter of the tag is rewritten.
                if (!StartsWithNoCase(params[i], attribute)) continue;
                GetTagParamValue(params[i], name, value, quote);
                // Empty and inline values are skipped before anything is listed, which keeps the
                // three lists parallel.
                if (value.empty() || IsInlineData(value)) continue;
                std::string file_name = FormatCorrectFileName(GetUrlFileName(value));
                // With UniqueNames the name is made unique on disk; otherwise two references to
                // files with the same name get the same local name.
                std::string local = UniqueNames
                                        ? FormatUniqueFileName(LocalPrefix + file_name, false)
                                        : LocalPrefix + file_name;
                if (LocalPrefix.empty()) local = FormatCorrectFileName(local);
                // The reference is resolved against the page's base and host addresses, then
                // URL-decoded.
                std::string full = DecodeUrl(GetFileFullSrcName(value, base_url, host_url));
                // The namer gets the decoded absolute address and the default local name, and its
                // answer is both listed and written.
                if (Namer) local = (*Namer)(full, local);
                if (SourceList) SourceList->push_back(value);
                if (LocalList) LocalList->push_back(local);
                if (UrlList) UrlList->push_back(std::move(full));
                // Writes the tag back into the document at once.
                params.Put(i, name + "=" + quote + local + quote);
                rewritten = true;
            }
            // Stops after the first attribute kind that rewrote something in this tag.
            if (rewritten) break;
        }
    }
    return parser.GetText();
}

}  // namespace

std::string ParseHtmlText(const std::string& Url, const std::string& Html,
                          const std::string& LocalPrefix, const std::vector<std::string>* Tags,
                          std::vector<std::string>* SourceList, std::vector<std::string>* UrlList,
                          std::vector<std::string>* LocalList, bool StripTags, bool UniqueNames) {
    return Rewrite(Url, Html, LocalPrefix, Tags, SourceList, UrlList, LocalList, StripTags,
                   UniqueNames, nullptr);
}

std::string RewriteHtmlReferences(const std::string& Url, const std::string& Html,
                                  const std::vector<std::string>& Tags,
                                  std::vector<std::string>* UrlList,
                                  std::vector<std::string>* LocalList, const TLocalNamer& Namer) {
    // Uses a fixed setup of no prefix, no stripping, no unique names and no SourceList, and Namer
    // decides each local name.
    return Rewrite(Url, Html, "", &Tags, nullptr, UrlList, LocalList, false, false, &Namer);
}

}  // namespace pgh
