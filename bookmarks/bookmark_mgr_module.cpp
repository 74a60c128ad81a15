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

// The plug-in's entry under "Panels", beside its class.
HRESULT RegisterBookMarkPanel() {
    RegisterBookMarkPlugin(true);
    return S_OK;
}
HRESULT UnregisterBookMarkPanel() {
    RegisterBookMarkPlugin(false);
    return S_OK;
}

}  // namespace
}  // namespace pgh

PGH_MODULE_ENTRY_POINTS(pgh::kClasses, &pgh::RegisterBookMarkPanel, &pgh::UnregisterBookMarkPanel)
