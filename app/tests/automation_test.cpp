// The window as other programs reach it: commands over the session bus from another process, a
// second start handing over its argument, and a registered panel plug-in.
#include <sys/wait.h>

#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "app/app_automation.h"
#include "app/plugin_host.h"
#include "app/tests/app_fixture.h"
#include "platform/combus/bus_transport.h"
#include "platform/testing/test_bus.h"
#include "runtime/views/res_mgr_list_view.h"

namespace pgh::testing {
namespace {

// Fixture with a library holding one category and one article, its own session bus, and helpers
// that publish the window's automation object and run other programs against it.
class AutomationTest : public AppTest {
  protected:
    void SetUp() override {
        OpenWork();
        category_ = AddCategory(root_.Get(), u"资料");
        AddArticle(category_.Get(), u"第一篇", u"<p>one</p>");
    }
    void TearDown() override {
        // Released before the base tear-down destroys the window and the model.
        category_ = nullptr;
        AppTest::TearDown();
    }
    // Runs a program to its end while this process keeps answering the bus; its exit status,
    // -1 when it did not end in time.
    int Run(const std::vector<std::string>& args) {
        const pid_t pid = SpawnProgram(args);
        if (pid <= 0) return -1;
        int status = 0;
        // WNOHANG returns at once, so the wait never blocks the thread that answers the child's
        // bus calls; the child gets 30000 ms.
        const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000);
        if (!ended) {
            // A child that ran over its time is killed and then reaped, so no zombie is left
            // behind.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        // A child ended by a signal counts as -1, the same as one that timed out.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Publishes the window's automation object on a private bus, as the program does.
    void Publish() {
        // The private bus must already be running before anything is published on it.
        ASSERT_FALSE(bus_.address().empty());
        combus::InstallBusTransport();
        EnsurePagehoardAppRegistered(PGH_APP_PROGRAM);
        automation_ = MakeComObject<TPghAppAutomation>();
        TPghMainForm* form = &Form();
        // Each command is passed to the window's InvokeCmd; the form is captured by pointer, so
        // the handler must be cleared before the window goes.
        automation_->SetHandler([form](std::int32_t from, std::int32_t to, std::u16string_view cmd,
                                       const std::vector<Variant>& params) {
            return form->InvokeCmd(from, to, cmd, params);
        });
        // The instance must be acquired before publishing can succeed.
        ASSERT_TRUE(instance_->Acquire());
        ASSERT_EQ(instance_->Publish(automation_.Get()), S_OK);
    }
    void Unpublish() {
        // Undoes Publish in reverse order: the instance goes first, then the handler and the
        // transport.
        instance_.reset();
        if (automation_) automation_->SetHandler(nullptr);
        automation_ = nullptr;
        combus::UninstallBusTransport();
    }
    std::vector<std::string> ListNames() {
        std::vector<std::string> names;
        for (int i = 0; i < Form().ContentsList()->RowCount(); ++i)
            names.push_back(Form().ContentsList()->RowTexts(i).value(0).toStdString());
        return names;
    }

    TestBus bus_;
    // Declared after bus_ and before instance_; members are built in declaration order, so the
    // variable holds a live address before instance_ is made.
    ScopedEnv bus_env_{"DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str()};
    std::unique_ptr<TPghAppInstance> instance_ = std::make_unique<TPghAppInstance>();
    ComPtr<TPghAppAutomation> automation_;
    TPghResPtr category_;
};

TEST_F(AutomationTest, CommandsOfAnotherProgramReachTheWindow) {
    // The category is shown before publishing, so the list starts from the stored state.
    ASSERT_TRUE(Form().OpenLibraryFile(path_));
    Form().ShowResource(
        Form().CurrentLibrary()->GetResByID(kResTypeCategory, category_->GetID()).Get());
    Publish();
    EXPECT_EQ(ListNames(), std::vector<std::string>{"第一篇"});

    // Another writer adds an article and renames one; the notices bring the views along.
    TPghResPtr added = AddArticle(category_.Get(), u"外来", u"<p>x</p>");
    // The article was written through the test's own handle, so the window does not see it until
    // the notice arrives.
    EXPECT_EQ(ListNames(), std::vector<std::string>{"第一篇"}) << "not seen before the notice";
    // The arguments follow app_client's order: parent type, parent id, type, id; exit status 0
    // means a running window answered.
    EXPECT_EQ(Run({PGH_APP_CLIENT, "added", "1", std::to_string(category_->GetID()), "0",
                   std::to_string(added->GetID())}),
              0);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"第一篇", "外来"}));
    added->SetName(u"外来改名");
    // The rename is already stored, and only the "updated" notice makes the list show it.
    EXPECT_EQ(Run({PGH_APP_CLIENT, "updated", "0", std::to_string(added->GetID())}), 0);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"第一篇", "外来改名"}));

    // Showing and hiding the window.
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Run({PGH_APP_CLIENT, "show", "1"}), 0);
    EXPECT_TRUE(Form().isVisible());
    // The window's own query agrees with what the other process just set.
    EXPECT_TRUE(Form().InvokeCmd(22, 11, u"GetShowUI", {}).ToBool());
    EXPECT_EQ(Run({PGH_APP_CLIENT, "show", "0"}), 0);
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(Form().InvokeCmd(22, 11, u"GetShowUI", {}).ToBool());
    added = nullptr;
    Unpublish();
    // Once unpublished, the client finds no running window and exits with 1.
    EXPECT_EQ(Run({PGH_APP_CLIENT, "show", "1"}), 1) << "no running instance";
}

