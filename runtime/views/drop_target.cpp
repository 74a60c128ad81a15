/*
 * Turns Qt drag-and-drop on one widget into drop-target calls that work with clipboard format
 * numbers. SetTargetWindow installs an event filter that maps Qt drag events to DragEnter,
 * DragOver, DragLeave and Drop, each with a key-state mask and a screen point, and each forwarding
 * to its optional callback. On enter, each MIME type of the dragged data, up to kMaxFormats, gets
 * a 16-bit format number: a fixed one for a few standard types, otherwise one counted up from
 * 0xC000. Its bytes go into Formats, converted for plain text and HTML, and GetDropData reads them
 * back by index. The format registry is one static shared by the whole process.
 */
#include "runtime/views/drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>
#include <cstdio>
#include <map>

#include "platform/text/code_page.h"

namespace pgh {

// ClipboardFormatName reads this table at index format - 1, so format 13 names "CF_UNICODETEXT"
// and 17 names "CF_MAX".
const std::array<const char*, 17> StdFormats = {
    "CF_TEXT",        "CF_BITMAP",      "CF_METAFILEPICT", "CF_SYLK",    "CF_DIF",  "CF_TIFF",
    "CF_OEMTEXT",     "CF_DIB",         "CF_PALETTE",      "CF_PENDATA", "CF_RIFF", "CF_WAVE",
    "CF_UNICODETEXT", "CF_ENHMETAFILE", "CF_HDROP",        "CF_LOCALE",  "CF_MAX"};

namespace {

constexpr const char* kHtmlMime = "text/html";
constexpr const char* kSourceUrlMime = "text/x-moz-url-priv";

// Standard formats that a MIME type stands for.
struct TStdMime {
    std::uint16_t format;
    const char* mime;
};
// Lookups in both directions search this table first, so these MIME types always get these numbers
// and are never registered.
constexpr TStdMime kStdMimes[] = {
    {1, "text/plain"},
    {2, "image/x-win-bitmap"},
    {6, "image/tiff"},
    {8, "image/bmp"},
    {11, "audio/x-riff"},
    {12, "audio/wav"},
    {13, "text/plain;charset=utf-16"},
    {15, "text/uri-list"},
};

// The two maps always hold the same pairs, inverted; next is the number the next new MIME type
// receives.
struct TRegisteredFormats {
    std::map<QString, std::uint16_t> by_mime;
    std::map<std::uint16_t, QString> by_format;
    std::uint16_t next = 0xC000;
};

TRegisteredFormats& Registered() {
    static TRegisteredFormats formats;
    return formats;
}

// Mask bits are left 0x1, right 0x2, Shift 0x4, Ctrl 0x8, middle 0x10 and Alt 0x20; the left
// button with Ctrl held gives 0x9.
std::int32_t KeyState() {
    std::int32_t state = 0;
    const Qt::MouseButtons b = QGuiApplication::mouseButtons();
    const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
    if (b & Qt::LeftButton) state |= 0x1;
    if (b & Qt::RightButton) state |= 0x2;
    if (m & Qt::ShiftModifier) state |= 0x4;
    if (m & Qt::ControlModifier) state |= 0x8;
    if (b & Qt::MiddleButton) state |= 0x10;
    if (m & Qt::AltModifier) state |= 0x20;
    return state;
}

// The data of one format as the system's clipboard holds it: CF_TEXT in the system code page,
// HTML as its clipboard description.
QByteArray MediumOf(const QMimeData& Data, const QString& Mime) {
    const QByteArray bytes = Data.data(Mime);
    if (Mime == QLatin1String("text/plain")) {
        const std::string system = Utf8ToSystem(std::string_view(bytes.constData(), bytes.size()));
        return QByteArray(system.data(), qsizetype(system.size()));
    }
    if (Mime == QLatin1String(kHtmlMime)) {
        // Firefox's source address is UTF-16 text; other sources have none.
        QString url;
        if (Data.hasFormat(kSourceUrlMime)) {
            const QByteArray raw = Data.data(kSourceUrlMime);
            // Halving the byte count drops an odd trailing byte; only the first line, trimmed, is
            // kept as the address.
            url = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()),
                                     raw.size() / 2)
                      .section(QLatin1Char('\n'), 0, 0)
                      .trimmed();
        }
        const std::string d = BuildHtmlClipboardDescription(
            std::string_view(bytes.constData(), bytes.size()), url.toStdString());
        return QByteArray(d.data(), qsizetype(d.size()));
    }
    return bytes;
}

}  // namespace

