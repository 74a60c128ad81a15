/*
 * Shared helpers for the resource views: colour conversion between the 0x00BBGGRR layout and Qt, a
 * drag payload that names its source view, icon loading that turns failures into an empty list,
 * time formatting and event pumping.
 */
#include "runtime/views/view_helpers.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QPixmap>

#include "platform/datetime/date_format.h"
#include "platform/text/code_page.h"
#include "runtime/views/image_list.h"
#include "runtime/views/resource_tree.h"

namespace pgh {

QColor ColorFromTColor(TColor Color) {
    const auto c = static_cast<std::uint32_t>(Color);
    // Red sits in the low byte, so 0x00FF0000 becomes red 0, green 0, blue 255.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor TColorFromColor(const QColor& Color) {
    return TColor(Color.red() | (Color.green() << 8) | (Color.blue() << 16));
}

QMimeData* MakeResourceDragData(const QObject* View) {
    auto* data = new QMimeData;
    // The payload is the view's address in hex; IsResourceDragFrom compares the same text, so only
    // the very same object matches.
    data->setData(kResourceDragMime, QByteArray::number(reinterpret_cast<quintptr>(View), 16));
    return data;
}

bool IsResourceDragFrom(const QMimeData* Data, const QObject* View) {
    return Data && Data->hasFormat(kResourceDragMime) &&
           Data->data(kResourceDragMime) ==
               QByteArray::number(reinterpret_cast<quintptr>(View), 16);
}

std::vector<QIcon> LoadLibraryIconList(IPghLibrary* Library, TPghImageList* Images) {
    std::vector<QIcon> icons;
    if (!Library) return icons;
    TPghImageList list;
    try {
        Library->GetDatabaseIconList(list);
    } catch (const std::exception&) {
        // an icon list that cannot be read leaves the nodes without pictures
    }
    // This also runs after a throw, over whatever the list holds; the list is moved into Images
    // only after the icons are built from it.
    for (const QImage& image : list.Images) icons.emplace_back(QPixmap::fromImage(image));
    if (Images) *Images = std::move(list);
    return icons;
}

QString FormatViewTime(DATE Time, const char* Picture) {
    return QString::fromStdString(SystemToUtf8(FormatDateTime(Picture, Time)));
}

void ProcessViewEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace pgh
