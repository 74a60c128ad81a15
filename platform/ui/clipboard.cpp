#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pgh::ui {

namespace {
QClipboard* OpenClipboard() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    return QGuiApplication::clipboard();
}
}  // namespace

bool SetClipboardText(const QString& text) {
    QClipboard* clipboard = OpenClipboard();
    if (clipboard == nullptr) return false;
    clipboard->setText(text, QClipboard::Clipboard);
    return true;
}

QString ClipboardText() {
    QClipboard* clipboard = OpenClipboard();
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

}  // namespace pgh::ui
