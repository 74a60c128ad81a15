#pragma once
// PghFFExt's work: passes the page that a browser extension left in the hand-over file
// (hand_over.h) to the import-article dialog of "PghImpExpMgr.PghImpExpMgrServer", then the
// hand-over file and the page file are gone.
//
// Thread: the user-interface thread of a process with a widget application and the COM
// transport installed; the dialog runs modally inside the call.

#include <string>

namespace pgh::extbridge {

// How a run ended; the program itself reports nothing (every failure ends it silently).
enum class TBridgeResult {
    NoHandOver,    // no private temporary folder, or no hand-over file in it
    Refused,       // a hand-over or page file that another user owns or others can write, or
                   // a page file outside the private temporary folder: nothing read or deleted
    Incomplete,    // Url or File empty (or unreadable hand-over): both files stay
    Unreadable,    // the page file could not be read: both files stay
    Blank,         // the page was only blanks and line breaks: files deleted, no dialog
    DialogFailed,  // the import server could not be created or its call failed
    Shown,         // ShowImportArticleDialog returned
};

// Runs the bridge on the hand-over file in Folder (the private temporary folder, as
// GetTempDirectory gives it, with or without its trailing "/").
TBridgeResult RunExtensionBridge(const std::string& Folder);

// The page file's text as the bridge passes it on: its lines (ended by CR LF, LF or CR) joined
// with CR LF, a final CR LF added; no lines give an empty text.
std::string JoinLinesCrLf(const std::string& Bytes);

}  // namespace pgh::extbridge
