/*
 * Tests the plug-in helpers: registering a plug-in under its category key, listing the plug-ins of
 * one position together with their server objects, and creating, docking and freeing their option
 * pages. The fixture serves fake COM classes in-process. Each class id gets a PluginFactory that
 * builds an automation object from a PluginShape, so a test sets page counts, server ids and
 * failures through the shape it serves. Every test gets a fresh registry through PAGEHOARD_HOME
 * and an offscreen QApplication, so widgets can be made without a display. TearDown revokes the
 * served class objects.
 */
#include "runtime/widgets/plugins.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch.h"
#include "platform/registry/registry.h"
#include "platform/testing/test_env.h"
#include "runtime/model/pgh_form.h"
#include "runtime/services/settings_tree.h"

namespace pgh {
namespace {

// kUnregistered is never served, so creating it fails; the other four ids get their shapes in
// SetUp.
constexpr CLSID kPanelA = MakeGuid("{0A000000-0000-4000-8000-00000000000A}");
constexpr CLSID kPanelB = MakeGuid("{0B000000-0000-4000-8000-00000000000B}");
constexpr CLSID kFailing = MakeGuid("{0C000000-0000-4000-8000-00000000000C}");
constexpr CLSID kUnregistered = MakeGuid("{0D000000-0000-4000-8000-00000000000D}");
constexpr CLSID kOptionsBroken = MakeGuid("{0E000000-0000-4000-8000-00000000000E}");

// A minimal form whose only content is its widget. The widget's title carries the server id and
// page index, so tests can tell which page landed in which slot. The other methods return S_OK
// with null outputs.
class TestPage final : public ComObject<IPghForm> {
  public:
    explicit TestPage(QString title) : widget_(new QWidget) { widget_->setWindowTitle(title); }
    HRESULT GetForm(QWidget** Form) override {
        *Form = widget_;
        return S_OK;
    }
    HRESULT GetMenuItem(std::int32_t, QAction** Item) override {
        *Item = nullptr;
        return S_OK;
    }
    HRESULT GetExtraObject(std::int32_t, IUnknown** Object) override {
        *Object = nullptr;
        return S_OK;
    }
    HRESULT SetExtNotify(IUnknown*) override { return S_OK; }
    HRESULT InvokeCmd(std::int32_t, std::int32_t, std::int32_t, BSTR, VARIANT, VARIANT, VARIANT,
                      VARIANT, VARIANT, VARIANT, VARIANT* Result) override {
        VariantInit(Result);
        return S_OK;
    }

