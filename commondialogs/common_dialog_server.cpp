// The common-dialog server module: the class "PghCommonDialogs.PghCommonDialogServer" and the
// module's four entry points. Each call shows its dialog modally and returns when it closes.
#include "runtime/services/common_dialog_server.h"

#include <QApplication>

#include "commondialogs/about_box.h"
#include "commondialogs/options_dialog.h"
#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"

namespace pgh {
namespace {

class PghCommonDialogServer final : public AutomationObject<IPghCommonDialogServer> {
  public:
    PghCommonDialogServer()
        : table_({
              {"ShowAboutBox", kDispShowAboutBox,
               [this](DispArgs&) {
                   ComCheck(ShowAboutBox());
                   return Variant();
               }},
              {"ShowOptionsDialog", kDispShowOptionsDialog,
               [this](DispArgs& a) {
                   Bstr page(a.Has(0) ? a.Wide(0) : std::u16string());
                   ComCheck(ShowOptionsDialog(page.Get()));
                   return Variant();
               }},
          }) {}

    HRESULT ShowAboutBox() override {
        return ComCall([] {
            RequireApplication();
            TPghAboutBox box;
            box.exec();
        });
    }
    HRESULT ShowOptionsDialog(BSTR PageName) override {
        return ComCall([PageName] {
            RequireApplication();
            TPghOptionsDialog dialog;
            const std::u16string_view page = BstrView(PageName);
            dialog.SelectPage(QString::fromUtf16(page.data(), static_cast<qsizetype>(page.size())));
            dialog.exec();
        });
    }

  protected:
    const DispatchTable& Members() override { return table_; }

  private:
    // Dialogs need the widget application of the calling program.
    static void RequireApplication() {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
            throw ComError(E_UNEXPECTED, "the common dialogs need a widget application");
    }

    DispatchTable table_;
};

const ModuleClass kClasses[] = {
    {CLSID_PghCommonDialogServer, kPghCommonDialogServerProgId,
     "PghCommonDialogs PghCommonDialogServer Object", &CreateInstanceOf<PghCommonDialogServer>},
};

}  // namespace
}  // namespace pgh

using pgh::HRESULT;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(pgh::REFCLSID clsid,
                                                                            pgh::REFIID iid,
                                                                            void** out) {
    return pgh::ModuleGetClassObject(pgh::kClasses, clsid, iid, out);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return pgh::ModuleCanUnloadNow();
}
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return pgh::ModuleRegisterServer(pgh::kClasses);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return pgh::ModuleUnregisterServer(pgh::kClasses);
}
