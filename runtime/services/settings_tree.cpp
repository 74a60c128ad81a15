/*
 * Reads and writes the settings tree by opening a fresh registry handle for each call and closing
 * it on every return path. The generic get and save pair sorts a VARIANT's type into one of four
 * groups, and that group picks which typed GetRegistryValue or SaveRegistryValue overload runs.
 * List settings are stored as single strings and cut at ";" by SplitStringToArray. External tools
 * are read by enumerating every value of their key.
 */
#include "runtime/services/settings_tree.h"

#include <memory>

#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"
#include "runtime/services/registry_values.h"

namespace pgh {

namespace {

// Used as the unique_ptr deleter, so a handle opened by OpenRegistry is closed when the function
// using it returns.
struct RegistryCloser {
    void operator()(TRegistry* r) const { PghCloseRegistry(r); }
};
using RegistryPtr = std::unique_ptr<TRegistry, RegistryCloser>;

RegistryPtr OpenRegistry() {
    return RegistryPtr(PghOpenRegistry());
}

// An empty key names the root itself; "Settings\\Smtp" becomes the root followed by
// "\\Settings\\Smtp".
std::string FullKey(const std::string& key) {
    if (key.empty()) return kPghRootKey;
    return std::string(kPghRootKey) + "\\" + key;
}

enum class Group { kNone, kInteger, kDateTime, kString, kBoolean };

Group GroupOf(VARTYPE vt) {
    switch (vt) {
        // VT_R4 is grouped with the integers, so a float is converted to VT_I4 and loses its
        // fraction before it reaches the registry.
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
            return Group::kInteger;
        case VT_DATE:
            return Group::kDateTime;
        case VT_BSTR:
            return Group::kString;
        case VT_BOOL:
            return Group::kBoolean;
        default:
            return Group::kNone;
    }
}

// The value converted to `vt`, or nullopt when it does not convert.
template <typename T>
std::optional<T> Convert(const VARIANT& v, VARTYPE vt, T VARIANT::*member) {
    // The conversion goes into a separate variant, leaving the input unchanged; `member` then
    // reads the field that matches `vt`, such as &VARIANT::lVal for VT_I4.
    Variant out;
    if (FAILED(VariantChangeType(&out, &v, 0, vt))) return std::nullopt;
    return out.*member;
}

std::string TextOf(const VARIANT& v) {
    Variant out;
    // A value that will not convert to text gives an empty string.
    if (FAILED(VariantChangeType(&out, &v, 0, VT_BSTR))) return {};
    return Utf16ToSystem(out.ToWide());
}

void ListFrom(const char* key, const char* name, std::vector<std::string>* list) {
    // A null list returns before the registry is opened. A missing value reads as "", which splits
    // into no pieces.
    if (list == nullptr) return;
    RegistryPtr reg = OpenRegistry();
    SplitStringToArray(GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, name, ""), ";", *list);
}

}  // namespace

Variant GetPghRegistryInformation(const std::string& Key, const std::string& ValueName,
                                  const VARIANT& Default) {
    RegistryPtr reg = OpenRegistry();
    const std::string key = FullKey(Key);
    switch (GroupOf(Default.vt)) {
        case Group::kInteger:
            // A default that converts to VT_I4 is passed through, otherwise 0. Example: a VT_UI1
            // default of 7 reads as 7 when the value is missing, and the result is always VT_I4.
            return Variant(GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, ValueName,
                                            Convert(Default, VT_I4, &VARIANT::lVal).value_or(0)));
        case Group::kDateTime:
            return Variant::Date(GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, ValueName,
                                                  TDateTime{Default.date}));
        case Group::kString:
            return Variant(SystemToUtf16(
                GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, ValueName, TextOf(Default))));
        case Group::kBoolean:
            // Any non-zero boolVal counts as true, not just VARIANT_TRUE.
            return Variant(GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, ValueName,
                                            Default.boolVal != VARIANT_FALSE));
        case Group::kNone:
            break;
    }
    // Reached only for the kNone group: the result is an empty Variant.
    return Variant();
}

void SavePghRegistryInformation(const std::string& Key, const std::string& ValueName,
                                const VARIANT& Value) {
    RegistryPtr reg = OpenRegistry();
    const std::string key = FullKey(Key);
    switch (GroupOf(Value.vt)) {
        case Group::kInteger:
            // An integer that fails to convert is skipped entirely, so nothing is written, unlike
            // reading, which falls back to 0.
            if (std::optional<std::int32_t> n = Convert(Value, VT_I4, &VARIANT::lVal))
                SaveRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, ValueName, *n);
            break;
        case Group::kDateTime:
            SaveRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, ValueName, TDateTime{Value.date});
            break;
        case Group::kString:
            SaveRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, ValueName, TextOf(Value));
            break;
        case Group::kBoolean:
            SaveRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, key, ValueName,
                              Value.boolVal != VARIANT_FALSE);
            break;
        case Group::kNone:
            break;
    }
}

std::string GetExefileNameFromRegistry() {
    RegistryPtr reg = OpenRegistry();
    return GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, kPghRootKey, "ExeName", "");
}

void GetDownloadAttaTypeList(std::vector<std::string>* List, bool& Download) {
    {
        // The inner scope closes this handle before ListFrom opens its own.
        RegistryPtr reg = OpenRegistry();
        Download =
            GetRegistryValue(reg.get(), HKEY_LOCAL_MACHINE, kPghGeneralKey, "DownloadAttas", false);
    }
    ListFrom(kPghGeneralKey, "AttaList", List);
}

void GetAllHtmlTagsFromRegistry(std::vector<std::string>* List) {
    ListFrom(kPghBaseDataKey, "HtmlTags", List);
}

void GetAllFileTypesFromRegistry(std::vector<std::string>* List) {
    ListFrom(kPghBaseDataKey, "FileTypes", List);
}

// Entries are appended without clearing List first. Value names are decoded from the system code
// page and data from UTF-8.
bool GetPghExternToolsList(std::vector<TPghExternToolStructure>& List) {
    RegistryPtr reg = OpenRegistry();
    reg->RootKey = HKEY_LOCAL_MACHINE;
    if (!reg->OpenKey(kPghExtToolsKey, false)) return false;
    std::optional<std::vector<std::string>> names = reg->GetValueNames();
    if (!names) return false;
    for (const std::string& name : *names) {
        std::optional<RegValue> value = reg->ReadValue(name);
        if (!value || value->type != RegType::String) continue;
        List.push_back({SystemToUtf16(name), Utf8ToUtf16(value->data)});
    }
    return true;
}

// Example with Separator ";": " a; ;b ;" trims to "a; ;b ;", cuts give "a", "" and "b", and the
// empty rest after the last ";" is dropped, leaving three pieces.
void SplitStringToArray(const std::string& Text, const std::string& Separator,
                        std::vector<std::string>& List) {
    List.clear();
    std::string_view rest = AsciiTrim(Text);
    if (!Separator.empty()) {
        for (std::size_t cut = rest.find(Separator); cut != std::string_view::npos;
             cut = rest.find(Separator)) {
            List.emplace_back(AsciiTrim(rest.substr(0, cut)));
            rest.remove_prefix(cut + Separator.size());
        }
    }
    std::string_view last = AsciiTrim(rest);
    if (!last.empty()) List.emplace_back(last);
}

}  // namespace pgh
