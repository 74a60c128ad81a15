#pragma once
// Where the suite keeps its per-user state on this system.

#include <string>

namespace pgh {

// The suite's home folder: $PAGEHOARD_HOME, else $XDG_CONFIG_HOME/pagehoard, else
// ~/.config/pagehoard. Not created here.
std::string PagehoardHome();

// The private per-user temporary folder ("the system temporary folder" of the suite):
// $XDG_RUNTIME_DIR/pagehoard, else /tmp/pagehoard-<uid>. Created with mode 0700 when missing.
// Returns an empty string when it cannot be created or is owned by another user or open to
// others, so callers never write hand-over files where another user can plant or read them.
// Ends without a separator.
std::string PrivateTempDir();

// Where a loadable module of the suite lies for the programs in ProgramFolder, as the build tree
// and an installation lay them out: the folder "lib" beside ProgramFolder, then ModuleName +
// ".so" (so "/x/bin/" and "PghImpExpMgr" give "/x/lib/PghImpExpMgr.so"). Lexically normal.
std::string ModuleBesidePrograms(const std::string& ProgramFolder, const std::string& ModuleName);

}  // namespace pgh
