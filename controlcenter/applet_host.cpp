/*
 * Loads the module with dlopen, looks up its CPlApplet entry and walks it through the control
 * panel's message order, recording in a TAppletRun how far it got. A module that loaded is closed
 * with dlclose before the function returns, whether or not the entry point was found.
 */
#include "controlcenter/applet_host.h"

#include <dlfcn.h>

#include "controlcenter/control_panel.h"

namespace pgh {

TAppletRun RunAppletModule(const std::string& ModulePath) {
    TAppletRun run;
    void* module = dlopen(ModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        run.Error = "cannot load " + ModulePath;
        return run;
    }
    auto applet = reinterpret_cast<CPlAppletFn>(dlsym(module, kCPlAppletEntry));
    if (!applet) {
        run.Error = ModulePath + " is not an applet module";
        dlclose(module);
        return run;
    }
    run.Loaded = true;
    // Without a non-zero CPL_INIT answer no further message is sent, and Error says why.
    run.Initialised = applet(nullptr, CPL_INIT, 0, 0) != 0;
    if (run.Initialised) {
        run.Count = applet(nullptr, CPL_GETCOUNT, 0, 0);
        if (run.Count > 0) {
            NEWCPLINFO info{};
            if (applet(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info)) == 0)
                run.Name = info.szName;
            applet(nullptr, CPL_DBLCLK, 0, info.lData);
        }
        for (int i = 0; i < run.Count; ++i) applet(nullptr, CPL_STOP, i, 0);
        applet(nullptr, CPL_EXIT, 0, 0);
    } else {
        run.Error = "the applet refused to start";
    }
    dlclose(module);
    return run;
}

}  // namespace pgh
