/*
 * Makes names usable as file names and finds a free name by inserting "[n]" before the extension.
 * It also classifies text files by extension or by their first bytes, formats sizes and removes
 * folders. DeleteTempDatabaseFiles combines these helpers, using FormatUniqueFileName to pick the
 * backup name for each work file it renames.
 */
#include "runtime/services/file_names.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace pgh {

namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The extension with its dot, taken from the last path component only.
std::size_t ExtensionStart(const std::string& name) {
    std::size_t dot = name.find_last_of('.');
    std::size_t sep = name.find_last_of('/');
    // A dot before the last "/" belongs to a folder, so "a.b/c" has no extension (its size is
    // returned), while "a/b.txt" gives 3.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return name.size();
    return dot;
}

bool HasExtensionNoCase(const std::string& name, std::string_view ext) {
    // Only the name's letters are folded, so ext must be lower case; a name no longer than ext,
    // such as ".lck" itself, never matches.
    if (name.size() <= ext.size()) return false;
    std::string_view tail = std::string_view(name).substr(name.size() - ext.size());
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string FormatCorrectFileName(const std::string& Name) {
    std::string out;
    out.reserve(Name.size());
    for (char c : Name) {
        // Quotes and "+" are dropped and the listed characters become "_": "a b:c'd" gives
        // "a_b_cd".
        switch (c) {
            case '\'':
            case '"':
            case '+':
                break;
            case '>':
            case '<':
            case '*':
            case '?':
            case ':':
            case '&':
            case '=':
            case '%':
            case '|':
            case '/':
            case '\\':
            case ' ':
                out += '_';
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string FormatUniqueFileName(const std::string& Name, bool IsDirectory) {
    auto exists = IsDirectory ? IsFolder : IsFile;
    if (!exists(Name)) return Name;
    std::size_t ext_at = ExtensionStart(Name);
    std::string base = Name.substr(0, ext_at);
    std::string ext = Name.substr(ext_at);
    std::string candidate;
    // Tries "x[1].txt", "x[2].txt" and so on. Folders count until one is free; files stop at 100
    // and return "x[100].txt" even when it exists.
    for (long n = 1;; ++n) {
        candidate = base + "[" + std::to_string(n) + "]" + ext;
        if (!exists(candidate)) break;
        if (!IsDirectory && n >= 100) break;
    }
    return candidate;
}

TTextFileKind TextFileKindOfName(std::string_view FileName) {
    const std::size_t dot = FileName.rfind('.');
    const std::size_t slash = FileName.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
        return TTextFileKind::None;
    std::string ext(FileName.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (ext == "htm" || ext == "html" || ext == "xhtml" || ext == "shtml")
        return TTextFileKind::Page;
    if (ext == "txt" || ext == "text") return TTextFileKind::PlainText;
    if (ext == "md" || ext == "csv" || ext == "xml" || ext == "log")
        return TTextFileKind::OtherText;
    return TTextFileKind::None;
}

bool IsTextFile(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) return false;
    char head[101];
    in.read(head, sizeof head);
    std::streamsize n = in.gcount();
    if (n <= 0) return false;
    for (std::streamsize i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(head[i]);
        // Judges at most the first 101 bytes. Bytes below 8 or from 14 to 30 mean binary, while 8
        // to 13 (tab, line feed, carriage return among them) and 31 pass. An empty or unopenable
        // file is not text.
        if (b < 8 || (b >= 14 && b <= 30)) return false;
    }
    return true;
}

std::string FormatSizeName(std::int64_t Size) {
    // Up to 1,024,000 bytes is shown in KB, above that in MB, with one decimal and ".0" cut: 1536
    // gives "1.5 KB", 2048 gives "2 KB", 1024001 gives "1 MB" (0.977 rounds to 1.0).
    const bool in_kb = Size <= 1024000;
    const double quotient = static_cast<double>(Size) / (in_kb ? 1024.0 : 1048576.0);
    const char* unit = in_kb ? " KB" : " MB";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", quotient);
    std::string s = text;
    if (s.size() >= 2 && s.ends_with(".0")) s.resize(s.size() - 2);
    // A small negative size such as -10 prints "-0.0", which becomes "-0" after the cut.
    if (s == "-0") s = "0";
    return s + unit;
}

void WinDeleteDirectory(const std::string& Dir, const std::string& /*ProgressTitle*/) {
    std::string dir = Dir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty()) return;
    std::error_code ec;
    // Only a real folder is removed; a symlink, a file or a missing path is left alone, and errors
    // stay in ec.
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
    fs::remove_all(dir, ec);
}

void DeleteTempDatabaseFiles(const std::string& Folder) {
    const std::string folder = WithSeparator(Folder);
    std::error_code ec;
    fs::remove(folder + "dblog.txt", ec);

    std::vector<std::string> locks;
    std::vector<std::string> work_files;
    // Names are collected first and acted on after the listing, so removals and renames do not
    // disturb the iteration.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec)) continue;
        std::string name = it->path().filename().string();
        if (HasExtensionNoCase(name, ".lck"))
            locks.push_back(folder + name);
        else if (HasExtensionNoCase(name, ".udx"))
            work_files.push_back(folder + name);
    }
    for (const std::string& lock : locks) fs::remove(lock, ec);
    for (const std::string& work : work_files) {
        // The last four characters are replaced whatever their case: "a.UDX" becomes "a.pbk", or
        // "a[1].pbk" when that name is taken.
        std::string backup = work.substr(0, work.size() - 4) + ".pbk";
        std::string target = FormatUniqueFileName(backup, false);
        // rename would replace an existing file; a name taken even after 100 tries stays put.
        if (IsFile(target) || IsFolder(target)) continue;
        fs::rename(work, target, ec);
    }
}

}  // namespace pgh
