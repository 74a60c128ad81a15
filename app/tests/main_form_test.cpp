// The main window driven offscreen on real library files: opening, walking, editing, recycling,
// searching, importing and exporting through the import/export manager, the window settings,
// the plug-in host and the rebuild.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>

#include "app/plugin_host.h"
#include "app/tests/app_fixture.h"
#include "runtime/browser/source_editor.h"
#include "runtime/model/library_file_check.h"
#include "runtime/services/settings_tree.h"
#include "runtime/views/lib_mgr_list_view.h"
#include "runtime/views/res_mgr_list_view.h"
#include "runtime/views/resource_tree.h"
#include "runtime/views/search_result_list_view.h"

namespace pgh::testing {
namespace {

// Fixture that drives the real main window, with helpers to read and select rows of the contents
// list and to answer modal dialogs.
class MainFormTest : public AppTest {
  protected:
    // A library "Work.pgl" with the category 资料 holding two articles; closed again, so that
    // only the window holds it.
    void MakeLibrary() {
        OpenWork();
        TPghResPtr cat = AddCategory(root_.Get(), u"资料");
        AddArticle(cat.Get(), u"第一篇", u"<p>hello world</p>");
        AddArticle(cat.Get(), u"第二篇", u"<p>other text</p>");
        root_ = nullptr;
        // The test's handles are dropped here, leaving the file closed until the window opens it.
        library_ = nullptr;
    }
    TPghResPtr Category(const char16_t* name) {
        return TPghResPtr(Form().CurrentLibrary()->GetRootCategory())
            ->GetSubResourceByName(kResTypeCategory, name);
    }
    // The names in the contents list, in order.
    std::vector<std::string> ListNames() {
        std::vector<std::string> names;
        TPghResMgrListView* list = Form().ContentsList();
        for (int i = 0; i < list->RowCount(); ++i)
            names.push_back(list->RowTexts(i).value(0).toStdString());
        return names;
    }
    void SelectRow(const std::string& name) {
        std::vector<std::string> names = ListNames();
        // Rows are found by their first column; a missing name fails the assertion and returns
        // from the helper.
        auto it = std::find(names.begin(), names.end(), name);
        ASSERT_NE(it, names.end()) << name;
        // Focus is given first, as a user's click would, before only that row is selected.
        Form().ContentsList()->setFocus();
        Form().ContentsList()->SelectOnly(int(it - names.begin()));
    }
    // Answers every modal dialog that comes up while body runs: handler gets the dialog and
    // returns true when it dealt with it; any other dialog is accepted. Returns the object
    // names of the dialogs seen. A click that opens another dialog must be queued (Click):
    // the timer does not fire again while its own handler waits in that dialog.
    static void Click(QAbstractButton* button) {
        // The button is the timer's context, so the click runs later from the event loop and is
        // dropped if the button is destroyed first.
        QTimer::singleShot(0, button, [button] { button->click(); });
    }
    std::vector<std::string> AnswerModals(const std::function<void()>& body,
                                          const std::function<bool(QWidget*)>& handler) {
        std::vector<std::string> seen;
        QTimer timer;
        QWidget* last = nullptr;
        // The timer fires inside the nested loop of whatever modal dialog the body opened.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // last keeps a dialog from being handled again on every 20 ms tick while it stays
            // open, for example while a queued click has not yet run.
            if (!modal || modal == last) return;
            last = modal;
            seen.push_back(modal->objectName().toStdString());
            if (handler(modal)) return;
            // Dialogs the handler passed over are accepted; a modal widget that is not a QDialog
            // is only recorded.
            if (auto* d = qobject_cast<QDialog*>(modal)) d->accept();
        });
        timer.start(20);
        // The body runs on this thread, so the timer only acts while it waits in a dialog's loop.
        body();
        return seen;
    }
};

