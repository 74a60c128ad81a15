/*
 * Implements the assistant's automation object. Both the interface's InvokeCmd and the
 * dispatch-table entry for DISPID 201 convert their arguments and end in RunCommand, which acts on
 * the drop window the object borrows. RegisterRunning announces the object in the running object
 * table once, and the destructor revokes that entry. RegisterAssistantServer and
 * UnregisterAssistantServer write and remove the class, ProgID, type-library and interface keys.
 */
#include "assistant/assistant_ctrl.h"

#include "assistant/drop_window.h"
#include "platform/com/error_info.h"
#include "platform/com/running_objects.h"
#include "platform/com/server_registration.h"
#include "platform/registry/registry.h"

namespace pgh::assistant {

namespace {

// Key paths shared by registration and unregistration, so both touch the same keys.
std::string TypeLibKey() {
    return "TypeLib\\" + GuidToString(LIBID_PghAssistant);
}
std::string InterfaceKey() {
    return "Interface\\" + GuidToString(IPghAssistantCtrl::kIid);
}

}  // namespace

TPghAssistantCtrl::TPghAssistantCtrl(TForm_DropWindow& Window)
    : window_(Window),
      table_({{"InvokeCmd", kDispInvokeCmd, [this](DispArgs& a) {
                   // Dispatch path: argument 2 is the command and arguments 3 to 5 are Param1 to
                   // Param3. Missing arguments become empty variants.
                   RunCommand(a.Wide(2), a.Has(3) ? a.Value(3) : Variant(),
                              a.Has(4) ? a.Value(4) : Variant(), a.Has(5) ? a.Value(5) : Variant());
                   return Variant();
               }}}) {}

TPghAssistantCtrl::~TPghAssistantCtrl() {
    // Only a nonzero cookie was ever registered; 0 means RegisterRunning never succeeded.
    if (registration_) RevokeActiveObject(registration_, nullptr);
}

bool TPghAssistantCtrl::RegisterRunning() {
    // A second call does not register the object again.
    if (registration_) return true;
    return SUCCEEDED(RegisterActiveObject(Identity(), CLSID_PghAssistantCtrl, ACTIVEOBJECT_WEAK,
                                          &registration_));
}

HRESULT TPghAssistantCtrl::InvokeCmd(std::int32_t, std::int32_t, BSTR Cmd, const VARIANT& Param1,
                                     const VARIANT& Param2, const VARIANT& Param3, const VARIANT&,
                                     const VARIANT&, const VARIANT&, VARIANT* RetValue) {
    // RetValue is cleared first, so it stays empty on success and on failure alike.
    if (RetValue) VariantInit(RetValue);
    try {
        // A null BSTR counts as an empty command, which RunCommand ignores.
        RunCommand(Cmd ? std::u16string(Cmd, SysStringLen(Cmd)) : std::u16string(), Variant(Param1),
                   Variant(Param2), Variant(Param3));
        return S_OK;
    } catch (...) {
        // An exception from the window becomes the call's error HRESULT instead of leaving the
        // call.
        return HResultFromCurrentException();
    }
}

void TPghAssistantCtrl::RunCommand(const std::u16string& Cmd, const Variant& Param1,
                                   const Variant& Param2, const Variant& Param3) {
    // Exact, case-sensitive matches; any other name does nothing.
    if (Cmd == u"ShowDropWindow") {
        window_.setVisible(Param1.ToBool());
    } else if (Cmd == u"NewArticle") {
        window_.NewArticle(Param1.ToWide(), Param2.ToWide(), Param3.ToWide());
    }
}

HRESULT RegisterAssistantServer(const std::string& ProgramPath) {
    ClassRegistration r;
    r.clsid = CLSID_PghAssistantCtrl;
    r.prog_id = kPghAssistantProgId;
    r.description = "PghAssistantCtrl Object";
    // Quoted, so a program path containing spaces stays one command-line word.
    r.local_server = "\"" + ProgramPath + "\"";
    if (const HRESULT hr = RegisterClassServer(r); FAILED(hr)) return hr;
    using registry::SetValue;
    const std::string lib = TypeLibKey() + "\\1.0";
    const std::string libid = GuidToString(LIBID_PghAssistant);
    // The && chain stops at the first failed write, and keys written before it stay in place.
    const bool ok =
        SetValue(HKEY_CLASSES_ROOT, lib, "", RegValue::String("PghAssistant Library")) &&
        SetValue(HKEY_CLASSES_ROOT, lib + "\\0\\linux", "", RegValue::String(ProgramPath)) &&
        SetValue(HKEY_CLASSES_ROOT, InterfaceKey(), "", RegValue::String("IPghAssistantCtrl")) &&
        SetValue(HKEY_CLASSES_ROOT, InterfaceKey() + "\\TypeLib", "", RegValue::String(libid)) &&
        SetValue(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(CLSID_PghAssistantCtrl) + "\\TypeLib",
                 "", RegValue::String(libid));
    // Any failed write is reported as REGDB_E_WRITEREGDB rather than as its own error.
    return ok ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT UnregisterAssistantServer() {
    // The results of the key deletions are not checked; only the class unregistration's result is
    // returned.
    registry::DeleteKey(HKEY_CLASSES_ROOT, TypeLibKey());
    registry::DeleteKey(HKEY_CLASSES_ROOT, InterfaceKey());
    return UnregisterClassServer(CLSID_PghAssistantCtrl, kPghAssistantProgId);
}

}  // namespace pgh::assistant
