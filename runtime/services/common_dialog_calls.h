#pragma once
// The calls the suite's programs make to the common-dialog server (common_dialog_server.h):
// late-bound, on a server object created for each call. They never throw; a server that is not
// registered, or a failing call, is a failure result that callers may ignore (nothing visible
// happens) or report. Thread: the user-interface thread.

#include <string_view>

#include "platform/com/hresult.h"

namespace pgh {

HRESULT ShowPghAboutBox();
// An empty PageName opens the default page.
HRESULT ShowPghOptionsDialog(std::u16string_view PageName);

}  // namespace pgh
