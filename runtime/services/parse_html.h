#pragma once
// Taking a captured page apart: rewriting the file references of chosen tags to local names,
// or stripping all markup.

#include <functional>
#include <string>
#include <vector>

namespace pgh {

// Rewrites the page Html fetched from Url.
//
// With StripTags every tag is removed and the remaining text is returned; pending user-interface
// events are dispatched between tags.
//
// Otherwise, in every tag whose name is in Tags (compared without regard to case) the
// attributes beginning with SRC (so srcset too), else HREF, else BACKGROUND are rewritten to
// Name=Quote+Local+Quote, where Local is LocalPrefix + the referenced file's safe name (made
// unique on disk with UniqueNames). For each rewritten attribute the value as written goes to
// SourceList, Local to LocalList and the absolute address to UrlList; the lists stay parallel.
// SourceList and LocalList are cleared first, UrlList is appended to; a null list is skipped.
// Without StripTags and with no Tags, Html comes back unchanged.
//
// Values that are not addresses of files (empty, or inline "data:" content) are left as they
// are and listed nowhere.
std::string ParseHtmlText(const std::string& Url, const std::string& Html,
                          const std::string& LocalPrefix, const std::vector<std::string>* Tags,
                          std::vector<std::string>* SourceList, std::vector<std::string>* UrlList,
                          std::vector<std::string>* LocalList, bool StripTags, bool UniqueNames);

// Chooses the local name written for one reference: gets the reference's absolute address and
// the name ParseHtmlText would write, returns the name to write instead.
using TLocalNamer = std::function<std::string(const std::string& Url, const std::string& Local)>;

// ParseHtmlText's rewrite (no prefix, no unique names on disk) with Namer choosing every local
// name; LocalList receives the names written.
std::string RewriteHtmlReferences(const std::string& Url, const std::string& Html,
                                  const std::vector<std::string>& Tags,
                                  std::vector<std::string>* UrlList,
                                  std::vector<std::string>* LocalList, const TLocalNamer& Namer);

}  // namespace pgh
