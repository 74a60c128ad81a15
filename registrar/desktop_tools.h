#pragma once
// The desktop's own tools and files that the registrar's desktop entries rely on: the database
// refreshers of shared-mime-info and desktop-file-utils, xdg-mime for default applications,
// and the user's mimeapps.list, where those defaults are kept.

#include <string>
#include <vector>

namespace pgh {

// Runs Argv (a program found on PATH and its arguments; never through a shell) with its input
// and output discarded, and waits for it. False when the program is not installed or fails;
// callers go on quietly either way.
bool RunDesktopTool(const std::vector<std::string>& Argv);

// Takes DesktopId out of the default and added applications of MimeTypes in the user's
// mimeapps.list files ($XDG_CONFIG_HOME, else ~/.config, and the older place under DataHome's
// "applications"), dropping a line that is left empty. Other applications' entries stay.
void ForgetDefaultApplication(const std::string& DataHome, const std::string& DesktopId,
                              const std::vector<std::string>& MimeTypes);

}  // namespace pgh
