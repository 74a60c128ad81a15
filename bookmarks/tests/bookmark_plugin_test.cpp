// The bookmark plug-in driven as the desktop application drives it: registered from its
// module, found under "Panels" in the settings tree, created by class identifier, its form
// taken with GetAppForm and fed the host's commands, offscreen, on real library files.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include "platform/com/dispatch.h"
#include "platform/registry/registry.h"
#include "runtime/model/pgh_form.h"
#include "runtime/services/settings_tree.h"
#include "runtime/tests/fixtures/wait_for.h"
#include "runtime/tests/model/model_fixture.h"
#include "runtime/widgets/message_form.h"
#include "runtime/widgets/plugins.h"

namespace pgh::testing {
namespace {

// The registration key that RegisterBookMarkPlugin writes; its last segment is
// CLASS_PghBookMarkMgrServer.
constexpr const char* kPluginKey =
    "Software\\Velmsoft\\Pagehoard\\2.0\\Panels\\{B7D04E1A-3C52-4F8E-9A61-52E0C4B8A914}";

// One call the plug-in made to the host.
struct HostCall {
    std::int32_t page, from, to;
    std::u16string cmd;
    std::string res;  // Describe() of Param1
};

class PluginHostTest : public ModelTest {
  protected:
    static void SetUpTestSuite() {
        ModelTest::SetUpTestSuite();
        // Registered once per suite, so each test finds exactly one panel; the unregistering test
        // registers again before it ends.
        ASSERT_EQ(RegisterModule(PGH_BOOKMARK_MODULE), S_OK);
    }

    void SetUp() override {
        OpenWork();
        // A fake host that exposes only InvokeCmd by name; it lacks IPghForm, so the form must
        // reach it late-bound, and every call is recorded in calls_.
        notify_host_ = MakeAutomationObject({
            {"InvokeCmd", kDispInvokeCmd,
             [this](DispArgs& a) {
                 // Argument 4 is Param1; only a non-null VT_UNKNOWN is resolved to a resource,
                 // otherwise Describe gets null.
                 Variant p1 = a.Value(4);
                 TPghResPtr res;
                 if (p1.vt == VT_UNKNOWN && p1.punkVal)
                     p1.punkVal->QueryInterface(IPghBaseResource::kIid,
                                                res.ReleaseAndGetVoidAddress());
                 calls_.push_back({a.Int(0), a.Int(1), a.Int(2), a.Wide(3), Describe(res.Get())});
                 return Variant(std::int32_t{0});
             }},
        });
    }
    void TearDown() override {
        // Both references are dropped before the base teardown runs; releasing plugin_ frees the
        // automation object and, with it, the form.
        form_ = nullptr;
        plugin_ = nullptr;
        ModelTest::TearDown();
    }

    // What the host does at start: enumerate "Panels", create, take the form.
    void LoadPlugin() {
        std::vector<TPghServerInfo> panels;
        // Mirrors the host's start-up: enumerate Panels, take the Server variant and call
        // GetAppForm by name with the fake host.
        GetAllServerWindow(nppPanels, panels);
        ASSERT_EQ(panels.size(), 1u);
        ASSERT_EQ(panels[0].Server.vt, VT_DISPATCH);
        plugin_ = panels[0].Server.pdispVal;
        Variant form =
            InvokeByName(plugin_.Get(), "GetAppForm", {Variant::Dispatch(notify_host_.Get())});
        ASSERT_EQ(form.vt, VT_UNKNOWN);
        ASSERT_EQ(form.punkVal->QueryInterface(IPghForm::kIid, form_.ReleaseAndGetVoidAddress()),
                  S_OK);
        ASSERT_EQ(form_->GetForm(&widget_), S_OK);
        widget_->show();
    }
    // Builds the ten positional arguments that the dispatch InvokeCmd expects: page 0, from, to,
    // command, Param1 and five zeros.
    Variant Send(std::int32_t from, std::int32_t to, const char16_t* cmd,
                 const Variant& param1 = Variant(std::int32_t{0})) {
        const Variant zero(std::int32_t{0});
        return InvokeByName(
            plugin_.Get(), "InvokeCmd",
            {zero, Variant(from), Variant(to), Variant(cmd), param1, zero, zero, zero, zero, zero});
    }
    static Variant Res(IUnknown* res) { return Variant::Unknown(res); }
    // Controls are found by object name, so renaming a widget or action breaks these lookups.
    QAction* Act(const char* name) { return widget_->findChild<QAction*>(name); }
    QLineEdit* NameField() { return widget_->findChild<QLineEdit*>("Edit_BookMarkName"); }
    QTreeWidget* List() { return widget_->findChild<QTreeWidget*>("ListView_BookMark"); }
    std::vector<std::u16string> ListNames() {
        std::vector<std::u16string> names;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            names.push_back(List()->topLevelItem(i)->text(0).toStdU16String());
        return names;
    }
    // The bookmark names as a second opening of the file sees them through the object model.
    std::vector<std::u16string> StoredNames() {
        // Reopens the file, so the check covers what was saved rather than what the list shows.
        ComPtr<IPghLibrary> again = Open(path_);
        ComPtr<IPghBookmark> marks = again->GetBookMark();
        std::vector<std::u16string> names;
        for (std::int32_t i = 0; i < marks->GetResCount(); ++i)
            names.push_back(marks->GetResName(marks->GetBookMarkIDByIndex(i)));
        return names;
    }
    // Answers the next modal message box with `button`; returns its text through `text`.
    static void AnswerNextBox(TPghMsgDlgBtn button, QString* text, QString* caption) {
        // The trigger blocks inside the modal box's event loop, and this zero-delay timer fires
        // within that loop. A failed ASSERT here only leaves the lambda.
        QTimer::singleShot(0, [=] {
            auto* box = dynamic_cast<TMessageForm*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            *text = box->GetFormText();
            *caption = box->windowTitle();
            box->Button(button)->click();
        });
    }