// An unknown number, such as 3 or an unregistered 0xC005, gives an empty string.
QString ClipboardFormatToMime(std::uint16_t Format) {
    for (const TStdMime& s : kStdMimes)
        if (s.format == Format) return QString::fromLatin1(s.mime);
    auto& r = Registered();
    auto it = r.by_format.find(Format);
    return it == r.by_format.end() ? QString() : it->second;
}

// The same MIME type always gets the same number; a new one is registered on first sight, so only
// 0xC000 to 0xFFFE are handed out, and 0 after that.
std::uint16_t MimeToClipboardFormat(const QString& Mime) {
    for (const TStdMime& s : kStdMimes)
        if (Mime == QLatin1String(s.mime)) return s.format;
    auto& r = Registered();
    auto it = r.by_mime.find(Mime);
    if (it != r.by_mime.end()) return it->second;
    if (r.next == 0xFFFF) return 0;  // the registered range is full
    const std::uint16_t format = r.next++;
    r.by_mime.emplace(Mime, format);
    r.by_format.emplace(format, Mime);
    return format;
}

std::string ClipboardFormatName(std::uint16_t Format) {
    if (Format >= 1 && Format <= StdFormats.size()) return StdFormats[Format - 1];
    const QString mime = ClipboardFormatToMime(Format);
    if (mime == QLatin1String(kHtmlMime)) return "HTML Format";
    if (!mime.isEmpty()) return mime.toStdString();
    return "??? " + std::to_string(Format);
}

// The offsets are counted as if the header were printed with zeros; %010zu keeps each value at 10
// digits below 10^10, so the real header has the same length. start_html adds the URL and its
// "\r\n" (2). The wrapper before the fragment is 34 bytes and the one after it is 36, so a 5-byte
// Html gives end_fragment = start_html + 39 and end_html = start_html + 75.
std::string BuildHtmlClipboardDescription(std::string_view Html, std::string_view SourceUrl) {
    // The offsets are 10-digit byte counts from the start, so the header's length is fixed.
    const std::string header_form =
        "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\n"
        "EndFragment:%010zu\r\nStartSelection:%010zu\r\nEndSelection:%010zu\r\nSourceURL:";
    const std::string before = "<html><body>\r\n<!--StartFragment-->";
    const std::string after = "<!--EndFragment-->\r\n</body>\r\n</html>";
    const std::size_t start_html =
        std::snprintf(nullptr, 0, header_form.c_str(), std::size_t(0), std::size_t(0),
                      std::size_t(0), std::size_t(0), std::size_t(0), std::size_t(0)) +
        SourceUrl.size() + 2;
    const std::size_t start_fragment = start_html + before.size();
    const std::size_t end_fragment = start_fragment + Html.size();
    const std::size_t end_html = end_fragment + after.size();
    // One extra byte leaves room for the null that snprintf writes; pop_back removes it. The
    // selection offsets repeat the fragment offsets.
    std::string header(start_html - SourceUrl.size() - 2 + 1, '\0');
    std::snprintf(header.data(), header.size(), header_form.c_str(), start_html, end_html,
                  start_fragment, end_fragment, start_fragment, end_fragment);
    header.pop_back();
    return header + std::string(SourceUrl) + "\r\n" + before + std::string(Html) + after;
}

TVelmDropTarget::TVelmDropTarget(QObject* Parent) : QObject(Parent) {}

TVelmDropTarget::~TVelmDropTarget() {
    UnSetTargetWindow();
}

// Any previous window is detached first; a null Window leaves none attached.
void TVelmDropTarget::SetTargetWindow(QWidget* Window) {
    UnSetTargetWindow();
    if (!Window) return;
    window_ = Window;
    Window->setAcceptDrops(true);
    Window->installEventFilter(this);
}

