// The import and export manager module: the class "PghImpExpMgr.PghImpExpMgrServer", its type
// library's registration and the module's four entry points. The module also carries the two
// context-menu scripts as resources GETALL and GETSEL of type HTML.
#include <QApplication>

#include "impexp/help_viewer.h"
#include "impexp/imp_exp_mgr_server.h"
#include "impexp/show_dialogs.h"
#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"

namespace pgh {
namespace {

// The type library could not be registered.
constexpr HRESULT kSelfRegTypeLibFailed = MakeHResult(0x80040200u);

// Gives the interface pointer of a VARIANT that holds an object (VT_UNKNOWN or VT_DISPATCH); any
// other type, including an empty variant, gives null, so the methods then see no object.
IUnknown* UnknownOf(const Variant& v) {
    return v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH ? v.punkVal : nullptr;
}

template <class T>
ComPtr<T> QueryOrNull(IUnknown* object) {
    ComPtr<T> typed;
    // A null object or one without T leaves the result empty; the QueryInterface result itself is
    // not checked.
    if (object) object->QueryInterface(T::kIid, typed.ReleaseAndGetVoidAddress());
    return typed;
}

// The vtable methods do the work, and the dispatch table maps each name and DISPID to a lambda
// that unpacks the positional DispArgs and calls the matching method, with ComCheck turning a
// failing HRESULT into an exception.
class TPghImpExpMgrServer final : public AutomationObject<IPghImpExpMgrServer> {
  public:
    TPghImpExpMgrServer()
        : table_({
              {"ShowImportArticleDialog", kDispShowImportArticleDialog,
               [this](DispArgs& a) {
                   // Arguments follow the interface's parameter order: 0 Doc, 1 Range, 2 Src, 3
                   // Url, 4 Title; a missing one becomes empty, or false for Range.
                   Variant doc = a.Has(0) ? a.Value(0) : Variant();
                   Bstr src(a.Has(2) ? a.Wide(2) : std::u16string());
                   Bstr url(a.Has(3) ? a.Wide(3) : std::u16string());
                   Bstr title(a.Has(4) ? a.Wide(4) : std::u16string());
                   ComCheck(ShowImportArticleDialog(
                       UnknownOf(doc), a.Has(1) && a.Bool(1) ? VARIANT_TRUE : VARIANT_FALSE,
                       src.Get(), url.Get(), title.Get()));
                   return Variant();
               }},
              {"ShowImportDialog", kDispShowImportDialog,
               [this](DispArgs& a) { return BoolCall(a, &IPghImpExpMgrServer::ShowImportDialog); }},
              {"ShowEmailArticleDialog", kDispShowEmailArticleDialog,
               [this](DispArgs& a) {
                   return BoolCall(a, &IPghImpExpMgrServer::ShowEmailArticleDialog);
               }},
              {"ShowExportDialog", kDispShowExportDialog,
               [this](DispArgs& a) { return BoolCall(a, &IPghImpExpMgrServer::ShowExportDialog); }},
          }) {}

