// The registrar's install and uninstall in the test's own registry, run directly and through
// the built program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "downloader/download_center_class.h"
#include "platform/com/server_registration.h"
#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"
#include "registrar/registrar.h"
#include "runtime/services/resources.h"

namespace pgh {
namespace {

using registry::GetDWord;
using registry::GetString;
using registry::KeyExists;

// The folder passed to RunRegistrar as its own, with the trailing separator it expects, so every
// path read back is this text plus a program name, e.g. "/opt/pagehoard/bin/pagehoard-app".
constexpr const char* kFolder = "/opt/pagehoard/bin/";
// The root of the per-zone keys; Zone(n) appends "\\n", so the registrar's zone is read at
// Zone(5).
constexpr const char* kZones =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones";
// The key whose "pagehoard" value maps the protocol to a zone number.
constexpr const char* kDefaults =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\ProtocolDefaults";
// Ends in a separator so a menu entry's name can be appended directly.
constexpr const char* kMenus = "Software\\Microsoft\\Internet Explorer\\MenuExt\\";
// Install output is compared as a whole: one line per step, a blank line, then the success line,
// so changing any step's wording or order fails these tests.
constexpr const char* kInstallOutput =
    "Registering pagehoard file type...\nRegistering pagehoard protocol...\n"
    "Register IE extend menus.\nWrite default settings.\n\nRegister pagehoard files successful.\n";
// Uninstall prints its menu step last, after the success line, unlike install.
constexpr const char* kUninstallOutput =
    "Unregistering pagehoard file type...\nUnregistering pagehoard protocol...\n\n"
    "Unregister pagehoard files successful.\n\nUnRegister IE extend menus.\n";

// Runs the registrar in-process with kFolder and returns everything it printed; the exit code is a
// non-fatal check, so a wrong code still returns the output for comparison.
std::string Register(const std::string& command) {
    std::ostringstream out;
    EXPECT_EQ(RunRegistrar(command, kFolder, out), 0);
    return out.str();
}

// Zone(5) gives the zones root followed by "\\5".
std::string Zone(int n) {
    return std::string(kZones) + "\\" + std::to_string(n);
}

// Each test gets a new temporary folder, and the program's home, the user home and the desktop
// data and config folders point into it for the fixture's lifetime.
class RegistrarTest : public ::testing::Test {
  protected:
    testing::TempDir home_;
    // Members are initialised in declaration order, so home_ already has its path when these are
    // built.
    testing::ScopedEnv home_env_{"PAGEHOARD_HOME", home_.path().c_str()};
    // The desktop side of the install stays in the test's folder too.
    testing::ScopedEnv user_home_{"HOME", home_.path().c_str()};
    testing::ScopedEnv data_home_{"XDG_DATA_HOME", home_.file("share").c_str()};
    testing::ScopedEnv config_home_{"XDG_CONFIG_HOME", home_.file("config").c_str()};
};

// Only the exact switches with a leading slash are accepted; an empty switch, a missing slash, an
// unknown switch or a dash prefix each print only the usage line, and the missing ".pgl" key shows
// nothing was written.
TEST_F(RegistrarTest, AnythingButTheThreeSwitchesPrintsTheUsageLine) {
    for (const char* command : {"", "install", "/help", "-install"}) {
        EXPECT_EQ(Register(command), std::string(kRegistrarUsage) + "\n") << command;
    }
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ".pgl"));
}

