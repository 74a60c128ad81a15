// The import-article dialog driven offscreen over a real library through the data service: how
// it reads a page, builds its file list, stores the article and answers its buttons. No download
// service runs here, so the hand-off fails quietly; the capture end to end is in tests/bus.
#include "impexp/import_article_form.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>

#include <gtest/gtest.h>

#include "impexp/help_viewer.h"
#include "impexp/show_dialogs.h"
#include "impexp/tests/capture_fixture.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/ui/clipboard.h"
#include "runtime/views/hint_check_list_box.h"
#include "runtime/views/resource_tree.h"
#include "runtime/widgets/message_form.h"

namespace pgh {
namespace {

using testing::CaptureLibrary;
using testing::FakeHtmlDocument;
using testing::SetGeneral;

constexpr const char16_t* kUrl = u"http://example.com/news/today.html";

// A page with pictures (one twice, one in another case), a style sheet, a script (not a listed
// tag) and an inline picture.
constexpr const char16_t* kPage =
    u"<html><head><link rel=stylesheet href=\"../css/site.css\"><script src=\"app.js\"></script>"
    u"</head><body><img src=\"pics/a.gif\"><img src=\"pics/a.gif\"><img src=\"PICS/A.GIF\">"
    u"<img src=\"b.png\"><img src=\"data:image/gif;base64,R0lGOD\"><p>早安</p></body></html>";

class ImportArticleFormTest : public ::testing::Test {
  protected:
    // The library is emplaced only after registration succeeded, since a failed ASSERT returns
    // from SetUp before it is made; it lives in dir_, which is declared before lib_.
    void SetUp() override {
        ASSERT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK);
        lib_.emplace(dir_.path());
    }

