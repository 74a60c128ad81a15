/*
 * Builds the export pages' charset list from the code page keys under HKEY_CLASSES_ROOT, falling
 * back to kDefaultCharsets when no key yields an item. WriteDefaultCharsetKeys writes the same
 * keys that GetCharsetList reads. DefaultCharsetIndex and FindCharset only search the vector
 * GetCharsetList returned, so their indexes refer to that vector.
 */
#include "runtime/services/charset_list.h"

#include <charconv>

#include "platform/registry/registry.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"

namespace pgh {

const std::vector<TDefaultCharset> kDefaultCharsets = {
    {936, "简体中文(GB2312)", "gb2312"},   {54936, "简体中文(GB18030)", "GB18030"},
    {950, "繁体中文(Big5)", "big5"},       {65001, "Unicode (UTF-8)", "utf-8"},
    {1252, "西欧(Windows)", "iso-8859-1"}, {28591, "西欧(ISO)", "iso-8859-1"},
    {932, "日语(Shift-JIS)", "shift_jis"}, {949, "朝鲜语", "ks_c_5601-1987"},
    {20127, "US-ASCII", "us-ascii"},
};

namespace {

std::string KeyOf(unsigned code_page) {
    return std::string(kMimeCodepageKey) + "\\" + std::to_string(code_page);
}

// Only a whole, non-empty decimal that fits in unsigned passes: "12a" stops at 'a', so p != end,
// and an out-of-range value sets ec. *out may already hold 12 when false is returned.
bool ParseCodePage(const std::string& text, unsigned* out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && p == end && !text.empty();
}

}  // namespace

void WriteDefaultCharsetKeys() {
    for (const TDefaultCharset& d : kDefaultCharsets) {
        const std::string key = KeyOf(d.CodePage);
        // A key that already has a BodyCharset is skipped whole, so existing values survive and
        // running this again changes nothing.
        if (registry::GetString(HKEY_CLASSES_ROOT, key, "BodyCharset")) continue;
        registry::SetValue(HKEY_CLASSES_ROOT, key, "Description", RegValue::String(d.Description));
        registry::SetValue(HKEY_CLASSES_ROOT, key, "BodyCharset", RegValue::String(d.BodyCharset));
    }
}

std::vector<TCharsetItem> GetCharsetList() {
    std::vector<TCharsetItem> items;
    const auto names = registry::SubkeyNames(HKEY_CLASSES_ROOT, kMimeCodepageKey);
    // A missing or unreadable code page key acts like an empty one and ends in the defaults below.
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        TCharsetItem item;
        if (!ParseCodePage(name, &item.CodePage)) continue;
        const std::string key = std::string(kMimeCodepageKey) + "\\" + name;
        auto charset = registry::GetString(HKEY_CLASSES_ROOT, key, "BodyCharset");
        if (!charset || charset->empty()) continue;
        item.BodyCharset = *charset;
        // The description is converted from UTF-8 to the system code page; a key without one shows
        // its own number.
        item.Description =
            Utf8ToSystem(registry::GetString(HKEY_CLASSES_ROOT, key, "Description").value_or(name));
        items.push_back(std::move(item));
    }
    // The fallback applies whenever no key qualified, not only when the key is absent.
    if (items.empty()) {
        for (const TDefaultCharset& d : kDefaultCharsets)
            items.push_back({d.CodePage, Utf8ToSystem(d.Description), d.BodyCharset});
    }
    return items;
}

int DefaultCharsetIndex(const std::vector<TCharsetItem>& Items) {
    if (Items.empty()) return -1;
    const unsigned system = SystemCodePage();
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i].CodePage == system) return static_cast<int>(i);
    return 0;
}

int FindCharset(const std::vector<TCharsetItem>& Items, const std::string& Charset) {
    unsigned number = 0;
    const bool is_number = ParseCodePage(Charset, &number);
    for (std::size_t i = 0; i < Items.size(); ++i) {
        // Both sides are lowered, so "UTF-8" finds "utf-8", and "65001" also matches by number.
        // The first match wins: code pages 1252 and 28591 both carry "iso-8859-1", so that name
        // finds 1252's item.
        if (AsciiLowerCase(Items[i].BodyCharset) == AsciiLowerCase(Charset) ||
            (is_number && Items[i].CodePage == number))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace pgh