    // Members initialize in declaration order: the offscreen platform is set before app_ is built,
    // and argc_ and argv_ precede app_ and outlive it, as QApplication requires.
    ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    char arg0_[8] = "test";
    char* argv_[2] = {arg0_, nullptr};
    QApplication app_{argc_, argv_};
    ComPtr<IDispatch> notify_host_;
    std::vector<HostCall> calls_;
    ComPtr<IDispatch> plugin_;
    ComPtr<IPghForm> form_;
    QWidget* widget_ = nullptr;
};

TEST_F(PluginHostTest, RegistersUnderPanelsAnswersTheContractAndUnregisters) {
    using namespace registry;
    // These are the values RegisterBookMarkPlugin writes.
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kPluginKey, ""), "BookMark");
    EXPECT_EQ(GetString(HKEY_LOCAL_MACHINE, kPluginKey, "Description"), "Pagehoard BookMark");
    EXPECT_EQ(GetDWord(HKEY_LOCAL_MACHINE, kPluginKey, "DockPos"), 0u);
    EXPECT_EQ(GetDWord(HKEY_LOCAL_MACHINE, kPluginKey, "LoadOrder"), 3u);
    EXPECT_NE(GetDWord(HKEY_LOCAL_MACHINE, kPluginKey, "Enabled"), 0u);

    std::vector<TPghServerInfo> panels;
    GetAllServerWindow(nppPanels, panels);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].Caption, u"BookMark");
    EXPECT_EQ(panels[0].ServerID, 14);
    // PageCount is 1, so only the first of the three page-name slots is filled.
    EXPECT_EQ(panels[0].PageNames, (std::array<std::u16string, 3>{u"书签", u"", u""}));
    IDispatch* server = panels[0].Server.pdispVal;
    EXPECT_EQ(GetPropertyByName(server, "OptionCount").ToInt(), 1);
    // Index 7 is accepted because ServerName ignores its index.
    EXPECT_EQ(InvokeByName(server, "ServerName", {Variant(std::int32_t{7})}).ToWide(), u"书签");
    EXPECT_TRUE(InvokeByName(server, "GetOptionForm", {Variant(std::int32_t{0})}).IsEmpty());

    LoadPlugin();
    EXPECT_EQ(widget_->windowTitle(), "Bookmark");
    EXPECT_EQ(widget_->size(), QSize(330, 479));
    QAction* item = nullptr;
    ASSERT_EQ(form_->GetMenuItem(0, &item), S_OK);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "书签");
    EXPECT_EQ(item->property("Tag").toInt(), 2);
    ASSERT_NE(item->menu(), nullptr);
    EXPECT_EQ(item->menu()->actions().size(), 6);  // four actions, a separator, "已存在书签"
    ASSERT_EQ(form_->GetMenuItem(1, &item), S_OK);
    // Only index 0 has a menu item; index 1 still succeeds, with null.
    EXPECT_EQ(item, nullptr);

    // Freeing the automation object frees its form.
    QPointer<QWidget> watched = widget_;
    // panels holds a reference to the server through its Server variant, so it is cleared before
    // the last references are dropped.
    panels.clear();
    form_ = nullptr;
    plugin_ = nullptr;
    EXPECT_TRUE(watched.isNull());

    ASSERT_EQ(UnregisterModule(PGH_BOOKMARK_MODULE), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kPluginKey));
    // Unregistering removes the plug-in's own key but leaves Panels itself.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kPghRootKey) + "\\Panels"));
    GetAllServerWindow(nppPanels, panels);
    EXPECT_TRUE(panels.empty());
    ASSERT_EQ(RegisterModule(PGH_BOOKMARK_MODULE), S_OK);
}

