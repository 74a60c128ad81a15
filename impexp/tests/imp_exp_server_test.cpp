// The module "PghImpExpMgr" as its clients meet it: registered through its entry point, created
// by ProgID and called late-bound by name; its type library's registration and the two scripts
// it carries.
#include <dlfcn.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "impexp/imp_exp_mgr_server.h"
#include "impexp/tests/capture_fixture.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/server_registration.h"
#include "platform/registry/registry.h"
#include "runtime/services/resources.h"
#include "runtime/views/title_panel.h"

namespace pgh {
namespace {

class ImpExpServerTest : public ::testing::Test {
  protected:
    // Registering the module before every test gives each test the ProgID, class, interface and
    // type library keys it checks or uses; the first test unregisters them, and the next SetUp
    // puts them back.
    void SetUp() override { ASSERT_EQ(RegisterModule(PGH_IMPEXP_MODULE), S_OK); }

    // Members are built in declaration order, so the offscreen platform is set in the environment
    // before app_ is constructed, and argc_ and argv_ exist before it too. QApplication keeps
    // references to them for its whole life, and name_ is a writable array because argv holds
    // plain char pointers.
    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
};

TEST_F(ImpExpServerTest, TheClassAndItsTypeLibraryAreRegistered) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(kPghImpExpMgrProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_PghImpExpMgrServer);
    // value_or turns a missing server path into an empty string, so a class without a server path
    // fails the comparison instead of dereferencing an empty optional.
    EXPECT_EQ(InprocServerPath(clsid).value_or(""), std::string(PGH_IMPEXP_MODULE));
    const std::string libid = GuidToString(kPghImpExpMgrTypeLib.LibID);
    EXPECT_EQ(registry::GetString(HKEY_CLASSES_ROOT, "TypeLib\\" + libid + "\\1.0", ""),
              "PghImpExpMgr Library");
    // The type library's version 1.0 key holds its description, and its locale-0 "linux" subkey
    // holds the module path.
    EXPECT_EQ(registry::GetString(HKEY_CLASSES_ROOT, "TypeLib\\" + libid + "\\1.0\\0\\linux", ""),
              std::string(PGH_IMPEXP_MODULE));
    // The interface key and the class's TypeLib subkey must both point back to the same LIBID,
    // which ties interface, class and library together.
    const std::string iface = "Interface\\" + GuidToString(IPghImpExpMgrServer::kIid);
    EXPECT_EQ(registry::GetString(HKEY_CLASSES_ROOT, iface, ""), "IPghImpExpMgrServer");
    EXPECT_EQ(registry::GetString(HKEY_CLASSES_ROOT, iface + "\\TypeLib", ""), libid);
    EXPECT_EQ(
        registry::GetString(HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(clsid) + "\\TypeLib", ""),
        libid);

