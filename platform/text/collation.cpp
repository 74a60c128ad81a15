#include "platform/text/collation.h"

#include <unicode/ucol.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/text/code_page.h"

namespace pgh {

namespace {

std::mutex g_locale_mutex;
std::string g_locale = "root";                 // guarded by g_locale_mutex
std::atomic<unsigned> g_locale_generation{1};  // bumped on every change

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

CollatorPtr OpenCollator(const std::string& locale, CaseRule rule) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        if (c) ucol_close(c);
        status = U_ZERO_ERROR;
        c = ucol_open("", &status);
        if (U_FAILURE(status)) {
            if (c) ucol_close(c);
            return nullptr;
        }
    }
    ucol_setStrength(c, rule == CaseRule::Sensitive ? UCOL_TERTIARY : UCOL_SECONDARY);
    return CollatorPtr(c);
}

// The calling thread's collator for a rule, reopened after the locale changed. Null only when
// ICU cannot open even the root collation.
UCollator* CollatorFor(CaseRule rule) {
    struct Slot {
        unsigned generation = 0;
        CollatorPtr collator;
    };
    thread_local Slot slots[2];
    Slot& slot = slots[rule == CaseRule::Sensitive ? 0 : 1];
    unsigned generation = g_locale_generation.load(std::memory_order_acquire);
    if (slot.generation != generation) {
        slot.collator = OpenCollator(CollationLocale(), rule);
        slot.generation = generation;
    }
    return slot.collator.get();
}

int32_t Length(std::u16string_view s) {
    // ICU takes int32_t lengths; longer texts are compared on their first 2^31-1 units.
    return s.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(s.size());
}

}  // namespace

void SetCollationLocale(std::string_view locale) {
    std::lock_guard<std::mutex> lock(g_locale_mutex);
    g_locale = locale.empty() ? std::string("root") : std::string(locale);
    g_locale_generation.fetch_add(1, std::memory_order_acq_rel);
}

std::string CollationLocale() {
    std::lock_guard<std::mutex> lock(g_locale_mutex);
    return g_locale;
}

int LocaleCompare(std::u16string_view a, std::u16string_view b, CaseRule rule) {
    UCollator* c = CollatorFor(rule);
    if (c == nullptr) return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    switch (ucol_strcoll(c, a.data(), Length(a), b.data(), Length(b))) {
        case UCOL_LESS:
            return -1;
        case UCOL_GREATER:
            return 1;
        default:
            return 0;
    }
}

int LocaleCompare(std::string_view a, std::string_view b, CaseRule rule, unsigned code_page) {
    return LocaleCompare(CodePageToUtf16(code_page, a), CodePageToUtf16(code_page, b), rule);
}

int LocaleCompare(std::string_view a, std::string_view b, CaseRule rule) {
    return LocaleCompare(a, b, rule, SystemCodePage());
}

uint32_t CollationVersion() {
    // FNV-1a over the locale name and the versions of both collators (zeros for a missing one,
    // which orders by code unit).
    uint32_t hash = 2166136261u;
    auto mix = [&](uint8_t byte) { hash = (hash ^ byte) * 16777619u; };
    for (char c : CollationLocale()) mix(uint8_t(c));
    mix(0);
    for (CaseRule rule : {CaseRule::Sensitive, CaseRule::Insensitive}) {
        UVersionInfo version{};
        if (UCollator* c = CollatorFor(rule)) ucol_getVersion(c, version);
        for (uint8_t b : version) mix(b);
    }
    return hash == 0 ? 1 : hash;
}

std::string LocaleSortKey(std::u16string_view text, CaseRule rule) {
    UCollator* c = CollatorFor(rule);
    if (c == nullptr) {
        // Code unit order, big-endian, so byte order is code unit order.
        std::string key;
        for (char16_t u : text) {
            key.push_back(static_cast<char>(u >> 8));
            key.push_back(static_cast<char>(u & 0xFF));
        }
        return key;
    }
    std::string key(text.size() * 4 + 16, '\0');
    for (;;) {
        int32_t need =
            ucol_getSortKey(c, text.data(), Length(text), reinterpret_cast<uint8_t*>(key.data()),
                            static_cast<int32_t>(key.size()));
        if (need <= 0) return {};
        if (static_cast<std::size_t>(need) <= key.size()) {
            key.resize(static_cast<std::size_t>(need) - 1);  // without ICU's closing zero byte
            return key;
        }
        key.assign(static_cast<std::size_t>(need), '\0');
    }
}

std::string LocaleSortKey(std::string_view text, CaseRule rule, unsigned code_page) {
    return LocaleSortKey(CodePageToUtf16(code_page, text), rule);
}

std::string LocaleSortKey(std::string_view text, CaseRule rule) {
    return LocaleSortKey(text, rule, SystemCodePage());
}

}  // namespace pgh