TEST_F(MainFormTest, OpensALibraryWalksToAnArticleAndSavesAnEdit) {
    MakeLibrary();
    ASSERT_TRUE(Form().OpenLibraryFile(path_));
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(Form().LibraryList()->RowCount(), 1);
    // The root lists its category first, then the recycle bin.
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"资料", "回收站"}));

    Form().ShowResource(Category(u"资料").Get());
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"第一篇", "第二篇"}));
    EXPECT_TRUE(Form().Tree()->GetSelectedRes());
    SelectRow("第一篇");
    ASSERT_TRUE(Form().CurrentResource());
    EXPECT_EQ(Form().CurrentResource()->GetName(), u"第一篇");
    EXPECT_EQ(Form().SourceEditor()->text().toStdString(), "<p>hello world</p>");
    // An article shown for reading cannot be typed into, and Save stays disabled until edit mode
    // is entered.
    EXPECT_TRUE(Form().SourceEditor()->isReadOnly());
    EXPECT_FALSE(Form().Action("actSaveArticle")->isEnabled());

    Form().Action("actEditArticle")->trigger();
    EXPECT_FALSE(Form().SourceEditor()->isReadOnly());
    EXPECT_TRUE(Form().Action("actSaveArticle")->isEnabled());
    Form().SourceEditor()->setText("<p>changed</p>");
    Form().Action("actSaveArticle")->trigger();
    EXPECT_TRUE(Form().SourceEditor()->isReadOnly());

    // Stored: another reader of the file sees the edit.
    ComPtr<IPghLibrary> reader = Open(path_);
    TPghResPtr cat =
        TPghResPtr(reader->GetRootCategory())->GetSubResourceByName(kResTypeCategory, u"资料");
    EXPECT_EQ(cat->GetSubResourceByName(kResTypeArticle, u"第一篇")->GetContent().ToUtf8(),
              "<p>changed</p>");
    EXPECT_EQ(cat->GetSubResourceByName(kResTypeArticle, u"第二篇")->GetContent().ToUtf8(),
              "<p>other text</p>");
}

TEST_F(MainFormTest, LeavingAnEditedArticleAsksToSaveDiscardOrStay) {
    MakeLibrary();
    ASSERT_TRUE(Form().OpenLibraryFile(path_));
    std::vector<std::string> asked;
    // Starts with Cancel; the answer is changed further down to try each choice.
    TPghEditAnswer answer = TPghEditAnswer::kCancel;
    Form().OnAskSaveEdits = [&](const QString& title) {
        asked.push_back(title.toStdString());
        return answer;
    };
    auto stored = [&] {
        return Category(u"资料")
            ->GetSubResourceByName(kResTypeArticle, u"第一篇")
            ->GetContent()
            .ToUtf8();
    };
    auto shown = [&] { return Utf16ToUtf8(Form().CurrentResource()->GetName()); };
    Form().ShowResource(Category(u"资料").Get());
    SelectRow("第一篇");

    // Edit mode without a change ends without a question.
    ASSERT_TRUE(Form().EditArticle());
    SelectRow("第二篇");
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(Form().Editing());
    SelectRow("第一篇");
    ASSERT_TRUE(Form().EditArticle());
    Form().SourceEditor()->setText("<p>edited</p>");

    // Cancel keeps the window on the edited article: another article, a category, another
    // library, closing.
    SelectRow("第二篇");
    EXPECT_EQ(shown(), "第一篇");
    EXPECT_EQ(Utf16ToUtf8(Form().ContentsList()->GetSelectedRes()->GetName()), "第一篇");
    Form().ShowResource(TPghResPtr(Form().CurrentLibrary()->GetRootCategory()).Get());
    EXPECT_EQ(shown(), "第一篇");
    const ComPtr<IPghLibrary> first_library = Form().CurrentLibrary();
    EXPECT_FALSE(Form().NewLibraryFile(dir_.file("Other.pgl")));
    EXPECT_EQ(Form().CurrentLibrary().Get(), first_library.Get());
    EXPECT_FALSE(Form().close());
    // Four attempts produced four questions, each titled with the edited article.
    EXPECT_EQ(asked, std::vector<std::string>(4, "第一篇"));
    EXPECT_TRUE(Form().Editing());
    EXPECT_EQ(Form().SourceEditor()->text().toStdString(), "<p>edited</p>");
    // Nothing was stored while the edit was kept.
    EXPECT_EQ(stored(), "<p>hello world</p>");

    // Discard: the other article is shown, the stored one unchanged.
    answer = TPghEditAnswer::kDiscard;
    SelectRow("第二篇");
    EXPECT_EQ(shown(), "第二篇");
    EXPECT_FALSE(Form().Editing());
    EXPECT_EQ(stored(), "<p>hello world</p>");

    // Save, on closing the window.
    SelectRow("第一篇");
    // After the discard, the article shows its stored text again.
    EXPECT_EQ(Form().SourceEditor()->text().toStdString(), "<p>hello world</p>");
    ASSERT_TRUE(Form().EditArticle());
    Form().SourceEditor()->setText("<p>saved</p>");
    answer = TPghEditAnswer::kSave;
    // Closing succeeds because the answer is Save, and the edit is stored.
    EXPECT_TRUE(Form().close());
    EXPECT_EQ(stored(), "<p>saved</p>");
    EXPECT_TRUE(errors_.empty());
}

