// The registrar's desktop side in a private home: the library type, the "pagehoard" scheme
// handler and the menu entries as the desktop's own tools see them, and nothing of it left
// after uninstall.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/test_env.h"
#include "registrar/desktop_entries.h"
#include "registrar/desktop_tools.h"
#include "registrar/registrar.h"

namespace pgh {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// Standard output of a command line (the test's own paths hold no shell characters).
std::string Output(const std::string& command) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return {};
    std::string text;
    char buffer[256];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

bool Installed(const char* program) {
    return RunDesktopTool({"sh", "-c", std::string("command -v ") + program});
}

class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(folder_); }

    // The desktop's tools the test asks, or the first of them that is missing.
    static std::string MissingTool() {
        for (const char* tool : {"xdg-mime", "xdg-open", "mimetype", "update-mime-database",
                                 "update-desktop-database", "desktop-file-validate"})
            if (!Installed(tool)) return tool;
        return {};
    }

    std::string Registrar(const char* command) {
        std::ostringstream out;
        RunRegistrar(command, folder_ + "/", out);
        return out.str();
    }

    std::string Data(const std::string& path) const { return home_.path() + "/share/" + path; }

    testing::TempDir home_;
    std::string folder_ = home_.path() + "/lib/pagehoard/bin";
    testing::ScopedEnv pagehoard_home_{"PAGEHOARD_HOME", (home_.path() + "/pagehoard").c_str()};
    testing::ScopedEnv env_home_{"HOME", home_.path().c_str()};
    testing::ScopedEnv data_{"XDG_DATA_HOME", (home_.path() + "/share").c_str()};
    testing::ScopedEnv config_{"XDG_CONFIG_HOME", (home_.path() + "/config").c_str()};
    // The desktop's tools in their plain freedesktop.org ways, whatever session runs the test.
    testing::ScopedEnv desktop_{"XDG_CURRENT_DESKTOP", nullptr};
    testing::ScopedEnv session_{"DESKTOP_SESSION", nullptr};
    testing::ScopedEnv kde_{"KDE_FULL_SESSION", nullptr};
    testing::ScopedEnv gnome_{"GNOME_DESKTOP_SESSION_ID", nullptr};
    testing::ScopedEnv browser_{"BROWSER", "false"};
    // xdg-open hands addresses to applications only with a display; nothing here draws on it.
    testing::ScopedEnv display_{"DISPLAY", ":79"};
};

