#pragma once
// The system clipboard as plain text. Thread: the user-interface thread.

#include <QString>

namespace pgh::ui {

// Replaces the clipboard's content with text. False when the clipboard cannot be opened (no
// application object, or a platform without a clipboard).
bool SetClipboardText(const QString& text);
// The clipboard's plain text; empty when it has none or cannot be opened.
QString ClipboardText();

}  // namespace pgh::ui
