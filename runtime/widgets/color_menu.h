#pragma once
// The user's colour list ("Settings\General\ColorList" under the settings root) as menu items.
// Thread: the user-interface thread.

#include <functional>

class QAction;
class QMenu;
class QObject;

namespace pgh {

// Called with the item that was clicked; its data() is the item's tag.
using TColorClickHandler = std::function<void(QAction* Sender)>;

// Adds to Menu one item per integer value of the colour list, in enumeration order: caption =
// value name, colour = the value (0x00BBGGRR, shown as the item's swatch and kept in its "Color"
// property as a QColor), tag = the value. Then a separator and an item "Select Color" with tag
// -1. Every item calls OnClick; Data is the handler's context object: once it is destroyed the
// items call nothing (null: the items themselves). A null Menu gets nothing.
void GetRegistryColorList(QMenu* Menu, TColorClickHandler OnClick, QObject* Data);

}  // namespace pgh
