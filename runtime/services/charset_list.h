#pragma once
// The charset lists of the export pages: one item per code page key under
// HKEY_CLASSES_ROOT\MIME\Database\Codepage, showing the key's "Description" and carrying its
// "BodyCharset", which is what export writes into its files.
//
// The registrar writes the default keys. On a machine where it has not run the list is the default
// one the registrar writes (kDefaultCharsets), so export works on a fresh machine.

#include <string>
#include <vector>

namespace pgh {

inline constexpr const char* kMimeCodepageKey = "MIME\\Database\\Codepage";

struct TCharsetItem {
    unsigned CodePage = 0;
    std::string Description;  // system code page
    std::string BodyCharset;  // ASCII, as written into files
};

// The default keys: code page, description, body charset.
struct TDefaultCharset {
    unsigned CodePage;
    const char* Description;
    const char* BodyCharset;
};
extern const std::vector<TDefaultCharset> kDefaultCharsets;

// Writes the default keys that are missing (existing keys keep their values).
void WriteDefaultCharsetKeys();

// The items in the registry's key order; the defaults when the registry has no code page key.
// Keys whose name is not a number or that carry no "BodyCharset" are skipped.
std::vector<TCharsetItem> GetCharsetList();

// The index of the item to select first: the one of the system code page, else 0 (-1 for an
// empty list).
int DefaultCharsetIndex(const std::vector<TCharsetItem>& Items);

// The item whose body charset is Charset (any letter case), or whose code page number is the
// number Charset spells; -1 when none.
int FindCharset(const std::vector<TCharsetItem>& Items, const std::string& Charset);

}  // namespace pgh
