#include "runtime/services/common_dialog_calls.h"

#include <vector>

#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "runtime/services/common_dialog_server.h"

namespace pgh {

namespace {
HRESULT CallServer(std::string_view member, const std::vector<Variant>& args) {
    try {
        ComPtr<IDispatch> server = CreateAutomationObject(kPghCommonDialogServerProgId);
        Variant result;
        return TryInvokeByName(server.Get(), member, args, &result);
    } catch (...) {
        return HResultFromCurrentException();
    }
}
}  // namespace

HRESULT ShowPghAboutBox() {
    return CallServer("ShowAboutBox", {});
}

HRESULT ShowPghOptionsDialog(std::u16string_view PageName) {
    return CallServer("ShowOptionsDialog", {Variant(PageName)});
}

}  // namespace pgh