    // Finds a descendant by object name; when none exists it records a failure naming it and
    // returns null, so the caller still gets a value.
    template <class W>
    static W* Child(QWidget& d, const char* name) {
        W* w = d.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // One entry per FileList row, in row order: true where the row is checked.
    static std::vector<bool> Checks(QWidget& d) {
        std::vector<bool> checks;
        auto* list = Child<TVelmHintCheckListBox>(d, "FileList");
        for (int i = 0; i < list->count(); ++i)
            checks.push_back(list->item(i)->checkState() == Qt::Checked);
        return checks;
    }
    static std::vector<std::string> Rows(QWidget& d) {
        std::vector<std::string> rows;
        auto* list = Child<TVelmHintCheckListBox>(d, "FileList");
        for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
        return rows;
    }
    // Clicks OK and answers a message box if one comes; returns its caption, "|" and its text
    // (empty: none came).
    static QString ClickOk(QWidget& d) {
        QString text;
        bool acted = false;
        // The handler requires the modal to be a TMessageForm, records its caption and text joined
        // by "|", and presses its OK button so the click below can return.
        testing::OnNextModal(
            [&](QWidget& w) {
                auto* box = dynamic_cast<TMessageForm*>(&w);
                ASSERT_NE(box, nullptr);
                text = box->windowTitle() + "|" + box->GetFormText();
                box->Button(pghbOK)->click();
            },
            &acted);
        // The click runs before processEvents, so a box opened by OK is handled by the armed
        // handler; if none opens, text stays empty.
        Child<QPushButton>(d, "OkButton")->click();
        QCoreApplication::processEvents();
        return text;
    }
    // The library is opened afresh for each count, so the result shows what was stored, not what
    // the dialog holds.
    std::int32_t ArticleCount() {
        ComPtr<IPghLibrary> library = lib_->Open();
        return library->GetResByID(kResTypeCategory, lib_->NewsID())->GetResCount(kResTypeArticle);
    }

    // Same order rule as the other fixture: platform, argc_ and argv_ before app_, and dir_ before
    // lib_.
    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
    testing::TempDir dir_;
    std::optional<CaptureLibrary> lib_;
};

TEST_F(ImportArticleFormTest, ThePageIsReadFromTheDocumentOrTheGivenText) {
    struct Case {
        const char* what;
        bool with_doc, range;
        std::u16string html, body;
        std::optional<std::u16string> selection;
        std::u16string expected;
        std::vector<std::string> reads;
    } cases[] = {
        {"whole page",
         true,
         false,
         u"<html>A</html>",
         u"<body>B</body>",
         u"<b>S</b>",
         u"<html>A</html>",
         {"html", "title", "url"}},
        {"no HTML element: the body",
         true,
         false,
         u"",
         u"<body>B</body>",
         std::nullopt,
         u"<body>B</body>",
         {"html", "body", "title", "url"}},
        {"a text range",
         true,
         true,
         u"<html>A</html>",
         u"<body>B</body>",
         u"<b>S</b>",
         u"<b>S</b>",
         {"selection", "title", "url"}},
        {"a selected control: the whole page",
         true,
         true,
         u"<html>A</html>",
         u"",
         std::nullopt,
         u"<html>A</html>",
         {"selection", "html", "title", "url"}},
        {"no document: the text given", false, false, u"", u"", std::nullopt, u"<p>given</p>", {}},
    };
    // Each case fills the fake document and compares the content taken, and the order in which the
    // dialog read the document's properties, with what is expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<FakeHtmlDocument> doc = MakeComObject<FakeHtmlDocument>();
        doc->HtmlElement = c.html;
        doc->Body = c.body;
        doc->Selection = c.selection;
        doc->Title = u"文档标题";
        doc->Url = kUrl;
        // Without a document, the given text, address and title are used, and nothing is read from
        // the fake.
        TForm_ImportArticle d(c.with_doc ? doc.Get() : nullptr, c.range, u"<p>given</p>",
                              u"http://given/", u"给定");
        d.Prepare();
        EXPECT_EQ(d.Content(), c.expected);
        // Reads shows the branching: the selection is read first only for a range, the whole HTML
        // element only when no range text was taken, and the body only when the HTML element is
        // empty. Title and address are always read last.
        EXPECT_EQ(doc->Reads, c.reads);
        EXPECT_EQ(Child<QLineEdit>(d, "TitleEdit")->text(), c.with_doc ? "文档标题" : "给定");
        EXPECT_EQ(Child<QLineEdit>(d, "UrlEdit")->text().toStdU16String(),
                  c.with_doc ? kUrl : u"http://given/");
    }
}

TEST_F(ImportArticleFormTest, AnUnreadableDocumentEndsTheCallWithAFailure) {
    ComPtr<FakeHtmlDocument> doc = MakeComObject<FakeHtmlDocument>();
    doc->Unreadable = true;
    // An unreadable document surfaces as std::runtime_error, while an object that is not a
    // document at all surfaces as ComError.
    EXPECT_THROW(ShowImportArticleDialog(doc.Get(), false, u"", u"", u""), std::runtime_error);
    // An object that is no document at all.
    ComPtr<IPghResMgrActions> other = MakeComObject<TPghResMgrActions>(nullptr);
    EXPECT_THROW(ShowImportArticleDialog(other.Get(), false, u"", u"", u""), ComError);
}

TEST_F(ImportArticleFormTest, TheFileListHasEachAddressOnceCheckedByTheMasks) {
    TForm_ImportArticle d(nullptr, false, kPage, kUrl, u"Today");
    d.Prepare();
    // One row per address (compared without regard to case); scripts are not a listed tag and
    // inline pictures are no files.
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"http://example.com/css/site.css",
                                                 "http://example.com/news/pics/a.gif",
                                                 "http://example.com/news/b.png"}));
    // The default checks come from the masks: the style sheet and a.gif are checked, b.png is not.
    EXPECT_EQ(Checks(d), (std::vector<bool>{true, true, false}));
    ASSERT_EQ(d.Files().size(), 3u);
    // The local name is the last path segment of the address, and it replaces every reference to
    // that file in the content.
    EXPECT_EQ(d.Files()[1].LocalName, "a.gif");
    // Both references to the same file hold the same local name.
    const std::u16string& content = d.Content();
    EXPECT_NE(content.find(u"<img src=\"a.gif\"><img src=\"a.gif\">"), std::u16string::npos)
        << Utf16ToUtf8(content);
    EXPECT_NE(content.find(u"href=\"site.css\""), std::u16string::npos);
    EXPECT_NE(content.find(u"<script src=\"app.js\">"), std::u16string::npos);
    EXPECT_NE(content.find(u"data:image/gif;base64,R0lGOD"), std::u16string::npos);

    // Uncheck all, check all and default each set every row's state; default restores the mask
    // result shown above.
    Child<QPushButton>(d, "UncheckAllButton")->click();
    EXPECT_EQ(Checks(d), (std::vector<bool>{false, false, false}));
    Child<QPushButton>(d, "CheckAllButton")->click();
    EXPECT_EQ(Checks(d), (std::vector<bool>{true, true, true}));
    Child<QPushButton>(d, "DefaultButton")->click();
    EXPECT_EQ(Checks(d), (std::vector<bool>{true, true, false}));
}

