#pragma once
// The suite's place on a Linux desktop, for the current user only, under the desktop data
// folder ($XDG_DATA_HOME, else ~/.local/share). The registrar's install writes it, and its
// uninstall removes it again:
//
//   mime/packages/Pagehoard.Library.xml        library files "*.pgl" as kLibraryMimeType
//   applications/pagehoard-app.desktop         the desktop application, opening that type and
//                                              "pagehoard://" addresses (kSchemeMimeType)
//   applications/pagehoard-assistant.desktop   the capture assistant
//   applications/pagehoard-control-center.desktop   the control center, under Settings
//   icons/hicolor/scalable/apps/pagehoard.svg  the suite's icon
//
// after which the desktop's databases are refreshed and the application is made the default for
// both types, with the standard tools where they are installed (skipped quietly where not).
// The entries start the programs by name, as the install links them into ~/.local/bin.

#include <string>

namespace pgh {

inline constexpr const char* kLibraryMimeType = "application/x-pagehoard-library";
inline constexpr const char* kSchemeMimeType = "x-scheme-handler/pagehoard";
inline constexpr const char* kAppDesktopId = "pagehoard-app.desktop";

// The desktop data folder, without a trailing separator.
std::string DesktopDataHome();

// Writes every file above (replacing older ones) and registers them. Failures are silent, as the
// registrar's registry writes are.
void InstallDesktopEntries();

// Removes what InstallDesktopEntries wrote, and the application's default associations.
void UninstallDesktopEntries();

}  // namespace pgh
