#pragma once
// The registrar's work (the console program PghRegFiles): "/install" records where the desktop
// application lives, associates library files with it, registers the "pagehoard" protocol with
// its own browser security zone, adds the browser's capture menu entries and writes the default
// settings; "/uninstall" and "/empty" remove what install wrote except the default settings
// other than the external tools. One line of output per step; registry failures are silent.

#include <ostream>
#include <string>

namespace pgh {

// The desktop application's program name, beside the registrar in its folder.
inline constexpr const char* kDesktopProgramName = "pagehoard-app";
// The download service's program name, beside the registrar in its folder.
inline constexpr const char* kDownloaderProgramName = "PghDownloader";
inline constexpr const char* kRegistrarUsage =
    "Please run this program with parameter /install or /uninstall.";
// The class identifier under which the desktop application serves "pagehoard:" addresses.
inline constexpr const char* kPghProtocolHandlerClass = "{6E1C2B7A-3D94-4F0B-8A57-C2E8D1F09B34}";

// Runs the registrar for its first command-line argument (any letter case) with Folder, the
// folder of the registrar's program with its trailing separator. Returns the exit code (0).
int RunRegistrar(const std::string& Switch, const std::string& Folder, std::ostream& Out);

}  // namespace pgh
