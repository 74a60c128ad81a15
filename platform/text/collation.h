#pragma once
// Locale-aware comparison of text: the engine's "ANSI" sort order. An ICU collator (the root
// locale unless another is configured) compares the text converted to UTF-16.
//
// LocaleCompare and LocaleSortKey agree: comparing two sort keys byte by byte (as unsigned bytes,
// std::string's own operator<) orders them exactly as LocaleCompare orders their texts. Keys are
// stable for one collation locale and one ICU version; an index that stores them must be rebuilt
// when either changes. Distinct texts may compare equal (case under CaseRule::Insensitive, and
// characters the collation ignores).
//
// Thread safety: any thread; collators are kept per thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace pgh {

enum class CaseRule { Sensitive, Insensitive };

// The collation locale ("root", "zh", "zh@collation=pinyin", "de", ...). An unknown name falls
// back to root. Changing it affects later calls in every thread.
void SetCollationLocale(std::string_view locale);
std::string CollationLocale();

int LocaleCompare(std::u16string_view a, std::u16string_view b, CaseRule rule);
// 8-bit text in the given code page, or in the system code page.
int LocaleCompare(std::string_view a, std::string_view b, CaseRule rule, unsigned code_page);
int LocaleCompare(std::string_view a, std::string_view b, CaseRule rule);

// A number that changes whenever LocaleCompare may order texts differently: made from the ICU
// collator's version and the collation locale, never 0. A database records it beside indexes of
// locale-sorted keys and rebuilds them when it changes.
uint32_t CollationVersion();

std::string LocaleSortKey(std::u16string_view text, CaseRule rule);
std::string LocaleSortKey(std::string_view text, CaseRule rule, unsigned code_page);
std::string LocaleSortKey(std::string_view text, CaseRule rule);

}  // namespace pgh
