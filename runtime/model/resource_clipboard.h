#pragma once
// The system clipboard for the resource clipboard format (clipboard_data.h). The object model
// needs no user interface of its own: the user-interface layer installs the system clipboard here
// (the views do when they are loaded). Without one, as in a process without a Qt application
// object, there is no clipboard: writing does nothing and reading finds no data, as when the
// clipboard cannot be opened.

#include <functional>
#include <optional>
#include <string>

namespace pgh {

// The format's MIME type; on a system with registered clipboard formats Qt maps it to the
// format registered under the name "Pagehoard Clipboard Data".
extern const char* const Global_PghClipboardID;

// Replaces the clipboard's content with the block; false when there is no clipboard.
bool SetResourceClipboard(const std::string& Block);
// The block on the clipboard, if it holds data in the format.
std::optional<std::string> GetResourceClipboard();
bool ClipboardHasResources();
void EmptyClipboard();

// The system clipboard as the functions above use it: Set stores a block in the format (false
// when the clipboard cannot be opened), Get reads it, Clear empties the clipboard.
struct TResourceClipboardAccess {
    std::function<bool(const std::string& Block)> Set;
    std::function<std::optional<std::string>()> Get;
    std::function<void()> Clear;
};
// Installs the system clipboard (an empty access removes it). Thread: the user-interface thread.
void InstallResourceClipboard(TResourceClipboardAccess Access);

}  // namespace pgh
