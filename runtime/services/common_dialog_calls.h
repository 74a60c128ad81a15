#pragma once
// The calls the suite's programs make to the common-dialog server (common_dialog_server.h):
// late-bound, on a server object created for each call. They never throw; a server that is not
// registered, or a failing call, is a failure result that callers may ignore (nothing visible
// happens) or report. Thread: the user-interface thread.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/com/hresult.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh {

HRESULT ShowPghAboutBox();
// An empty PageName opens the default page.
HRESULT ShowPghOptionsDialog(std::u16string_view PageName);
// Lets the user pick a resource of Library whose type code is in AllowedTypes ([1] categories,
// [1, 0] categories and articles); *Chosen is none when the user cancels.
HRESULT ChoosePghResource(IPghLibrary* Library, const std::vector<std::int32_t>& AllowedTypes,
                          TPghResPtr* Chosen);

}  // namespace pgh
