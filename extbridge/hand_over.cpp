#include "extbridge/hand_over.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/paths.h"

namespace pgh::extbridge {
namespace {

std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return i == a.size() && !b[i];
}

std::string OneLine(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

}  // namespace

std::string HandOverPath() {
    const std::string dir = PrivateTempDir();
    return dir.empty() ? std::string() : dir + "/" + kHandOverFileName;
}

// The reader is as plain as the files it was made for: a section header is "[name]", a key line
// "name=value", anything else is skipped. The first occurrence of a key wins; names compare
// without regard to ASCII case; values keep every byte, ";" and "#" included, and any length.
// Library readers do not serve here: Debian's libinih cuts lines at 200 bytes (long addresses)
// and drops " ;" and what follows from a title, and QSettings turns "a, b" into a list and
// reads backslashes as escapes.
std::optional<THandOver> ReadHandOver(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) return std::nullopt;
    THandOver v;
    bool url = false, file = false, title = false;
    bool general = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            const std::size_t close = t.find(']');
            general =
                close != std::string::npos && EqualsNoCase(Trim(t.substr(1, close - 1)), "General");
            continue;
        }
        const std::size_t eq = t.find('=');
        if (!general || eq == std::string::npos) continue;
        const std::string key = Trim(t.substr(0, eq));
        const std::string value = Trim(t.substr(eq + 1));
        if (EqualsNoCase(key, "Url") && !url) v.Url = value, url = true;
        if (EqualsNoCase(key, "File") && !file) v.File = value, file = true;
        if (EqualsNoCase(key, "Title") && !title) v.Title = value, title = true;
    }
    if (in.bad()) return std::nullopt;
    return v;
}

bool WriteHandOver(const std::string& Path, const THandOver& Values) {
    std::ostringstream text;
    text << "[General]\r\nUrl=" << OneLine(Values.Url) << "\r\nFile=" << OneLine(Values.File)
         << "\r\nTitle=" << OneLine(Values.Title) << "\r\n";
    const std::string bytes = text.str();
    const std::string temp = Path + ".new";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), Path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool IsOwnPrivateFile(const std::string& Path) {
    struct stat st {};
    if (::lstat(Path.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsDirectlyInside(const std::string& Path, const std::string& Folder) {
    namespace fs = std::filesystem;
    if (Path.empty() || Folder.empty()) return false;
    const fs::path p = fs::path(Path).lexically_normal();
    if (!p.is_absolute() || !p.has_filename()) return false;
    std::error_code ec;
    const fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec) return false;
    const fs::path folder = fs::weakly_canonical(fs::path(Folder), ec);
    if (ec) return false;
    return parent == folder;
}

}  // namespace pgh::extbridge
