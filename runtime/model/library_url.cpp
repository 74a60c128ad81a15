// Resolving "pagehoard://" addresses (TPghLibrary::GetResByUrl).

#include <charconv>
#include <vector>

#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/resource_url.h"

namespace pgh {

namespace {

// A decimal number filling the whole text, else 0.
std::int32_t NumberOrZero(std::string_view text) {
    std::int32_t value = 0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value : 0;
}

std::string_view AfterFirstEquals(std::string_view text) {
    std::size_t eq = text.find('=');
    return eq == std::string_view::npos ? std::string_view() : text.substr(eq + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Items after the library's file name are either one keyword naming a resource by ID (or a
// special folder) or names walked down from the root; after an article, one more name picks an
// attachment. An address of exactly two items is never walked by name, so the path address of
// a top-level category or article resolves to none.
ComPtr<IPghRootResource> TPghLibrary::GetResByUrl(std::string_view Url) {
    std::vector<std::string> items;
    ParseUrl(Url, items);
    if (items.empty()) return nullptr;
    if (items[0] != Utf16ToSystem(GetDataFileName())) return nullptr;
    if (items.size() == 1) return ComPtr<IPghRootResource>(this);

    const std::string& key = items[1];
    TPghResPtr found;
    if (StartsWith(key, "ResIcon=")) {
        ComPtr<IPghIcon> icons = GetIcon();
        icons->SetCurrentItemID(NumberOrZero(AfterFirstEquals(Url)));
        return ComPtr<IPghRootResource>(icons);
    }
    if (StartsWith(key, "RecentAdded")) return ComPtr<IPghRootResource>(GetRecentAdd());
    if (key.find("RecycleBin") != std::string::npos) {
        found = TPghResPtr(GetRecycleBin());
    } else if (StartsWith(key, "Article=")) {
        found = GetResByID(kResTypeArticle, NumberOrZero(AfterFirstEquals(key)));
    } else if (StartsWith(key, "Category=")) {
        found = GetResByID(kResTypeCategory, NumberOrZero(AfterFirstEquals(key)));
    } else if (StartsWith(key, "Attachment=")) {
        found = GetResByID(kResTypeAttachment, NumberOrZero(AfterFirstEquals(key)));
    }
    if (StartsWith(key, "Attachment=") || items.size() == 2) return ComPtr<IPghRootResource>(found);

    TPghResPtr current = found ? found : TPghResPtr(GetRootCategory());
    std::size_t i = 1;
    const auto is_category = [](const TPghResPtr& r) {
        const std::int32_t type = r->GetResType();
        return type == kResTypeCategory || type == kResTypeRecycleBin;
    };
    while (current && is_category(current) && i < items.size()) {
        const std::u16string name = SystemToUtf16(items[i]);
        if (TPghResPtr sub = current->GetSubResourceByName(kResTypeCategory, name)) {
            current = sub;
            ++i;
        } else {
            current = current->GetSubResourceByName(kResTypeArticle, name);
            break;
        }
    }
    if (current && i + 1 < items.size())
        return ComPtr<IPghRootResource>(
            current->GetSubResourceByName(kResTypeAttachment, SystemToUtf16(items[i + 1])));
    return ComPtr<IPghRootResource>(current);
}

}  // namespace pgh
