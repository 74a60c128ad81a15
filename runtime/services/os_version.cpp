/*
 * Builds the system's display name from os-release text and the uname identification. The
 * os-release text is parsed into a key map, then the name, version, kernel name, release and a
 * build number are joined into one string. GetWindowsVersion gathers these inputs from the files
 * and from uname. FormatSystemVersion works only on the values it is given, so it can be called
 * with any text.
 */
#include "runtime/services/os_version.h"

#include <sys/utsname.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace pgh {

namespace {

// KEY=VALUE lines; values may be quoted with " or ' (backslash escapes inside double quotes).
std::map<std::string, std::string> ParseOsRelease(std::string_view text) {
    std::map<std::string, std::string> out;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Blank lines, comment lines and lines without '=' are skipped; a repeated key keeps its
        // last value.
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        // Quotes are stripped only when the value starts and ends with the same quote character; a
        // value with only one quote stays as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            const char quote = value.front();
            std::string unquoted;
            for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                // Inside double quotes a backslash is dropped and the next character kept, e.g.
                // "a\"b" gives a"b; a backslash just before the closing quote is kept as itself.
                if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
                unquoted.push_back(value[i]);
            }
            value = unquoted;
        }
        out[key] = value;
    }
    return out;
}

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A missing or unreadable file gives an empty string, which the caller treats as no file.
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::string FormatSystemVersion(std::string_view OsRelease, const TKernelInfo& Kernel) {
    const auto fields = ParseOsRelease(OsRelease);
    auto field = [&](const char* key) {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    };
    std::string name = field("NAME");
    // Without NAME the kernel name stands in, and "Linux" when uname gave nothing either.
    if (name.empty()) name = Kernel.sysname.empty() ? "Linux" : Kernel.sysname;
    std::string text = name;
    if (std::string version = field("VERSION_ID"); !version.empty()) text += " " + version;
    if (!Kernel.sysname.empty()) text += " " + Kernel.sysname;
    if (!Kernel.release.empty()) text += " " + Kernel.release;
    long build = 0;
    // The build is the digit run right after the first '#', e.g. "#1 SMP ..." gives 1; no '#' or
    // no digit gives 0, and accumulation stops once build reaches 100000000, so a long run cannot
    // overflow.
    if (auto hash = Kernel.version.find('#'); hash != std::string::npos) {
        std::size_t i = hash + 1;
        while (i < Kernel.version.size() &&
               std::isdigit(static_cast<unsigned char>(Kernel.version[i])) && build < 100000000)
            build = build * 10 + (Kernel.version[i++] - '0');
    }
    return text + " (Build " + std::to_string(build) + ")";
}

std::string GetWindowsVersion() {
    std::string os_release = ReadAll("/etc/os-release");
    // The /usr/lib copy is used when the /etc file is missing or reads empty.
    if (os_release.empty()) os_release = ReadAll("/usr/lib/os-release");
    TKernelInfo kernel;
    struct utsname u {};
    // When uname fails the kernel fields stay empty, and the formatter's fallbacks apply.
    if (uname(&u) == 0) {
        kernel.sysname = u.sysname;
        kernel.release = u.release;
        kernel.version = u.version;
    }
    return FormatSystemVersion(os_release, kernel);
}

}  // namespace pgh