TEST_F(MainFormTest, NewResourcesRecycleAndRestoreFollowInTheViews) {
    MakeLibrary();
    ASSERT_TRUE(Form().OpenLibraryFile(path_));
    ASSERT_TRUE(Form().NewCategory(u"新类别"));
    // A new category becomes the one shown and starts empty.
    EXPECT_EQ(Form().CurrentResource()->GetName(), u"新类别") << "the new category is shown";
    EXPECT_TRUE(ListNames().empty());
    Form().ShowResource(TPghResPtr(Form().CurrentLibrary()->GetRootCategory()).Get());
    // The new category comes after the existing one and before the recycle bin.
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"资料", "新类别", "回收站"}));
    Form().ShowResource(Category(u"资料").Get());
    ASSERT_TRUE(Form().NewArticle(u"第三篇", u"<p>3</p>"));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"第一篇", "第二篇", "第三篇"}));

    SelectRow("第二篇");
    // Returns how many resources were recycled.
    EXPECT_EQ(Form().RecycleSelected(), 1);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"第一篇", "第三篇"}));
    Form().ShowResource(TPghResPtr(Form().CurrentLibrary()->GetRecycleBin()).Get());
    EXPECT_EQ(ListNames(), std::vector<std::string>{"第二篇"});

    SelectRow("第二篇");
    EXPECT_EQ(Form().RestoreSelected(), 1);
    EXPECT_TRUE(ListNames().empty());
    Form().ShowResource(Category(u"资料").Get());
    // A restored article comes back at the end of its category.
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"第一篇", "第三篇", "第二篇"}));
    EXPECT_TRUE(errors_.empty());
}

