#pragma once
// TPghApplet: the suite's one control panel applet, "Pagehoard控制中心". Opening it shows the
// suite's options dialog at its default page through the common-dialog server; a server that
// cannot be created or called makes the opening fail, which the applet's message handler
// swallows (nothing visible happens). Thread: the control panel's user-interface thread.

#include <string>

#include "controlcenter/control_panel.h"

namespace pgh {

class TPghApplet {
  public:
    static constexpr const char16_t* kCaption = u"Pagehoard控制中心";

    // Answers one control panel message (control_panel.h); never throws.
    LONG_CPL HandleMessage(HWND Window, std::uint32_t Message, LPARAM Param1, LPARAM Param2);

    // Opens the options dialog at its default page; raises ComError when the common-dialog
    // server cannot be created or its call fails.
    static void AppletModuleActivate();
};

}  // namespace pgh