    // Unregistering inside the test checks that every key written above is removed again, down to
    // the ProgID, which no longer resolves.
    ASSERT_EQ(UnregisterModule(PGH_IMPEXP_MODULE), S_OK);
    EXPECT_FALSE(registry::KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\" + libid));
    EXPECT_FALSE(registry::KeyExists(HKEY_CLASSES_ROOT, iface));
    EXPECT_NE(CLSIDFromProgID(kPghImpExpMgrProgId, &clsid), S_OK);
}

TEST_F(ImpExpServerTest, MembersAreFoundByNameWithTheirDispatchIdentifiers) {
    ComPtr<IDispatch> server = CreateAutomationObject(kPghImpExpMgrProgId);
    ASSERT_TRUE(server);
    // Every member in the type library table is looked up by name through IDispatch and must come
    // back with the DISPID the table gives it.
    for (const TPghTypeLibMember& m : kPghImpExpMgrTypeLib.Members) {
        std::u16string name = Utf8ToUtf16(std::string(m.Name));
        // GetIDsOfNames takes an array of non-const wide-string pointers, hence the cast; name
        // must stay alive until the call returns.
        LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
        DISPID id = 0;
        ASSERT_EQ(server->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << m.Name;
        EXPECT_EQ(id, m.DispID) << m.Name;
    }
    // The interface itself, in slot order, answers too.
    ComPtr<IPghImpExpMgrServer> typed = server.Query<IPghImpExpMgrServer>();
    ASSERT_TRUE(typed);
    VARIANT_BOOL shown = VARIANT_TRUE;
    // Through the typed interface, an export without a resource succeeds but reports
    // VARIANT_FALSE, which matches the late-bound cases in the next test.
    EXPECT_EQ(typed->ShowExportDialog(nullptr, &shown), S_OK);
    EXPECT_EQ(shown, VARIANT_FALSE);
}

TEST_F(ImpExpServerTest, TheWizardCallsWithoutAResourceShowNothingTheMailDialogShowsAlways) {
    ComPtr<IDispatch> server = CreateAutomationObject(kPghImpExpMgrProgId);
    struct Case {
        const char* method;
        bool shown;
    } cases[] = {
        {"ShowImportDialog", false}, {"ShowExportDialog", false}, {"ShowEmailArticleDialog", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        bool shown = false;
        QString title;
        // OnNextModal arms a handler for the next modal window; it records that window's title,
        // closes it so the call can return, and sets shown when it ran.
        testing::OnNextModal(
            [&title](QWidget& w) {
                title = w.windowTitle();
                w.close();
            },
            &shown);
        // Each method is called late-bound with one empty Variant as its resource; a nonzero
        // result means a dialog was shown. The two wizard calls must return zero without opening
        // anything.
        EXPECT_EQ(InvokeByName(server.Get(), c.method, {Variant()}).ToInt() != 0, c.shown);
        // processEvents lets any pending modal handling finish before shown is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, c.shown);
        if (c.shown) {
            EXPECT_EQ(title, "通过Email发送文章");
        }
    }
}

// With a resource the two wizard calls open the import/export wizard in their mode: the
// import opens on the file page with the category's address, the export on its menu page.
TEST_F(ImpExpServerTest, TheWizardCallsOpenTheWizardInTheirMode) {
    // Opening a library needs the data provider module registered, in addition to this module.
    ASSERT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK);
    testing::TempDir dir;
    testing::CaptureLibrary work(dir.path());
    ComPtr<IPghLibrary> library = work.Open();
    TPghResPtr news = library->GetResByID(kResTypeCategory, work.NewsID());
    ASSERT_TRUE(news);
    ComPtr<IDispatch> server = CreateAutomationObject(kPghImpExpMgrProgId);
    struct Case {
        const char* method;
        const char* title;
        const char* shown_box;  // a control of the page the wizard opens on
    } cases[] = {
        {"ShowImportDialog", "Pagehoard资料导入向导", "ImportCategoryEdit"},
        {"ShowExportDialog", "Pagehoard资料导出向导", "ResourceEdit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        bool shown = false;
        QString caption, title, box;
        testing::OnNextModal(
            [&](QWidget& w) {
                caption = w.windowTitle();
                // The title comes from the wizard's title panel, and box is filled only when the
                // named edit is visible on the page shown. An edit on a hidden page leaves box
                // empty, which fails the check below.
                if (auto* panel = w.findChild<TVelmTitlePanel*>("TitlePanel")) title = panel->Title();
                if (auto* edit = w.findChild<QLineEdit*>(c.shown_box); edit && edit->isVisibleTo(&w))
                    box = edit->text();
                w.close();
            },
            &shown);
        // The Variant releases punkVal when it is destroyed, so AddRef gives it its own reference
        // and leaves news holding its own.
        Variant resource;  // holds a reference of its own, released with it
        resource.vt = VT_UNKNOWN;
        resource.punkVal = news.Get();
        news->AddRef();
        InvokeByName(server.Get(), c.method, {resource});
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown);
        EXPECT_EQ(caption, "导入/导出");
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_FALSE(box.isEmpty());
    }
}

TEST_F(ImpExpServerTest, AFailureInsideACallReachesTheCallerWithItsMessage) {
    ComPtr<IDispatch> server = CreateAutomationObject(kPghImpExpMgrProgId);
    ComPtr<testing::FakeHtmlDocument> doc = MakeComObject<testing::FakeHtmlDocument>();
    // An unreadable document makes ShowImportArticleDialog fail inside the server; the failure
    // must reach the caller as a ComError whose HRESULT is a failure and whose text carries the
    // inner message.
    doc->Unreadable = true;
    try {
        InvokeByName(
            server.Get(), "ShowImportArticleDialog",
            {Variant::Unknown(doc.Get()), Variant(false), Variant(""), Variant(""), Variant("")});
        ADD_FAILURE() << "the call did not fail";
    } catch (const ComError& e) {
        EXPECT_TRUE(FAILED(e.hr()));
        EXPECT_NE(std::string(e.what()).find("the page went away"), std::string::npos) << e.what();
    }
    // Clearing the thread's error object keeps this failure's message from being seen by later
    // calls in the same thread.
    SetErrorInfo(0, nullptr);
}

TEST_F(ImpExpServerTest, TheModuleCarriesBothScriptsByteForByte) {
    void* module = dlopen(PGH_IMPEXP_MODULE, RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    // The module handle is found from the address of its exported DllGetClassObject, and its
    // embedded resources are then searched through that handle.
    const HINSTANCE instance = ModuleOfAddress(dlsym(module, "DllGetClassObject"));
    struct Script {
        const char* name;
        const char* file;
        const char* range;
    } scripts[] = {{"GETALL", "impexp/scripts/get_all.html", ", 0, "},
                   {"GETSEL", "impexp/scripts/get_sel.html", ", 1, "}};
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        const std::string expected = testing::ReadFile(testing::SourceDir() + "/" + s.file);
        std::optional<std::string_view> carried = FindResourceData(instance, s.name, "HTML");
        ASSERT_TRUE(carried);
        // The embedded HTML resource must equal the source file byte for byte. The checks below
        // then confirm that the source creates the server by its ProgID and carries the message
        // shown when it cannot.
        EXPECT_EQ(std::string(*carried), expected);
        EXPECT_NE(expected.find("CreateObject(\"PghImpExpMgr.PghImpExpMgrServer\")"),
                  std::string::npos);
        EXPECT_NE(expected.find("您还没有安装Pagehoard!"), std::string::npos);
        EXPECT_NE(expected.find("external.menuArguments.document" + std::string(s.range)),
                  std::string::npos);
    }
    // dlclose balances the dlopen above.
    dlclose(module);
}

}  // namespace
}  // namespace pgh
