// What the object model leaves to the user-interface layer, installed when the views are loaded:
// the system clipboard for the resource actions and the pictures of the library's icons.

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>

#include "runtime/model/icon_list_filler.h"
#include "runtime/model/resource_clipboard.h"
#include "runtime/views/image_list.h"

namespace pgh {

namespace {

QClipboard* Clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

bool SetBlock(const std::string& Block) {
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(Global_PghClipboardID),
                  QByteArray(Block.data(), static_cast<qsizetype>(Block.size())));
    clipboard->setMimeData(data);  // the clipboard owns it
    return true;
}

std::optional<std::string> GetBlock() {
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return std::nullopt;
    const QMimeData* data = clipboard->mimeData();
    const QString format = QString::fromLatin1(Global_PghClipboardID);
    if (!data || !data->hasFormat(format)) return std::nullopt;
    const QByteArray bytes = data->data(format);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void ClearClipboard() {
    if (QClipboard* clipboard = Clipboard()) clipboard->clear();
}

// One picture of the list's size per bitmap. A bitmap of the list's width is kept, its top left
// pixel's colour as the mask; any other is drawn stretched on a white canvas (a bitmap that is no
// picture leaves it white), the bottom left pixel's colour as the mask. Pixels of the mask
// colour become transparent.
void FillIconList(const std::vector<std::string>& Bitmaps, TPghImageList& Images) {
    Images.Images.clear();
    for (const std::string& bytes : Bitmaps) {
        QImage loaded;
        loaded.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()), "BMP");  // a failure stays empty
        QImage image;
        QRgb mask;
        if (!loaded.isNull() && loaded.width() == Images.Width) {
            image = loaded.convertToFormat(QImage::Format_ARGB32);
            mask = image.pixel(0, 0);
        } else {
            image = QImage(Images.Width, Images.Height, QImage::Format_ARGB32);
            image.fill(Qt::white);  // the canvas's brush
            if (!loaded.isNull()) {
                QPainter painter(&image);
                painter.drawImage(QRect(0, 0, Images.Width, Images.Height), loaded);
            }
            mask = image.pixel(0, image.height() - 1);
        }
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == mask) image.setPixel(x, y, qRgba(0, 0, 0, 0));
        Images.Images.push_back(std::move(image));
    }
}

// Installed as this library is loaded, before any view exists.
[[maybe_unused]] const bool kInstalled = [] {
    InstallResourceClipboard({&SetBlock, &GetBlock, &ClearClipboard});
    InstallIconListFiller(&FillIconList);
    return true;
}();

}  // namespace

}  // namespace pgh
