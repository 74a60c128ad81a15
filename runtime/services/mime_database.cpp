/*
 * Looks up MIME types and their descriptions in the freedesktop shared database. MimeDirs builds
 * the folder list from the XDG variables on every call. The extension map read from the globs2
 * files is cached under a mutex and read again only when that list changes. Descriptions are not
 * cached: each lookup opens the type's XML file in each folder in turn and picks a comment element
 * by the user's language.
 */
#include "runtime/services/mime_database.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace pgh {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The mime folders in the order of precedence.
std::vector<std::string> MimeDirs() {
    std::vector<std::string> dirs;
    std::string home = Env("XDG_DATA_HOME");
    // Without XDG_DATA_HOME, HOME gives the user's data folder; with neither set, no user folder
    // is searched.
    if (home.empty() && !Env("HOME").empty()) home = Env("HOME") + "/.local/share";
    if (!home.empty()) dirs.push_back(home + "/mime");
    std::string data = Env("XDG_DATA_DIRS");
    if (data.empty()) data = "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= data.size()) {
        std::size_t end = data.find(':', start);
        if (end == std::string::npos) end = data.size();
        // Empty segments, such as from "::" or a trailing colon, are skipped.
        if (end > start) dirs.push_back(data.substr(start, end - start) + "/mime");
        start = end + 1;
    }
    return dirs;
}

struct Glob {
    int weight = -1;
    std::string type;
};

// Extension (lower case, with its dot) -> type, from every globs2 file; a heavier pattern
// wins, and among equal weights the folder of higher precedence.
std::map<std::string, Glob> ReadGlobs(const std::vector<std::string>& dirs) {
    std::map<std::string, Glob> globs;
    for (const std::string& dir : dirs) {
        std::ifstream in(dir + "/globs2");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            // A globs2 line is weight:type:pattern with optional further fields after the pattern.
            // Example: "50:image/gif:*.gif" gives ".gif" with weight 50 and type image/gif.
            std::size_t c1 = line.find(':');
            std::size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
            if (c2 == std::string::npos) continue;
            std::size_t c3 = line.find(':', c2 + 1);
            std::string pattern = line.substr(c2 + 1, c3 == std::string::npos ? c3 : c3 - c2 - 1);
            // Only plain "*.ext" patterns name an extension.
            if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0 ||
                pattern.find_first_of("*?[", 1) != std::string::npos)
                continue;
            // A non-numeric weight becomes 0, still above the -1 of a new entry.
            int weight = std::atoi(line.substr(0, c1).c_str());
            Glob& g = globs[AsciiLower(pattern.substr(1))];
            // Only a strictly heavier weight replaces, so on equal weights the earlier folder, of
            // higher precedence, wins.
            if (weight > g.weight) g = {weight, line.substr(c1 + 1, c2 - c1 - 1)};
        }
    }
    return globs;
}

const std::map<std::string, Glob>& Globs(const std::vector<std::string>& dirs) {
    static std::mutex mutex;
    static std::vector<std::string> cached_dirs;
    static std::map<std::string, Glob> cached;
    static bool loaded = false;
    std::lock_guard lock(mutex);
    // A changed environment changes the folder list, and that triggers a new read.
    if (!loaded || cached_dirs != dirs) {
        cached = ReadGlobs(dirs);
        cached_dirs = dirs;
        loaded = true;
    }
    return cached;
}

// Only the five named XML entities are decoded; numeric references stay as written.
std::string DecodeEntities(const std::string& s) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        bool done = false;
        if (s[i] == '&') {
            for (const auto& [name, c] : kEntities) {
                if (s.compare(i, std::char_traits<char>::length(name), name) == 0) {
                    out += c;
                    i += std::char_traits<char>::length(name);
                    done = true;
                    break;
                }
            }
        }
        if (!done) out += s[i++];
    }
    return out;
}

// "zh_CN.UTF-8@x" -> {"zh_CN", "zh"}.
std::vector<std::string> Languages() {
    std::string locale = Env("LC_ALL");
    if (locale.empty()) locale = Env("LC_MESSAGES");
    if (locale.empty()) locale = Env("LANG");
    // Without a usable locale, Chinese (PRC) is used.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C."))
        locale = "zh_CN";
    // Encoding and modifier are cut. Example: "de_DE.UTF-8" gives de_DE and then de.
    locale = locale.substr(0, locale.find_first_of(".@"));
    std::vector<std::string> langs{locale};
    std::size_t underscore = locale.find('_');
    if (underscore != std::string::npos) langs.push_back(locale.substr(0, underscore));
    return langs;
}

}  // namespace

std::string MimeTypeOfExtension(const std::string& Ext) {
    if (Ext.empty()) return {};
    const auto& globs = Globs(MimeDirs());
    // A missing dot is added and the case folded, so "GIF" and ".gif" find the same entry.
    auto it = globs.find(AsciiLower(Ext.front() == '.' ? Ext : "." + Ext));
    return it == globs.end() ? std::string() : it->second.type;
}

std::string MimeTypeDescription(const std::string& MimeType) {
    // Refusing ".." and types without '/' keeps the built file path inside the mime folders.
    if (MimeType.empty() || MimeType.find("..") != std::string::npos ||
        MimeType.find('/') == std::string::npos)
        return {};
    const std::vector<std::string> langs = Languages();
    for (const std::string& dir : MimeDirs()) {
        std::ifstream in(dir + "/" + MimeType + ".xml");
        if (!in) continue;
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string xml = buffer.str();
        std::string plain;
        std::vector<std::string> by_lang(langs.size());
        std::size_t at = 0;
        while ((at = xml.find("<comment", at)) != std::string::npos) {
            std::size_t open_end = xml.find('>', at);
            std::size_t close = xml.find("</comment>", open_end);
            if (open_end == std::string::npos || close == std::string::npos) break;
            // Skips the eight characters of "<comment" to reach the attributes.
            std::string attrs = xml.substr(at + 8, open_end - at - 8);
            std::string text = DecodeEntities(xml.substr(open_end + 1, close - open_end - 1));
            std::size_t lang_at = attrs.find("xml:lang=\"");
            if (lang_at == std::string::npos) {
                if (plain.empty()) plain = text;
            } else {
                std::size_t start = lang_at + 10;
                std::string lang = attrs.substr(start, attrs.find('"', start) - start);
                // Only the first comment for each language is kept; by_lang follows the order of
                // langs, so the full locale beats the bare language.
                for (std::size_t i = 0; i < langs.size(); ++i)
                    if (lang == langs[i] && by_lang[i].empty()) by_lang[i] = text;
            }
            at = close;
        }
        for (const std::string& text : by_lang)
            if (!text.empty()) return text;
        // A folder whose file has no usable comment falls through to the next folder.
        if (!plain.empty()) return plain;
    }
    return {};
}

}  // namespace pgh
