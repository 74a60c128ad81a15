// A "Panels" plug-in for the host's tests, registered and loaded as any plug-in is. Its form
// (object name "TestPanelForm") keeps every command the host sent in its "log" property, one
// "Cmd ToServerID [type:ID]" text per command, and remembers the last article the host reported
// current; its button (object name "TestPanelShow") asks the host to show that article.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/com/class_factory.h"
#include "platform/com/dispatch.h"
#include "runtime/model/pgh_form.h"
#include "runtime/model/resource_interfaces.h"
#include "runtime/widgets/plugins.h"

namespace {

using namespace pgh;

// Class ID under which kClasses offers TestPanel and which Registration records in the plug-in
// entry, so one GUID ties the registered panel to CreateInstanceOf<TestPanel>.
constexpr CLSID CLSID_TestPanel = MakeGuid("{5C1D7E20-4A8B-4F3C-9D61-2B0E8A7C3F15}");
// Returned unchanged by the ServerID member of the dispatch table.
constexpr std::int32_t kTestPanelServerID = 31;

// The panel's form. It owns the widget the host shows, appends one log entry per command, and
// keeps the last article resource it was handed. A click on its button becomes a SetCurrentRes
// command sent back through the notify object that SetExtNotify stored.
class TestPanelForm final : public ComObject<IPghForm> {
  public:
    // widget_ is created without a parent, so the form owns it; the layout reparents the label and
    // button to it, and deleting widget_ deletes them as well.
    TestPanelForm() : widget_(new QWidget) {
        widget_->setObjectName("TestPanelForm");
        auto* layout = new QVBoxLayout(widget_);
        layout->addWidget(new QLabel(QStringLiteral("测试面板")));
        auto* show = new QPushButton(QStringLiteral("显示"));
        show->setObjectName("TestPanelShow");
        layout->addWidget(show);
        // The lambda captures the form through this. The connection's context object is widget_,
        // and the destructor deletes widget_, so the connection goes with it.
        QObject::connect(show, &QPushButton::clicked, widget_, [this] { ShowRemembered(); });
    }
    // widget_ is a QPointer: if the widget was already deleted elsewhere, data() is null and the
    // delete does nothing.
    ~TestPanelForm() override { delete widget_.data(); }

    // Hands out the raw widget without giving up ownership; the form's destructor still deletes
    // it.
    HRESULT GetForm(QWidget** Form) override {
        *Form = widget_;
        return S_OK;
    }
    // This panel has no menu item and no extra object. Both outputs are set to null and success is
    // returned.
    HRESULT GetMenuItem(std::int32_t, QAction** Item) override {
        *Item = nullptr;
        return S_OK;
    }
    HRESULT GetExtraObject(std::int32_t, IUnknown** Object) override {
        *Object = nullptr;
        return S_OK;
    }
    HRESULT SetExtNotify(IUnknown* Notify) override {
        // Only an IDispatch is kept, because ShowRemembered calls InvokeCmd by name. A null
        // Notify, or one the query finds no IDispatch on, clears the previous target, and the
        // button then does nothing.
        notify_ = Notify ? ComPtr<IUnknown>(Notify).Query<IDispatch>() : nullptr;
        return S_OK;
    }
    HRESULT InvokeCmd(std::int32_t, std::int32_t, std::int32_t ToServerID, BSTR Cmd, VARIANT Param1,
                      VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT* Result) override {
        // The entry starts as the command text and the server number; for example, command X sent
        // to server 31 gives "X 31".
        QString entry = QString::fromStdU16String(std::u16string(BstrView(Cmd))) + " " +
                        QString::number(ToServerID);
        // Param1 may carry the resource as either VT_UNKNOWN or VT_DISPATCH. Any other variant
        // type means no resource, and the entry stays as command and server only.
        IUnknown* unknown = Param1.vt == VT_UNKNOWN    ? Param1.punkVal
                            : Param1.vt == VT_DISPATCH ? Param1.pdispVal
                                                       : nullptr;
        // Only objects answering IPghRootResource add the " type:ID" suffix. The ID stays 0 when
        // the resource has no IPghBaseResource, so a type 3 without it gives " 3:0".
        if (ComPtr<IPghRootResource> res =
                unknown ? ComPtr<IUnknown>(unknown).Query<IPghRootResource>() : nullptr) {
            const std::int32_t type = res->GetResType();
            std::int32_t id = 0;
            if (ComPtr<IPghBaseResource> base = res.Query<IPghBaseResource>()) {
                id = base->GetID();
                // Only articles replace remembered_. Commands about other kinds of resource leave
                // the last article in place for the button.
                if (type == kResTypeArticle) remembered_ = base;
            }
            entry += QStringLiteral(" %1:%2").arg(type).arg(id);
        }
        // Once the widget is gone, commands are no longer logged, but they are still answered with
        // true.
        if (widget_) {
            // The log is a QStringList dynamic property on the widget, so tests can read it by
            // object name. The whole list is read, extended by one entry and written back on every
            // command.
            QStringList log = widget_->property("log").toStringList();
            log << entry;
            widget_->setProperty("log", log);
        }
        *Result = Variant(true).Detach();
        return S_OK;
    }

