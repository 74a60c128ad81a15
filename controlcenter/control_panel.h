#pragma once
// The control panel's side of an applet module: the one entry point every applet module
// exports, the messages the control panel sends through it and the records it fills.
//
//   LONG CPlApplet(HWND Window, UINT Message, LPARAM Param1, LPARAM Param2)
//
// A control panel sends CPL_INIT once (non-zero: go on), CPL_GETCOUNT (the number of applets),
// for each applet CPL_INQUIRE or CPL_NEWINQUIRE (Param1 the applet's number, Param2 the record to
// fill), CPL_DBLCLK when the user opens applet Param1, CPL_STARTWPARMS to open it with the text
// Param2, CPL_STOP for each applet and CPL_EXIT once before it unloads the module. An answer of
// 0 means handled (or "failed" for CPL_INIT).

#include <cstdint>

namespace pgh {

using HWND = void*;
using LPARAM = std::intptr_t;
using LONG_CPL = std::int32_t;

enum : std::uint32_t {
    CPL_INIT = 1,
    CPL_GETCOUNT = 2,
    CPL_INQUIRE = 3,
    CPL_SELECT = 4,
    CPL_DBLCLK = 5,
    CPL_STOP = 6,
    CPL_EXIT = 7,
    CPL_NEWINQUIRE = 8,
    CPL_STARTWPARMS = 10,
    CPL_SETUP = 200,
};

// What CPL_INQUIRE fills: resource numbers of the icon, name and information text (0: the
// applet gives them in CPL_NEWINQUIRE instead) and a value sent back with later messages.
struct CPLINFO {
    std::int32_t idIcon;
    std::int32_t idName;
    std::int32_t idInfo;
    std::intptr_t lData;
};

// What CPL_NEWINQUIRE fills: the texts themselves (UTF-16, NUL-terminated).
struct NEWCPLINFO {
    std::uint32_t dwSize;
    std::uint32_t dwFlags;
    std::uint32_t dwHelpContext;
    std::intptr_t lData;
    const void* hIcon;  // the icon's picture: PNG bytes that stay valid while the module is loaded
    std::uint32_t cbIcon;
    char16_t szName[32];
    char16_t szInfo[64];
    char16_t szHelpFile[128];
};

using CPlAppletFn = LONG_CPL (*)(HWND Window, std::uint32_t Message, LPARAM Param1, LPARAM Param2);
inline constexpr const char* kCPlAppletEntry = "CPlApplet";

}  // namespace pgh
