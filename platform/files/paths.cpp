/*
 * Finds the suite's per-user folders from environment variables with fixed fallbacks, and works
 * out where a module lies relative to the program folder. Only PrivateTempDir touches the file
 * system: it creates its folder and accepts it only after checking its type, owner and mode.
 */
#include "platform/files/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace pgh {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable and an empty one both give "", so each caller falls back in either case.
    return v ? std::string(v) : std::string();
}

std::string UserHome() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
    return "/";
}

// A folder we may trust: a real directory (not a link), ours, and closed to everyone else.
bool IsPrivateDir(const std::string& path) {
    struct stat st;
    // lstat describes a symbolic link itself, so a link to a directory is refused. The 077 mask
    // refuses any group or other permission bit.
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string PagehoardHome() {
    std::string home = Env("PAGEHOARD_HOME");
    if (!home.empty()) return home;
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty()) config = UserHome() + "/.config";
    return config + "/pagehoard";
}

std::string PrivateTempDir() {
    std::string runtime = Env("XDG_RUNTIME_DIR");
    std::string dir = !runtime.empty() ? runtime + "/pagehoard"
                                       : "/tmp/pagehoard-" + std::to_string(getuid());
    // An existing folder is not an error. It is checked below just like a new one, because its
    // owner and mode could be anything.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateDir(dir) ? dir : std::string();
}

std::string ModuleBesidePrograms(const std::string& ProgramFolder, const std::string& ModuleName) {
    namespace fs = std::filesystem;
    // The path is worked out purely lexically: links are not followed and the file need not exist.
    return (fs::path(ProgramFolder) / ".." / "lib" / (ModuleName + ".so"))
        .lexically_normal()
        .string();
}

}  // namespace pgh