  private:
    void ShowRemembered() {
        // Nothing is sent until the host has given a dispatch notify object and at least one
        // article has been seen.
        if (!notify_ || !remembered_) return;
        // Ten arguments in the order the dispatch table's InvokeCmd member reads them: three
        // integers, the command name, the article as Param1, and five zero fillers for Param2 to
        // Param6.
        std::vector<Variant> args = {Variant(0), Variant(14), Variant(15),
                                     Variant(u"SetCurrentRes"),
                                     Variant::Unknown(remembered_.Get())};
        for (int i = 0; i < 5; ++i) args.emplace_back(0);
        Variant ignored;
        // The result goes to a throwaway variant and the call's outcome is not checked, so a
        // failing host call simply leaves the click without effect.
        TryInvokeByName(notify_.Get(), "InvokeCmd", args, &ignored);
    }

    QPointer<QWidget> widget_;
    ComPtr<IDispatch> notify_;
    ComPtr<IPghBaseResource> remembered_;
};

// The automation object built from the class ID. Its dispatch table maps member names and DISPIDs
// to lambdas. It creates the form lazily, keeps it until Close, and forwards InvokeCmd to it.
class TestPanel final : public AutomationObject<IDispatch> {
  public:
    TestPanel() {
        table_.Add({"GetAppForm", kDispGetAppForm, [this](DispArgs& a) {
                        // The form is made on the first GetAppForm and reused afterwards, so
                        // repeated calls keep one widget and one log. Each call still replaces the
                        // notify object.
                        if (!form_) form_ = MakeComObject<TestPanelForm>();
                        // Argument 0 is the notify object; anything other than VT_DISPATCH clears
                        // it.
                        Variant notify = a.Value(0);
                        form_->SetExtNotify(notify.vt == VT_DISPATCH ? notify.pdispVal : nullptr);
                        return Variant::Unknown(form_->Identity());
                    }});
        table_.Add({"Close", kDispClose, [this](DispArgs&) {
                        // Drops the panel's reference; the form, and its widget with it, go away
                        // once no other reference remains.
                        form_.Reset();
                        return Variant();
                    }});
        table_.Add({"InvokeCmd", kDispInvokeCmd, [this](DispArgs& a) {
                        // Before GetAppForm or after Close, commands are refused with false
                        // instead of being logged.
                        if (!form_) return Variant(false);
                        Variant result;
                        // Arguments 0 to 2 are the integers, 3 is the command text and 4 to 9 are
                        // the six parameters. The text is copied into a BSTR because the form's
                        // method takes one.
                        Bstr cmd(a.Wide(3));
                        form_->InvokeCmd(a.Int(0), a.Int(1), a.Int(2), cmd.Get(), a.Value(4),
                                         a.Value(5), a.Value(6), a.Value(7), a.Value(8), a.Value(9),
                                         result.Out());
                        return result;
                    }});
        // Fixed answers: the server ID, the server name, one page and no options.
        table_.Add(
            {"ServerID", kDispServerID, [](DispArgs&) { return Variant(kTestPanelServerID); }});
        table_.Add({"ServerName", kDispServerName, [](DispArgs&) { return Variant(u"测试面板"); }});
        table_.Add({"PageCount", kDispPageCount, [](DispArgs&) { return Variant(1); }});
        table_.Add({"OptionCount", kDispOptionCount, [](DispArgs&) { return Variant(0); }});
    }

  protected:
    const DispatchTable& Members() override { return table_; }

  private:
    DispatchTable table_;
    ComPtr<TestPanelForm> form_;
};

// The module's only class: its CLSID, ProgID and description, with the factory that builds a
// TestPanel.
const ModuleClass kClasses[] = {
    {CLSID_TestPanel, "PghTest.TestPanel", "Pagehoard test panel", &CreateInstanceOf<TestPanel>},
};

// Caption and Description are taken by reference because the returned structure only borrows their
// BSTRs through Get(). The caller must keep both alive until the structure has been used.
TPghPluginStructure Registration(Bstr& Caption, Bstr& Description) {
    TPghPluginStructure p{};
    p.Position = nppPanels;
    p.Caption = Caption.Get();
    p.Description = Description.Get();
    p.HasOptions = VARIANT_FALSE;
    p.ClassID = CLSID_TestPanel;
    p.DockPos = 2;
    p.Enabled = VARIANT_TRUE;
    p.LoadOrder = 1;
    return p;
}

}  // namespace

using pgh::HRESULT;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(pgh::REFCLSID clsid,
                                                                            pgh::REFIID iid,
                                                                            void** out) {
    // Class objects are served only from kClasses; any other clsid is left to ModuleGetClassObject
    // to answer.
    return pgh::ModuleGetClassObject(kClasses, clsid, iid, out);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return pgh::ModuleCanUnloadNow();
}
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // The class is registered first. If that fails, the plug-in entry is not written and the
    // failure is returned.
    HRESULT hr = pgh::ModuleRegisterServer(kClasses);
    if (FAILED(hr)) return hr;
    pgh::Bstr caption(u"测试面板"), description(u"Tests of the plug-in host");
    // The second argument chooses registering (true) or removing (false). Its result is not
    // checked, so the class registration's result is returned.
    pgh::RegisterAsPghClass(Registration(caption, description), true);
    return hr;
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    pgh::Bstr caption(u"测试面板"), description(u"Tests of the plug-in host");
    // The plug-in entry is removed before the class, the reverse of registration, and is built
    // with the same caption and description.
    pgh::RegisterAsPghClass(Registration(caption, description), false);
    return pgh::ModuleUnregisterServer(kClasses);
}
