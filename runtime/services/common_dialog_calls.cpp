/*
 * Forwards the suite's dialog requests to the common-dialog server by member name through
 * late-bound dispatch. CallServer creates a fresh server object for every call and turns any
 * thrown exception into an HRESULT. ChoosePghResource packs the type codes into a VT_I4 vector
 * first and reads the chosen resource back from the result variant.
 */
#include "runtime/services/common_dialog_calls.h"

#include <vector>

#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "runtime/services/common_dialog_server.h"

namespace pgh {

namespace {
HRESULT CallServer(std::string_view member, const std::vector<Variant>& args,
                   Variant* result = nullptr) {
    try {
        ComPtr<IDispatch> server = CreateAutomationObject(kPghCommonDialogServerProgId);
        Variant ignored;
        // The result goes into a local when the caller asks for none.
        return TryInvokeByName(server.Get(), member, args, result ? result : &ignored);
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

HRESULT ChoosePghResource(IPghLibrary* Library, const std::vector<std::int32_t>& AllowedTypes,
                          TPghResPtr* Chosen) {
    // *Chosen is cleared first so that every early return leaves it empty.
    if (!Chosen) return E_POINTER;
    *Chosen = nullptr;
    SAFEARRAY* codes = SafeArrayCreateVector(VT_I4, 0, ULONG(AllowedTypes.size()));
    if (!codes) return E_OUTOFMEMORY;
    Variant types = Variant::AdoptArray(codes);
    for (LONG i = 0; i < LONG(AllowedTypes.size()); ++i) {
        std::int32_t code = AllowedTypes[std::size_t(i)];
        SafeArrayPutElement(codes, &i, &code);
    }
    Variant result;
    HRESULT hr = CallServer("ChooseResource", {Variant::Unknown(Library), types}, &result);
    if (FAILED(hr)) return hr;
    // A result that is not a non-null IUnknown, as on cancel, still returns S_OK with *Chosen left
    // empty.
    if (result.vt == VT_UNKNOWN && result.punkVal)
        result.punkVal->QueryInterface(IPghBaseResource::kIid, Chosen->ReleaseAndGetVoidAddress());
    return S_OK;
}

}  // namespace pgh