  private:
    QWidget* widget_;  // handed to the host, which frees it
};

// A plug-in with `pages` pages and `options` option pages; option page `plain_page` (if any)
// is an object without IPghForm. With `fail`, reading ServerID raises.
struct PluginShape {
    std::int64_t server_id;
    int pages;
    int options;
    // -1 marks no plain page, since page indexes start at 0.
    int plain_page = -1;
    bool fail = false;
};

// Each member's lambda captures the shape by value, so the object stays valid after the caller's
// shape is gone. ServerName ignores the shape and builds the name from its index argument as one
// character counted from '0'.
ComPtr<IDispatch> MakePlugin(const PluginShape& shape) {
    return MakeAutomationObject({
        {"ServerID", kDispServerID,
         [shape](DispArgs&) -> Variant {
             // The enumeration test shows that a plug-in whose ServerID read throws is left out of
             // the list.
             if (shape.fail) throw std::runtime_error("broken plug-in");
             return Variant::Int64(shape.server_id);
         }},
        {"PageCount", kDispPageCount, [shape](DispArgs&) { return Variant(shape.pages); }},
        {"OptionCount", kDispOptionCount, [shape](DispArgs&) { return Variant(shape.options); }},
        {"ServerName", kDispServerName,
         [](DispArgs& a) { return Variant(u"页" + std::u16string(1, u'0' + a.Int(0))); }},
        {"GetOptionForm", kDispGetOptionForm,
         [shape](DispArgs& a) {
             const int i = a.Int(0);
             // The plain page is an object with no members and no form interface. In the option
             // test it leaves a null slot, and no further pages of that plug-in are asked for.
             if (i == shape.plain_page) {
                 ComPtr<IDispatch> plain = MakeAutomationObject({});
                 return Variant::Dispatch(plain.Get());
             }
             ComPtr<TestPage> page =
                 MakeComObject<TestPage>(QString("Option %1.%2").arg(shape.server_id).arg(i));
             // The form goes back as an IUnknown variant, while the plain page goes back as a
             // dispatch.
             return Variant::Unknown(page->Identity());
         }},
    });
}

// Builds a fresh plug-in from the same shape on every CreateInstance and ignores the outer-unknown
// argument.
class PluginFactory final : public ComObject<IClassFactory> {
  public:
    explicit PluginFactory(PluginShape shape) : shape_(shape) {}
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override {
        return MakePlugin(shape_)->QueryInterface(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

  private:
    PluginShape shape_;
};

class PluginsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Shapes are {server id, pages, options, plain page, fail}. A: id 14, two pages, no
        // options. B: an id wider than 32 bits, five pages, three options, with page 1 plain.
        // Failing: id 16 and one page of each kind, with a throwing ServerID. OptionsBroken: id 17
        // and two option pages.
        Serve(kPanelA, {14, 2, 0});
        Serve(kPanelB, {0x10000000F, 5, 3, 1});
        Serve(kFailing, {16, 1, 1, -1, true});
        Serve(kOptionsBroken, {17, 0, 2});
    }
    void TearDown() override {
        // Revokes every class object this fixture served, so none of them outlive the test.
        for (DWORD c : cookies_) CoRevokeClassObject(c);
    }
    void Serve(const CLSID& clsid, PluginShape shape) {
        DWORD cookie = 0;
        ComPtr<IClassFactory> f = MakeComObject<PluginFactory>(shape);
        // ASSERT_EQ inside a void helper returns only from Serve, so SetUp goes on serving the
        // remaining classes after a failed registration.
        ASSERT_EQ(CoRegisterClassObject(clsid, f.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie),
                  S_OK);
        cookies_.push_back(cookie);
    }
    // Fills the structure with a fixed description, dock position 2, Enabled false and load order
    // 7, so tests can check each value is written; with reg false it unregisters instead. The Bstr
    // locals own the strings and live until RegisterAsPghClass returns.
    static void Register(TPghPlugionPosition pos, const CLSID& clsid, const char16_t* caption,
                         bool options, bool reg = true) {
        Bstr c(caption), d(u"说明");
        TPghPluginStructure p{};
        p.Position = pos;
        p.Caption = c.Get();
        p.Description = d.Get();
        p.HasOptions = options ? VARIANT_TRUE : VARIANT_FALSE;
        p.ClassID = clsid;
        p.DockPos = 2;
        p.Enabled = VARIANT_FALSE;
        p.LoadOrder = 7;
        RegisterAsPghClass(p, reg);
    }
    // Builds the root key, then the category folder, then the braced GUID string of the class.
    static std::string Key(const char* category, const CLSID& clsid) {
        return std::string(kPghRootKey) + "\\" + category + "\\" + GuidToString(clsid);
    }

