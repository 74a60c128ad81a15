/*
 * Forwards the resource clipboard calls to the access the user-interface layer installed, kept in
 * one function-local static; with no Set or Get installed, writing returns false and reading finds
 * nothing.
 */
#include "runtime/model/resource_clipboard.h"

#include <utility>

namespace pgh {

const char* const Global_PghClipboardID =
    "application/x-qt-windows-mime;value=\"Pagehoard Clipboard Data\"";

namespace {
TResourceClipboardAccess& Installed() {
    static TResourceClipboardAccess access;
    return access;
}
}  // namespace

void InstallResourceClipboard(TResourceClipboardAccess Access) {
    Installed() = std::move(Access);
}

bool SetResourceClipboard(const std::string& Block) {
    return Installed().Set && Installed().Set(Block);
}

std::optional<std::string> GetResourceClipboard() {
    return Installed().Get ? Installed().Get() : std::nullopt;
}

// Reads the whole block only to test whether one is there.
bool ClipboardHasResources() {
    return GetResourceClipboard().has_value();
}

void EmptyClipboard() {
    if (Installed().Clear) Installed().Clear();
}

}  // namespace pgh
