#pragma once
// The system clipboard for the resource clipboard format (clipboard_data.h), through Qt. In a
// process without a Qt application object there is no clipboard: writing does nothing and
// reading finds no data, as when the clipboard cannot be opened.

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

}  // namespace pgh
