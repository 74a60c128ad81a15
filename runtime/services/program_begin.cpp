/*
 * Computes the start-up globals once and provides mask-based file searches. PghProgramBegin fills
 * three globals: the program name stored in the settings, the running program's folder from
 * /proc/self/exe, and the private temp folder. SearchFile reads a folder's sorted entries, matches
 * them against a shell-style mask and, when asked, goes down into real subfolders.
 * SearchAllLibrary passes each folder of the SearchPath setting to SearchFile.
 */
#include "runtime/services/program_begin.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/files/paths.h"
#include "platform/text/ascii_case.h"
#include "platform/text/code_page.h"
#include "runtime/services/settings_tree.h"

namespace pgh {

std::u16string Global_RegExeFileName;
std::u16string Global_ExeFilePath;
std::u16string Global_TempPath;

namespace {

// Temp folder names longer than this, counting the trailing '/', are refused rather than cut
// short.
constexpr std::size_t kMaxTempPath = 255;

std::string WithSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
    if (name == "." || name == "..") return false;
    // These masks are handled before fnmatch, so "*.*" also matches names with no dot.
    if (mask == "*" || mask == "*.*") return true;
    // FNM_CASEFOLD ignores letter case; without FNM_PERIOD, wildcards also match a leading dot.
    return fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// The names in a folder in byte order; none when it cannot be read.
std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An unreadable folder, or an error part of the way through, ends the loop quietly and keeps
    // the names read so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        names.push_back(it->path().filename().string());
    // Sorting gives byte order whatever order the file system lists entries in.
    std::sort(names.begin(), names.end());
    return names;
}

bool IsPlainFolder(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link to a folder is not counted as a plain folder and
    // recursion never follows links.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string CurrentExeFileName() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Any error reading the link gives an empty name.
    return ec ? std::string() : exe.string();
}

std::string GetTempDirectory() {
    std::string dir = PrivateTempDir();
    if (dir.empty()) return {};
    dir = WithSeparator(std::move(dir));
    // A name that is too long gives an empty string, the same as when no safe folder exists.
    return dir.size() <= kMaxTempPath ? dir : std::string();
}

void PghProgramBegin() {
    // Window opacity needs no entry point looked up on this platform (InitTransparentFormFunction).
    Global_RegExeFileName = SystemToUtf16(GetExefileNameFromRegistry());
    std::string exe = CurrentExeFileName();
    // The folder keeps its trailing '/', e.g. "/opt/pgh/bin/tool" gives "/opt/pgh/bin/"; an
    // unknown program path gives an empty folder.
    std::size_t slash = exe.rfind('/');
    Global_ExeFilePath =
        SystemToUtf16(slash == std::string::npos ? std::string() : exe.substr(0, slash + 1));
    Global_TempPath = SystemToUtf16(GetTempDirectory());
}

bool SearchFile(const std::string& Folder, const std::string& Mask, std::vector<std::string>& List,
                bool Recursive) {
    // A blank mask is refused before the folder is read.
    if (AsciiTrim(Mask).empty()) return false;
    const std::string folder = WithSeparator(Folder);
    const std::vector<std::string> names = EntriesOf(folder);
    bool found = false;
    for (const std::string& name : names) {
        if (!MatchesMask(name, Mask)) continue;
        List.push_back(folder + name);
        found = true;
    }
    // Subfolders are searched only after all of this folder's matches are appended, in the same
    // byte order.
    if (Recursive) {
        for (const std::string& name : names) {
            // Skipping dot-names also excludes "." and "..".
            if (name.empty() || name[0] == '.' || !IsPlainFolder(folder + name)) continue;
            if (SearchFile(folder + name, Mask, List, true)) found = true;
        }
    }
    return found;
}

void SearchAllLibrary(std::vector<std::string>& List) {
    // A missing setting comes back empty and is read as an empty search path.
    Variant path = GetPghRegistryInformation("Settings\\General", "SearchPath", Variant(u""));
    std::vector<std::string> folders;
    SplitStringToArray(Utf16ToSystem(path.IsEmpty() ? u"" : path.ToWide()), ";", folders);
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;  // an empty piece would otherwise search the file system root
        // The search is not recursive: only files directly in each folder count, and a folder that
        // cannot be read adds nothing.
        SearchFile(folder, "*.pgl", List, false);
    }
}

}  // namespace pgh
