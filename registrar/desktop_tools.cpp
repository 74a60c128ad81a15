#include "registrar/desktop_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace pgh {
namespace {

std::string ConfigHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') return config;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

// One line of a mimeapps.list association section, "type=a.desktop;b.desktop;", without
// DesktopId when type is one of MimeTypes. Empty when nothing is left of the line.
std::string WithoutApplication(const std::string& line, const std::string& desktop_id,
                               const std::vector<std::string>& mime_types) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return line;
    const std::string type = line.substr(0, equals);
    if (std::find(mime_types.begin(), mime_types.end(), type) == mime_types.end()) return line;
    std::string kept;
    std::istringstream ids(line.substr(equals + 1));
    for (std::string id; std::getline(ids, id, ';');)
        if (!id.empty() && id != desktop_id) kept += id + ";";
    return kept.empty() ? std::string() : type + "=" + kept;
}

void ForgetIn(const std::filesystem::path& file, const std::string& desktop_id,
              const std::vector<std::string>& mime_types) {
    std::ifstream in(file);
    if (!in) return;
    std::string text, line;
    bool changed = false;
    bool associations = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            associations = line == "[Default Applications]" || line == "[Added Associations]";
        } else if (associations) {
            const std::string kept = WithoutApplication(line, desktop_id, mime_types);
            if (kept != line) {
                changed = true;
                if (kept.empty()) continue;
                line = kept;
            }
        }
        text += line + "\n";
    }
    in.close();
    if (!changed) return;
    // Written beside and renamed over, so a failure never leaves the user's list half written.
    const std::filesystem::path temporary = file.string() + ".pagehoard-new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) std::filesystem::remove(temporary, ec);
}

}  // namespace

bool RunDesktopTool(const std::vector<std::string>& Argv) {
    if (Argv.empty()) return false;
    std::vector<char*> argv;
    for (const std::string& a : Argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ForgetDefaultApplication(const std::string& DataHome, const std::string& DesktopId,
                              const std::vector<std::string>& MimeTypes) {
    ForgetIn(std::filesystem::path(ConfigHome()) / "mimeapps.list", DesktopId, MimeTypes);
    ForgetIn(std::filesystem::path(DataHome) / "applications" / "mimeapps.list", DesktopId,
             MimeTypes);
}

}  // namespace pgh