    testing::TempDir home_;  // a fresh registry for each test
    // Members are built in declaration order, so the temporary home exists before PAGEHOARD_HOME
    // points at it, and the platform variable is set before the application is built.
    testing::ScopedEnv home_env_{"PAGEHOARD_HOME", home_.path().c_str()};
    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    // argc_ and argv_ are passed by reference to QApplication, so they are declared before app_ to
    // outlive it.
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
    std::vector<DWORD> cookies_;
};

// With options, the category key gets the caption as its default value plus four named values in
// this order, and an Options key gets the caption alone. Unregistering removes both keys but
// leaves the category folders in place.
TEST_F(PluginsTest, RegistrationWritesTheCategoryAndOptionsKeysAndRemovesBoth) {
    Register(nppPages, kPanelA, u"书签", true);
    const std::string key = Key("Pages", kPanelA);
    EXPECT_EQ(registry::GetString(HKEY_LOCAL_MACHINE, key, ""), "书签");
    EXPECT_EQ(registry::GetDWord(HKEY_LOCAL_MACHINE, key, "Enabled"), 0u);
    EXPECT_EQ(registry::GetDWord(HKEY_LOCAL_MACHINE, key, "DockPos"), 2u);
    EXPECT_EQ(registry::GetString(HKEY_LOCAL_MACHINE, key, "Description"), "说明");
    EXPECT_EQ(registry::GetDWord(HKEY_LOCAL_MACHINE, key, "LoadOrder"), 7u);
    EXPECT_EQ(registry::ValueNames(HKEY_LOCAL_MACHINE, key),
              (std::vector<std::string>{"", "Enabled", "DockPos", "Description", "LoadOrder"}));
    EXPECT_EQ(registry::ValueNames(HKEY_LOCAL_MACHINE, Key("Options", kPanelA)),
              std::vector<std::string>{""});
    EXPECT_EQ(registry::GetString(HKEY_LOCAL_MACHINE, Key("Options", kPanelA), ""), "书签");

    struct Case {
        TPghPlugionPosition pos;
        const char* category;
    } cases[] = {{nppPlugins, "Plugins"},
                 {nppToolBands, "Toolbars"},
                 {nppPanels, "Panels"},
                 {nppOthers, "Others"},
                 {nppOptions, "Options"}};
    // Each remaining position maps to its own category folder, and kPanelB is registered under all
    // of them.
    for (const Case& c : cases) {
        Register(c.pos, kPanelB, u"x", false);
        EXPECT_TRUE(registry::KeyExists(HKEY_LOCAL_MACHINE, Key(c.category, kPanelB)))
            << c.category;
    }

    Register(nppPages, kPanelA, u"书签", true, false);
    EXPECT_FALSE(registry::KeyExists(HKEY_LOCAL_MACHINE, key));
    EXPECT_FALSE(registry::KeyExists(HKEY_LOCAL_MACHINE, Key("Options", kPanelA)));
    EXPECT_TRUE(registry::KeyExists(HKEY_LOCAL_MACHINE, std::string(kPghRootKey) + "\\Pages"));
    EXPECT_TRUE(registry::KeyExists(HKEY_LOCAL_MACHINE, std::string(kPghRootKey) + "\\Options"));
    // Tasks have no category key: nothing is written.
    Register(nppTasks, kPanelA, u"x", false);
    // Tasks added no folder, so the root holds only the six category folders, listed here in
    // sorted order.
    EXPECT_EQ(
        registry::SubkeyNames(HKEY_LOCAL_MACHINE, kPghRootKey),
        (std::vector<std::string>{"Options", "Others", "Pages", "Panels", "Plugins", "Toolbars"}));
}

// Listing creates each registered class. It skips a key name that is not a class id, a class that
// cannot be created, and a plug-in whose ServerID throws. Missing values take defaults: "No
// Caption", an empty description, DockPos -1, Enabled true and LoadOrder 0.
TEST_F(PluginsTest, EnumerationListsWhatCanBeCreatedWithDefaultsForMissingValues) {
    Register(nppPanels, kPanelA, u"书签", false);
    // B has a key but none of the values.
    registry::CreateKey(HKEY_LOCAL_MACHINE, Key("Panels", kPanelB));
    registry::CreateKey(HKEY_LOCAL_MACHINE, std::string(kPghRootKey) + "\\Panels\\not-a-clsid");
    Register(nppPanels, kUnregistered, u"gone", false);
    Register(nppPanels, kFailing, u"broken", false);
    Register(nppPages, kPanelB, u"page", false);

    std::vector<TPghServerInfo> list;
    GetAllServerWindow(nppPanels, list);
    ASSERT_EQ(list.size(), 2u);
    const TPghServerInfo& a = list[0];
    EXPECT_EQ(a.ClassID, u"{0A000000-0000-4000-8000-00000000000A}");
    EXPECT_EQ(a.Caption, u"书签");
    EXPECT_EQ(a.Description, u"说明");
    EXPECT_EQ(a.DockPos, 2);
    EXPECT_FALSE(a.Enabled);
    EXPECT_EQ(a.LoadOrder, 7);
    EXPECT_EQ(a.Position, nppPanels);
    EXPECT_EQ(a.ServerID, 14);
    EXPECT_EQ(a.Server.vt, VT_DISPATCH);
    // A has two pages, so the third name slot stays empty.
    EXPECT_EQ((a.PageNames), (std::array<std::u16string, 3>{u"页0", u"页1", u""}));

    const TPghServerInfo& b = list[1];
    EXPECT_EQ(b.Caption, u"No Caption");
    EXPECT_EQ(b.Description, u"");
    EXPECT_EQ(b.DockPos, -1);
    EXPECT_TRUE(b.Enabled);
    EXPECT_EQ(b.LoadOrder, 0);
    EXPECT_EQ(b.ServerID, 15);  // kept as 32 bits
    // Five pages: the record keeps the first three.
    EXPECT_EQ((b.PageNames), (std::array<std::u16string, 3>{u"页0", u"页1", u"页2"}));

    // Entries are appended; other positions list nothing.
    GetAllServerWindow(nppPages, list);
    // The Pages listing is appended after the two panel entries rather than replacing them.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].Caption, u"page");
    EXPECT_EQ(list[2].Position, nppPages);
    for (TPghPlugionPosition p : {nppPlugins, nppOptions, nppToolBands, nppOthers, nppTasks})
        GetAllServerWindow(p, list);
    EXPECT_EQ(list.size(), 3u);
}

// GetAllOptionWindow clears the array and then walks the Options keys in key order. It parents and
// shows each page. FreeAllOptionWindow empties the array and destroys the widgets.
TEST_F(PluginsTest, OptionPagesAreDockedAndFreedAndABrokenPageEndsOnlyItsPlugin) {
    Register(nppPanels, kPanelB, u"B", true);         // page 1 has no form interface
    Register(nppPanels, kOptionsBroken, u"O", true);  // two good pages
    Register(nppPanels, kFailing, u"F", true);        // one good page
    registry::CreateKey(HKEY_LOCAL_MACHINE, Key("Options", kUnregistered));

    QWidget parent;
    TPghFormArray forms{QPointer<QWidget>(&parent)};  // cleared first
    GetAllOptionWindow(&parent, forms);
    // In key order: B's page 0, then an empty slot where its page 1 had no form (its page 2 is
    // not asked for); F's page; the unregistered class is skipped; O's two pages.
    ASSERT_EQ(forms.size(), 5u);
    EXPECT_EQ(forms[0]->windowTitle(), "Option 4294967311.0");
    EXPECT_TRUE(forms[1].isNull());
    EXPECT_EQ(forms[2]->windowTitle(), "Option 16.0");
    EXPECT_EQ(forms[3]->windowTitle(), "Option 17.0");
    EXPECT_EQ(forms[4]->windowTitle(), "Option 17.1");
    for (std::size_t i : {0u, 2u, 3u, 4u}) {
        EXPECT_EQ(forms[i]->parentWidget(), &parent);
        EXPECT_FALSE(forms[i]->isHidden());
    }

    // The copy's QPointers turn null once their widgets are deleted, which shows the pages were
    // destroyed and not merely dropped from the array.
    TPghFormArray watch = forms;
    FreeAllOptionWindow(forms);
    EXPECT_TRUE(forms.empty());
    for (const auto& w : watch) EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
}

}  // namespace
}  // namespace pgh
