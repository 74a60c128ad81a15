// The common-dialog server module: the class "PghCommonDialogs.PghCommonDialogServer" and the
// module's four entry points. Each call shows its dialog modally and returns when it closes.
#include "runtime/services/common_dialog_server.h"

#include <QApplication>

#include "commondialogs/about_box.h"
#include "commondialogs/library_chooser_source.h"
#include "commondialogs/options_dialog.h"
#include "commondialogs/resource_chooser.h"
#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"

namespace pgh {
namespace {

class PghCommonDialogServer final : public AutomationObject<IPghCommonDialogServer> {
  public:
    // The table maps each automation name and dispatch ID to a lambda that forwards to the
    // matching interface method, so late-bound callers reach the same code; each result goes
    // through ComCheck.
    PghCommonDialogServer()
        : table_({
              {"ShowAboutBox", kDispShowAboutBox,
               [this](DispArgs&) {
                   ComCheck(ShowAboutBox());
                   return Variant();
               }},
              {"ShowOptionsDialog", kDispShowOptionsDialog,
               [this](DispArgs& a) {
                   // A missing argument 0 gives an empty page name, which SelectPage maps to the
                   // first page.
                   Bstr page(a.Has(0) ? a.Wide(0) : std::u16string());
                   ComCheck(ShowOptionsDialog(page.Get()));
                   return Variant();
               }},
              {"ChooseResource", kDispChooseResource,
               [this](DispArgs& a) {
                   // The library is passed on only when the variant holds an IUnknown or
                   // IDispatch; otherwise null goes on, and ChooseResource rejects it with
                   // E_INVALIDARG. When nothing is chosen, an empty variant is returned.
                   Variant library = a.Value(0);
                   ComPtr<IUnknown> chosen;
                   ComCheck(ChooseResource(library.vt == VT_UNKNOWN || library.vt == VT_DISPATCH
                                               ? library.punkVal
                                               : nullptr,
                                           a.Value(1), chosen.ReleaseAndGetAddressOf()));
                   return chosen ? Variant::Unknown(chosen.Get()) : Variant();
               }},
          }) {}

    HRESULT ShowAboutBox() override {
        // The dialog lives on the stack inside ComCall; exec blocks until it closes, and it is
        // destroyed on return.
        return ComCall([] {
            RequireApplication();
            TPghAboutBox box;
            box.exec();
        });
    }
    HRESULT ShowOptionsDialog(BSTR PageName) override {
        // The BSTR is captured by value and viewed as UTF-16 to choose the starting page before
        // exec.
        return ComCall([PageName] {
            RequireApplication();
            TPghOptionsDialog dialog;
            const std::u16string_view page = BstrView(PageName);
            dialog.SelectPage(QString::fromUtf16(page.data(), static_cast<qsizetype>(page.size())));
            dialog.exec();
        });
    }

    HRESULT ChooseResource(IUnknown* Library, const VARIANT& AllowedTypes,
                           IUnknown** Chosen) override {
        // A null out-pointer fails with E_POINTER at once; *Chosen is cleared first, so a cancel
        // or an empty choice leaves it null.
        if (!Chosen) return E_POINTER;
        *Chosen = nullptr;
        return ComCall([&] {
            RequireApplication();
            ComPtr<IPghLibrary> library;
            // The argument must support IPghLibrary, otherwise the call fails with E_INVALIDARG.
            if (!Library || FAILED(Library->QueryInterface(IPghLibrary::kIid,
                                                           library.ReleaseAndGetVoidAddress())))
                throw ComError(E_INVALIDARG, "the resource chooser needs a library");
            // The source is declared before the dialog, so it outlives it. The chosen node is
            // resolved through the source, and Detach hands that reference to the caller.
            TLibraryChooserSource source(library.Get());
            TPghResourceChooser dialog(source, TypeCodes(AllowedTypes));
            if (dialog.exec() != QDialog::Accepted || !dialog.Chosen()) return;
            if (TPghResPtr resource = source.Resource(*dialog.Chosen()))
                *Chosen = static_cast<IUnknown*>(resource.Detach());
        });
    }

  protected:
    const DispatchTable& Members() override { return table_; }

  private:
    // The type codes of an array of integers (or of variants holding them).
    static std::vector<std::int32_t> TypeCodes(const VARIANT& value) {
        // Only a one-dimensional safe array of VT_VARIANT or VT_I4 elements is accepted; anything
        // else fails with E_INVALIDARG. Bounds default to 0 and -1, so an empty range yields no
        // codes; bounds 1 to 3 yield three codes in order.
        std::vector<std::int32_t> codes;
        Variant copy(value);
        if (!copy.IsArray() || !copy.parray || SafeArrayGetDim(copy.parray) != 1)
            throw ComError(E_INVALIDARG, "the allowed types are an array of type codes");
        VARTYPE type = VT_EMPTY;
        SafeArrayGetVartype(copy.parray, &type);
        LONG low = 0, high = -1;
        SafeArrayGetLBound(copy.parray, 1, &low);
        SafeArrayGetUBound(copy.parray, 1, &high);
        for (LONG i = low; i <= high; ++i) {
            Variant element;
            if (type == VT_VARIANT) {
                ComCheck(SafeArrayGetElement(copy.parray, &i, element.Out()));
            } else if (type == VT_I4) {
                std::int32_t n = 0;
                ComCheck(SafeArrayGetElement(copy.parray, &i, &n));
                element = Variant(n);
            } else {
                throw ComError(E_INVALIDARG, "the allowed types are an array of type codes");
            }
            codes.push_back(element.ToInt());
        }
        return codes;
    }

    // Dialogs need the widget application of the calling program.
    static void RequireApplication() {
        // qobject_cast gives null when there is no application object or it is not a QApplication,
        // for example a QCoreApplication.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
            throw ComError(E_UNEXPECTED, "the common dialogs need a widget application");
    }

    DispatchTable table_;
};

// The module registers one class, with its CLSID, ProgID, description and factory; the entry
// points are built from this table.
const ModuleClass kClasses[] = {
    {CLSID_PghCommonDialogServer, kPghCommonDialogServerProgId,
     "PghCommonDialogs PghCommonDialogServer Object", &CreateInstanceOf<PghCommonDialogServer>},
};

}  // namespace
}  // namespace pgh

PGH_MODULE_ENTRY_POINTS(pgh::kClasses, nullptr, nullptr)
