// The bookmark plug-in module: the class "PghBookMarkMgr.PghBookMarkMgrServer" and the
// module's four entry points. Registration also makes the plug-in known to the host under
// "Panels"; unregistration removes both.
#include "bookmarks/bookmark_mgr_server.h"
#include "platform/com/class_factory.h"

namespace pgh {
namespace {

const ModuleClass kClasses[] = {
    {CLASS_PghBookMarkMgrServer, kPghBookMarkMgrProgId, kPghBookMarkMgrDescription,
     &CreateInstanceOf<TPghBookMarkMgrServer>},
};

}  // namespace
}  // namespace pgh

using pgh::HRESULT;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(pgh::REFCLSID clsid,
                                                                            pgh::REFIID iid,
                                                                            void** out) {
    return pgh::ModuleGetClassObject(pgh::kClasses, clsid, iid, out);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return pgh::ModuleCanUnloadNow();
}
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const HRESULT hr = pgh::ModuleRegisterServer(pgh::kClasses);
    if (pgh::FAILED(hr)) return hr;
    pgh::RegisterBookMarkPlugin(true);
    return hr;
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    const HRESULT hr = pgh::ModuleUnregisterServer(pgh::kClasses);
    pgh::RegisterBookMarkPlugin(false);
    return hr;
}