TEST_F(MainFormTest, BadLibraryFilesGiveAnErrorAndAreLeftAlone) {
    const std::string garbage = dir_.file("garbage.pgl");
    WriteFile(garbage, std::string(5000, 'x'));
    const std::string empty = dir_.file("empty.pgl");
    WriteFile(empty, "");
    // A missing file, 5000 bytes that are not a library, and an empty file each give exactly one
    // error and leave no library open.
    for (const std::string& file : {dir_.file("missing.pgl"), garbage, empty}) {
        SCOPED_TRACE(file);
        errors_.clear();
        EXPECT_FALSE(Form().OpenLibraryFile(file));
        EXPECT_EQ(errors_.size(), 1u);
        EXPECT_FALSE(Form().CurrentLibrary());
    }
    // Failing to open a file must not write to it.
    EXPECT_EQ(ReadFile(garbage), std::string(5000, 'x'));
    EXPECT_EQ(ReadFile(empty), "");
    errors_.clear();
    // An address naming a library that cannot be found gives one error.
    EXPECT_FALSE(Form().OpenArgument("pagehoard://Nowhere.pgl/Article=1/"));
    EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(MainFormTest, NewLibraryIsCreatedOpenedAndRemembered) {
    const std::string file = dir_.file("新库.pgl");
    ASSERT_TRUE(Form().NewLibraryFile(file));
    ASSERT_TRUE(Form().CurrentLibrary());
    // An empty list from the check means no problems were found.
    EXPECT_TRUE(CheckLibraryFile(file).empty());
    EXPECT_EQ(Form().RecentLibraries().front(), file);
    // Refusing the second create is the only error recorded in this test.
    EXPECT_FALSE(Form().NewLibraryFile(file)) << "an existing file is not overwritten";
    EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(MainFormTest, SearchListsMatchingArticlesAndShowsAHit) {
    MakeLibrary();
    ASSERT_TRUE(Form().OpenLibraryFile(path_));
    Form().Search(u"hello", true);
    TPghSearchResultListView* hits = Form().SearchResults();
    ASSERT_EQ(hits->RowCount(), 1);
    hits->SelectOnly(0);
    // The signal is emitted directly, as activating the row would emit it.
    emit hits->itemActivated(hits->topLevelItem(0), 0);
    ASSERT_TRUE(Form().CurrentResource());
    EXPECT_EQ(Form().CurrentResource()->GetName(), u"第一篇");
    Form().Search(u"第二", false);
    EXPECT_EQ(hits->RowCount(), 1);
}

TEST_F(MainFormTest, ImportAndExportGoThroughTheManagersWizard) {
    MakeLibrary();
    ASSERT_TRUE(Form().OpenLibraryFile(path_));
    Form().ShowResource(Category(u"资料").Get());
    const std::string page = dir_.file("page.html");
    WriteFile(page, "<html><body><p>imported</p></body></html>");

    // The handler fills in the file and title and queues Next, because Next leads into the import
    // and waits there.
    auto seen = AnswerModals(
        [&] { Form().Action("actImport")->trigger(); },
        [&](QWidget* w) {
            if (w->objectName() != "Form_ImportExport") return false;
            w->findChild<QLineEdit*>("ImportFileEdit")->setText(QString::fromStdString(page));
            w->findChild<QLineEdit*>("ImportTitleEdit")->setText("导入页");
            Click(w->findChild<QPushButton*>("NextButton"));
            return true;
        });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "Form_ImportExport");
    // The imported page is added at the end of the shown category.
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"第一篇", "第二篇", "导入页"}));

    SelectRow("第一篇");
    const std::string out = dir_.file("out.txt");
    seen = AnswerModals([&] { Form().Action("actExport")->trigger(); },
                        [&](QWidget* w) {
                            if (w->objectName() != "Form_ImportExport") return false;
                            auto* next = w->findChild<QPushButton*>("NextButton");
                            // This first Next only changes the page, so it is clicked directly;
                            // the second one starts the export and is queued.
                            next->click();  // the text page
                            w->findChild<QWidget*>("TextPage")
                                ->findChild<QLineEdit*>("FileNameEdit")
                                ->setText(QString::fromStdString(out));
                            Click(next);
                            return true;
                        });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "Form_ImportExport");
    // The exported text contains the selected article's content.
    EXPECT_NE(ReadFile(out).find("hello world"), std::string::npos);
}