TEST_F(AutomationTest, SecondStartHandsItsArgumentToTheFirst) {
    // The fixture drops its handles, so the window starts without a library and the file is held
    // by the window alone once opened.
    root_ = nullptr;
    library_ = nullptr;
    Publish();
    EXPECT_FALSE(Form().CurrentLibrary());
    // A second start that exits with 0, together with the library now open in this window, shows
    // that the argument was handed over.
    EXPECT_EQ(Run({PGH_APP_PROGRAM, path_}), 0);
    ASSERT_TRUE(Form().CurrentLibrary());
    EXPECT_EQ(Form().CurrentLibrary()->GetName(), u"Work");
    EXPECT_TRUE(Form().isVisible()) << "brought forward";
    Unpublish();
}

TEST_F(AutomationTest, PanelPluginIsDockedToldWhatIsCurrentAndShowsWhatItAsksFor) {
    root_ = nullptr;
    library_ = nullptr;
    // Registered before the window is made, so the plug-in host finds it when plug-ins are loaded.
    ASSERT_EQ(RegisterModule(PGH_TEST_PANEL_PLUGIN), S_OK);
    TPghMainForm& form = Form(/*with_plugins=*/true);
    ASSERT_EQ(form.Plugins().Plugins().size(), 1u);
    const TPghHostedPlugin& plugin = form.Plugins().Plugins().front();
    EXPECT_EQ(plugin.Caption, u"测试面板");
    EXPECT_EQ(plugin.ServerID, 31);
    ASSERT_TRUE(plugin.Dock);
    // The dock holds the plug-in's own form as its widget.
    EXPECT_EQ(plugin.Dock->widget(), plugin.Form.data());
    QWidget* panel = form.findChild<QWidget*>("TestPanelForm");
    ASSERT_TRUE(panel);
    // The test panel records every call it receives in its "log" property.
    auto log = [panel] { return panel->property("log").toStringList(); };

    ASSERT_TRUE(form.OpenLibraryFile(path_));
    ASSERT_FALSE(log().isEmpty());
    // Only the start of the entry is compared; the whole entry is printed if the check fails.
    EXPECT_TRUE(log().last().startsWith("SetCurrentLib 0 6:")) << log().last().toStdString();
    ComPtr<IPghLibrary> lib = form.CurrentLibrary();
    TPghResPtr cat = lib->GetResByID(kResTypeCategory, category_->GetID());
    TPghResPtr article = cat->GetSubResourceByName(kResTypeArticle, u"第一篇");
    form.ShowResource(article.Get());
    EXPECT_EQ(log().last(), QStringLiteral("SetCurrentRes 0 0:%1").arg(article->GetID()));
    form.ShowResource(cat.Get());
    EXPECT_EQ(log().last(), QStringLiteral("SetCurrentRes 0 1:%1").arg(cat->GetID()));

    // The plug-in asks for the article it was told about last.
    panel->findChild<QPushButton*>("TestPanelShow")->click();
    ASSERT_TRUE(form.CurrentResource());
    EXPECT_EQ(form.CurrentResource()->GetID(), article->GetID());
    EXPECT_EQ(form.CurrentResource()->GetResType(), kResTypeArticle);

    // Shown and hidden.
    form.show();
    // The dock only becomes visible once the window itself is shown.
    ASSERT_TRUE(WaitFor([&] { return plugin.Dock->isVisible(); }, 2000));
    const int before = int(log().size());
    plugin.Dock->hide();
    plugin.Dock->show();
    // Hiding and then showing the dock must add three entries, checked below in order.
    ASSERT_TRUE(WaitFor([&] { return log().size() >= before + 3; }, 2000));
    EXPECT_EQ(log().mid(before, 3),
              (QStringList{"CanSwitchOff 31", "CanSwitchOn 31", "SwitchPage 31"}));
    article = nullptr;
    cat = nullptr;
    lib = nullptr;
    // All references from the test and the window are dropped before the module is unregistered.
    form_.reset();
    EXPECT_EQ(UnregisterModule(PGH_TEST_PANEL_PLUGIN), S_OK);
}