TEST_F(ImportArticleFormTest, OkStoresTheArticleInTheCategoryUsedLast) {
    TForm_ImportArticle d(nullptr, false, kPage, kUrl, u"Today");
    d.Prepare();
    EXPECT_EQ(d.windowTitle(), "导入文章");
    // The current library was found: the category page is in front, and on showing the
    // category used last is selected.
    EXPECT_EQ(Child<QTabWidget>(d, "PageControl")->currentWidget()->objectName(), "NodePage");
    // The category used last is selected only once the dialog is shown, so the selection checks
    // come after show().
    d.show();
    auto* tree = Child<TVelmPghResourceTree>(d, "CategoryTree");
    ASSERT_TRUE(tree->GetSelectedRes());
    EXPECT_EQ(tree->GetSelectedRes()->GetID(), lib_->NewsID());
    Child<QLineEdit>(d, "TitleEdit")->setText("今日新闻");
    // The address edit is for display only; the stored original address stays kUrl, as checked
    // below.
    Child<QLineEdit>(d, "UrlEdit")->setText("http://edited/");  // display only
    Child<QPlainTextEdit>(d, "CommentMemo")->setPlainText("值得一读");
    // The current-library setting is cleared before OK; storing writes it back with the library
    // used, as the check at the end shows.
    SetGeneral("CurrentLibrary", Variant(""));

    EXPECT_EQ(ClickOk(d), "");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(d.StoredArticle());
    const std::int32_t id = d.StoredArticle()->GetID();
    d.close();

    // The article is read back through a freshly opened library, by its ID, to confirm that the
    // store reached the library itself.
    ComPtr<IPghLibrary> library = lib_->Open();
    ComPtr<IPghArticle> article = library->GetResByID(kResTypeArticle, id).Query<IPghArticle>();
    ASSERT_TRUE(article);
    EXPECT_EQ(article->GetName(), u"今日新闻");
    EXPECT_EQ(article->GetParent()->GetID(), lib_->NewsID());
    EXPECT_EQ(article->GetOriginalUrl(), kUrl);
    EXPECT_EQ(article->GetComment(), u"值得一读");
    EXPECT_EQ(article->GetContent().ToWide(), d.Content());
    // The library stored into is the current one again, and its category the one used last.
    EXPECT_EQ(GetPghRegistryInformation("Settings\\General", "CurrentLibrary",
                                        Variant(std::u16string_view()))
                  .ToUtf8(),
              lib_->Path());
    EXPECT_EQ(GetPghRegistryInformation("Settings\\General", "DefaultResID", Variant(0)).ToInt(),
              lib_->NewsID());
}

