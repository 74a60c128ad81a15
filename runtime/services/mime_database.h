#pragma once
// The system's shared MIME database (the freedesktop.org layout: <data dir>/mime/globs2 and
// <data dir>/mime/<media>/<subtype>.xml, data dirs from XDG_DATA_HOME and XDG_DATA_DIRS), read
// where the registry's file-type keys hold nothing.

#include <string>

namespace pgh {

// The MIME type the database gives a file extension (".gif", any letter case), by the heaviest
// "*.ext" pattern; empty when none.
std::string MimeTypeOfExtension(const std::string& Ext);

// The type's description in the user's language (LC_ALL, LC_MESSAGES or LANG; Chinese (PRC)
// when none is set, as on the system's own installations), else its untranslated description;
// empty when the type is unknown. UTF-8.
std::string MimeTypeDescription(const std::string& MimeType);

}  // namespace pgh