    HRESULT ShowImportArticleDialog(IUnknown* Doc, VARIANT_BOOL Range, BSTR Src, BSTR Url,
                                    BSTR Title) override {
        return ComCall([&] {
            RequireApplication();
            // Any Range value other than VARIANT_FALSE selects the selection only, not just
            // VARIANT_TRUE.
            pgh::ShowImportArticleDialog(Doc, Range != VARIANT_FALSE, std::u16string(BstrView(Src)),
                                         std::u16string(BstrView(Url)),
                                         std::u16string(BstrView(Title)));
        });
    }
    HRESULT ShowImportDialog(IUnknown* Resource, VARIANT_BOOL* RetValue) override {
        // Mode 0 picks the import side of the wizard, and 1 in ShowExportDialog the export side.
        return ShowWizard(Resource, 0, RetValue);
    }
    HRESULT ShowEmailArticleDialog(IUnknown* Article, VARIANT_BOOL* RetValue) override {
        return ComCall([&] {
            RequireApplication();
            // A missing object, or one that is not an article, reaches the dialog as null, and the
            // dialog is still shown.
            const bool shown = pgh::ShowEmailArticleDialog(QueryOrNull<IPghArticle>(Article).Get());
            if (RetValue) *RetValue = shown ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    HRESULT ShowExportDialog(IUnknown* Resource, VARIANT_BOOL* RetValue) override {
        return ShowWizard(Resource, 1, RetValue);
    }

  protected:
    const DispatchTable& Members() override { return table_; }

  private:
    using TBoolMethod = HRESULT (IPghImpExpMgrServer::*)(IUnknown*, VARIANT_BOOL*);
    // Shared by the three Boolean members: argument 0 is the resource or article, and the
    // VARIANT_BOOL result comes back as a Boolean Variant.
    Variant BoolCall(DispArgs& a, TBoolMethod method) {
        Variant object = a.Has(0) ? a.Value(0) : Variant();
        VARIANT_BOOL shown = VARIANT_FALSE;
        ComCheck((this->*method)(UnknownOf(object), &shown));
        return Variant(shown != VARIANT_FALSE);
    }

    // The import/export wizard: Mode 0 import, 1 export. Nothing without a resource.
    static HRESULT ShowWizard(IUnknown* Resource, std::int32_t Mode, VARIANT_BOOL* RetValue) {
        // The result is false before any check, so a null resource returns S_OK with false rather
        // than an error.
        if (RetValue) *RetValue = VARIANT_FALSE;
        if (!Resource) return S_OK;
        return ComCall([&] {
            RequireApplication();
            const bool shown =
                pgh::ShowImportExportWizard(QueryOrNull<IPghBaseResource>(Resource).Get(), Mode);
            if (RetValue) *RetValue = shown ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }

    // Dialogs need the widget application of the calling program.
    static void RequireApplication() {
        // The cast fails both when no application object exists and when it is only a
        // QCoreApplication or QGuiApplication.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
            throw ComError(E_UNEXPECTED, "the import and export dialogs need a widget application");
    }

    DispatchTable table_;
};

// The one class the module offers, created anew by CreateInstanceOf for each request.
const ModuleClass kClasses[] = {
    {CLSID_PghImpExpMgrServer, kPghImpExpMgrProgId, kPghImpExpMgrTypeLib.ClassDescription,
     &CreateInstanceOf<TPghImpExpMgrServer>},
};

std::string TypeLibKey() {
    return "TypeLib\\" + GuidToString(kPghImpExpMgrTypeLib.LibID);
}
std::string InterfaceKey() {
    return "Interface\\" + GuidToString(IPghImpExpMgrServer::kIid);
}

HRESULT RegisterTypeLib(const std::string& ModulePath) {
    using registry::SetValue;
    const TPghTypeLibInfo& t = kPghImpExpMgrTypeLib;
    // The key is TypeLib\{LIBID}\1.0 for version "1.0".
    const std::string lib = TypeLibKey() + "\\" + std::string(t.Version);
    const std::string libid = GuidToString(t.LibID);
    // The writes run in order and stop at the first failing one, which leaves any earlier keys in
    // place; any failure gives kSelfRegTypeLibFailed.
    const bool ok =
        SetValue(HKEY_CLASSES_ROOT, lib, "", RegValue::String(std::string(t.Description))) &&
        SetValue(HKEY_CLASSES_ROOT, lib + "\\0\\linux", "", RegValue::String(ModulePath)) &&
        SetValue(HKEY_CLASSES_ROOT, InterfaceKey(), "",
                 RegValue::String(std::string(t.InterfaceName))) &&
        SetValue(HKEY_CLASSES_ROOT, InterfaceKey() + "\\TypeLib", "", RegValue::String(libid)) &&
        SetValue(HKEY_CLASSES_ROOT, InterfaceKey() + "\\TypeLib", "Version",
                 RegValue::String(std::string(t.Version))) &&
        SetValue(HKEY_CLASSES_ROOT,
                 "CLSID\\" + GuidToString(CLSID_PghImpExpMgrServer) + "\\TypeLib", "",
                 RegValue::String(libid));
    return ok ? S_OK : kSelfRegTypeLibFailed;
}

HRESULT RegisterTypeLibOfModule() {
    return RegisterTypeLib(ThisModulePath());
}
HRESULT UnregisterTypeLib() {
    // Both deletions report success whatever DeleteKey returns.
    registry::DeleteKey(HKEY_CLASSES_ROOT, TypeLibKey());
    registry::DeleteKey(HKEY_CLASSES_ROOT, InterfaceKey());
    return S_OK;
}

}  // namespace
}  // namespace pgh

// The entry points get the class list plus the type library's register and unregister functions.
PGH_MODULE_ENTRY_POINTS(pgh::kClasses, &pgh::RegisterTypeLibOfModule, &pgh::UnregisterTypeLib)
