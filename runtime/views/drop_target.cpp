#include "runtime/views/drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>
#include <map>

namespace pgh {

const std::array<const char*, 17> StdFormats = {
    "CF_TEXT",        "CF_BITMAP",      "CF_METAFILEPICT", "CF_SYLK",    "CF_DIF",  "CF_TIFF",
    "CF_OEMTEXT",     "CF_DIB",         "CF_PALETTE",      "CF_PENDATA", "CF_RIFF", "CF_WAVE",
    "CF_UNICODETEXT", "CF_ENHMETAFILE", "CF_HDROP",        "CF_LOCALE",  "CF_MAX"};

namespace {

// Standard formats that a MIME type stands for.
struct TStdMime {
    std::uint16_t format;
    const char* mime;
};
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

struct TRegisteredFormats {
    std::map<QString, std::uint16_t> by_mime;
    std::map<std::uint16_t, QString> by_format;
    std::uint16_t next = 0xC000;
};

TRegisteredFormats& Registered() {
    static TRegisteredFormats formats;
    return formats;
}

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

}  // namespace

QString ClipboardFormatToMime(std::uint16_t Format) {
    for (const TStdMime& s : kStdMimes)
        if (s.format == Format) return QString::fromLatin1(s.mime);
    auto& r = Registered();
    auto it = r.by_format.find(Format);
    return it == r.by_format.end() ? QString() : it->second;
}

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

TVelmDropTarget::TVelmDropTarget(QObject* Parent) : QObject(Parent) {}

TVelmDropTarget::~TVelmDropTarget() {
    UnSetTargetWindow();
}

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

void TVelmDropTarget::Data_Clear() {
    for (TVelmDropFormat& f : Formats) f = TVelmDropFormat{};
    FormatCount = 0;
}

std::string TVelmDropTarget::GetDropData(std::uint16_t Index) const {
    if (Index >= Formats.size()) return {};
    const TVelmDropFormat& f = Formats[Index];
    if (!f.HasMedium) return {};
    const qsizetype end = f.Medium.indexOf('\0');
    return std::string(f.Medium.constData(), std::size_t(end < 0 ? f.Medium.size() : end));
}

HRESULT TVelmDropTarget::DragEnter(const QMimeData* Data, std::int32_t grfKeyState, QPoint pt,
                                   std::int32_t& dwEffect) {
    Data_Clear();
    if (Data) {
        for (const QString& mime : Data->formats()) {
            if (FormatCount >= kMaxFormats) break;
            TVelmDropFormat& f = Formats[FormatCount++];
            f.FormatEtc.cfFormat = MimeToClipboardFormat(mime);
            if (f.FormatEtc.tymed & TYMED_HGLOBAL) {
                f.Medium = Data->data(mime);
                f.HasMedium = true;
                f.Size = std::uint32_t(f.Medium.size());
            }
        }
    }
    if (OnDrag_Enter) OnDrag_Enter(grfKeyState, pt, dwEffect);
    return S_OK;
}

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
    if (dwEffect & DROPEFFECT_MOVE) dwEffect = DROPEFFECT_COPY;
    if (OnDrag_Drop) OnDrag_Drop(grfKeyState, pt, dwEffect);
    return S_OK;
}

bool TVelmDropTarget::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != window_) return false;
    switch (Event->type()) {
        case QEvent::DragEnter: {
            auto* e = static_cast<QDragEnterEvent*>(Event);
            std::int32_t effect = std::int32_t(e->possibleActions());
            DragEnter(e->mimeData(), KeyState(), window_->mapToGlobal(e->position().toPoint()),
                      effect);
            e->acceptProposedAction();
            return true;
        }
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(Event);
            std::int32_t effect = std::int32_t(e->possibleActions());
            if (DragOver(KeyState(), window_->mapToGlobal(e->position().toPoint()), effect) ==
                S_OK) {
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