TEST_F(DesktopTest, InstallMakesTheApplicationOpenLibrariesAndAddressesAndUninstallUndoesIt) {
    if (const std::string tool = MissingTool(); !tool.empty())
        GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
    // A stand-in for the desktop application, where the install puts the programs and on the
    // PATH as the install's links make it, recording the arguments it is started with.
    const std::string record = home_.file("started.txt");
    const std::string app = folder_ + "/" + kDesktopProgramName;
    WriteFile(app, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n");
    chmod(app.c_str(), 0755);
    testing::ScopedEnv path{"PATH", (folder_ + ":" + std::getenv("PATH")).c_str()};
    const std::string library = home_.file("Travel notes.pgl");
    WriteFile(library, std::string("TABULA\0\x01", 8));

    Registrar("/install");
    for (const char* entry : {"pagehoard-app.desktop", "pagehoard-assistant.desktop",
                              "pagehoard-control-center.desktop"}) {
        const std::string file = Data("applications/") + entry;
        ASSERT_TRUE(fs::exists(file)) << entry;
        EXPECT_TRUE(RunDesktopTool({"desktop-file-validate", file})) << entry;
    }
    EXPECT_NE(ReadFile(Data("applications/pagehoard-control-center.desktop"))
                  .find("Name=Pagehoard控制中心\n"),
              std::string::npos);
    EXPECT_NE(ReadFile(Data("applications/pagehoard-control-center.desktop"))
                  .find("Categories=Settings;"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(Data("icons/hicolor/scalable/apps/pagehoard.svg")));
    // The browsers find our native messaging host, in the folder the programs are installed to.
    const std::string host_manifest =
        home_.path() + "/config/chromium/NativeMessagingHosts/org.pagehoard.bridge.json";
    EXPECT_NE(ReadFile(host_manifest).find(folder_ + "/pagehoard-native-host"), std::string::npos);
    EXPECT_EQ(Output("xdg-mime query filetype '" + library + "'"), kLibraryMimeType);
    EXPECT_EQ(Output(std::string("xdg-mime query default ") + kLibraryMimeType), kAppDesktopId);
    EXPECT_EQ(Output(std::string("xdg-mime query default ") + kSchemeMimeType), kAppDesktopId);
    // The type's description, as the desktop shows it.
    EXPECT_EQ(Output("mimetype --brief --describe '" + library + "'"), "Pagehoard资料库文件");

    const std::string address = "pagehoard://Travel/Night train";
    EXPECT_TRUE(RunDesktopTool({"xdg-open", address}));
    ASSERT_TRUE(fs::exists(record)) << "opening the address started no application";
    EXPECT_EQ(ReadFile(record), address + "\n");

    // A second install leaves one association, not two.
    Registrar("/install");
    const std::string defaults = ReadFile(home_.path() + "/config/mimeapps.list");
    EXPECT_EQ(Count(defaults, std::string(kLibraryMimeType) + "="), 1u) << defaults;
    EXPECT_EQ(Count(defaults, std::string(kSchemeMimeType) + "="), 1u) << defaults;

    Registrar("/uninstall");
    for (const char* file :
         {"applications/pagehoard-app.desktop", "applications/pagehoard-assistant.desktop",
          "applications/pagehoard-control-center.desktop", "mime/packages/Pagehoard.Library.xml",
          "icons/hicolor/scalable/apps/pagehoard.svg"})
        EXPECT_FALSE(fs::exists(Data(file))) << file;
    EXPECT_FALSE(fs::exists(host_manifest));
    EXPECT_NE(Output("xdg-mime query filetype '" + library + "'"), kLibraryMimeType);
    EXPECT_EQ(Output(std::string("xdg-mime query default ") + kLibraryMimeType), "");
    EXPECT_EQ(Output(std::string("xdg-mime query default ") + kSchemeMimeType), "");
    EXPECT_EQ(ReadFile(home_.path() + "/config/mimeapps.list").find("pagehoard"),
              std::string::npos);
    fs::remove(record);
    RunDesktopTool({"xdg-open", address});
    EXPECT_FALSE(fs::exists(record)) << "the address still reaches the application";
}

TEST_F(DesktopTest, UninstallKeepsOtherApplicationsAssociations) {
    const std::string list = home_.path() + "/config/mimeapps.list";
    fs::create_directories(home_.path() + "/config");
    WriteFile(list,
              "[Default Applications]\n"
              "application/x-pagehoard-library=pagehoard-app.desktop;\n"
              "x-scheme-handler/pagehoard=other.desktop;pagehoard-app.desktop;\n"
              "text/html=pagehoard-app.desktop;\n"
              "\n[Added Associations]\n"
              "application/x-pagehoard-library=viewer.desktop;pagehoard-app.desktop\n"
              "[Removed Associations]\n"
              "x-scheme-handler/pagehoard=pagehoard-app.desktop;\n");
    Registrar("/uninstall");
    EXPECT_EQ(ReadFile(list),
              "[Default Applications]\n"
              "x-scheme-handler/pagehoard=other.desktop;\n"
              "text/html=pagehoard-app.desktop;\n"
              "\n[Added Associations]\n"
              "application/x-pagehoard-library=viewer.desktop;\n"
              "[Removed Associations]\n"
              "x-scheme-handler/pagehoard=pagehoard-app.desktop;\n");
}

}  // namespace
}  // namespace pgh