TEST_F(MainFormTest, EbookOpensTheExportWizardOnTheEbookChoice) {
    MakeLibrary();
    ASSERT_TRUE(Form().OpenLibraryFile(path_));
    Form().ShowResource(Category(u"资料").Get());
    // The plain export opens on the folder, the e-book on the e-book, and the plain export after
    // it on the folder again.
    std::vector<std::string> checked;
    // Records which choice is checked and which page follows Next, then rejects the dialog so
    // nothing is exported.
    auto note_choice = [&](QWidget* w) {
        if (w->objectName() != "Form_ImportExport") return false;
        for (const char* name : {"CategoryChoice_0", "CategoryChoice_1"})
            if (w->findChild<QAbstractButton*>(name)->isChecked()) checked.push_back(name);
        w->findChild<QPushButton*>("NextButton")->click();
        for (const char* page : {"FolderPage", "ChmPage"})
            if (w->findChild<QWidget*>(page)->isVisibleTo(w)) checked.push_back(page);
        qobject_cast<QDialog*>(w)->reject();
        return true;
    };
    AnswerModals([&] { Form().Action("actExport")->trigger(); }, note_choice);
    AnswerModals([&] { Form().Action("actEBook")->trigger(); }, note_choice);
    AnswerModals([&] { Form().Action("actExport")->trigger(); }, note_choice);
    // The e-book choice lasts for its own run only; the plain export afterwards is back on the
    // folder.
    EXPECT_EQ(checked,
              (std::vector<std::string>{"CategoryChoice_0", "FolderPage", "CategoryChoice_1",
                                        "ChmPage", "CategoryChoice_0", "FolderPage"}));
}

TEST_F(MainFormTest, PropertiesOfTheSelectedArticleAreEditedInTheDialog) {
    MakeLibrary();
    ASSERT_TRUE(Form().OpenLibraryFile(path_));
    Form().ShowResource(Category(u"资料").Get());
    SelectRow("第二篇");
    // The address is read before the dialog opens, to compare it with what the dialog shows.
    const std::u16string url = Form().CurrentResource()->GetVisitUrl();
    std::string address;
    auto seen = AnswerModals([&] { Form().Action("actProperties")->trigger(); },
                             [&](QWidget* w) {
                                 if (w->objectName() != "PropertyDialog") return false;
                                 address =
                                     w->findChild<QLineEdit*>("AddressEdit")->text().toStdString();
                                 w->findChild<QLineEdit*>("NameEdit")->setText("第二篇 (改)");
                                 w->findChild<QPlainTextEdit*>("CommentEdit")->setPlainText("备注");
                                 w->findChild<QPushButton*>("OkButton")->click();
                                 return true;
                             });
    EXPECT_EQ(seen, std::vector<std::string>{"PropertyDialog"});
    EXPECT_EQ(address, Utf16ToUtf8(url));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"第一篇", "第二篇 (改)"}))
        << "the list follows the rename";
    // The window is destroyed first, so the file is read afresh by a reader of its own.
    form_.reset();
    ComPtr<IPghLibrary> reader = Open(path_);
    TPghResPtr renamed = TPghResPtr(reader->GetRootCategory())
                             ->GetSubResourceByName(kResTypeCategory, u"资料")
                             ->GetSubResourceByName(kResTypeArticle, u"第二篇 (改)");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->GetComment(), u"备注");
}

TEST_F(MainFormTest, WindowSettingsAndTheLastLibrariesSurviveARestart) {
    MakeLibrary();
    ASSERT_TRUE(Form().OpenLibraryFile(path_));
    QSplitter* split = Form().findChild<QSplitter*>("MainSplitter");
    Form().resize(1000, 700);
    split->setSizes({123, 877});
    // The sizes are read back, because the splitter may adjust the values it was given.
    const QList<int> sizes = split->sizes();
    Form().findChild<QDockWidget*>("BookmarksDock")->hide();
    Form().SaveWindowSettings();
    // The next call to Form() makes a new window over the same settings tree.
    form_.reset();

    TPghMainForm& again = Form();
    again.RestoreWindowSettings();
    // The left side keeps its width (the right side takes what the window has).
    EXPECT_EQ(again.findChild<QSplitter*>("MainSplitter")->sizes().value(0), sizes.value(0));
    EXPECT_TRUE(again.findChild<QDockWidget*>("BookmarksDock")->isHidden());
    EXPECT_EQ(again.RecentLibraries(), std::vector<std::string>{path_});
    // The last library is also stored as the current one in the general settings.
    EXPECT_EQ(
        GetPghRegistryInformation(kPghGeneralKey, "CurrentLibrary", Variant(std::u16string_view()))
            .ToUtf8(),
        path_);
}