// Creating zones 0 to 4 first puts the browser's own zones in place, so the registrar's zone is
// expected at 5; the mixed-case switch shows letter case is ignored.
TEST_F(RegistrarTest, InstallWritesEveryKeyInAnyLetterCase) {
    for (int z = 0; z <= 4; ++z) registry::CreateKey(HKEY_CURRENT_USER, Zone(z));
    EXPECT_EQ(Register("/InStAlL"), kInstallOutput);
    // The desktop program's full path, kFolder plus its program name, is the base of the icon and
    // open-command values below.
    const std::string exe = std::string(kFolder) + "pagehoard-app";
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "Software\\Velmsoft\\Pagehoard\\2.0", "ExeName"), exe);
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, ".pgl", ""), "Pagehoard.Library");
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "Pagehoard.Library", ""), "Pagehoard资料库文件");
    // The download service is registered as the local server beside the registrar.
    CLSID download_center{};
    // The download center's ProgID must resolve to its class identifier, and that class's
    // local-server command must be the quoted path of the downloader beside the registrar.
    EXPECT_EQ(CLSIDFromProgID(downloader::kDownloadCenterProgId, &download_center), S_OK);
    EXPECT_EQ(download_center, downloader::CLSID_PghDownloadCenter);
    EXPECT_EQ(LocalServerCommand(downloader::CLSID_PghDownloadCenter).value_or(""),
              "\"" + std::string(kFolder) + "PghDownloader\"");
    // The file type's icon is the program with index ",0", and the open command passes the opened
    // file as "%1".
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "Pagehoard.Library\\DefaultIcon", ""), exe + ",0");
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "Pagehoard.Library\\Shell\\Open", ""), "&Open");
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "Pagehoard.Library\\Shell\\Open\\Command", ""),
              exe + " %1");
    // The handler key holds a description and the handler class; the top-level "pagehoard" key is
    // the URL-protocol key, whose description starts with "URL:".
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "PROTOCOLS\\Handler\\pagehoard", ""),
              "pagehoard: Pagehoard嵌入式协议");
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "PROTOCOLS\\Handler\\pagehoard", "CLSID"),
              kPghProtocolHandlerClass);
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "pagehoard", ""), "URL:pagehoard: Pagehoard嵌入式协议");
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "pagehoard\\DefaultIcon", ""), exe + ",0");
    // The export pages' charset lists.
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, "MIME\\Database\\Codepage\\936", "BodyCharset"),
              "gb2312");
    // The protocol mapping and the zone are written with the same values under both the user and
    // machine roots; the zone's Icon uses "#0" rather than ",0".
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        EXPECT_EQ(GetDWord(root, kDefaults, "pagehoard"), 5u);
        EXPECT_EQ(GetString(root, Zone(5), "DisplayName"), "Pagehoard");
        EXPECT_EQ(GetString(root, Zone(5), "Description"), "本地Pagehoard数据库");
        EXPECT_EQ(GetString(root, Zone(5), "Icon"), std::string(kFolder) + "pagehoard-app#0");
        EXPECT_EQ(GetDWord(root, Zone(5), "RecommendedLevel"), 69632u);
        EXPECT_EQ(GetDWord(root, Zone(5), "CurrentLevel"), 69632u);
    }
    const std::string all = std::string(kMenus) + "保存全部内容到Pagehoard(&A)";
    const std::string sel = std::string(kMenus) + "保存选中部分到Pagehoard(&P)";
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, all, ""),
              "res://" + std::string(PGH_IMPEXP_MODULE) + "/HTML/GetAll");
    EXPECT_FALSE(GetDWord(HKEY_CURRENT_USER, all, "Contexts").has_value());
    EXPECT_EQ(GetString(HKEY_CURRENT_USER, sel, ""),
              "res://" + std::string(PGH_IMPEXP_MODULE) + "/HTML/GetSel");
    EXPECT_EQ(GetDWord(HKEY_CURRENT_USER, sel, "Contexts"), 16u);
    // The default capture settings under the machine root, checked value by value.
    const char* base = "SOFTWARE\\Velmsoft\\Pagehoard\\2.0\\Settings\\BaseData";
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, base, "HtmlTags"),
              "img;iframe;script;embed;link;input;table;td");
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, base, "FileTypes"),
              "*.html;*.htm;*.jpg;*.gif;*.bmp;*.pcx;*.png;*.css;*.vbs;*.js");
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, base, "HighColors"), "#00ff00;#00FFFF;#ff9999;#44aaff");
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmsoft\\Pagehoard\\2.0\\Settings\\General",
                        "SearchPath"),
              kFolder);
    EXPECT_EQ(
        GetString(HKEY_LOCAL_MACHINE,
                  "Software\\Velmsoft\\Pagehoard\\2.0\\Settings\\General\\ExtTools", "记事本"),
        "notepad.exe");

    // A second install rewrites the values but makes no second zone.
    registry::SetValue(HKEY_LOCAL_MACHINE, base, "HtmlTags", RegValue::String("img"));
    // A second install restores the changed HtmlTags to the default list and reuses zone 5 instead
    // of creating zone 6.
    EXPECT_EQ(Register("/install"), kInstallOutput);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Zone(6)));
    EXPECT_EQ(GetDWord(HKEY_CURRENT_USER, kDefaults, "pagehoard"), 5u);
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, base, "HtmlTags"),
              "img;iframe;script;embed;link;input;table;td");
}

// With none of the browser's zones present, the zone is still numbered 5, and a repeated install
// leaves "5" as the only subkey.
TEST_F(RegistrarTest, AFreshRegistryStillNumbersTheZoneAfterTheBrowsersOwn) {
    Register("/install");
    EXPECT_EQ(GetDWord(HKEY_CURRENT_USER, kDefaults, "pagehoard"), 5u);
    Register("/install");
    EXPECT_EQ(registry::SubkeyNames(HKEY_CURRENT_USER, kZones).value_or(std::vector<std::string>{}),
              std::vector<std::string>{"5"});
}