TEST_F(ImportArticleFormTest, TwoAddressesWithOneFileNameKeepTwoLocalNames) {
    // Sharing one name, both files would be fetched to one temporary file and filed as one
    // attachment, and the page would show one of them twice.
    TForm_ImportArticle d(nullptr, false,
                          u"<img src=\"x/a.gif\"><img src=\"y/A.gif\"><img src=\"x/a.gif\">", kUrl,
                          u"Twins");
    d.Prepare();
    ASSERT_EQ(d.Files().size(), 2u);
    EXPECT_EQ(d.Files()[0].LocalName, "a.gif");
    // x/a.gif and y/A.gif are two addresses whose file names match without regard to case, so the
    // second gets "A[1].gif". The third reference repeats x/a.gif and reuses "a.gif".
    EXPECT_EQ(d.Files()[1].LocalName, "A[1].gif");
    EXPECT_EQ(d.Content(), u"<img src=\"a.gif\"><img src=\"A[1].gif\"><img src=\"a.gif\">");
}

TEST_F(ImportArticleFormTest, EdgeCasesOfCapturing) {
    struct Case {
        const char* what;
        const char16_t* page;
        bool library_found;          // "CurrentLibrary" names a library on the search path
        bool download_attas;         // "DownloadAttas"
        bool uncheck_all;            // "全不选" before OK
        bool local_links;            // "将相对连接替换为本地连接"
        std::vector<bool> defaults;  // the rows checked after "缺省"
        const char* box;             // the message box's text ("错误" its caption), "" for none
        const char16_t* stored;      // a part of the stored content; null: nothing stored
    } cases[] = {
        {"the same file twice: one row, one local name",
         kPage,
         true,
         true,
         false,
         true,
         {true, true, false},
         "",
         u"<img src=\"a.gif\"><img src=\"a.gif\">"},
        {"all unchecked: stored with the local names",
         kPage,
         true,
         true,
         true,
         true,
         {true, true, false},
         "",
         u"<img src=\"a.gif\">"},
        {"downloads off: nothing checked, not even by 缺省",
         kPage,
         true,
         false,
         false,
         true,
         {false, false, false},
         "",
         u"<img src=\"a.gif\">"},
        {"links not replaced: stored with absolute addresses",
         kPage,
         true,
         true,
         false,
         false,
         {true, true, false},
         "",
         u"<img src=\"http://example.com/news/pics/a.gif\">"},
        {"empty page: an empty list and an empty article",
         u"",
         true,
         true,
         false,
         true,
         {},
         "",
         u""},
        {"current library not found: no category, nothing stored",
         kPage,
         false,
         true,
         false,
         true,
         {true, true, false},
         "必须选择一个类别!",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Either the fixture's library path or a path that does not exist, which makes the dialog
        // fall back to its library page.
        SetGeneral("CurrentLibrary",
                   Variant(c.library_found ? Utf8ToUtf16(lib_->Path()) : u"/nowhere/Gone.pgl"));
        SetGeneral("DownloadAttas", Variant(c.download_attas));
        const std::int32_t before = ArticleCount();
        TForm_ImportArticle d(nullptr, false, c.page, kUrl, u"Page");
        d.Prepare();
        EXPECT_EQ(Child<QTabWidget>(d, "PageControl")->currentWidget()->objectName(),
                  c.library_found ? "NodePage" : "LibraryPage");
        d.show();
        // The category used last is selected again when a library was chosen.
        TPghResPtr selected = Child<TVelmPghResourceTree>(d, "CategoryTree")->GetSelectedRes();
        EXPECT_EQ(selected ? selected->GetID() : -1, c.library_found ? lib_->NewsID() : -1);
        // Check all followed by default starts every case from the mask defaults; with downloads
        // off, default leaves every row unchecked.
        Child<QPushButton>(d, "CheckAllButton")->click();
        Child<QPushButton>(d, "DefaultButton")->click();
        EXPECT_EQ(Checks(d), c.defaults);
        if (c.uncheck_all) Child<QPushButton>(d, "UncheckAllButton")->click();
        Child<QCheckBox>(d, "ReplaceLinksCheck")->setChecked(c.local_links);
        const QString box = ClickOk(d);
        // A non-empty box string means an error box is expected, with the caption 错误 before the
        // "|" and the case's text after it.
        if (*c.box)
            EXPECT_TRUE(box.startsWith("错误|") && box.contains(c.box)) << box.toStdString();
        else
            EXPECT_EQ(box, "");
        // OK closes the dialog whatever happened.
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // The category grows by exactly one article when something was stored, and stays the same
        // otherwise.
        EXPECT_EQ(ArticleCount(), before + (c.stored ? 1 : 0));
        if (c.stored) {
            ASSERT_TRUE(d.StoredArticle());
            const std::u16string content = d.StoredArticle()->GetContent().ToWide();
            EXPECT_NE(content.find(c.stored), std::u16string::npos) << Utf16ToUtf8(content);
        }
    }
}

TEST_F(ImportArticleFormTest, DoubleClickingALibraryChoosesIt) {
    // With no current library, no library is chosen yet, and the library list offers the fixture's
    // single library.
    SetGeneral("CurrentLibrary", Variant(""));
    TForm_ImportArticle d(nullptr, false, u"", kUrl, u"Page");
    d.Prepare();
    EXPECT_FALSE(d.ChosenLibrary());
    auto* list = Child<QTreeWidget>(d, "LibraryList");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // The row is made current before the signal is emitted by hand, so the current item and the
    // double-clicked row agree.
    list->setCurrentItem(list->topLevelItem(0));
    emit list->itemDoubleClicked(list->topLevelItem(0), 0);
    ASSERT_TRUE(d.ChosenLibrary());
    EXPECT_EQ(Child<QTabWidget>(d, "PageControl")->currentWidget()->objectName(), "NodePage");
    EXPECT_TRUE(Child<TVelmPghResourceTree>(d, "CategoryTree")->GetRootRes());
}

TEST_F(ImportArticleFormTest, ADoubleClickInTheTreeStoresAndClosesOnlyWithACategory) {
    TForm_ImportArticle d(nullptr, false, kPage, kUrl, u"Twice");
    d.Prepare();
    d.show();
    auto* tree = Child<TVelmPghResourceTree>(d, "CategoryTree");
    // After show() the current index is the news category, which is used again below.
    const QModelIndex news = tree->currentIndex();
    // Nothing selected: the error, and the dialog stays open.
    tree->setCurrentIndex(QModelIndex());
    bool answered = false;
    testing::OnNextModal([](QWidget& box) { box.close(); }, &answered);
    // A double click with no selection shows the error box, closed by the handler, and leaves the
    // dialog open with nothing stored.
    emit tree->doubleClicked(QModelIndex());
    QCoreApplication::processEvents();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.StoredArticle());
    tree->setCurrentIndex(news);
    // A double click on a category stores the article under it and accepts the dialog.
    emit tree->doubleClicked(news);
    ASSERT_TRUE(d.StoredArticle());
    EXPECT_EQ(d.StoredArticle()->GetParent()->GetID(), lib_->NewsID());
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ImportArticleFormTest, RunPagehoardStartsTheMainProgramAndStoresNothing) {
    const std::string marker = dir_.file("started");
    const std::string exe = dir_.file("Pagehoard.sh");
    // The script writes a marker file when it runs, and chmod makes it executable; the "ExeName"
    // setting points the run button at it.
    testing::WriteFile(exe, "#!/bin/sh\necho started > '" + marker + "'\n");
    ::chmod(exe.c_str(), 0700);
    SavePghRegistryInformation("", "ExeName", Variant(Utf8ToUtf16(exe)));
    const std::int32_t before = ArticleCount();
    TForm_ImportArticle d(nullptr, false, kPage, kUrl, u"Not stored");
    d.Prepare();
    d.show();
    Child<QPushButton>(d, "RunButton")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The program is started as a separate process, so the test polls for the marker for up to
    // 5000 ms.
    EXPECT_TRUE(testing::WaitFor([&] { return std::filesystem::exists(marker); }, 5000));
    EXPECT_FALSE(d.StoredArticle());
    EXPECT_EQ(ArticleCount(), before);
}

