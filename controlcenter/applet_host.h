#pragma once
// Drives an applet module as a control panel does: loads it, sends CPL_INIT, CPL_GETCOUNT and
// CPL_NEWINQUIRE, opens applet 0 with CPL_DBLCLK, then CPL_STOP and CPL_EXIT, and unloads it.
// The calling program provides the widget application the applet's dialogs need.

#include <string>

namespace pgh {

struct TAppletRun {
    bool Loaded = false;       // the module and its entry point were found
    bool Initialised = false;  // CPL_INIT answered non-zero
    int Count = 0;             // CPL_GETCOUNT
    std::u16string Name;       // of applet 0, from CPL_NEWINQUIRE
    std::string Error;         // why nothing ran, when it did not
};

TAppletRun RunAppletModule(const std::string& ModulePath);

}  // namespace pgh