void TVelmDropTarget::UnSetTargetWindow() {
    if (window_) {
        window_->removeEventFilter(this);
        window_->setAcceptDrops(false);
    }
    window_ = nullptr;
}

// All slots are reset, not only the FormatCount used ones, so stale media never survive into the
// next drag.
void TVelmDropTarget::Data_Clear() {
    for (TVelmDropFormat& f : Formats) f = TVelmDropFormat{};
    FormatCount = 0;
}

// The result stops at the first null byte; an index out of range or a slot without a medium gives
// an empty string.
std::string TVelmDropTarget::GetDropData(std::uint16_t Index) const {
    if (Index >= Formats.size()) return {};
    const TVelmDropFormat& f = Formats[Index];
    if (!f.HasMedium) return {};
    const qsizetype end = f.Medium.indexOf('\0');
    return std::string(f.Medium.constData(), std::size_t(end < 0 ? f.Medium.size() : end));
}

HRESULT TVelmDropTarget::DragEnter(const QMimeData* Data, std::int32_t grfKeyState, QPoint pt,
                                   std::int32_t& dwEffect) {
    // Formats is rebuilt on each enter; types beyond kMaxFormats are skipped.
    Data_Clear();
    if (Data) {
        for (const QString& mime : Data->formats()) {
            if (FormatCount >= kMaxFormats) break;
            TVelmDropFormat& f = Formats[FormatCount++];
            f.FormatEtc.cfFormat = MimeToClipboardFormat(mime);
            if (f.FormatEtc.tymed & TYMED_HGLOBAL) {
                f.Medium = MediumOf(*Data, mime);
                f.HasMedium = true;
                f.Size = std::uint32_t(f.Medium.size());
            }
        }
    }
    if (OnDrag_Enter) OnDrag_Enter(grfKeyState, pt, dwEffect);
    return S_OK;
}

// accept starts false, so without OnDrag_Over every move returns S_FALSE and the filter ignores
// it.
HRESULT TVelmDropTarget::DragOver(std::int32_t grfKeyState, QPoint pt, std::int32_t& dwEffect) {
    bool accept = false;
    if (OnDrag_Over) OnDrag_Over(grfKeyState, pt, dwEffect, accept);
    return accept ? S_OK : S_FALSE;
}

HRESULT TVelmDropTarget::DragLeave() {
    if (OnDrag_Exit) OnDrag_Exit(this);
    return S_OK;
}

HRESULT TVelmDropTarget::Drop(const QMimeData*, std::int32_t grfKeyState, QPoint pt,
                              std::int32_t& dwEffect) {
    // A set move bit replaces the whole effect with copy alone, dropping any link bit.
    if (dwEffect & DROPEFFECT_MOVE) dwEffect = DROPEFFECT_COPY;
    if (OnDrag_Drop) OnDrag_Drop(grfKeyState, pt, dwEffect);
    return S_OK;
}

// Events of other objects pass through, and the four drag events are consumed. The effect starts
// as Qt's possible actions, whose copy, move and link bits share the values of the DROPEFFECT
// flags.
bool TVelmDropTarget::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != window_) return false;
    switch (Event->type()) {
        case QEvent::DragEnter: {
            auto* e = static_cast<QDragEnterEvent*>(Event);
            std::int32_t effect = std::int32_t(e->possibleActions());
            DragEnter(e->mimeData(), KeyState(), window_->mapToGlobal(e->position().toPoint()),
                      effect);
            // Entry is always accepted, whatever effect the callback chose.
            e->acceptProposedAction();
            return true;
        }
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(Event);
            std::int32_t effect = std::int32_t(e->possibleActions());
            if (DragOver(KeyState(), window_->mapToGlobal(e->position().toPoint()), effect) ==
                S_OK) {
                // Only the copy, move and link bits become the drop action.
                e->setDropAction(
                    Qt::DropAction(effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)));
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            DragLeave();
            return true;
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(Event);
            std::int32_t effect = std::int32_t(e->possibleActions());
            Drop(e->mimeData(), KeyState(), window_->mapToGlobal(e->position().toPoint()), effect);
            e->setDropAction(Qt::DropAction(effect));
            e->accept();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace pgh
