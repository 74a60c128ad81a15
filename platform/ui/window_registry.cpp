#include "platform/ui/window_registry.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <map>
#include <vector>

#include "platform/ui/x11_display.h"

namespace pgh::ui {

namespace {

struct TEntry {
    std::string class_name;
    TWindowObjectSource object;
    TWindowMessageHandler handler;
    QMetaObject::Connection destroyed;
};

// Ordered by registration, so FindWindowByClass answers the oldest window first.
std::vector<std::pair<const QWidget*, TEntry>>& Entries() {
    static std::vector<std::pair<const QWidget*, TEntry>> entries;
    return entries;
}

TEntry* Find(const QWidget* w) {
    for (auto& [window, entry] : Entries())
        if (window == w) return &entry;
    return nullptr;
}

QWidget* InnermostRegistered(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (Find(w)) return w;
    return nullptr;
}

}  // namespace

void RegisterWindowClass(QWidget* Window, std::string_view ClassName, TWindowObjectSource Object) {
    if (!Window) return;
    UnregisterWindow(Window);
    TEntry entry{std::string(ClassName), std::move(Object), {}, {}};
    entry.destroyed =
        QObject::connect(Window, &QObject::destroyed, [Window] { UnregisterWindow(Window); });
    Entries().emplace_back(Window, std::move(entry));
}

void UnregisterWindow(QWidget* Window) {
    auto& entries = Entries();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->first != Window) continue;
        QObject::disconnect(it->second.destroyed);
        entries.erase(it);
        return;
    }
}

std::string GetWindowClassName(const QWidget* Window) {
    const TEntry* e = Find(Window);
    return e ? e->class_name : std::string();
}

ComPtr<IUnknown> GetWindowObject(const QWidget* Window) {
    const TEntry* e = Find(Window);
    if (!e || !e->object) return nullptr;
    return e->object();
}

void SetWindowMessageHandler(QWidget* Window, TWindowMessageHandler Handler) {
    if (TEntry* e = Find(Window)) e->handler = std::move(Handler);
}

QWidget* FindWindowByClass(std::string_view ClassName) {
    for (auto& [window, entry] : Entries())
        if (window->isWindow() && entry.class_name == ClassName)
            return const_cast<QWidget*>(window);
    return nullptr;
}

bool PostMessage(QWidget* Window, std::uint32_t Msg, WPARAM wParam, LPARAM lParam) {
    if (!Window || !Find(Window)) return false;
    QPointer<QWidget> target = Window;
    QMetaObject::invokeMethod(
        Window,
        [target, Msg, wParam, lParam] {
            if (!target) return;
            TEntry* e = Find(target);
            if (e && e->handler) {
                TWindowMessageHandler handler = e->handler;  // it may unregister the window
                handler(Msg, wParam, lParam);
            }
        },
        Qt::QueuedConnection);
    return true;
}

QPoint CursorPos() {
    QPoint pos;
    if (X11PointerPos(&pos)) return pos;
    return QCursor::pos();
}

QWidget* WindowFromCursor() {
    const QPoint pos = CursorPos();
    QWidget* top = nullptr;
    std::vector<std::uintptr_t> chain;
    if (X11WindowChainAtPointer(&chain)) {
        // The top-level window the screen shows there (inside a window manager's frame, if
        // any); none of ours when another program's window is uppermost.
        for (std::uintptr_t native : chain) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->internalWinId() == native) top = w;
            if (top) break;
        }
        if (!top) return nullptr;
    } else {
        top = QApplication::topLevelAt(pos);
    }
    if (!top) return nullptr;
    QWidget* w = top->childAt(top->mapFromGlobal(pos));
    if (!w) w = top;
    QWidget* registered = InnermostRegistered(w);
    return registered ? registered : w;
}

}  // namespace pgh::ui
