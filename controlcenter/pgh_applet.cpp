/*
 * Answers control panel messages for a single applet. Inquiries are filled with its caption.
 * Opening it or starting it with parameters asks the common-dialog automation server, created by
 * name, to show its options dialog. Messages it does not handle answer 0.
 */
#include "controlcenter/pgh_applet.h"

#include <algorithm>
#include <string_view>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace pgh {
namespace {

constexpr const char* kCommonDialogServer = "PghCommonDialogs.PghCommonDialogServer";

template <std::size_t N>
void CopyText(char16_t (&target)[N], std::u16string_view text) {
    // One unit is kept for the NUL: for szName, which holds 32 units, a 40-unit text keeps 31
    // units and target[31] becomes NUL.
    const std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, target);
    target[n] = u'\0';
}

}  // namespace

void TPghApplet::AppletModuleActivate() {
    ComPtr<IDispatch> server = CreateAutomationObject(kCommonDialogServer);
    InvokeByName(server.Get(), "ShowOptionsDialog", {Variant(u"")});
}

LONG_CPL TPghApplet::HandleMessage(HWND, std::uint32_t Message, LPARAM, LPARAM Param2) {
    switch (Message) {
        case CPL_INIT:
            return 1;
        case CPL_GETCOUNT:
            return 1;
        case CPL_INQUIRE: {
            auto* info = reinterpret_cast<CPLINFO*>(Param2);
            // A null record pointer is answered with 1, since 0 would tell the control panel that
            // the record was filled.
            if (!info) return 1;
            *info = CPLINFO{0, 0, 0, 0};
            return 0;
        }
        case CPL_NEWINQUIRE: {
            auto* info = reinterpret_cast<NEWCPLINFO*>(Param2);
            if (!info) return 1;
            *info = NEWCPLINFO{};
            info->dwSize = sizeof(NEWCPLINFO);
            CopyText(info->szName, kCaption);
            CopyText(info->szInfo, kCaption);
            return 0;
        }
        case CPL_DBLCLK:
        case CPL_STARTWPARMS:
            try {
                // The catch keeps any exception from passing back through the C entry point into
                // the host.
                AppletModuleActivate();
            } catch (...) {
                // A server that is missing or fails shows nothing; the control panel goes on.
            }
            return 0;
        case CPL_SELECT:
        case CPL_STOP:
        case CPL_EXIT:
        case CPL_SETUP:
            return 0;
        default:
            return 0;
    }
}

}  // namespace pgh
