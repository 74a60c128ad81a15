#include "registrar/desktop_entries.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "registrar/desktop_icon.h"
#include "registrar/desktop_tools.h"
#include "registrar/registrar.h"

namespace pgh {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAssistantProgramName = "PghAssistant";
constexpr const char* kControlCenterProgramName = "pagehoard-control-center";
constexpr const char* kIconName = "pagehoard";

// One file of the desktop side, relative to the data folder, and what it holds.
struct TDesktopFile {
    std::string Path;
    std::string Text;
};

std::string DesktopEntry(const std::string& name, const std::string& exec,
                         const std::string& categories, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
           "\nIcon=" + kIconName + "\nTerminal=false\nCategories=" + categories + "\n" + extra;
}

std::vector<TDesktopFile> DesktopFiles() {
    return {
        {"mime/packages/Pagehoard.Library.xml",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                     "  <mime-type type=\"") +
             kLibraryMimeType +
             "\">\n"
             "    <comment>Pagehoard资料库文件</comment>\n"
             "    <icon name=\"" +
             kIconName +
             "\"/>\n"
             "    <glob pattern=\"*.pgl\"/>\n"
             "  </mime-type>\n"
             "</mime-info>\n"},
        {std::string("applications/") + kAppDesktopId,
         DesktopEntry("Pagehoard", std::string(kDesktopProgramName) + " %u", "Office;",
                      std::string("MimeType=") + kLibraryMimeType + ";" + kSchemeMimeType + ";\n")},
        {"applications/pagehoard-assistant.desktop",
         DesktopEntry("Pagehoard助手", kAssistantProgramName, "Utility;")},
        {"applications/pagehoard-control-center.desktop",
         DesktopEntry("Pagehoard控制中心", kControlCenterProgramName, "Settings;")},
        {std::string("icons/hicolor/scalable/apps/") + kIconName + ".svg", kPagehoardIconSvg},
    };
}

// Replaces the file whole: written beside it and renamed over it.
void WriteWhole(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            fs::remove(temporary, ec);
            return;
        }
    }
    fs::rename(temporary, file, ec);
    if (ec) fs::remove(temporary, ec);
}

void RefreshDatabases(const std::string& home) {
    RunDesktopTool({"update-mime-database", home + "/mime"});
    RunDesktopTool({"update-desktop-database", "-q", home + "/applications"});
}

}  // namespace

std::string DesktopDataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder =
        data && *data == '/'
            ? fs::path(data).lexically_normal().string()
            : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.local/share";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

void InstallDesktopEntries() {
    const std::string home = DesktopDataHome();
    for (const TDesktopFile& file : DesktopFiles())
        WriteWhole(fs::path(home) / file.Path, file.Text);
    RefreshDatabases(home);
    RunDesktopTool({"xdg-mime", "default", kAppDesktopId, kLibraryMimeType, kSchemeMimeType});
}

void UninstallDesktopEntries() {
    const std::string home = DesktopDataHome();
    std::error_code ec;
    for (const TDesktopFile& file : DesktopFiles()) fs::remove(fs::path(home) / file.Path, ec);
    ForgetDefaultApplication(home, kAppDesktopId, {kLibraryMimeType, kSchemeMimeType});
    RefreshDatabases(home);
}

}  // namespace pgh
