// The applet module's one exported entry point.
#include "controlcenter/pgh_applet.h"

extern "C" __attribute__((visibility("default"))) pgh::LONG_CPL CPlApplet(pgh::HWND Window,
                                                                          std::uint32_t Message,
                                                                          pgh::LPARAM Param1,
                                                                          pgh::LPARAM Param2) {
    // One function-local static applet answers every call for as long as the module stays loaded;
    // it is built on the first message, so each answer comes from the same object.
    static pgh::TPghApplet applet;
    return applet.HandleMessage(Window, Message, Param1, Param2);
}
