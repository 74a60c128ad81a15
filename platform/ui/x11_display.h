#pragma once
// The X11 display of this process's Qt application, reached through Xlib for what Qt does not
// offer: the pointer's position and the stacking of all windows under it. Every function answers
// false when the application does not run on X11 (offscreen, Wayland) or the display cannot be
// opened. Thread: the user-interface thread.

#include <QPoint>
#include <cstdint>
#include <vector>

namespace pgh::ui {

// The display name ($DISPLAY) when the Qt application runs on X11; empty otherwise.
bool X11Available();
bool X11PointerPos(QPoint* Pos);
// The windows under the pointer from the root's child (the top-level window or its frame)
// inwards.
bool X11WindowChainAtPointer(std::vector<std::uintptr_t>* Chain);

}  // namespace pgh::ui
