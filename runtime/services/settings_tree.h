#pragma once
// The suite's settings tree under HKEY_LOCAL_MACHINE and the shortcuts that read and write it.
//
// Keys below the root (names compared without regard to case):
//   (root)                     "ExeName" string: full path of the main application
//   Settings\General           "SearchPath" string (";"-separated folders), "CurrentLibrary"
//                              string, "DefaultResID" integer (0), "DownloadAttas" boolean
//                              (false), "AttaList" string (";"-separated masks), "CurrentStyle"
//                              string
//   Settings\General\ColorList one integer value per colour: name = caption, data = colour
//   Settings\General\ExtTools  one string value per tool: name = caption, data = command line
//   Settings\BaseData          "FileTypes", "HtmlTags", "HighColors": ";"-separated strings
//   Settings\Smtp              "Server", "Port" (0), "NeedLogin" (true), "UserName", "Password",
//                              "SelfEmail"
//   Settings\ImpExp            "ExportChoice" integer (-1): the choice the next export wizard
//                              opens on, taken once (for an article 0 text, 1 HTML, 2 MHT,
//                              3 EML; for a category 0 folder, 1 e-book), set by a program that
//                              opens the wizard for one purpose; otherwise the first choice
//   Plugins, Options, Toolbars, Panels, Pages, Others: one subkey per registered plug-in
// Missing strings read as empty, missing numbers and booleans as the defaults in brackets.
//
// Strings are 8-bit strings in the system code page; wide strings are UTF-16. No function here
// throws or reports a registry failure. Thread: the user-interface thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace pgh {

inline constexpr const char* kPghRootKey = "Software\\Velmsoft\\Pagehoard\\2.0";
inline constexpr const char* kPghGeneralKey =
    "Software\\Velmsoft\\Pagehoard\\2.0\\Settings\\General";
inline constexpr const char* kPghColorListKey =
    "Software\\Velmsoft\\Pagehoard\\2.0\\Settings\\General\\ColorList";
inline constexpr const char* kPghExtToolsKey =
    "Software\\Velmsoft\\Pagehoard\\2.0\\Settings\\General\\ExtTools";
inline constexpr const char* kPghBaseDataKey =
    "Software\\Velmsoft\\Pagehoard\\2.0\\Settings\\BaseData";
inline constexpr const char* kPghSmtpKey = "Software\\Velmsoft\\Pagehoard\\2.0\\Settings\\Smtp";
inline constexpr const char* kPghImpExpKey = "Software\\Velmsoft\\Pagehoard\\2.0\\Settings\\ImpExp";
inline constexpr const char* kPghExportChoiceValue = "ExportChoice";
inline constexpr std::int32_t kPghCategoryExportChm = 1;

// One external tool of "Settings\General\ExtTools".
struct TPghExternToolStructure {
    std::u16string Caption;  // the value name
    std::u16string Command;  // the value's data

    bool operator==(const TPghExternToolStructure&) const = default;
};

// Reads or writes Key\ValueName below the root key (Key may be empty for the root itself). The
// variant type of Default (or Value) picks the registry type: VT_I2, VT_I4, VT_R4, VT_I1, VT_UI1
// and VT_UI2 go as an integer (the result is VT_I4), VT_DATE as a date-time, VT_BSTR as a string,
// VT_BOOL as a boolean. Any other type is neither read nor written: the result stays empty.
Variant GetPghRegistryInformation(const std::string& Key, const std::string& ValueName,
                                  const VARIANT& Default);
void SavePghRegistryInformation(const std::string& Key, const std::string& ValueName,
                                const VARIANT& Value);

// The "ExeName" value, empty when missing.
std::string GetExefileNameFromRegistry();

// Download = "DownloadAttas" (false when missing); when List is given it receives "AttaList"
// split at ";".
void GetDownloadAttaTypeList(std::vector<std::string>* List, bool& Download);
// "HtmlTags" and "FileTypes" split at ";"; nothing happens without a list.
void GetAllHtmlTagsFromRegistry(std::vector<std::string>* List);
void GetAllFileTypesFromRegistry(std::vector<std::string>* List);

// Appends one entry per value of "Settings\General\ExtTools" in enumeration order. False only
// when the value names cannot be read (no such key); a value that is not a string is skipped.
bool GetPghExternToolsList(std::vector<TPghExternToolStructure>& List);

// Clears List, trims Text, then cuts it at each Separator: every piece is trimmed and appended,
// empty pieces between two separators too; the trimmed rest after the last separator is
// appended unless empty. A blank text gives no pieces. An empty Separator cuts nothing.
void SplitStringToArray(const std::string& Text, const std::string& Separator,
                        std::vector<std::string>& List);

}  // namespace pgh
