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

}  // namespace pgh