// Uninstall removes the file type, the protocol, the downloader class, the user's zone 5 and its
// mapping, and every menu entry; it keeps zone 4, the machine-wide zone 5, ExeName and the base
// settings, and removes the external tools.
TEST_F(RegistrarTest, UninstallRemovesWhatInstallWroteButTheMachineZoneAndSettings) {
    for (int z = 0; z <= 4; ++z) registry::CreateKey(HKEY_CURRENT_USER, Zone(z));
    Register("/install");
    EXPECT_EQ(Register("/UNINSTALL"), kUninstallOutput);
    for (const char* key :
         {".pgl", "Pagehoard.Library", "pagehoard", "PROTOCOLS\\Handler\\pagehoard"})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << key;
    EXPECT_FALSE(LocalServerCommand(downloader::CLSID_PghDownloadCenter).has_value());
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Zone(5)));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Zone(4)));
    EXPECT_FALSE(GetDWord(HKEY_CURRENT_USER, kDefaults, "pagehoard").has_value());
    EXPECT_EQ(registry::SubkeyNames(HKEY_CURRENT_USER, kMenus).value_or(std::vector<std::string>{}),
              std::vector<std::string>{});
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Zone(5))) << "the machine-wide zone copy stays";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE,
                           "Software\\Velmsoft\\Pagehoard\\2.0\\Settings\\General\\ExtTools"));
    // GetString returns an optional, so this only checks that the value still exists.
    EXPECT_TRUE(GetString(HKEY_LOCAL_MACHINE, "Software\\Velmsoft\\Pagehoard\\2.0", "ExeName"));
    EXPECT_TRUE(GetString(HKEY_LOCAL_MACHINE,
                          "SOFTWARE\\Velmsoft\\Pagehoard\\2.0\\Settings\\BaseData", "HtmlTags"));

    // With ".pgl" already gone, no other file-type key is touched; "/empty" does the same.
    Register("/install");
    // With ".pgl" deleted first, "Pagehoard.Library" survives, so uninstall reaches the class key
    // only through ".pgl"; "/empty" prints exactly the uninstall output.
    registry::DeleteKey(HKEY_CLASSES_ROOT, ".pgl");
    EXPECT_EQ(Register("/empty"), kUninstallOutput);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Pagehoard.Library"));
}

TEST_F(RegistrarTest, TheMenuEntriesNameTheCaptureScriptsOfTheImportExportModule) {
    Register("/install");
    const struct {
        const char* entry;
        const char* script;
    } menus[] = {{"保存全部内容到Pagehoard(&A)", "impexp/scripts/get_all.html"},
                 {"保存选中部分到Pagehoard(&P)", "impexp/scripts/get_sel.html"}};
    for (const auto& menu : menus) {
        const std::string address =
            GetString(HKEY_CURRENT_USER, std::string(kMenus) + menu.entry, "").value_or("");
        EXPECT_EQ(ReadResAddress(address),
                  testing::ReadFile(testing::SourceDir() + "/" + menu.script))
            << address;
    }
    // Each malformed or mismatched address gives nullopt: unknown name, wrong resource type, no
    // type part, no path, another scheme, another module path, a nonexistent module file, the bare
    // scheme and the empty string.
    const std::string module = PGH_IMPEXP_MODULE;
    for (const std::string& address :
         {"res://" + module + "/HTML/NoSuchScript", "res://" + module + "/BITMAP/GetAll",
          "res://" + module + "/GetAll", "res://" + module, "http://" + module + "/HTML/GetAll",
          std::string("res://lib/PghImpExpMgr.so/HTML/GetAll"),
          "res://" + module + ".missing/HTML/GetAll", std::string("res://"), std::string()})
        EXPECT_EQ(ReadResAddress(address), std::nullopt) << address;
}

// This PAGEHOARD_HOME overrides the fixture's for this test only; install must still succeed
// although none of that path's folders exist yet.
TEST_F(RegistrarTest, InstallOnAnAccountWithoutAConfigFolderStillWritesTheSettings) {
    // The settings folder defaults to ~/.config/pagehoard; a fresh account has no ~/.config.
    testing::ScopedEnv fresh{"PAGEHOARD_HOME", home_.file("fresh/.config/pagehoard").c_str()};
    EXPECT_EQ(Register("/install"), kInstallOutput);
    EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, ".pgl", ""), "Pagehoard.Library");
}

// Runs the built program as a child process with a mixed-case switch; it must exit with 0, print
// the install output, and take its folder from its own location, so ExeName is its parent folder
// plus "pagehoard-app".
TEST_F(RegistrarTest, TheProgramWritesPathsFromItsOwnFolder) {
    FILE* pipe = popen((std::string(PGH_REGFILES) + " /Install").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // pclose returns the wait status; a crash fails WIFEXITED before the exit code is read.
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(output, kInstallOutput);
    const std::string folder = std::filesystem::path(PGH_REGFILES).parent_path().string() + "/";
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, "Software\\Velmsoft\\Pagehoard\\2.0", "ExeName"),
              folder + "pagehoard-app");
}

}  // namespace
}  // namespace pgh