// The bookmark plug-in, registered by its own module as any installed plug-in is: docked,
// switched on when shown, adding a bookmark of what the window shows and showing it again.
TEST_F(AutomationTest, BookmarkPluginIsLoadedFromItsRegistrationAndShowsItsBookmarks) {
    root_ = nullptr;
    library_ = nullptr;
    // The bookmark module is registered the same way an installed plug-in is.
    ASSERT_EQ(RegisterModule(PGH_BOOKMARK_MODULE), S_OK);
    TPghMainForm& form = Form(/*with_plugins=*/true);
    ASSERT_EQ(form.Plugins().Plugins().size(), 1u);
    const TPghHostedPlugin& plugin = form.Plugins().Plugins().front();
    EXPECT_EQ(plugin.Caption, u"BookMark");
    EXPECT_EQ(plugin.ServerID, 14);
    QWidget* panel = form.findChild<QWidget*>("Form_Bookmark");
    ASSERT_TRUE(panel);
    auto* add = panel->findChild<QPushButton*>("Btn_BookMarkAdd");
    auto* show = panel->findChild<QPushButton*>("Btn_BookMarkShow");
    auto* list = panel->findChild<QTreeWidget*>("ListView_BookMark");
    ASSERT_TRUE(add && show && list);

    ASSERT_TRUE(form.OpenLibraryFile(path_));
    form.show();
    ASSERT_TRUE(WaitFor([&] { return plugin.Dock->isVisible(); }, 2000));
    ComPtr<IPghLibrary> lib = form.CurrentLibrary();
    TPghResPtr cat = lib->GetResByID(kResTypeCategory, category_->GetID());
    TPghResPtr article = cat->GetSubResourceByName(kResTypeArticle, u"第一篇");
    form.ShowResource(article.Get());
    // Switched on when shown; the user names the bookmark of what the window shows.
    panel->findChild<QLineEdit*>("Edit_BookMarkName")->setText("第一篇的书签");
    // Waited for, because the Add button is only enabled once the plug-in has been switched on.
    ASSERT_TRUE(WaitFor([&] { return add->isEnabled(); }, 2000));
    add->click();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("第一篇的书签"));

    // The category is shown first, so the bookmark visibly brings the article back.
    form.ShowResource(cat.Get());
    list->setCurrentItem(list->topLevelItem(0));
    show->click();
    ASSERT_TRUE(form.CurrentResource());
    EXPECT_EQ(form.CurrentResource()->GetResType(), kResTypeArticle);
    EXPECT_EQ(form.CurrentResource()->GetID(), article->GetID());
    article = nullptr;
    cat = nullptr;
    lib = nullptr;
    form_.reset();
    // Unregistered only after the window and every reference from the test are gone.
    EXPECT_EQ(UnregisterModule(PGH_BOOKMARK_MODULE), S_OK);
}

}  // namespace
}  // namespace pgh::testing
