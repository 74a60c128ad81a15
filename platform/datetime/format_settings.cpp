/*
 * Supplies the date and time formats: built-in defaults, a copy of the settings converted to
 * another code page, and the system's settings read from the registry. SystemFormatSettings starts
 * from the UTF-8 defaults and overlays every registry value it can read. It then converts the
 * result to the system code page and caches it in g_settings under g_mutex.
 * ReloadSystemFormatSettings empties that cache so the next call reads the registry again. Callers
 * keep the shared_ptr they were given, so a rebuild never changes settings already handed out.
 */
#include "platform/datetime/format_settings.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/registry/registry.h"
#include "platform/text/code_page.h"

namespace pgh {

FormatSettings DefaultFormatSettings() {
    FormatSettings s;
    s.code_page = kCodePageUtf8;
    s.short_date_format = "yyyy-M-d";
    s.long_time_format = "H:mm:ss";
    s.date_separator = "-";
    s.time_separator = ":";
    s.time_am_string = "上午";
    s.time_pm_string = "下午";
    s.long_month_names = {"一月", "二月", "三月", "四月", "五月",   "六月",
                          "七月", "八月", "九月", "十月", "十一月", "十二月"};
    // Index 0 gets "1月" and index 11 gets "12月".
    for (int i = 0; i < 12; ++i) s.short_month_names[i] = std::to_string(i + 1) + "月";
    s.long_day_names = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    s.short_day_names = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    s.two_digit_year_window = 50;
    return s;
}

FormatSettings ToCodePage(const FormatSettings& settings, unsigned code_page) {
    // When the code page already matches, the settings are returned as they are, with no
    // conversion.
    if (settings.code_page == code_page) return settings;
    FormatSettings s = settings;
    auto conv = [&](std::string& text) {
        // Each text is converted from the page of `settings`, not of s. s.code_page is set only
        // after every text has been converted.
        text = ConvertCodePage(settings.code_page, code_page, text);
    };
    conv(s.short_date_format);
    conv(s.long_time_format);
    conv(s.date_separator);
    conv(s.time_separator);
    conv(s.time_am_string);
    conv(s.time_pm_string);
    for (auto& n : s.short_month_names) conv(n);
    for (auto& n : s.long_month_names) conv(n);
    for (auto& n : s.short_day_names) conv(n);
    for (auto& n : s.long_day_names) conv(n);
    s.code_page = code_page;
    return s;
}

namespace {

// Reads one string value over a default; `allow_empty` false keeps the default for "".
void ReadString(const char* name, std::string& target, bool allow_empty = true) {
    std::optional<std::string> v = registry::GetString(HKEY_CURRENT_USER, kInternationalKey, name);
    // Only the two formats pass false. The separators, markers and names can be set to empty text.
    if (v && (allow_empty || !v->empty())) target = *v;
}

void ReadNames(const char* prefix, std::string* names, int count) {
    for (int i = 0; i < count; ++i) {
        // Registry names are numbered from 1: sMonthName1 fills names[0]. count must not exceed
        // the array behind names.
        ReadString((std::string(prefix) + std::to_string(i + 1)).c_str(), names[i]);
    }
}

std::optional<int> ReadNumber(const char* name) {
    std::optional<RegValue> v = registry::GetValue(HKEY_CURRENT_USER, kInternationalKey, name);
    if (!v) return std::nullopt;
    if (v->type == RegType::String) {
        const char* text = v->data.c_str();
        char* end = nullptr;
        long n = std::strtol(text, &end, 10);
        // strtol skips leading spaces and accepts a sign, so "  50" gives 50, while "50x", "" and
        // "-5" are refused.
        if (end == text || *end != '\0' || n < 0 || n > 9999) return std::nullopt;
        return static_cast<int>(n);
    }
    // Any other value type goes through AsDWord. If that gives nullopt or a number above 9999, the
    // default is kept.
    std::optional<std::uint32_t> n = v->AsDWord();
    if (!n || *n > 9999) return std::nullopt;
    return static_cast<int>(*n);
}

FormatSettings ReadRegistrySettings() {
    FormatSettings s = DefaultFormatSettings();  // UTF-8, as the registry's text
    ReadString("sShortDate", s.short_date_format, false);
    ReadString("sTimeFormat", s.long_time_format, false);
    ReadString("sDate", s.date_separator);
    ReadString("sTime", s.time_separator);
    ReadString("s1159", s.time_am_string);
    ReadString("s2359", s.time_pm_string);
    ReadNames("sMonthName", s.long_month_names.data(), 12);
    ReadNames("sAbbrevMonthName", s.short_month_names.data(), 12);
    ReadNames("sDayName", s.long_day_names.data(), 7);
    ReadNames("sAbbrevDayName", s.short_day_names.data(), 7);
    if (std::optional<int> window = ReadNumber("iTwoDigitYearWindow")) {
        s.two_digit_year_window = *window;
    }
    return s;
}

std::mutex g_mutex;
std::shared_ptr<const FormatSettings> g_settings;  // guarded by g_mutex; null until read

}  // namespace

std::shared_ptr<const FormatSettings> SystemFormatSettings() {
    // The code page is read before taking the lock. A cached copy in another page is rebuilt, so a
    // code-page change is seen on the next call.
    unsigned code_page = SystemCodePage();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_settings || g_settings->code_page != code_page) {
        // The registry is read while the lock is held, so callers racing on an empty cache read it
        // only once.
        g_settings =
            std::make_shared<const FormatSettings>(ToCodePage(ReadRegistrySettings(), code_page));
    }
    return g_settings;
}

void ReloadSystemFormatSettings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copies already returned stay alive through their own shared_ptr.
    g_settings.reset();
}

}  // namespace pgh