// The table below shows that SwitchPage is taken only when addressed to 14, CanSwitchOn when
// addressed to 14 or 0, nothing from 14 itself, and only exact, case-sensitive command names.
// Accepted commands answer VT_BOOL true; ignored ones answer VT_I4 0.
TEST_F(PluginHostTest, CommandsAreTakenOnlyFromOthersAndForThisServer) {
    LoadPlugin();
    // Switched on, the Add action follows the (non-empty) name field; switched off it stays
    // disabled.
    NameField()->setText("x");
    // The form starts switched off, so text in the name field does not enable Add.
    EXPECT_FALSE(Act("Act_BookmarkAdd")->isEnabled());
    struct Case {
        std::int32_t from, to;
        const char16_t* cmd;
        bool switched_on;
    } cases[] = {
        {15, 14, u"SwitchPage", true},  {15, 0, u"SwitchPage", false},
        {15, -1, u"SwitchPage", false}, {0, 0, u"CanSwitchOn", true},
        {15, 14, u"CanSwitchOn", true}, {14, 14, u"CanSwitchOn", false},
        {14, 0, u"SwitchPage", false},  {0, 15, u"CanSwitchOn", false},
        {0, 14, u"canswitchon", false}, {0, 14, u"CanSwitchOn ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.cmd).toStdString() + " " + std::to_string(c.from) +
                     "->" + std::to_string(c.to));
        // Each round first switches the form off from the host, so every case starts in the same
        // state.
        ASSERT_TRUE(Send(15, 14, u"CanSwitchOff").ToBool());
        ASSERT_FALSE(Act("Act_BookmarkAdd")->isEnabled());
        const Variant result = Send(c.from, c.to, c.cmd);
        EXPECT_EQ(Act("Act_BookmarkAdd")->isEnabled(), c.switched_on);
        if (c.switched_on)
            EXPECT_EQ(result.vt, VT_BOOL);
        else
            EXPECT_EQ(result.vt, VT_I4);
        EXPECT_EQ(result.ToBool(), c.switched_on);
    }
    // Switched on, an empty name disables Add; the selection-bound actions wait for a row.
    Send(15, 14, u"SwitchPage");
    // No library was sent in this test, so the list is empty and no row can be selected.
    NameField()->clear();
    EXPECT_FALSE(Act("Act_BookmarkAdd")->isEnabled());
    // The Add button follows its action's enabled state.
    EXPECT_FALSE(widget_->findChild<QPushButton*>("Btn_BookMarkAdd")->isEnabled());
    NameField()->setText("y");
    EXPECT_TRUE(Act("Act_BookmarkAdd")->isEnabled());
    EXPECT_FALSE(Act("Act_BookmarkRemove")->isEnabled());
    EXPECT_FALSE(Act("Act_BookmarkLocate")->isEnabled());
    EXPECT_FALSE(Act("Act_BookmarkExisting")->isEnabled());
}

