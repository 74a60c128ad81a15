/*
 * Keeps process-wide state only for the highlight frame: Frames maps each framed window to its
 * four strip windows, PghDrawControlFrame adds or removes that entry, and PghControlFrameShown
 * reads it.
 */
#include "runtime/widgets/window_capture.h"

#include <malloc.h>

#include <QPointer>
#include <QWidget>
#include <array>
#include <map>
#include <memory>

#include "platform/ui/window_registry.h"

namespace pgh {

namespace {

constexpr int kFramePen = 3;
constexpr int kFrameGrow = 2;

using TFrame = std::array<std::unique_ptr<QWidget>, 4>;

// Function-local static, so the map exists before the first toggle; erasing an entry destroys its
// four strips through unique_ptr.
std::map<const QWidget*, TFrame>& Frames() {
    static std::map<const QWidget*, TFrame> frames;
    return frames;
}

// A parentless tool window that neither takes focus nor receives input, filled white through its
// palette's window colour.
std::unique_ptr<QWidget> FrameStrip(const QRect& r) {
    auto strip = std::make_unique<QWidget>(
        nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                     Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    strip->setAttribute(Qt::WA_ShowWithoutActivating);
    strip->setObjectName("PghControlFrame");
    strip->setAutoFillBackground(true);
    QPalette p = strip->palette();
    p.setColor(QPalette::Window, Qt::white);
    strip->setPalette(p);
    strip->setGeometry(r);
    strip->show();
    return strip;
}

}  // namespace

ComPtr<IPghHtmlDocument> GetIEFromHWND(QWidget* Window) {
    if (!Window) return nullptr;
    ComPtr<IUnknown> object = ui::GetWindowObject(Window);
    if (!object) return nullptr;
    ComPtr<IPghHtmlDocument> doc;
    // Any failing QueryInterface, not only E_NOINTERFACE, yields null.
    if (FAILED(object->QueryInterface(IPghHtmlDocument::kIid, doc.ReleaseAndGetVoidAddress())))
        return nullptr;
    return doc;
}

void PghDrawControlFrame(QWidget* Window) {
    if (!Window) return;
    auto& frames = Frames();
    if (auto it = frames.find(Window); it != frames.end()) {
        frames.erase(it);
        return;
    }
    // Example: a 200 by 100 window at global (100, 50) gives r = (98, 48, 204x104) and outer =
    // (95, 45, 210x110). The top strip covers y 45 to 47 and the bottom one starts at r.bottom() +
    // 1 = 152. The side strips span only r's height, so the corners belong to the top and bottom
    // strips.
    const QRect inner(Window->mapToGlobal(QPoint(0, 0)), Window->size());
    const QRect r = inner.adjusted(-kFrameGrow, -kFrameGrow, kFrameGrow, kFrameGrow);
    const QRect outer = r.adjusted(-kFramePen, -kFramePen, kFramePen, kFramePen);
    TFrame frame = {
        FrameStrip(QRect(outer.left(), outer.top(), outer.width(), kFramePen)),
        FrameStrip(QRect(outer.left(), r.bottom() + 1, outer.width(), kFramePen)),
        FrameStrip(QRect(outer.left(), r.top(), kFramePen, r.height())),
        FrameStrip(QRect(r.right() + 1, r.top(), kFramePen, r.height())),
    };
    frames.emplace(Window, std::move(frame));
    // A frame around a window that goes away goes with it.
    QObject::connect(Window, &QObject::destroyed, [Window] { Frames().erase(Window); });
}

bool PghControlFrameShown(const QWidget* Window) {
    return Frames().count(Window) != 0;
}

void ForceClearAllMemory() {
    // malloc_trim with zero padding returns as much freed heap memory to the system as the C
    // library can.
    malloc_trim(0);
}

}  // namespace pgh
