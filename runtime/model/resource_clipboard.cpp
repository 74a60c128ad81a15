#include "runtime/model/resource_clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace pgh {

const char* const Global_PghClipboardID =
    "application/x-qt-windows-mime;value=\"Pagehoard Clipboard Data\"";

namespace {
QClipboard* Clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}
}  // namespace

bool SetResourceClipboard(const std::string& Block) {
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(Global_PghClipboardID),
                  QByteArray(Block.data(), static_cast<qsizetype>(Block.size())));
    clipboard->setMimeData(data);  // the clipboard owns it
    return true;
}

std::optional<std::string> GetResourceClipboard() {
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return std::nullopt;
    const QMimeData* data = clipboard->mimeData();
    const QString format = QString::fromLatin1(Global_PghClipboardID);
    if (!data || !data->hasFormat(format)) return std::nullopt;
    const QByteArray bytes = data->data(format);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool ClipboardHasResources() {
    return GetResourceClipboard().has_value();
}

void EmptyClipboard() {
    if (QClipboard* clipboard = Clipboard()) clipboard->clear();
}

}  // namespace pgh
