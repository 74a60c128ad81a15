/*
 * Fills a menu from the colour list stored under HKEY_LOCAL_MACHINE. The value names are
 * enumerated first, then each value is read on its own, and only DWORD values become items with a
 * colour swatch. Every item, including the closing "Select Color", is made by AddItem, which
 * stores the tag and wires the click handler.
 */
#include "runtime/widgets/color_menu.h"

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <memory>

#include "platform/text/code_page.h"
#include "runtime/services/registry_values.h"
#include "runtime/services/settings_tree.h"

namespace pgh {

namespace {

// Red sits in the low byte: 0x0000FF80 gives red 0x80, green 0xFF and blue 0.
QColor FromColorRef(std::uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

QAction* AddItem(QMenu* menu, const QString& caption, int tag, const TColorClickHandler& on_click,
                 QObject* data) {
    QAction* action = menu->addAction(caption);
    action->setData(tag);
    // Without a handler the item is still added but does nothing when clicked. The connection's
    // context is Data, or the action itself, so the lambda stops being called once that object is
    // destroyed.
    if (on_click)
        QObject::connect(action, &QAction::triggered, data ? data : action,
                         [action, on_click] { on_click(action); });
    return action;
}

}  // namespace

void GetRegistryColorList(QMenu* Menu, TColorClickHandler OnClick, QObject* Data) {
    if (Menu == nullptr) return;
    // PghCloseRegistry is the deleter, so the registry object is closed on every way out of the
    // function.
    std::unique_ptr<TRegistry, void (*)(TRegistry*)> reg(PghOpenRegistry(), PghCloseRegistry);
    std::vector<std::string> names;
    GetRegistryValueNames(reg.get(), HKEY_LOCAL_MACHINE, kPghColorListKey, names);
    for (const std::string& name : names) {
        std::optional<RegValue> value;
        // The root and the key are set again for each name. A name whose key does not open, or
        // whose value is not a DWORD, is skipped.
        reg->RootKey = HKEY_LOCAL_MACHINE;
        if (reg->OpenKey(kPghColorListKey, false)) value = reg->ReadValue(name);
        reg->CloseKey();
        if (!value || value->type != RegType::DWord) continue;
        const std::uint32_t colour = *value->AsDWord();
        const std::u16string caption = SystemToUtf16(name);
        QAction* item = AddItem(Menu, QString::fromStdU16String(caption), static_cast<int>(colour),
                                OnClick, Data);
        QPixmap swatch(16, 16);
        swatch.fill(FromColorRef(colour));
        item->setIcon(QIcon(swatch));
        item->setProperty("Color", FromColorRef(colour));
    }
    // The separator and "Select Color" are added even when no colour was found.
    Menu->addSeparator();
    AddItem(Menu, QStringLiteral("Select Color"), -1, OnClick, Data);
}

}  // namespace pgh