TEST_F(ImportArticleFormTest, NewCategoryAddsOneUnderTheSelectedResource) {
    TForm_ImportArticle d(nullptr, false, u"", kUrl, u"Page");
    d.Prepare();
    d.show();
    auto* tree = Child<TVelmPghResourceTree>(d, "CategoryTree");
    Child<QPushButton>(d, "NewCategoryButton")->click();
    TPghResPtr added = tree->GetSelectedRes();
    ASSERT_TRUE(added);
    // New category adds a child with a default name under the selected news category and selects
    // it, and the tree's AutoEdit stays off.
    EXPECT_EQ(added->GetName(), u"新类别");
    EXPECT_EQ(added->GetParent()->GetID(), lib_->NewsID());
    EXPECT_FALSE(tree->AutoEdit);
}

TEST_F(ImportArticleFormTest, PastingTheTitleCutsAtACharacterOfTheSystemCodePage) {
    struct Case {
        const char* code_page;
        const char* clipboard;
        const char* title;
    } cases[] = {
        {"65001", "short", "short"},
        {"65001", "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz012"},
        // 27 ASCII bytes, then a three-byte character that does not fit whole.
        {"65001", "abcdefghijklmnopqrstuvwxyz0中文", "abcdefghijklmnopqrstuvwxyz0"},
        // Two-byte characters: 28 bytes fit, the 15th character would end at byte 30.
        {"936", "一二三四五六七八九十一二三四五六", "一二三四五六七八九十一二三四"},
        {"936", "a一二三四五六七八九十一二三四五六", "a一二三四五六七八九十一二三四"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        testing::ScopedEnv cp("PAGEHOARD_CODEPAGE", c.code_page);
        // The code page is cached, so it is reloaded after each change of the variable; the reload
        // after the loop picks up the restored environment.
        ReloadSystemCodePage();
        TForm_ImportArticle d(nullptr, false, u"", kUrl, u"Page");
        ASSERT_TRUE(ui::SetClipboardText(QString::fromUtf8(c.clipboard)));
        Child<QPushButton>(d, "PasteTitleButton")->click();
        EXPECT_EQ(Child<QLineEdit>(d, "TitleEdit")->text().toStdString(), c.title);
    }
    ReloadSystemCodePage();
}

TEST_F(ImportArticleFormTest, HelpShowsPopUpTextsAndOpensTopicsOfAnExistingHelpFile) {
    std::vector<std::vector<std::string>> started;
    TPghHelpViewer& help = TPghHelpViewer::Instance();
    // The launcher is swapped for one that records its arguments and reports success; the previous
    // launcher is restored at the end.
    TProgramLauncher old = help.SetLauncher([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });
    const std::string exe = dir_.file("Pagehoard.exe");
    SavePghRegistryInformation("", "ExeName", Variant(Utf8ToUtf16(exe)));
    TForm_ImportArticle d(nullptr, false, u"", kUrl, u"Page");
    d.show();
    // The help file is looked for beside the program named by "ExeName", with the .chm extension.
    EXPECT_EQ(help.HelpFile().toStdString(), dir_.file("Pagehoard.chm"));

    // A "#" keyword: its text beside the control.
    auto* title = Child<QLineEdit>(d, "TitleEdit");
    EXPECT_TRUE(help.ShowControlHelp(title));
    ASSERT_TRUE(help.Popup());
    EXPECT_EQ(help.Popup()->text(), "在这里输入文章的标题");
    EXPECT_TRUE(help.Popup()->isVisible());
    // A topic: nothing while the help file is missing, then the file with the desktop's viewer.
    Child<QPushButton>(d, "HelpButton")->click();
    EXPECT_TRUE(started.empty());
    testing::WriteFile(dir_.file("Pagehoard.chm"), "ITSF");
    Child<QPushButton>(d, "HelpButton")->click();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", dir_.file("Pagehoard.chm")}));
    help.SetLauncher(std::move(old));
}

}  // namespace
}  // namespace pgh
