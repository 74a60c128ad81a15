#include "platform/ui/x11_display.h"

#include <QGuiApplication>

// Xlib's header comes after Qt's: its macros (None, Bool) would break Qt's.
#include <X11/Xlib.h>

namespace pgh::ui {

namespace {

// One connection of our own beside Qt's, opened on first use and kept for the process.
Display* OurDisplay() {
    static Display* display = []() -> Display* {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
        return XOpenDisplay(nullptr);
    }();
    return display;
}

}  // namespace

bool X11Available() {
    return OurDisplay() != nullptr;
}

bool X11PointerPos(QPoint* Pos) {
    Display* d = OurDisplay();
    if (!d) return false;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask))
        return false;
    *Pos = QPoint(rx, ry);
    return true;
}

bool X11WindowChainAtPointer(std::vector<std::uintptr_t>* Chain) {
    Display* d = OurDisplay();
    if (!d) return false;
    Chain->clear();
    Window w = DefaultRootWindow(d);
    for (int depth = 0; depth < 16; ++depth) {  // window managers nest a few frames at most
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(d, w, &root, &child, &rx, &ry, &wx, &wy, &mask) || !child) break;
        Chain->push_back(child);
        w = child;
    }
    return true;
}

}  // namespace pgh::ui