TEST_F(PluginHostTest, ShowsAddsRenamesAndRemovesTheLibrarysBookmarks) {
    // A category bookmark exists before the plug-in loads and must appear once a library is sent.
    TPghResPtr cat = AddCategory(root_.Get(), u"新闻");
    TPghResPtr page = AddArticle(cat.Get(), u"今日头条");
    library_->GetBookMark()->Add(u"类别", u"", 0, cat.Get());
    LoadPlugin();

    // Only a library changes the list; a category or a value that is no interface leaves it.
    Send(15, 14, u"SetCurrentLib", Res(library_.Get()));
    EXPECT_EQ(ListNames(), std::vector<std::u16string>{u"类别"});
    // Anything other than a library answers 0 and keeps the list.
    EXPECT_EQ(Send(15, 14, u"SetCurrentLib", Res(cat.Get())).ToInt(), 0);
    EXPECT_EQ(Send(15, 14, u"SetCurrentLib", Variant(u"Work.pgl")).ToInt(), 0);
    EXPECT_EQ(ListNames(), std::vector<std::u16string>{u"类别"});

    // Switching on fills the name field with the current resource's name; Add stores it.
    Send(15, 14, u"SetCurrentRes", Res(page.Get()));
    // A broadcast CanSwitchOn switches the form on and copies the current resource's name into the
    // field.
    EXPECT_TRUE(Send(15, 0, u"CanSwitchOn").ToBool());
    EXPECT_EQ(NameField()->text(), "今日头条");
    NameField()->setText("头条");
    // Add stores the edited field text, not the resource's name, after the existing bookmark.
    Act("Act_BookmarkAdd")->trigger();
    EXPECT_EQ(ListNames(), (std::vector<std::u16string>{u"类别", u"头条"}));
    EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"类别", u"头条"}));
    EXPECT_TRUE(Act("Act_BookmarkExisting")->isEnabled());

    // Show (and double click) sends the bookmarked resource to the host's view.
    List()->setCurrentItem(List()->topLevelItem(1));
    ASSERT_TRUE(Act("Act_BookmarkLocate")->isEnabled());
    Act("Act_BookmarkLocate")->trigger();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].page, 0);
    // Locate sends SetCurrentRes from 14 to 15 on page 0, with the bookmarked resource as Param1.
    EXPECT_EQ(calls_[0].from, 14);
    EXPECT_EQ(calls_[0].to, 15);
    EXPECT_EQ(calls_[0].cmd, u"SetCurrentRes");
    EXPECT_EQ(calls_[0].res, Describe(page.Get()));

    // Rename edits the row's caption in place and stores the accepted text.
    Act("Act_BookmarkRename")->trigger();
    // The in-place editor is a QLineEdit child of the list's viewport.
    auto* editor = List()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("改名");
    QTest::keyClick(editor, Qt::Key_Return);  // commits on the next turn of the event loop
    // The commit is deferred, so the loop waits up to 2000 ms for the caption to change.
    WaitFor([&] { return List()->topLevelItem(1)->text(0) == "改名"; }, 2000);
    EXPECT_EQ(ListNames(), (std::vector<std::u16string>{u"类别", u"改名"}));
    EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"类别", u"改名"}));

    // Remove deletes the selected bookmark only.
    List()->setCurrentItem(List()->topLevelItem(0));
    Act("Act_BookmarkRemove")->trigger();
    EXPECT_EQ(ListNames(), std::vector<std::u16string>{u"改名"});
    EXPECT_EQ(StoredNames(), std::vector<std::u16string>{u"改名"});
}

// However narrow the host docks it, the panel keeps its bottom buttons whole and apart.
TEST_F(PluginHostTest, AtItsNarrowestThePanelShowsEveryButtonWhole) {
    LoadPlugin();
    // Narrower than the default width of 330; processEvents lets the resize reach the layout.
    widget_->resize(120, 479);
    widget_->show();
    QCoreApplication::processEvents();
    // right starts at 0, so the first button must begin right of the widget's left edge.
    int right = 0;
    for (const char* name : {"Btn_BookMarkShow", "Btn_BookMarkRename", "Btn_BookMarkRemove"}) {
        auto* button = widget_->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        const QRect at(button->mapTo(widget_, QPoint(0, 0)), button->size());
        EXPECT_GT(at.left(), right) << name << " overlaps the button before it";
        EXPECT_LE(at.right(), widget_->width() - 1) << name << " is cut off";
        right = at.right();
    }
    widget_->hide();
}

TEST_F(PluginHostTest, ShowingABookmarkOfADeletedArticleOffersToRemoveIt) {
    TPghResPtr page = AddArticle(root_.Get(), u"旧文章");
    library_->GetBookMark()->Add(u"旧", u"", 0, page.Get());
    LoadPlugin();
    Send(15, 14, u"SetCurrentLib", Res(library_.Get()));
    Send(15, 14, u"SwitchPage");
    // Deleting the article through the actions leaves the bookmark pointing at a missing target;
    // the test then drops its own reference.
    ASSERT_EQ(actions_->Delete({page}, false), 1);
    page = nullptr;

    // Answering No first keeps the bookmark, so the Yes round can act on the same row.
    for (TPghMsgDlgBtn answer : {pghbNo, pghbYes}) {
        List()->setCurrentItem(List()->topLevelItem(0));
        QString text, caption;
        AnswerNextBox(answer, &text, &caption);
        Act("Act_BookmarkLocate")->trigger();
        EXPECT_EQ(caption, "确认");
        EXPECT_TRUE(text.contains("此书签指向的文章/类别不存在,是否要删除此书签?"))
            << text.toStdString();
        // In both rounds the host never receives SetCurrentRes for a dangling bookmark.
        EXPECT_TRUE(calls_.empty());
        EXPECT_EQ(StoredNames().size(), answer == pghbYes ? 0u : 1u);
        EXPECT_EQ(List()->topLevelItemCount(), answer == pghbYes ? 0 : 1);
    }
}

}  // namespace
}  // namespace pgh::testing