TEST_F(MainFormTest, AddressArgumentOpensItsLibraryAtTheResource) {
    MakeLibrary();
    // The address carries no folder, so the folder of Work.pgl is stored as the search path before
    // the address is opened.
    SavePghRegistryInformation(kPghGeneralKey, "SearchPath", Variant(dir_.path()));
    ComPtr<IPghLibrary> reader = Open(path_);
    TPghResPtr article = TPghResPtr(reader->GetRootCategory())
                             ->GetSubResourceByName(kResTypeCategory, u"资料")
                             ->GetSubResourceByName(kResTypeArticle, u"第二篇");
    const std::string url = Utf16ToUtf8(article->GetVisitUrl());
    article = nullptr;
    // Released so that the window alone holds the file when the address opens it.
    reader = nullptr;
    ASSERT_TRUE(Form().OpenArgument(url)) << url;
    ASSERT_TRUE(Form().CurrentResource());
    EXPECT_EQ(Form().CurrentResource()->GetName(), u"第二篇");
    EXPECT_EQ(Form().SourceEditor()->text().toStdString(), "<p>other text</p>");
    TPghResPtr in_tree = Form().Tree()->GetSelectedRes();
    ASSERT_TRUE(in_tree) << "the tree walks down to the article";
    EXPECT_EQ(in_tree->GetName(), u"第二篇");
}

TEST_F(MainFormTest, RebuildCancelledHalfwayLeavesALibraryThatChecksClean) {
    MakeLibrary();
    ASSERT_TRUE(Form().OpenLibraryFile(path_));
    // Twenty extra categories give the rebuild enough steps to be stopped halfway.
    for (int i = 0; i < 20; ++i) {
        // A new category becomes the one shown: back to the top level for the next.
        Form().ShowResource(TPghResPtr(Form().CurrentLibrary()->GetRootCategory()).Get());
        Form().NewCategory(u"类别" + Utf8ToUtf16(std::to_string(i)));
    }
    std::vector<int> reports;
    {
        TPghRebuildProgressDialog dialog(&Form());
        dialog.OnProgress = [&](int percent) {
            reports.push_back(percent);
            // Cancelling at the first report of 50 or more stops the rebuild partway through.
            if (percent >= 50) dialog.cancel();
        };
        EXPECT_EQ(Form().RebuildCurrentLibrary(&dialog), TRebuildOutcome::kCancelled);
    }
    ASSERT_FALSE(reports.empty());
    // The last report was below 100, so the rebuild really stopped early.
    EXPECT_LT(reports.back(), 100);
    ASSERT_TRUE(Form().CurrentLibrary()) << "the library is open again";
    // 资料 and the twenty new categories are all still there after the cancelled rebuild.
    EXPECT_EQ(TPghResPtr(Form().CurrentLibrary()->GetRootCategory())->GetResCount(kResTypeCategory),
              21);
    form_.reset();
    // The check runs after the window has released the file.
    EXPECT_EQ(CheckLibraryFile(path_), std::vector<std::string>{});

    // Run to the end, it rebuilds.
    ASSERT_TRUE(Form().OpenLibraryFile(path_));
    // Without a dialog, the rebuild runs to the end and reports kDone.
    EXPECT_EQ(Form().RebuildCurrentLibrary(nullptr), TRebuildOutcome::kDone);
    form_.reset();
    EXPECT_EQ(CheckLibraryFile(path_), std::vector<std::string>{});
}

}  // namespace
}  // namespace pgh::testing
