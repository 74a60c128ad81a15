/*
 * Implements the bookmark plug-in's automation object, which the host reaches either through the
 * vtable methods or by name through a dispatch table of lambdas. The constructor checks for a
 * widget application and then creates the single form. GetAppForm hands the host that form after
 * passing it the host's notification object, and both InvokeCmd paths forward host commands to the
 * form. The destructor closes and deletes the form only if the QPointer still holds it.
 * RegisterBookMarkPlugin fills the registration record that the module's register and unregister
 * entry points use.
 */
#include "bookmarks/bookmark_mgr_server.h"

#include <QApplication>

#include "bookmarks/bookmark_form.h"
#include "bookmarks/bookmark_texts.h"
#include "platform/com/error_info.h"

namespace pgh {
namespace {

// The form needs the widget application of the calling program.
void RequireApplication() {
    // qobject_cast fails both when no application object exists and when it is only a
    // QCoreApplication or QGuiApplication, and widgets cannot be built in either case.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw ComError(E_UNEXPECTED, "the bookmark panel needs a widget application");
}

// Only interface-typed variants yield a pointer, so a missing, empty or string argument becomes
// null.
IUnknown* InterfaceArg(const Variant& v) {
    return v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH ? v.punkVal : nullptr;
}

}  // namespace

TPghBookMarkMgrServer::TPghBookMarkMgrServer()
    : table_({
          {"GetAppForm", kDispGetAppForm,
           [this](DispArgs& a) {
               // The notification argument is optional by name; without it, GetAppForm passes null
               // to SetExtNotify.
               Variant notify = a.Has(0) ? a.Value(0) : Variant();
               ComPtr<IPghForm> form;
               // A failing HRESULT is raised through ComCheck here, because this path returns a
               // Variant rather than an HRESULT.
               ComCheck(GetAppForm(InterfaceArg(notify), form.ReleaseAndGetAddressOf()));
               return Variant::Unknown(form.Get());
           }},
          {"GetOptionForm", kDispGetOptionForm, [](DispArgs&) { return Variant(); }},
          {"Close", kDispClose, [](DispArgs&) { return Variant(); }},
          {"CanEnter", kDispCanEnter, [](DispArgs&) { return Variant(); }},
          {"CanExit", kDispCanExit, [](DispArgs&) { return Variant(); }},
          {"InvokeCmd", kDispInvokeCmd,
           [this](DispArgs& a) {
               // Unlike the vtable InvokeCmd, which returns E_UNEXPECTED, the late-bound path
               // reports a vanished form by throwing.
               if (!form_) throw ComError(E_UNEXPECTED, "the bookmark panel is gone");
               // Positional arguments: 0 is the page index (unused), 1 is from, 2 is to, 3 is the
               // command and 4 is Param1; arguments 5 to 9 are ignored.
               const Variant param1 = a.Has(4) ? a.Value(4) : Variant();
               return form_->HandleCmd(a.Int(1), a.Int(2), a.Wide(3), param1);
           }},
          {"ServerID", kDispServerID, [](DispArgs&) { return Variant(kBookMarkServerID); }},
          {"ServerName", kDispServerName,
           [](DispArgs&) { return Variant(std::string_view(bookmark_texts::kServerName)); }},
          {"PageCount", kDispPageCount, [](DispArgs&) { return Variant(std::int32_t{1}); }},
          {"OptionCount", kDispOptionCount, [](DispArgs&) { return Variant(std::int32_t{1}); }},
      }) {
    // Checked before the form exists, so a failure leaves nothing to free.
    RequireApplication();
    form_ = new TForm_Bookmark;
}

// form_ is null if a host that docked the form has already deleted it, so the form is never freed
// twice.
TPghBookMarkMgrServer::~TPghBookMarkMgrServer() {
    if (form_) {
        form_->close();
        delete form_.data();
    }
}

HRESULT TPghBookMarkMgrServer::GetAppForm(IUnknown* ExtNotify, IPghForm** Form) {
    if (!Form) return E_POINTER;
    *Form = nullptr;
    if (!form_) return E_UNEXPECTED;
    // Each call replaces the form's notification target, so the latest caller receives the form's
    // later calls.
    form_->SetExtNotify(ExtNotify);
    *Form = static_cast<IPghForm*>(form_.data());
    (*Form)->AddRef();
    return S_OK;
}

// No option page exists for any index: success with a null form.
HRESULT TPghBookMarkMgrServer::GetOptionForm(std::int32_t, IUnknown** Form) {
    if (!Form) return E_POINTER;
    *Form = nullptr;
    return S_OK;
}

HRESULT TPghBookMarkMgrServer::Close() {
    return S_OK;
}

HRESULT TPghBookMarkMgrServer::CanEnter(std::int32_t, VARIANT_BOOL* Result) {
    return Result ? S_OK : E_POINTER;
}

HRESULT TPghBookMarkMgrServer::CanExit(std::int32_t, VARIANT_BOOL* Result) {
    return Result ? S_OK : E_POINTER;
}

HRESULT TPghBookMarkMgrServer::InvokeCmd(std::int32_t PageIndex, std::int32_t FromServerID,
                                         std::int32_t ToServerID, BSTR Cmd, VARIANT Param1,
                                         VARIANT Param2, VARIANT Param3, VARIANT Param4,
                                         VARIANT Param5, VARIANT Param6, VARIANT* Result) {
    if (!form_) return E_UNEXPECTED;
    return form_->InvokeCmd(PageIndex, FromServerID, ToServerID, Cmd, Param1, Param2, Param3,
                            Param4, Param5, Param6, Result);
}

HRESULT TPghBookMarkMgrServer::get_ServerID(std::int32_t* Value) {
    if (!Value) return E_POINTER;
    *Value = kBookMarkServerID;
    return S_OK;
}

// The index is ignored, so every page reports the same name. The BSTR is allocated here and the
// caller frees it, as usual for COM out strings.
HRESULT TPghBookMarkMgrServer::get_ServerName(std::int32_t, BSTR* Value) {
    if (!Value) return E_POINTER;
    *Value = BstrFromUtf8(bookmark_texts::kServerName);
    return S_OK;
}

HRESULT TPghBookMarkMgrServer::get_PageCount(std::int32_t* Value) {
    if (!Value) return E_POINTER;
    *Value = 1;
    return S_OK;
}

HRESULT TPghBookMarkMgrServer::get_OptionCount(std::int32_t* Value) {
    if (!Value) return E_POINTER;
    *Value = 1;
    return S_OK;
}

void RegisterBookMarkPlugin(bool Register) {
    // The Bstr objects keep the caption and description alive while p borrows their pointers for
    // the RegisterAsPghClass call.
    Bstr caption(bookmark_texts::kPluginCaption);
    Bstr description(bookmark_texts::kPluginDescription);
    TPghPluginStructure p{};
    p.Position = nppPanels;
    p.Caption = caption.Get();
    p.Description = description.Get();
    p.HasOptions = VARIANT_FALSE;
    p.ClassID = CLASS_PghBookMarkMgrServer;
    p.DockPos = 0;
    p.Enabled = VARIANT_TRUE;
    p.LoadOrder = 3;
    RegisterAsPghClass(p, Register);
}

}  // namespace pgh
